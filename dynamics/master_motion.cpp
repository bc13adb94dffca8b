#include "dynamics/master_motion.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "dynamics/key_window.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"

namespace {

// A Time holds no tick beyond its range; a frame past it reads the last.
Time ClampedTime(std::int64_t ticks) {
    return Time::FromTicks(static_cast<std::int32_t>(std::clamp(ticks, kMinTicks, kMaxTicks)));
}

float ComponentOf(const Vector& v, Axis axis) {
    switch (axis) {
        case Axis::X:
            return v.x;
        case Axis::Z:
            return v.z;
        case Axis::Y:
            break;
    }
    return v.y;
}

double ValueAt(HVectorProperty* channel, std::int64_t ticks, Axis axis) {
    return static_cast<double>(ComponentOf(channel->GetValue(ClampedTime(ticks)), axis));
}

// The tick from which the channel holds still, or past every tick a Time
// holds where the host does not say.
std::int64_t SteadyTickOf(const HVectorProperty& channel) {
    Time from;
    if (channel.GetSteadyFrom(from) == 0)
        return kMaxTicks + std::int64_t{1};
    return from.GetTicks();
}

// The creeping spring's motion over `seconds`, e^(-delta t) cosh(gamma t)
// and e^(-delta t) sinh(gamma t) / gamma, from its two rates delta -+ gamma
// so that neither factor overflows where the other underflows.
struct Creep {
    double cosine;
    double sine;
};

Creep CreepOver(const Oscillator& o, double seconds) {
    const double gamma = o.frequency;
    if (gamma * seconds < 0.5) {
        const double e = std::exp(-o.decayRate * seconds);
        // sinh(gamma t) / gamma tends to t as gamma goes to 0.
        const double sine = gamma != 0 ? std::sinh(gamma * seconds) / gamma : seconds;
        return {e * std::cosh(gamma * seconds), e * sine};
    }
    // delta - gamma written so that it keeps its digits when gamma is near delta.
    const double slowRate = o.omega0Squared / (o.decayRate + gamma);
    const double slow = std::exp(-slowRate * seconds);
    const double fast = std::exp(-(o.decayRate + gamma) * seconds);
    return {(slow + fast) / 2, (slow - fast) / (2 * gamma)};
}

// Whether `p` lies on the chord from `from` to `to`, within what a channel
// straight between its keys rounds to.
bool OnChord(PathPoint from, PathPoint to, PathPoint p) {
    const double f =
        static_cast<double>(p.tick - from.tick) / static_cast<double>(to.tick - from.tick);
    const double off = std::fabs(p.y - (from.y + (to.y - from.y) * f));
    if (!std::isfinite(off))
        return true;
    const double scale = std::max({std::fabs(from.y), std::fabs(to.y), std::fabs(p.y)});
    return off <= std::max(kStraightWithin, kStraightPart * scale);
}

}  // namespace

std::int64_t FrameClock::Tick(double i) const {
    return FrameTickOf(i, beginFrame, framesPerSecond);
}

FrameClock ClockOf(const ParameterSet& params) {
    const KeyWindow window =
        KeyWindowOf(params.framesPerSecond, params.beginTime, params.endTime, params.settleTime);
    return {params.framesPerSecond, window.beginFrame};
}

FreeStep::FreeStep(const Oscillator& o, double seconds)
    : FreeStep(o.decayRate, o.frequency, seconds) {
    if (o.swings)
        return;
    const Creep creep = CreepOver(o, seconds);
    decay_ = 1;
    fromX_ = creep.cosine + o.decayRate * creep.sine;
    fromV_ = creep.sine;
    keepV_ = creep.cosine - o.decayRate * creep.sine;
    pullOfX_ = o.omega0Squared * creep.sine;
}

FreeStep::FreeStep(double decayRate, double dampedAngularFrequency, double seconds) {
    const double omega = dampedAngularFrequency;
    const double omega0Squared = omega * omega + decayRate * decayRate;
    const double c = std::cos(omega * seconds);
    const double s = std::sin(omega * seconds);
    // sin(omega dt) / omega tends to dt as omega goes to 0.
    const double sOverOmega = omega != 0 ? s / omega : seconds;
    decay_ = std::exp(-decayRate * seconds);
    fromX_ = c + decayRate * sOverOmega;
    fromV_ = sOverOmega;
    keepV_ = c - decayRate * sOverOmega;
    pullOfX_ = omega0Squared * sOverOmega;
}

