// The analysis of the damped oscillation: decay rate, damped angular
// frequency, half period in whole frames, and when the motion has died away.
#pragma once

#include <cstdint>

#include "dynamics/key_window.h"
#include "rig/parameter_set.h"

// Two pi as the analysis writes it, to 13 decimals.
inline constexpr double kTwoPi13 = 6.2831853071796;
// Length of the window when nothing damps the motion: two hours.
inline constexpr double kUndampedWindowSeconds = 7200;
// The settle search stops only once the envelope of the keyed motion has
// fallen to this part of the amplitude: neighbouring samples can round alike
// while the spring still swings widely.
inline constexpr double kSettledEnvelope = 0.01;
// The settle search gives up after this many periods and takes the latest
// time instead: an oscillation that has not died away by then outlasts any
// animation the dialog can hold.
inline constexpr std::int64_t kMaxSettlePasses = std::int64_t{1} << 22;

enum class OscillationStatus {
    Ok,
    FrameRateTooLow,  // framesPerSecond below 1
    NotPositive,      // mass or spring constant not above 0
    OutOfRange,       // the frequency would not be finite
    NegativeDamping,
    Overdamped,  // damping at or above the critical value
};

// The dialog tells each refusal in its own words (dialog/messages.h).

// Steps from the completed static relation to the time window. Refused
// parameters leave every output field as it was. `stopAtEndtime` is the
// state of the "Stop at endtime" check box: checked, a typed end time other
// than 0 stands; unchecked, the end time is the settle time. When
// `cutAtLimit` is given it tells whether the keys' window was shortened to
// the latest time while the swing's envelope was still above the settled
// part of the amplitude: the keys then end on a moving spring.
// `followSeconds` is how long after the begin time a followed master last
// moves (LastMasterMoveSeconds): the spring then settles that much later,
// and at least as long after that move as the free swing the move leaves
// needs to fall to the settled part of its own height; so does a window
// that ends where it settles. 0 is the window of a spring that follows
// nothing.
OscillationStatus AnalyseOscillation(ParameterSet& params, bool stopAtEndtime,
                                     bool* cutAtLimit = nullptr, double followSeconds = 0);
