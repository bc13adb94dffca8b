// Rounding, tick conversions and the damped displacement that the static
// relation, the oscillation analysis and the keyframe generator share.
#pragma once

#include <cstdint>

#include "host/types.h"
#include "rig/parameter_set.h"

// The tick range a Time holds (host/types.h), wide, for sums of ticks that
// may leave it.
inline constexpr std::int64_t kMaxTicks = Time::kMaxTicks;
inline constexpr std::int64_t kMinTicks = Time::kMinTicks;

// Displacements, of the analysis and of the keys, keep this many decimals
// (of a centimetre).
inline constexpr int kDisplacementDecimals = 3;

// The deflection the spring is released from: the extra deflection when
// there is one, else the weight deflection, as the record holds them
// (magnitudes while the dialog is open, signed after OK).
inline double ReleasedAmplitude(const ParameterSet& p) {
    return p.extraDeflection != 0 ? p.extraDeflection : p.weightDeflection;
}

// floor(x * 10^n + 0.5) / 10^n in double precision, 10^n exact (n 0 to 15):
// halves go toward positive infinity. A value so large that x * 10^n
// overflows is already a whole number and comes back unchanged.
double RoundToDecimals(double x, int n);

// Seconds to ticks, half away from zero. Saturates far outside the 64-bit
// range and gives 0 for NaN; callers that store a Time clamp to its range.
std::int64_t TicksFromSeconds(double seconds);

// The length of one frame in ticks, never less than 1 tick.
std::int64_t FrameTicks(int framesPerSecond);

// The deflection A e^(-exponent) cos(angle) rounded to 3 decimals, formed as
// (A x exponential) x cosine. The callers form exponent and angle themselves,
// since the analysis and the generator group their products differently.
double RoundedDisplacement(double amplitude, double exponent, double angle);

// The deflection of a spring released from rest at amplitude A,
// A e^(-exponent) (cos(angle) + (decay / omega) sin(angle)), formed as
// (A x exponential) x (cosine + ratio x sine). With no decay there is no sine
// term, so an undamped spring is the plain cosine.
double ReleasedDeflection(double amplitude, double decayRate, double dampedAngularFrequency,
                          double exponent, double angle);

// ReleasedDeflection rounded to 3 decimals.
double ReleasedDisplacement(double amplitude, double decayRate, double dampedAngularFrequency,
                            double exponent, double angle);

// The tick of frame i of a window that begins at the fractional frame
// `beginFrame`: (i + beginFrame) / fps seconds, rounded to a tick.
std::int64_t FrameTickOf(double i, float beginFrame, int framesPerSecond);

// The released mass's deflection t seconds after release from amplitude A,
// with the rates of `params`.
double DampedDisplacement(const ParameterSet& params, double amplitude, double t);

// Ticks rounded up (down) to a multiple of frameTicks, with C's remainder.
std::int64_t RoundUpToFrame(std::int64_t ticks, std::int64_t frameTicks);
std::int64_t RoundDownToFrame(std::int64_t ticks, std::int64_t frameTicks);

// The last whole frame that a Time can hold.
std::int64_t LastWholeFrameTicks(std::int64_t frameTicks);

// `ticks` as a Time; beyond the range, the last (first) whole frame inside it.
Time ClampToWholeFrameTime(std::int64_t ticks, std::int64_t frameTicks);
