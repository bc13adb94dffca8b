// What the tests of a following spring read off a model: instants as host
// times, a bone's keys and how close they hold, the master's keyed path as
// straight pieces for the reference integrator, one component at a time, and
// the instants of a window's frames.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dynamics/master_motion.h"
#include "dynamics/numeric.h"
#include "rig_fixture.h"
#include "spring_reference.h"

namespace master_path {

inline constexpr double kTicks = Time::kTicksPerSecond;
// Three-decimal rounding, and a float's last places at these sizes.
inline constexpr double kRounding = 0.0005 + 1e-5;

inline Time At(double seconds) {
    return Time::FromTicks(static_cast<std::int32_t>(std::llround(seconds * kTicks)));
}

// A bone's keys in tick order.
inline std::vector<simhost::Key> KeysOf(const simhost::Model& model, const char* bone) {
    std::vector<simhost::Key> keys;
    model.Find(bone)->Translate().ForEachKey([&](const simhost::Key& k) { keys.push_back(k); });
    return keys;
}

// A key's x, y or z (axis 0, 1 or 2).
inline float Component(const simhost::Key& k, int axis) {
    return axis == 0 ? k.x : axis == 1 ? k.y : k.z;
}

// One component of FMaster_1's path, straight between its keys.
inline reference::Polyline PathOf(const simhost::Model& model, int axis = 1) {
    reference::Polyline path;
    model.Find("FMaster_1")->Translate().ForEachKey([&](const simhost::Key& k) {
        path.t.push_back(k.tick / kTicks);
        path.y.push_back(Component(k, axis));
    });
    return path;
}

// The instants of the window's first `n` frames, in seconds.
inline std::vector<double> FrameSeconds(const ParameterSet& p, std::size_t n) {
    const float beginFrame = ClockOf(p).beginFrame;
    std::vector<double> t;
    for (std::size_t i = 0; i < n; ++i)
        t.push_back(static_cast<double>(
                        FrameTickOf(static_cast<double>(i), beginFrame, p.framesPerSecond)) /
                    kTicks);
    return t;
}

}  // namespace master_path
