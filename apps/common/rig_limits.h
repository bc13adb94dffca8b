// The spring rigs' limits and the coil's shape, for the programs that build
// rigs: vibrel-rig in C++, and the Blender add-on's Add > Armature > Vibrel
// Spring (integrations/blender/vibrel/rig.py), which reads them, in metres,
// from the shared_constants.py the build writes from this header.
#pragma once

#include <array>

namespace rig_limits {

inline constexpr int kMaxSprings = 999;
inline constexpr int kMinSegments = 2;     // one on each attach bone
inline constexpr int kMaxSegments = 9999;  // segment names carry four digits
// Lengths stay where the host's single-precision pivots keep them apart.
inline constexpr double kMinHeightCm = 0.01;
inline constexpr double kMaxLengthCm = 100000.0;
// Bounds on the file's size: bones of all springs, and coil segments.
inline constexpr long kMaxRigSegments = 100000;
inline constexpr long kMaxMeshSegments = 10000;

// The coil: a tube along a helix around the spring's vertical axis.
inline constexpr int kTurnsPerSegment = 2;  // per gap between neighbouring segments
inline constexpr int kStepsPerTurn = 16;
inline constexpr int kTubeSides = 8;
inline constexpr double kCoilRadiusPerHeight = 0.12;
inline constexpr double kWireRadiusPerCoilRadius = 0.08;
// Keeps neighbouring turns apart on tightly wound coils.
inline constexpr double kWireRadiusPerPitch = 0.3;

}  // namespace rig_limits
