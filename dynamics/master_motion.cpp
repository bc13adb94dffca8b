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

ForcedMotion::ForcedMotion(const ParameterSet& params, HVectorProperty* masterChannel,
                           FrameClock clock)
    : channel_(masterChannel),
      clock_(clock),
      step_(params.decayRate, params.dampedAngularFrequency, clock.Step()),
      beginY_(YAt(masterChannel, clock.Tick(0))) {
    // u_0 is 0 by its definition; the frame before the begin tick gives the
    // slope the master came with.
    slopeBefore_ = (u_ - Master(-1)) / clock_.Step();
}

double ForcedMotion::Master(std::int64_t i) const {
    return YAt(channel_, clock_.Tick(static_cast<double>(i))) - beginY_;
}

double ForcedMotion::Next() {
    const double next = Master(frame_ + 1);
    const double slope = (next - u_) / clock_.Step();
    v_ += -(slope - slopeBefore_);
    const double x = x_;
    step_.Apply(x_, v_);
    slopeBefore_ = slope;
    u_ = next;
    ++frame_;
    return x;
}

double LastMasterMoveSeconds(const ParameterSet& params, const std::vector<HBone*>& masters) {
    if (params.framesPerSecond < 1)
        return 0;
    const FrameClock clock = ClockOf(params);
    const std::int64_t lastTick = TicksFromSeconds(kMaximumTimeSeconds);
    std::int64_t last = 0;
    for (HBone* master : masters) {
        if (master == nullptr)
            continue;
        HVectorProperty* channel = master->GetTransform()->GetTranslate();
        double before = RoundToDecimals(YAt(channel, clock.Tick(0)), 3);
        for (std::int64_t i = 1; clock.Tick(static_cast<double>(i)) <= lastTick; ++i) {
            const double y = RoundToDecimals(YAt(channel, clock.Tick(static_cast<double>(i))), 3);
            if (y != before)
                last = std::max(last, i);
            before = y;
        }
    }
    return static_cast<double>(last) * clock.Step();
}
