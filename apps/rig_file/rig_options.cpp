// The check of vibrel-rig's options: each bound named in the message, as
// the option takes it.
#include "apps/rig_file/rig_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "apps/common/rig_limits.h"

namespace vibrel::rig_file {

namespace fs = std::filesystem;
using namespace rig_limits;

namespace {

// CheckOptions stops at the first bound that is broken and returns its message, or nothing when
// all hold, so later tests can build on earlier ones. The numbers come first and the file system
// is asked last. IsBinaryOutput lowers the extension just as the check does, so an accepted name
// such as "A.GLB" is also written as GLB.
std::string Lower(std::string s) {
    // The parameter is unsigned because std::tolower is undefined for negative values other than
    // EOF, which a plain char can hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// %g drops trailing zeros, so 0.001 reads "0.001" where std::to_string gives "0.001000". It also
// prints the NaN or infinity that a message may have to quote.
std::string Number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

}  // namespace

bool IsBinaryOutput(const fs::path& out) {
    return Lower(out.extension().string()) == ".glb";
}

std::optional<std::string> CheckOptions(const RigOptions& o) {
    using std::to_string;
    if (o.springs < 1 || o.springs > kMaxSprings)
        return "--springs must be between 1 and " + to_string(kMaxSprings) + ", not " +
               to_string(o.springs);
    if (o.segments < kMinSegments || o.segments > kMaxSegments)
        return "--segments must be between " + to_string(kMinSegments) + " and " +
               to_string(kMaxSegments) + ", not " + to_string(o.segments);
    // NaN compares false with both bounds and would pass them, hence the separate isfinite test.
    if (!std::isfinite(o.heightCm) || o.heightCm < kMinHeightCm || o.heightCm > kMaxLengthCm)
        return "--height must be a number of centimetres from " + Number(kMinHeightCm) + " to " +
               Number(kMaxLengthCm) + ", not " + Number(o.heightCm);
    if (!std::isfinite(o.spacingCm) || o.spacingCm < 0.0 || o.spacingCm > kMaxLengthCm)
        return "--spacing must be a number of centimetres from 0 to " + Number(kMaxLengthCm) +
               ", not " + Number(o.spacingCm);
    // Each factor is within its own bound by now; this limits the product, which sets the number
    // of segment nodes.
    const long total = static_cast<long>(o.springs) * o.segments;
    if (total > kMaxRigSegments)
        return "--springs times --segments must be at most " + to_string(kMaxRigSegments) +
               ", not " + to_string(total);
    if (o.mesh && total > kMaxMeshSegments)
        return "with --mesh, --springs times --segments must be at most " +
               to_string(kMaxMeshSegments) + ", not " + to_string(total);

    // The bound is on the magnitude, as a negative lift lowers the masters.
    if (!std::isfinite(o.liftCm) || std::fabs(o.liftCm) > kMaxLengthCm)
        return "--lift must be a number of centimetres from -" + Number(kMaxLengthCm) + " to " +
               Number(kMaxLengthCm) + ", not " + Number(o.liftCm);
    if (!std::isfinite(o.liftSeconds) || o.liftSeconds < kMinLiftSeconds ||
        o.liftSeconds > kMaxLiftSeconds)
        return "--lift-time must be a number of seconds from " + Number(kMinLiftSeconds) + " to " +
               Number(kMaxLiftSeconds) + ", not " + Number(o.liftSeconds);

    const fs::path out(o.output);
    const std::string ext = Lower(out.extension().string());
    if (ext != ".gltf" && ext != ".glb")
        return "the output must end in .gltf or .glb: " + o.output;
    // A bare "rig.glb" has an empty parent path, which is no directory, so the current folder
    // stands in.
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    // With an error code is_directory returns false instead of throwing, so a folder that can't be
    // examined is reported as not existing.
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return "the output folder does not exist: " + folder.string();
    if (fs::is_directory(out, ec))
        return "the output is a folder: " + o.output;
    return std::nullopt;
}

}  // namespace vibrel::rig_file