void FreeStep::Apply(double& x, double& v) const {
    const double nextX = decay_ * (x * fromX_ + v * fromV_);
    const double nextV = decay_ * (v * keepV_ - x * pullOfX_);
    x = nextX;
    v = nextV;
}

void AppendStraightPieces(HVectorProperty* channel, PathPoint from, PathPoint to,
                          std::vector<PathPoint>& ends, Axis axis) {
    const std::int64_t span = to.tick - from.tick;
    if (span >= 2) {
        const std::int64_t third = std::max<std::int64_t>(span / 3, 1);
        const std::int64_t firstTick = from.tick + third;
        const PathPoint first{firstTick, ValueAt(channel, firstTick, axis)};
        const std::int64_t secondTick = to.tick - third;
        const PathPoint second = secondTick > firstTick
                                     ? PathPoint{secondTick, ValueAt(channel, secondTick, axis)}
                                     : first;
        if (!OnChord(from, to, first) || !OnChord(from, to, second)) {
            AppendStraightPieces(channel, from, first, ends, axis);
            if (second.tick != first.tick)
                AppendStraightPieces(channel, first, second, ends, axis);
            AppendStraightPieces(channel, second, to, ends, axis);
            return;
        }
    }
    ends.push_back(to);
}

ForcedMotion::ForcedMotion(const Oscillator& oscillator, HVectorProperty* masterChannel,
                           FrameClock clock, Axis axis)
    : channel_(masterChannel),
      clock_(clock),
      axis_(axis),
      oscillator_(oscillator),
      step_(oscillator, clock.Step()),
      beginY_(ValueAt(masterChannel, clock.Tick(0), axis)),
      at_{clock.Tick(0), beginY_},
      steadyTick_(SteadyTickOf(*masterChannel)) {
    // u_0 is 0 by its definition; the last piece before the begin tick gives
    // the slope the master came with.
    const PathPoint before = At(-1);
    AppendStraightPieces(channel_, before, at_, ends_, axis_);
    // A straight frame before is one frame step long, as its own slope has
    // always been taken; a bent one ends in a piece of its share of it.
    const bool straight = ends_.size() == 1;
    const PathPoint from = straight ? before : ends_[ends_.size() - 2];
    const double seconds = straight ? clock_.Step()
                                    : clock_.Step() * static_cast<double>(at_.tick - from.tick) /
                                          static_cast<double>(at_.tick - before.tick);
    slopeBefore_ = (u_ - (from.y - beginY_)) / seconds;
}

namespace {

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

// How far the free swing from x = 0 at speed 1 can ever reach, in seconds:
// e^(-delta t) sin(omega t) / omega, e^(-delta t) t and e^(-delta t)
// sinh(gamma t) / gamma stay below 1 / omega, 1 / delta and
// 2 delta / omega0^2. Infinite where nothing bounds it.
double ReachOf(const Oscillator& o) {
    if (o.swings)
        return o.frequency > 0 ? 1 / o.frequency : kUnbounded;
    if (o.frequency == 0)
        return o.decayRate > 0 ? 1 / o.decayRate : kUnbounded;
    return o.omega0Squared > 0 ? 2 * o.decayRate / o.omega0Squared : kUnbounded;
}

}  // namespace

bool ForcedMotion::AtRest() const {
    if (x_ == 0 && v_ == 0)
        return true;
    const double reach = std::fabs(x_) + (std::fabs(v_) + oscillator_.decayRate * std::fabs(x_)) *
                                             ReachOf(oscillator_);
    return reach <= kRestCentimetres;
}

PathPoint ForcedMotion::At(std::int64_t frame) const {
    const std::int64_t tick = clock_.Tick(static_cast<double>(frame));
    return {tick, ValueAt(channel_, tick, axis_)};
}

const FreeStep& ForcedMotion::StepOver(double seconds) {
    for (const auto& [length, step] : steps_)
        if (length == seconds)
            return step;
    // A path cut in thirds meets a few lengths per frame length; a bound
    // keeps an odd path from growing the list.
    if (steps_.size() >= 64)
        steps_.clear();
    steps_.emplace_back(seconds, FreeStep(oscillator_, seconds));
    return steps_.back().second;
}

