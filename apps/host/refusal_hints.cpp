#include "apps/host/refusal_hints.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "resources/resource.h"
#include "rig/naming.h"
#include "ui/standard_ids.h"

namespace vibrel::host {

namespace {

// A number as the options take it.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// A typed text as the shell reads it back.
std::string Word(const std::string& text) {
    return text.find_first_of(" \t'\"") == std::string::npos ? text : "\"" + text + "\"";
}

// Damping below 2·√(k·m) lets the spring swing.
std::optional<std::string> OverdampedHint(const RefusalScene& scene) {
    if (!scene.settings)
        return std::nullopt;
    const double mass = scene.settings->values.massKg;
    const double spring = scene.settings->values.springConstant;
    if (!(mass > 0) || !(spring > 0))
        return std::nullopt;
    const double limit = 2.0 * std::sqrt(spring * mass);
    return "--damping: give less than " + Number(limit) + " kg/s, 2·√(k·m) for " + Number(mass) +
           " kg on " + Number(spring) + " N/m, for the spring to swing";
}

// Two of mass, weight deflection and spring constant give the third.
std::optional<std::string> MoreParametersHint(const RefusalScene& scene) {
    const ParameterSet p = scene.settings ? scene.settings->values : ParameterSet{};
    const std::pair<const char*, double> quantities[] = {
        {"--mass", p.massKg},
        {"--weight-deflection", p.weightDeflection},
        {"--spring-constant", p.springConstant}};
    std::vector<std::string> missing;
    for (const auto& [option, value] : quantities)
        if (!(value > 0))
            missing.push_back(option);
    if (missing.size() == 2)
        return "give " + missing[0] + " or " + missing[1] +
               " as well: two of mass, weight deflection and spring constant give the third";
    return "give two of --mass, --weight-deflection and --spring-constant: the dialog derives "
           "the third";
}

// The first bone the rig check asks for that the model lacks.
std::optional<std::string> BonesetupHint(const RefusalScene& scene) {
    const std::string info = "see vibrel-host info " + Word(scene.modelPath);
    if (scene.model == nullptr)
        return info;
    for (const std::string& bone : rig_naming::RigCheckBones())
        if (scene.model->Find(bone) == nullptr)
            return "the rig lacks " + bone +
                   " (spring n is a bone FMaster_n with FAttach_u_n, FAttach_o_n and FSDummy_n, "
                   "whose children are the segments FS_0001_n, FS_0002_n, ...); " +
                   info;
    return "the rig has too few bones for a spring; " + info;
}

// The plug-in's refusals that have a hint, by the string id of their text.
struct Hint {
    int id;
    std::optional<std::string> (*line)(const RefusalScene& scene);
};
constexpr Hint kHints[] = {
    {IDS_OVERDAMPED, OverdampedHint},
    {IDS_MORE_PARAMETERS_NEEDED, MoreParametersHint},
    {IDS_BONESETUP_NOT_CORRECT, BonesetupHint},
};

// The framework's prompt for an entry it refused, or an exchange's text of
// the host's, which has no string id: no message of the plug-in's own.
bool IsEntryPrompt(int textId) {
    return textId == 0 || textId == ui::kIdsEnterNumber || textId == ui::kIdsEnterNumberRange;
}

}  // namespace

std::optional<std::string> RefusalHint(const ui::headless::MessageBoxRecord& box,
                                       const DialogStep* step, const RefusalScene& scene) {
    // A field's text refused as it was left: the option and its text.
    if (step != nullptr && step->kind == DialogStep::Kind::Type && IsEntryPrompt(box.textId))
        return step->option + " " + Word(step->text) + ": " + box.text;
    for (const Hint& hint : kHints)
        if (hint.id == box.textId)
            return hint.line(scene);
    return std::nullopt;
}

}  // namespace vibrel::host
