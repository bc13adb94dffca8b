// Writes the add-on's shared_constants.py from the C++ that owns each fact:
// the rigs' limits and coil shape (apps/common/rig_limits.h), the host's
// clock and length unit (host/types.h), and the settings a fresh settings
// file gives (rig/parameter_fields.h, with the spring constant the dialog
// derives from them). The add-on then keeps no copy of its own to drift.
//   vibrel-addon-constants OUTPUT

#include <charconv>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "apps/common/output_file.h"
#include "apps/common/rig_limits.h"
#include "dynamics/static_relation.h"
#include "host/types.h"
#include "rig/parameter_fields.h"

namespace {

// The shortest text that Python reads back as the same double.
std::string PythonFloat(double value) {
    // Ample room: the shortest form of a double takes at most 24 characters. Without a precision
    // argument, to_chars picks the fewest digits that still read back exactly.
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    if (error != std::errc())
        throw std::runtime_error("a constant has no text");
    // to_chars writes no terminator, so the string is built from the two ends of the written
    // range.
    std::string s(text, end);
    // A whole number such as 100 comes out as "100", which Python would read as an int, so it
    // becomes "100.0". A text with a point or an exponent is already a float there.
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

// The default of the persisted field `name`.
double RegistryDefault(std::string_view name) {
    // Fields without a registry key are passed over even when the name matches. A name that finds
    // no persisted field ends in the exception, so renaming a field stops the generator instead of
    // letting it write a wrong default.
    for (const parameter_fields::Field& field : parameter_fields::kFields)
        if (field.registryKey != nullptr && name == field.name)
            return field.registryDefault;
    throw std::runtime_error("no setting " + std::string(name));
}

// Collects the Python text in the order of the calls. Names, values and comments go in as given,
// without escaping or a check for duplicates, so callers must pass valid Python names and comments
// of one line.
class Module {
public:
    void Line(std::string_view text) { text_.append(text).append("\n"); }
    void Int(std::string_view name, long value, std::string_view comment = "") {
        Assign(name, std::to_string(value), comment);
    }
    void Float(std::string_view name, double value, std::string_view comment = "") {
        Assign(name, PythonFloat(value), comment);
    }
    const std::string& Text() const { return text_; }

private:
    // Int and Float both end here and differ only in how they spell the value.
    // Int("TICKS_PER_SECOND", 135000) adds the line "TICKS_PER_SECOND: Final = 135000"; an empty
    // comment leaves out the "#" part as well.
    void Assign(std::string_view name, const std::string& value, std::string_view comment) {
        text_.append(name).append(": Final = ").append(value);
        if (!comment.empty())
            text_.append("  # ").append(comment);
        text_.append("\n");
    }
    std::string text_;
};

void RigLimits(Module& m) {
    using namespace rig_limits;
    m.Line("# vibrel-rig's limits, the add-on's lengths in metres.");
    m.Int("MAX_SPRINGS", kMaxSprings);
    m.Int("MIN_SEGMENTS", kMinSegments, "one on each attach bone");
    m.Int("MAX_SEGMENTS", kMaxSegments, "segment names carry four digits");
    // The C++ limits are in centimetres, so lengths are divided by 100 on the way out. Counts and
    // the ratios further down have no unit and pass unchanged.
    m.Float("MIN_HEIGHT", kMinHeightCm / kCentimetresPerMetre, "m");
    m.Float("MAX_LENGTH", kMaxLengthCm / kCentimetresPerMetre, "m");
    m.Int("MAX_RIG_SEGMENTS", kMaxRigSegments);
    m.Int("MAX_MESH_SEGMENTS", kMaxMeshSegments);
    m.Line("");
    m.Line("# The coil: a tube along a helix around the spring's vertical axis.");
    m.Int("TURNS_PER_SEGMENT", kTurnsPerSegment);
    m.Int("STEPS_PER_TURN", kStepsPerTurn);
    m.Int("TUBE_SIDES", kTubeSides);
    m.Float("COIL_RADIUS_PER_HEIGHT", kCoilRadiusPerHeight);
    m.Float("WIRE_RADIUS_PER_COIL_RADIUS", kWireRadiusPerCoilRadius);
    m.Float("WIRE_RADIUS_PER_PITCH", kWireRadiusPerPitch, "keeps neighbouring turns apart");
}

// Runs the defaults through the same solver the static relation uses, so the written spring
// constant cannot differ from that formula's result. Only the four fields set here matter to it.
void FreshSettings(Module& m) {
    ParameterSet p;
    p.massKg = RegistryDefault("massKg");
    // Narrowed before the solve because the formula takes the deflection in single precision; a
    // double here would not match the field it stands for.
    p.weightDeflection = static_cast<float>(RegistryDefault("weightDeflection"));
    p.springConstant = RegistryDefault("springConstant");
    p.damping = RegistryDefault("damping");
    // A non-zero default spring constant is written as it is. A zero one is solved from the mass
    // and the deflection, which is refused when the deflection is 0 too, and the run then fails
    // without a module text.
    if (p.springConstant == 0 && SolveStaticQuantity(p, StaticQuantity::SpringConstant) == 0)
        throw std::runtime_error("the fresh settings give no spring constant");
    m.Line("# What a fresh settings file gives: the mass and the weight deflection,");
    m.Line("# the spring constant the dialog derives from them, and the damping.");
    m.Float("DEFAULT_MASS", p.massKg, "kg");
    // The quotient is a double made from a float, so a default that a float cannot hold exactly is
    // written with the float's own digits.
    m.Float("DEFAULT_WEIGHT_DEFLECTION", p.weightDeflection / kCentimetresPerMetre, "m");
    m.Float("DEFAULT_SPRING_CONSTANT", p.springConstant, "N/m");
    m.Float("DEFAULT_DAMPING", p.damping, "kg/s");
}

// The import has to come before the first constant, since every assignment is annotated with
// Final. The sections then follow in call order, and the text is returned by value because the
// Module ends with this function.
std::string ModuleText() {
    Module m;
    m.Line("# What the add-on shares with vibrel-rig and the plug-in, written by the");
    m.Line("# build from their C++ (integrations/blender/tools/shared_constants.cpp).");
    m.Line("# Not to be edited: change the C++ instead.");
    m.Line("");
    m.Line("from typing import Final");
    m.Line("");
    m.Line("# vibrel-host's clock, and its lengths in centimetres.");
    m.Int("TICKS_PER_SECOND", Time::kTicksPerSecond);
    m.Float("CENTIMETRES_PER_METRE", kCentimetresPerMetre);
    m.Line("");
    RigLimits(m);
    m.Line("");
    FreshSettings(m);
    return m.Text();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: vibrel-addon-constants OUTPUT\n", stderr);
        return 2;
    }
    try {
        // An exception from ModuleText or Write skips Commit and reaches the handler below, so
        // Commit is called only once the whole text has been handed over.
        vibrel::files::OutputFile out(argv[1]);
        out.Write(ModuleText());
        out.Commit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vibrel-addon-constants: %s\n", e.what());
        // Exit code 1 means the generation failed and 2 a wrong argument count, so a calling build
        // step can tell both from success.
        return 1;
    }
}
