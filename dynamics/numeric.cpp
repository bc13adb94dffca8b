/*
 * Turns seconds into ticks, snaps ticks to whole frames and works out the damped deflection.
 * Seconds pass through one rounding and saturating conversion, which frame lengths and frame
 * positions share; displacements pass through one decimal rounding. The functions keep no state,
 * so they can be called in any order.
 */
#include "dynamics/numeric.h"

#include <cmath>

namespace {

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

}  // namespace

double RoundToDecimals(double x, int n) {
    // An n outside the table takes its nearest end, so the index stays in bounds.
    const double p = kPowersOfTen[n < 0 ? 0 : (n > 15 ? 15 : n)];
    const double scaled = x * p;
    if (std::isinf(scaled) && std::isfinite(x))
        return x;
    // With n = 0, 2.5 gives 3 and -2.5 gives -2.
    return std::floor(scaled + 0.5) / p;
}

std::int64_t TicksFromSeconds(double seconds) {
    double x = seconds * Time::kTicksPerSecond;
    if (std::isnan(x))
        return 0;
    // The cast below truncates toward zero, so the half takes the sign of x: 2.5 becomes 3, -2.5
    // becomes -3.
    x = x >= 0 ? x + 0.5 : x - 0.5;
    // 2^62 keeps every later addition of a frame or two inside int64.
    constexpr double kLimit = 4611686018427387904.0;
    // Both limits must come before the cast, which is undefined for a double outside int64.
    if (x >= kLimit)
        return static_cast<std::int64_t>(kLimit);
    if (x <= -kLimit)
        return -static_cast<std::int64_t>(kLimit);
    return static_cast<std::int64_t>(x);
}

std::int64_t FrameTicks(int framesPerSecond) {
    const std::int64_t ticks = TicksFromSeconds(1.0 / framesPerSecond);
    // Callers divide by this length, so it must not be 0.
    return ticks < 1 ? 1 : ticks;
}

double RoundedDisplacement(double amplitude, double exponent, double angle) {
    return RoundToDecimals(amplitude * std::exp(-exponent) * std::cos(angle),
                           kDisplacementDecimals);
}

double ReleasedDeflection(double amplitude, double decayRate, double dampedAngularFrequency,
                          double exponent, double angle) {
    if (decayRate == 0)
        return amplitude * std::exp(-exponent) * std::cos(angle);
    // The sine term gives the spring no speed at release: x'(0) = 0.
    const double ratio = decayRate / dampedAngularFrequency;
    return amplitude * std::exp(-exponent) * (std::cos(angle) + ratio * std::sin(angle));
}

double ReleasedDisplacement(double amplitude, double decayRate, double dampedAngularFrequency,
                            double exponent, double angle) {
    return RoundToDecimals(
        ReleasedDeflection(amplitude, decayRate, dampedAngularFrequency, exponent, angle),
        kDisplacementDecimals);
}

std::int64_t FrameTickOf(double i, float beginFrame, int framesPerSecond) {
    // Each frame is rounded from its own index, so rounding errors do not add up along a window.
    return TicksFromSeconds((i + beginFrame) / framesPerSecond);
}

double DampedDisplacement(const ParameterSet& params, double amplitude, double t) {
    return RoundedDisplacement(amplitude, params.decayRate * t, params.dampedAngularFrequency * t);
}

std::int64_t RoundUpToFrame(std::int64_t ticks, std::int64_t frameTicks) {
    const std::int64_t r = ticks % frameTicks;
    // With frames of 200 ticks, 500 leaves 100 and becomes 600; 400 stays.
    return r != 0 ? ticks + frameTicks - r : ticks;
}

std::int64_t RoundDownToFrame(std::int64_t ticks, std::int64_t frameTicks) {
    return ticks - ticks % frameTicks;
}

std::int64_t LastWholeFrameTicks(std::int64_t frameTicks) {
    return kMaxTicks / frameTicks * frameTicks;
}

Time ClampToWholeFrameTime(std::int64_t ticks, std::int64_t frameTicks) {
    if (ticks > kMaxTicks)
        ticks = LastWholeFrameTicks(frameTicks);
    // Division truncates toward zero, so the frame found is not below kMinTicks. Ticks already in
    // range pass unsnapped.
    if (ticks < kMinTicks)
        ticks = kMinTicks / frameTicks * frameTicks;
    return Time::FromTicks(static_cast<std::int32_t>(ticks));
}
