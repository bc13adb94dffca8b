// What vibrel-rig is asked to make: the options, their bounds and their
// check, and where each spring and segment stands.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "dynamics/key_window.h"

namespace vibrel::rig_file {

inline constexpr double kDefaultSpacingCm = 30.0;
// A lift shorter than a tick has no time between its keys; one that lasts
// past the latest time a key reaches could not be followed to its end.
inline constexpr double kMinLiftSeconds = 0.001;
inline constexpr double kMaxLiftSeconds = kMaximumTimeSeconds;

struct RigOptions {
    int springs = 0;
    int segments = 0;
    double heightCm = 0.0;
    double spacingCm = kDefaultSpacingCm;
    bool mesh = false;
    double liftCm = 0.0;       // 0: the masters stand still
    double liftSeconds = 0.4;  // how long the lift takes
    std::string output;
};

// Whether the output is to be GLB (.glb, letter case aside).
bool IsBinaryOutput(const std::filesystem::path& out);

// What is wrong with the options, or nothing.
std::optional<std::string> CheckOptions(const RigOptions& o);

// Spring n's x in centimetres: evenly spaced, centred around 0.
inline double SpringX(const RigOptions& o, int n) {
    return static_cast<double>(2 * n - o.springs - 1) * o.spacingCm / 2.0;
}

// Segment k's height above the lower attach bone in centimetres: the first
// sits on the lower attach bone, the last on the upper one.
inline double SegmentY(const RigOptions& o, int k) {
    return o.heightCm * static_cast<double>(k - 1) / static_cast<double>(o.segments - 1);
}

}  // namespace vibrel::rig_file
