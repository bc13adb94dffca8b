#include "dynamics/oscillation.h"

#include <algorithm>
#include <cmath>

#include "dynamics/numeric.h"

namespace {

// The last whole frame at or before the latest time the fields accept.
std::int64_t LastFieldFrame(std::int64_t frameTicks) {
    return RoundDownToFrame(TicksFromSeconds(kMaximumTimeSeconds), frameTicks);
}

// The envelope of the motion that is keyed: a spring let go from rest at A
// swings as |A| (omega0 / omega) e^(-decay t) cos(omega t - phase), the sine
// of the release lifting it above |A| e^(-decay t), by far near critical
// damping.
struct Envelope {
    double decayRate;
    double lift;  // the envelope's start as a part of the amplitude, at least 1

    // Whether the swing has died away to the settled part of |A| `t`
    // seconds after release; an amplitude of 0 is settled from the start.
    bool Settled(double amplitude, double t) const {
        const double a = std::fabs(amplitude);
        return a * lift * std::exp(-decayRate * t) <= kSettledEnvelope * a;
    }
    // Seconds after release at which it has.
    double SettleSeconds() const { return std::log(lift / kSettledEnvelope) / decayRate; }
};

// A followed master's last move leaves a free motion R e^(-decay t)
// cos(omega t - phase) of any phase, and its own swing may be far below R:
// after a kick it first has to swing out. Its extrema have the heights
// R (omega / omega0) e^(-decay t_k), and the lowest first swing belongs to
// the phase whose start is as high as its first extremum: with
// r = decay / omega, a = atan(r) and s omega the time of that extremum,
// -cos(s + a) = cos(a) e^(-r s) for s between pi/2 - a and pi. R is then
// (omega0 / omega) e^(r s) times the swing's height, whatever the phase.
double LeftoverLift(double decayRate, double omega0, double omega) {
    const double r = decayRate / omega;
    const double a = std::atan(r);
    const double cosA = std::cos(a);
    double low = std::acos(-1.0) / 2 - a;  // the start at 0, below its extremum
    double high = std::acos(-1.0);         // the start as high as an extremum
    for (int i = 0; i < 100 && high - low > 1e-12; ++i) {
        const double s = (low + high) / 2;
        (-std::cos(s + a) < cosA * std::exp(-r * s) ? low : high) = s;
    }
    return omega0 / omega * std::exp(r * high);
}

// End of the window `t` seconds after the begin time, snapped up to a frame
// and kept inside what the time fields accept.
struct WindowEnd {
    Time time;
    bool clamped;  // the latest time came before the window's own end
};

WindowEnd EndOfWindow(const ParameterSet& p, double t, std::int64_t frameTicks) {
    const double seconds = p.beginTime.GetTicks() != 0 ? p.beginTime.Seconds() + t : t;
    const std::int64_t ticks = RoundUpToFrame(TicksFromSeconds(seconds), frameTicks);
    const std::int64_t last = LastFieldFrame(frameTicks);
    return {ClampToWholeFrameTime(std::min(ticks, last), frameTicks), ticks > last};
}

// A window cut at the latest time ends on a moving spring unless its
// envelope has already died away there, counted from the last push it had:
// the release, or the followed master's last move.
bool StillSwinging(const ParameterSet& p, double amplitude, const Envelope& envelope, Time end,
                   double followSeconds) {
    return !envelope.Settled(amplitude, end.Seconds() - p.beginTime.Seconds() - followSeconds);
}

// The settle search: whole rounded periods until five samples in a row are
// no longer all different and non-zero and the envelope has died away.
// Returns the seconds after release, or a negative value when the motion
// outlasts the latest time.
double SettleSeconds(const ParameterSet& p, const Envelope& envelope, double amplitude,
                     double periodFrames, double frameStep) {
    const double beginSeconds = p.beginTime.Seconds();
    const double lastSecond = kMaximumTimeSeconds;
    const double step = periodFrames * frameStep;
    // Near critical damping a period outlasts the whole decay: stepping in
    // periods would keep thousands of frames of a spring long at rest.
    const double decayed = envelope.SettleSeconds();
    if (step > decayed)
        return beginSeconds + decayed > lastSecond ? -1 : decayed;
    double t = 0;
    for (std::int64_t pass = 0; pass < kMaxSettlePasses; ++pass) {
        const double next = t + step;
        // A period too short to move t would search forever.
        if (!(next > t))
            return t;
        t = next;
        if (beginSeconds + t > lastSecond)
            return -1;
        double tau = t;
        double s[5];
        for (double& sample : s) {
            sample = DampedDisplacement(p, amplitude, tau);
            tau += frameStep;
        }
        const bool goesOn = s[0] != s[1] && s[1] != s[2] && s[2] != s[3] && s[3] != s[4] &&
                            s[0] != 0 && s[1] != 0 && s[2] != 0 && s[3] != 0 && s[4] != 0;
        if (!goesOn && envelope.Settled(amplitude, t))
            return t;
    }
    return -1;
}

}  // namespace

