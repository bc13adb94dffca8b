#include "dynamics/master_motion.h"

#include <algorithm>
#include <cmath>

#include "dynamics/key_window.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"

namespace {

// A Time holds no tick beyond its range; a frame past it reads the last.
Time ClampedTime(std::int64_t ticks) {
    return Time::FromTicks(static_cast<std::int32_t>(std::clamp(ticks, kMinTicks, kMaxTicks)));
}

double YAt(HVectorProperty* channel, std::int64_t ticks) {
    return static_cast<double>(channel->GetValue(ClampedTime(ticks)).y);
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
                          std::vector<PathPoint>& ends) {
    const std::int64_t span = to.tick - from.tick;
    if (span >= 2) {
        const std::int64_t third = std::max<std::int64_t>(span / 3, 1);
        const std::int64_t firstTick = from.tick + third;
        const PathPoint first{firstTick, YAt(channel, firstTick)};
        const std::int64_t secondTick = to.tick - third;
        const PathPoint second =
            secondTick > firstTick ? PathPoint{secondTick, YAt(channel, secondTick)} : first;
        if (!OnChord(from, to, first) || !OnChord(from, to, second)) {
            AppendStraightPieces(channel, from, first, ends);
            if (second.tick != first.tick)
                AppendStraightPieces(channel, first, second, ends);
            AppendStraightPieces(channel, second, to, ends);
            return;
        }
    }
    ends.push_back(to);
}

ForcedMotion::ForcedMotion(const ParameterSet& params, HVectorProperty* masterChannel,
                           FrameClock clock)
    : channel_(masterChannel),
      clock_(clock),
      decayRate_(params.decayRate),
      dampedAngularFrequency_(params.dampedAngularFrequency),
      step_(params.decayRate, params.dampedAngularFrequency, clock.Step()),
      beginY_(YAt(masterChannel, clock.Tick(0))),
      at_{clock.Tick(0), beginY_} {
    // u_0 is 0 by its definition; the last piece before the begin tick gives
    // the slope the master came with.
    const PathPoint before = At(-1);
    AppendStraightPieces(channel_, before, at_, ends_);
    // A straight frame before is one frame step long, as its own slope has
    // always been taken; a bent one ends in a piece of its share of it.
    const bool straight = ends_.size() == 1;
    const PathPoint from = straight ? before : ends_[ends_.size() - 2];
    const double seconds = straight ? clock_.Step()
                                    : clock_.Step() * static_cast<double>(at_.tick - from.tick) /
                                          static_cast<double>(at_.tick - before.tick);
    slopeBefore_ = (u_ - (from.y - beginY_)) / seconds;
}

PathPoint ForcedMotion::At(std::int64_t frame) const {
    const std::int64_t tick = clock_.Tick(static_cast<double>(frame));
    return {tick, YAt(channel_, tick)};
}

const FreeStep& ForcedMotion::StepOver(double seconds) {
    for (const auto& [length, step] : steps_)
        if (length == seconds)
            return step;
    // A path cut in thirds meets a few lengths per frame length; a bound
    // keeps an odd path from growing the list.
    if (steps_.size() >= 64)
        steps_.clear();
    steps_.emplace_back(seconds, FreeStep(decayRate_, dampedAngularFrequency_, seconds));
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
    const PathPoint next = At(frame_ + 1);
    ends_.clear();
    AppendStraightPieces(channel_, at_, next, ends_);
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

double LastMasterMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters) {
    if (params.framesPerSecond < 1)
        return 0;
    // Every master is read at the same frames: each frame's tick is worked
    // out once for all of them, and a value is rounded only where it differs
    // from the frame before, since equal values round alike.
    struct Watched {
        HVectorProperty* channel;
        float y;         // at the frame before
        double rounded;  // y to three decimals
    };
    const FrameClock clock = ClockOf(params);
    std::vector<Watched> watched;
    for (HBone* master : masters) {
        if (master == nullptr)
            continue;
        HVectorProperty* channel = master->GetTransform()->GetTranslate();
        const float y = channel->GetValue(ClampedTime(clock.Tick(0))).y;
        watched.push_back({channel, y, RoundToDecimals(y, kDisplacementDecimals)});
    }
    if (watched.empty())
        return 0;
    const std::int64_t lastTick = TicksFromSeconds(kMaximumTimeSeconds);
    std::int64_t last = 0;
    for (std::int64_t i = 1;; ++i) {
        const std::int64_t tick = clock.Tick(static_cast<double>(i));
        if (tick > lastTick)
            break;
        const Time time = ClampedTime(tick);
        for (Watched& w : watched) {
            const float y = w.channel->GetValue(time).y;
            if (y == w.y)
                continue;
            const double rounded = RoundToDecimals(y, kDisplacementDecimals);
            if (rounded != w.rounded)
                last = i;
            w.y = y;
            w.rounded = rounded;
        }
    }
    return static_cast<double>(last) * clock.Step();
}
