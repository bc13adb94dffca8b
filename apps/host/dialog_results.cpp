#include "apps/host/dialog_results.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numbers>
#include <variant>

#include "resources/resource.h"
#include "ui/headless/headless.h"

using rig_naming::CompanionName;
using rig_naming::SpringSuffix;

namespace vibrel::host {

namespace {

constexpr double kTicksPerSecond = Time::kTicksPerSecond;
// Below this many frames a swing the keys alias.
constexpr double kFramesPerSwingShown = 2.0;

ParamValue ToParam(const ui::DumpValue& value) {
    return std::visit([](const auto& v) -> ParamValue { return v; }, value);
}

const ui::headless::DialogView* LastSettings(const std::vector<ui::headless::DialogView>& closed) {
    for (auto it = closed.rbegin(); it != closed.rend(); ++it)
        if (it->templateId == IDD_SETTINGS)
            return &*it;
    return nullptr;
}

// Frames of the window as the generator counts them: from the begin time
// to the end time, or to the settle time when the end lies before the
// begin; none past the last tick a Time holds.
double WindowFrames(const std::vector<NamedParam>& params) {
    const double fps = ParamNumber(params, "framesPerSecond");
    const double begin = ParamNumber(params, "beginTime") / kTicksPerSecond;
    double end = ParamNumber(params, "endTime") / kTicksPerSecond;
    if (end < begin)
        end = ParamNumber(params, "settleTime") / kTicksPerSecond;
    const double last = std::numeric_limits<std::int32_t>::max() / kTicksPerSecond;
    end = std::min(end, last);
    if (!(fps >= 1.0) || !(end >= begin))
        return 1.0;
    return std::floor(fps * end - fps * begin) + 1.0;
}

// The springs the run animates, in the order the generator takes them.
std::vector<std::string> AnimatedSprings(const std::vector<NamedParam>& params,
                                         const simhost::Model& model) {
    std::vector<std::string> springs;
    if (ParamNumber(params, "multipleSprings") != 0.0 &&
        ParamNumber(params, "allSpringsSame") != 0.0)
        springs = SpringMasters(model);
    else if (const std::string selected = ParamText(params, "selectedMaster"); !selected.empty())
        springs.push_back(selected);
    return springs;
}

}  // namespace

bool SettingsClosed() {
    return LastSettings(ui::headless::ClosedDialogs()) != nullptr;
}

std::vector<NamedParam> SettingsParams() {
    std::vector<NamedParam> params;
    const std::vector<ui::headless::DialogView> closed = ui::headless::ClosedDialogs();
    if (const ui::headless::DialogView* settings = LastSettings(closed))
        for (const auto& [name, value] : settings->dump)
            params.push_back({name, ToParam(value)});
    return params;
}

std::size_t SegmentCount(const simhost::Model& model, const std::string& master) {
    const simhost::Bone* dummy =
        model.Find(CompanionName(rig_naming::kDummyPrefix, SpringSuffix(master)));
    std::size_t n = 0;
    for (const simhost::Bone* b = dummy ? dummy->FirstChild() : nullptr; b; b = b->NextSibling())
        ++n;
    return n;
}

std::vector<std::string> SpringMasters(const simhost::Model& model) {
    std::vector<std::string> masters;
    for (unsigned n = 1;; ++n) {
        const simhost::Bone* master = model.Find(rig_naming::MasterName(n));
        if (master == nullptr)
            return masters;
        masters.push_back(master->Name());
    }
}

std::size_t ExpectedKeys(const std::vector<NamedParam>& params, const simhost::Model& model) {
    const std::vector<std::string> springs = AnimatedSprings(params, model);
    const double frames = WindowFrames(params);
    double keys = 0.0;
    for (const std::string& master : springs)
        keys += static_cast<double>(SegmentCount(model, master) + 1) * frames + 1.0;
    // Beyond what a size holds is beyond every limit.
    constexpr double kMost = static_cast<double>(std::numeric_limits<std::size_t>::max() / 2);
    return static_cast<std::size_t>(std::min(keys, kMost));
}

std::vector<double> RunPhases(const std::vector<NamedParam>& params, const simhost::Model& model) {
    std::vector<double> phases;
    try {
        const double frames = WindowFrames(params);
        for (const std::string& master : AnimatedSprings(params, model)) {
            // A channel a bone, then a key a frame and bone.
            const auto bones = static_cast<double>(SegmentCount(model, master) + 2);
            phases.push_back(bones);
            phases.push_back(bones * frames);
        }
    } catch (const ParamError&) {
        phases.clear();  // a dialog this program does not read: each phase on its own
    }
    return phases;
}

std::optional<RunWarning> SwingWarning(const std::vector<NamedParam>& params) {
    const double omega = ParamNumber(params, "dampedAngularFrequency");
    const double fps = ParamNumber(params, "framesPerSecond");
    if (!(omega > 0.0) || !std::isfinite(omega) || !(fps >= 1.0))
        return std::nullopt;
    RunWarning w;
    w.periodSeconds = 2.0 * std::numbers::pi / omega;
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