OscillationStatus AnalyseOscillation(ParameterSet& p, bool stopAtEndtime, bool* cutAtLimit,
                                     double followSeconds) {
    if (cutAtLimit != nullptr)
        *cutAtLimit = false;
    if (p.framesPerSecond < 1)
        return OscillationStatus::FrameRateTooLow;
    if (!(p.massKg > 0) || !(p.springConstant > 0))
        return OscillationStatus::NotPositive;
    if (!(p.damping >= 0))
        return OscillationStatus::NegativeDamping;

    // Everything is worked out before any field is written, so that a refusal
    // leaves the record as it was.
    const double decayRate = p.damping / (p.massKg * 2);
    const double omega0 = std::sqrt(p.springConstant / p.massKg);
    if (!std::isfinite(omega0) || !std::isfinite(decayRate))
        return OscillationStatus::OutOfRange;
    if (!(decayRate < omega0))
        return OscillationStatus::Overdamped;
    const double omega = std::sqrt(omega0 * omega0 - decayRate * decayRate);
    if (!std::isfinite(omega))
        return OscillationStatus::OutOfRange;
    if (!(omega > 0))
        return OscillationStatus::Overdamped;

    const double period = kTwoPi13 / omega;
    const std::int64_t frameTicks = FrameTicks(p.framesPerSecond);
    const std::int64_t halfTicks = RoundDownToFrame(TicksFromSeconds(period / 2), frameTicks);
    const double frameStep = 1.0 / p.framesPerSecond;
    const double periodFrames = RoundToDecimals(period / frameStep, 6);

    p.decayRate = decayRate;
    p.dampedAngularFrequency = omega;
    p.halfPeriod = ClampToWholeFrameTime(halfTicks, frameTicks);

    const double amplitude = ReleasedAmplitude(p);
    const Envelope released{decayRate, omega0 / omega};
    // A master that moves leaves its own motion to settle after its last move.
    const bool moved = followSeconds > 0;
    const Envelope envelope =
        moved ? Envelope{decayRate, LeftoverLift(decayRate, omega0, omega)} : released;
    WindowEnd settle{};
    if (p.damping != 0) {
        double t = SettleSeconds(p, released, amplitude, periodFrames, frameStep);
        if (moved && t >= 0)
            t = std::max(t, envelope.SettleSeconds());
        settle =
            t >= 0
                ? EndOfWindow(p, followSeconds + t, frameTicks)
                : WindowEnd{Time::FromTicks(static_cast<std::int32_t>(LastFieldFrame(frameTicks))),
                            true};
        p.settleTime = settle.time;
        // Unchecked, the end-time field cannot be edited: what it holds is a
        // leftover of an earlier analysis, never the user's choice.
        if (!stopAtEndtime || p.endTime.GetTicks() == 0)
            p.endTime = settle.time;
    } else {
        if (stopAtEndtime)
            return OscillationStatus::Ok;
        settle = EndOfWindow(p, followSeconds + kUndampedWindowSeconds, frameTicks);
        p.settleTime = settle.time;
        p.endTime = p.settleTime;
    }
    // Only a cut window that the keys end with is worth a word; a typed end
    // time is the user's own choice. The generator falls back on the settle
    // time when the end time lies before the begin time.
    const bool keysEndThere = p.endTime == p.settleTime || p.endTime < p.beginTime;
    if (cutAtLimit != nullptr)
        *cutAtLimit =
            settle.clamped && keysEndThere &&
            StillSwinging(p, moved ? 1.0 : amplitude, envelope, settle.time, followSeconds);
    return OscillationStatus::Ok;
}
