// What the glTF reader and writer share behind gltf_scene.h: how messages
// name files and quote names, and the rotation-and-scale
// matrix both the node maths and the matrix decomposition build.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

#include "host/types.h"

namespace vibrel::gltf::internal {

inline constexpr std::size_t kMatrixSize = 16;
// Column-major: the last column is the translation.
inline constexpr std::size_t kMatrixOrigin = 12;

// The start of a URI that holds its bytes, not a file name.
inline constexpr std::string_view kDataUriPrefix = "data:";

// The name of the animation a bake writes, and replaces when it bakes again.
inline constexpr const char* kAnimationName = "Vibrel";

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<double, 9>;  // column-major

// The file's name as a message shows it: its last part, or all of it.
std::string DisplayName(const std::filesystem::path& path);

// Throws GltfError with "<file>: <what>".
[[noreturn]] void Fail(const std::filesystem::path& file, const std::string& what);

// Long names and URIs are cut, so that a message stays one readable line.
std::string Shortened(std::string_view text);

// `text` shortened, in double quotes.
std::string Quoted(std::string_view text);

// Whether `value` is finite and within a float's range. Inline: the writer
// asks it of every value of every key.
inline bool FitsFloat(double value) {
    return std::fabs(value) <= std::numeric_limits<float>::max();  // false for NaN too
}

// Whether the path's extension is `extension` (lower case), letter case aside.
bool HasExtension(const std::filesystem::path& path, std::string_view extension);

// Rotation of a unit quaternion (x, y, z, w), scaled per column.
Mat3 RotationScale(const std::array<double, 4>& q, const Vec3& s);

}  // namespace vibrel::gltf::internal
