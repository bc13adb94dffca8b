#include "apps/host/refusal_hints.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "resources/resource.h"
#include "rig/naming.h"
#include "ui/module.h"

namespace vibrel::host {

namespace {

// The plug-in's text of string `id`, its language library first, as the
// plug-in itself looks it up.
std::string PluginText(const RefusalScene& scene, int id) {
    if (scene.plugin == nullptr)
        return {};
    ui::ModuleState state(scene.plugin);
    state.SetResourceModule(scene.language);
    const ui::ModuleStateScope scope(state);
    std::string text;
    ui::LoadString(id, text);
    return text;
}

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
std::string MoreParametersHint(const RefusalScene& scene) {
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
std::string BonesetupHint(const RefusalScene& scene) {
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

}  // namespace

std::optional<std::string> RefusalHint(const ui::headless::MessageBoxRecord& box,
                                       const DialogStep* step, const RefusalScene& scene) {
    // A field's text refused as it was left (the dialog's own box, under its
    // caption; the plug-in's messages carry theirs): the option and its text.
    const bool pluginsMessage = box.caption == PluginText(scene, IDS_ERROR_CAPTION) ||
                                box.caption == PluginText(scene, IDS_WARNING_CAPTION);
    if (step != nullptr && step->kind == DialogStep::Kind::Type && !pluginsMessage)
        return step->option + " " + Word(step->text) + ": " + box.text;
    if (box.text == PluginText(scene, IDS_OVERDAMPED))
        return OverdampedHint(scene);
    if (box.text == PluginText(scene, IDS_MORE_PARAMETERS_NEEDED))
        return MoreParametersHint(scene);
    if (box.text == PluginText(scene, IDS_BONESETUP_NOT_CORRECT))
        return BonesetupHint(scene);
    return std::nullopt;
}

}  // namespace vibrel::host
