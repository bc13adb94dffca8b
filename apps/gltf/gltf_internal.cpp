/*
 * Words the errors for glTF files and builds the 3x3 matrix of a rotation and scale. Fail puts the
 * display name before the reason and throws GltfError; Quoted cuts its text through Shortened
 * before adding the quotes, so the closing quote survives the cut. Nothing here keeps state
 * between calls.
 */
#include "apps/gltf/gltf_internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "apps/gltf/gltf_scene.h"

namespace vibrel::gltf::internal {

namespace fs = std::filesystem;

std::string DisplayName(const fs::path& path) {
    // A path that ends in a separator has an empty filename; the whole path is shown then, so the
    // message still names something.
    std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

void Fail(const fs::path& file, const std::string& what) {
    throw GltfError(DisplayName(file) + ": " + what);
}

std::string Shortened(std::string_view text) {
    constexpr std::size_t kMaxDetailChars = 200;
    if (text.size() <= kMaxDetailChars)
        return std::string(text);
    return std::string(text.substr(0, kMaxDetailChars)) + "...";
}

std::string Quoted(std::string_view text) {
    // Appended, not prepended to a temporary string: GCC 12 warns falsely
    // (-Wrestrict) on "text" + std::string in optimised builds.
    std::string quoted = "\"";
    quoted.append(Shortened(text)).append("\"");
    return quoted;
}

bool HasExtension(const fs::path& path, std::string_view extension) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return ext == extension;
}

namespace {
constexpr std::size_t kQuaternionW = 3;
}  // namespace

Mat3 RotationScale(const std::array<double, 4>& q, const Vec3& s) {
    const double x = q[0], y = q[1], z = q[2], w = q[kQuaternionW];
    const Mat3 r{1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                 2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                 2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
    Mat3 m{};
    // Column-major, so i / 3 is the column: entries 3 to 5 are the turned y axis and take s[1].
    // The scale thus acts before the rotation.
    for (std::size_t i = 0; i < m.size(); ++i)
        m[i] = r[i] * s[i / 3];
    return m;
}

}  // namespace vibrel::gltf::internal
