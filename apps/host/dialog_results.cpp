/*
 * Turns the last closed settings dialog into a record and works out from it, together with the
 * model, what the run will involve. ClosedSettings supplies the record that the estimates and the
 * swing warning take; it throws when no such dialog has closed, which SettingsClosed tells
 * beforehand. ExpectedKeys and RunPhases share the same choice of springs, segment count and
 * window length, so a change to one of those helpers moves both.
 */
#include "apps/host/dialog_results.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <variant>

#include "dynamics/key_window.h"
#include "resources/resource.h"
#include "ui/headless/headless.h"

using rig_naming::CompanionName;
using rig_naming::SpringSuffix;

namespace vibrel::host {

namespace {

// Below this many frames a swing the keys alias.
constexpr double kFramesPerSwingShown = 2.0;

// Each alternative must convert to ParamValue by itself; one that cannot stops the build here.
ParamValue ToParam(const ui::DumpValue& value) {
    return std::visit([](const auto& v) -> ParamValue { return v; }, value);
}

// Searches from the back, since other dialogs may have closed after the settings. The pointer
// leads into `closed` and is valid only as long as that vector.
const ui::headless::DialogView* LastSettings(const std::vector<ui::headless::DialogView>& closed) {
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        if (it->templateId == IDD_SETTINGS)
            return &*it;
    return nullptr;
}

// Frames of the window as the generator counts them.
double WindowFrames(const ParameterSet& p) {
    // A rate below one counts as a single frame and does not reach the window calculation.
    if (p.framesPerSecond < 1)
        return 1.0;
    return KeyWindowFrames(p.framesPerSecond,
                           KeyWindowOf(p.framesPerSecond, p.beginTime, p.endTime, p.settleTime));
}

// The springs the run animates, in the order the generator takes them.
std::vector<std::string> AnimatedSprings(const SettingsRecord& settings,
                                         const simhost::Model& model) {
    // With one spring to animate and none selected the list is empty, which makes for zero keys
    // and no phases.
    const ParameterSet& p = settings.values;
    std::vector<std::string> springs;
    if (AnimatesEverySpring(p))
        springs = SpringMasters(model);
    else if (settings.selectedMaster && !settings.selectedMaster->empty())
        springs.push_back(*settings.selectedMaster);
    return springs;
}

}  // namespace

bool SettingsClosed() {
    return LastSettings(ui::headless::ClosedDialogs()) != nullptr;
}

SettingsRecord ClosedSettings() {
    std::vector<NamedParam> dump;
    // Held in a local because `settings` points into it.
    const std::vector<ui::headless::DialogView> closed = ui::headless::ClosedDialogs();
    const ui::headless::DialogView* settings = LastSettings(closed);
    if (settings == nullptr)
        throw ParamError("no settings dialog has closed");
    for (const auto& [name, value] : settings->dump)
        dump.push_back({name, ToParam(value)});
    return RecordFromDump(dump);
}

std::size_t SegmentCount(const simhost::Model& model, const std::string& master) {
    const simhost::Bone* dummy =
        model.Find(CompanionName(rig_naming::kDummyPrefix, SpringSuffix(master)));
    std::size_t n = 0;
    // Counts direct children only, not their descendants; a missing dummy gives 0.
    for (const simhost::Bone* b = dummy ? dummy->FirstChild() : nullptr; b; b = b->NextSibling())
        ++n;
    return n;
}

std::vector<std::string> SpringMasters(const simhost::Model& model) {
    std::vector<std::string> masters;
    // Numbers start at 1 and the first gap ends the search: with masters 1, 2 and 4 only the first
    // two are found.
    for (unsigned n = 1;; ++n) {
        const simhost::Bone* master = model.Find(rig_naming::MasterName(n));
        if (master == nullptr)
            return masters;
        masters.push_back(master->Name());
    }
}

std::size_t ExpectedKeys(const SettingsRecord& settings, const simhost::Model& model) {
    const std::vector<std::string> springs = AnimatedSprings(settings, model);
    const double frames = WindowFrames(settings.values);
    double keys = 0.0;
    // With 3 segments and 101 frames a spring adds (3 + 1) * 101 + 1 = 405 keys. The sum is a
    // double, so a huge window cannot wrap around before the cap below.
    for (const std::string& master : springs)
        keys += static_cast<double>(SegmentCount(model, master) + 1) * frames + 1.0;
    // Beyond what a size holds is beyond every limit.
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2);
    return static_cast<std::size_t>(std::min(keys, kMost));
}

std::vector<double> RunPhases(const SettingsRecord& settings, const simhost::Model& model) {
    std::vector<double> phases;
    const double frames = WindowFrames(settings.values);
    for (const std::string& master : AnimatedSprings(settings, model)) {
        // A channel a bone, then a key a frame and bone.
        const auto bones = static_cast<double>(SegmentCount(model, master) + 2);
        phases.push_back(bones);
        // With 3 segments and 101 frames the two phases are 5 and 505. The fixed attach bone
        // counts in every frame here, unlike in ExpectedKeys; these are relative shares, not keys
        // to store.
        phases.push_back(bones * frames);
    }
    return phases;
}

std::optional<RunWarning> SwingWarning(const SettingsRecord& settings) {
    const double omega = settings.values.dampedAngularFrequency;
    const double fps = settings.values.framesPerSecond;
    // Written as negated comparisons so that a NaN also ends here, before the division by omega.
    if (!(omega > 0.0) || !std::isfinite(omega) || !(fps >= 1.0))
        return std::nullopt;
    RunWarning w;
    w.periodSeconds = 2.0 * std::numbers::pi / omega;
    // At 25 fps an omega of 100 gives a period of 0.063 s and 1.57 frames, which warns; an omega
    // of 20 gives 7.85 frames, which does not.
    w.framesPerSwing = w.periodSeconds * fps;
    if (!(w.framesPerSwing < kFramesPerSwingShown))
        return std::nullopt;
    char text[256];
    std::snprintf(text, sizeof text,
                  "the spring swings every %.3g s, %.3g frames at %.0f fps: keys one frame apart "
                  "cannot show a swing shorter than two frames and look like a slower wobble",
                  w.periodSeconds, w.framesPerSwing, fps);
    w.text = text;
    return w;
}

}  // namespace vibrel::host