void ForcedMotion::FollowPieces(std::int64_t frameTicks) {
    // A piece lasts its share of the frame, so that the frame's pieces add
    // up to its step even where its ticks are rounded.
    const double secondsPerTick = clock_.Step() / static_cast<double>(frameTicks);
    std::int64_t from = at_.tick;
    for (const PathPoint& end : ends_) {
        const double seconds = secondsPerTick * static_cast<double>(end.tick - from);
        const double u = end.y - beginY_;
        const double slope = (u - u_) / seconds;
        v_ += -(slope - slopeBefore_);
        StepOver(seconds).Apply(x_, v_);
        slopeBefore_ = slope;
        u_ = u;
        from = end.tick;
    }
}

double ForcedMotion::Next() {
    const double x = x_;
    // From the master's last key on, its path is flat: no read can bend it.
    // The host is asked again there, in case a spring of the same run keys
    // the master (a rig may make one spring's master another's segment).
    if (at_.tick >= steadyTick_)
        steadyTick_ = SteadyTickOf(*channel_);
    const bool still = at_.tick >= steadyTick_;
    const std::int64_t nextTick = clock_.Tick(static_cast<double>(frame_ + 1));
    if (still && slopeBefore_ == 0 && AtRest()) {
        x_ = 0;
        v_ = 0;
        at_.tick = nextTick;
        ++frame_;
        return x;
    }
    const PathPoint next = still ? PathPoint{nextTick, at_.y} : At(frame_ + 1);
    ends_.clear();
    if (still)
        ends_.push_back(next);
    else
        AppendStraightPieces(channel_, at_, next, ends_, axis_);
    if (ends_.size() == 1) {
        // Straight over the frame: one kick and the frame's own step.
        const double u = next.y - beginY_;
        const double slope = (u - u_) / clock_.Step();
        v_ += -(slope - slopeBefore_);
        step_.Apply(x_, v_);
        slopeBefore_ = slope;
        u_ = u;
    } else {
        FollowPieces(next.tick - at_.tick);
    }
    at_ = next;
    ++frame_;
    return x;
}

namespace {

// The seconds from the begin time to the last frame, up to the latest time
// the time fields accept, at which a component along one of `axes` of one of
// `masters` differs from the frame before at three decimals.
double LastMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters,
                       std::initializer_list<Axis> axes) {
    if (params.framesPerSecond < 1)
        return 0;
    // Every master is read at the same frames: each frame's tick is worked
    // out once for all of them, and a value is rounded only where it differs
    // from the frame before, since equal values round alike.
    struct Watched {
        HVectorProperty* channel;
        Axis axis;
        float value;     // at the frame before
        double rounded;  // value to three decimals
    };
    const FrameClock clock = ClockOf(params);
    std::vector<Watched> watched;
    // A frame after the latest time every channel holds still repeats the
    // frame before: the scan ends there where the host tells that time.
    std::int64_t steadyTick = kMinTicks;
    for (HBone* master : masters) {
        if (master == nullptr)
            continue;
        HVectorProperty* channel = master->GetTransform()->GetTranslate();
        steadyTick = std::max(steadyTick, SteadyTickOf(*channel));
        const Vector begin = channel->GetValue(ClampedTime(clock.Tick(0)));
        for (const Axis axis : axes) {
            const float value = ComponentOf(begin, axis);
            watched.push_back(
                {channel, axis, value, RoundToDecimals(value, kDisplacementDecimals)});
        }
    }
    if (watched.empty())
        return 0;
    const std::int64_t lastTick = TicksFromSeconds(kMaximumTimeSeconds);
    std::int64_t last = 0;
    for (std::int64_t i = 1, before = clock.Tick(0); before < steadyTick; ++i) {
        const std::int64_t tick = clock.Tick(static_cast<double>(i));
        if (tick > lastTick)
            break;
        before = tick;
        const Time time = ClampedTime(tick);
        for (Watched& w : watched) {
            const float value = ComponentOf(w.channel->GetValue(time), w.axis);
            if (value == w.value)
                continue;
            const double rounded = RoundToDecimals(value, kDisplacementDecimals);
            if (rounded != w.rounded)
                last = i;
            w.value = value;
            w.rounded = rounded;
        }
    }
    return static_cast<double>(last) * clock.Step();
}

}  // namespace

double LastMasterMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters) {
    return LastMoveSeconds(params, masters, {Axis::Y});
}

double LastSidewaysMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters) {
    if (!Sways(params))
        return 0;
    return LastMoveSeconds(params, masters, {Axis::X, Axis::Z});
}
