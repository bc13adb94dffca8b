// The Blender add-on builds rigs in Python with its own copy of vibrel-rig's
// limits and coil shape; the two must build the same springs.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "apps/common/rig_limits.h"
#include "host/types.h"

namespace {

// NAME = number, at the start of a line of rig.py.
std::map<std::string, double> PythonConstants(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, double> constants;
    const std::regex assignment(R"(^([A-Z_]+) = ([0-9][0-9.eE+-]*)\b)");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_search(line, m, assignment))
            constants[m[1]] = std::stod(m[2]);
    }
    return constants;
}

}  // namespace

TEST(RigLimits, TheBlenderAddOnKeepsTheSameLimitsAndCoil) {
    using namespace rig_limits;
    struct Case {
        const char* python;
        double value;  // the add-on's lengths are metres
    };
    const Case cases[] = {
        {"MAX_SPRINGS", kMaxSprings},
        {"MIN_SEGMENTS", kMinSegments},
        {"MAX_SEGMENTS", kMaxSegments},
        {"MIN_HEIGHT", kMinHeightCm / kCentimetresPerMetre},
        {"MAX_LENGTH", kMaxLengthCm / kCentimetresPerMetre},
        {"MAX_RIG_SEGMENTS", static_cast<double>(kMaxRigSegments)},
        {"MAX_MESH_SEGMENTS", static_cast<double>(kMaxMeshSegments)},
        {"TURNS_PER_SEGMENT", kTurnsPerSegment},
        {"STEPS_PER_TURN", kStepsPerTurn},
        {"TUBE_SIDES", kTubeSides},
        {"COIL_RADIUS_PER_HEIGHT", kCoilRadiusPerHeight},
        {"WIRE_RADIUS_PER_COIL_RADIUS", kWireRadiusPerCoilRadius},
        {"WIRE_RADIUS_PER_PITCH", kWireRadiusPerPitch},
    };
    const std::map<std::string, double> python = PythonConstants(VIBREL_BLENDER_RIG_PY);
    for (const Case& c : cases) {
        const auto it = python.find(c.python);
        ASSERT_NE(it, python.end()) << c.python << " is not in rig.py";
        // A length in metres is the centimetres divided, to the last digit
        // that the decimal in rig.py carries.
        EXPECT_NEAR(it->second, c.value, std::fabs(c.value) * 1e-12) << c.python;
    }
}
