// The key window: which frames the generator keys, counted in one place so
// that a host's key budget counts exactly what the generator stores.
// Header-only, so that the host programs share the rule without the core.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "host/types.h"

// The latest time the dialog's time fields accept, and so the latest that the
// analysis computes and that any key or followed motion reaches: a result the
// end-time field refused could never be confirmed. Here, so that the programs
// that make rigs share it.
inline constexpr double kMaximumTimeSeconds = 10000.0;

struct KeyWindow {
    float beginFrame = 0.0f;  // the begin time in frames
    float frameCount = 0.0f;  // frames after the first; keys at 0 to frameCount
};

// From the begin time to the end time, or to the settle time when the end
// lies before the begin. Frames are counted in single precision, as the
// generator keys them. `framesPerSecond` is at least 1.
inline KeyWindow KeyWindowOf(int framesPerSecond, Time begin, Time end, Time settle) {
    const int fps = framesPerSecond;
    KeyWindow w;
    w.beginFrame = static_cast<float>(fps * begin.Seconds());
    float endFrame = static_cast<float>(fps * end.Seconds());
    if (endFrame < w.beginFrame)
        endFrame = static_cast<float>(fps * settle.Seconds());
    w.frameCount = static_cast<float>(static_cast<double>(endFrame) - w.beginFrame);
    return w;
}

// The frames of the window, at least the first: frame i for i from 0 to
// frameCount, none past the last tick a Time holds. An estimate from above
// where frames fall on the same tick.
inline double KeyWindowFrames(int framesPerSecond, const KeyWindow& w) {
    if (framesPerSecond < 1 || !(w.frameCount >= 0.0f))
        return 1.0;
    const double lastSeconds = static_cast<double>(Time::kMaxTicks) / Time::kTicksPerSecond;
    const double lastFrame = framesPerSecond * lastSeconds - w.beginFrame;
    const double frames =
        std::min(std::floor(static_cast<double>(w.frameCount)), std::floor(lastFrame));
    return std::max(frames, 0.0) + 1.0;
}
