#include "apps/host/followed_masters.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>

#include "apps/host/dialog_results.h"
#include "resources/resource.h"
#include "simhost/fileio/time_text.h"
#include "simhost/plugin/key_budget.h"

namespace vibrel::host {

namespace {

const ui::headless::ControlView* ControlOf(const ui::headless::DialogView& view, int id) {
    for (const ui::headless::ControlView& c : view.controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

bool Checked(const ui::headless::DialogView& view, int id) {
    const ui::headless::ControlView* c = ControlOf(view, id);
    return c != nullptr && c->check != 0;
}

// Whether the plug-in looks at the masters' motion: only its analysis does,
// at "Calculate" and at OK, so the box counts as it stands at those presses.
// Only the answers change it, so that is known before the first.
bool ReadsTheMotion(const ui::headless::DialogView& view, const std::vector<DialogStep>& steps) {
    bool checked = Checked(view, IDC_FOLLOW_MASTER);
    for (const DialogStep& step : steps) {
        if (step.kind == DialogStep::Kind::SetCheck && step.control == IDC_FOLLOW_MASTER)
            checked = step.checked;
        if (checked && step.kind == DialogStep::Kind::Click && step.control == IDC_CALCULATE)
            return true;
    }
    return checked;
}

}  // namespace

FollowedMasters::FollowedMasters(const vibrel::gltf::SceneFile& scene, simhost::Model& model,
                                 const Invocation& inv, std::size_t keyLimit,
                                 std::function<void(std::size_t)> restoreBudget)
    : scene_(scene),
      model_(model),
      fps_(static_cast<int>(std::lround(inv.fps))),
      timeMode_(inv.timeMode),
      keyLimit_(keyLimit),
      restoreBudget_(std::move(restoreBudget)) {}

// The begin time as the dialog will read it: the last one typed, else the
// field's own. A text it cannot read is refused there; 0 frames it here.
Time FollowedMasters::BeginOf(const ui::headless::DialogView& view,
                              const std::vector<DialogStep>& steps) const {
    const ui::headless::ControlView* field = ControlOf(view, IDC_BEGIN_TIME);
    std::string text = field != nullptr ? field->text : std::string();
    for (const DialogStep& step : steps)
        if (step.kind == DialogStep::Kind::Type && step.control == IDC_BEGIN_TIME)
            text = step.text;
    Time begin;
    if (!simhost::ParseTime(text, fps_, timeMode_, begin))
        begin = Time();
    return begin;
}

bool FollowedMasters::AtStart(const ui::headless::DialogView& view,
                              const std::vector<DialogStep>& steps) {
    if (!ReadsTheMotion(view, steps))
        return true;
    // Called from inside the plug-in's dialog: nothing may escape into it.
    try {
        std::vector<const simhost::Bone*> masters;
        for (const std::string& name : SpringMasters(model_))
            masters.push_back(model_.Find(name));
        motion_.emplace(scene_, masters, BeginOf(view, steps));
        // Counted before a key is made: a small file may ask for billions.
        if (motion_->CountKeys(keyLimit_) > keyLimit_) {
            failure_ = scene_.path.filename().string() +
                       ": the masters' motion in the input's animations needs more keys than "
                       "the limit of " +
                       std::to_string(keyLimit_) + " (--max-keys)";
            motion_.reset();
            return false;
        }
        // The keys are the input's, not the run's: they are counted apart,
        // and the run's own budget is what the memory holds besides them.
        simhost::SetKeyBudget({});
        motion_->ForEachKey([this](simhost::Bone& bone, const simhost::Key& k) {
            if (imported_.empty() || imported_.back() != &bone)
                imported_.push_back(&bone);
            bone.Translate().StoreValue(Time::FromTicks(k.tick), k.Value(), 0);
        });
        std::size_t held = 0;
        for (const simhost::Bone* bone : imported_)
            held += bone->Translate().BytesAllocated();
        restoreBudget_(held);
        return true;
    } catch (const vibrel::gltf::GltfError& error) {
        failure_ = error.what();
    } catch (const std::bad_alloc&) {
        failure_ = "out of memory while reading the input's animations";
    }
    for (simhost::Bone* bone : imported_)
        bone->Translate().Clear();
    imported_.clear();
    motion_.reset();
    restoreBudget_(0);
    return false;
}

void FollowedMasters::AtEnd(const ui::headless::DialogView& view) {
    if (Checked(view, IDC_FOLLOW_MASTER))
        return;
    for (simhost::Bone* bone : imported_)
        bone->Translate().Clear();
    imported_.clear();
    motion_.reset();
}

void FollowedMasters::Withdraw(bool forThePlot) {
    for (simhost::Bone* bone : imported_)
        bone->Translate().Clear();
    if (forThePlot && motion_) {
        // Made again rather than copied, so that the keys are never held
        // twice; counted when they were first made.
        simhost::SetKeyBudget({});
        motion_->ForEachKey([this](simhost::Bone& bone, const simhost::Key& k) {
            simhost::Bone* path = paths_.Find(bone.Name());
            if (path == nullptr)
                path = &paths_.AddBone(bone.Name());
            path->Translate().StoreValue(Time::FromTicks(k.tick), k.Value(), 0);
        });
    }
    imported_.clear();
}

std::vector<RunWarning> FollowedMasters::TurnWarnings(const std::vector<std::string>& springs,
                                                      const ParameterSet& params) const {
    std::vector<RunWarning> warnings;
    if (!motion_)
        return warnings;
    const Time end = params.endTime < params.beginTime ? params.settleTime : params.endTime;
    for (const std::string& spring : springs) {
        const simhost::Bone* master = model_.Find(spring);
        if (master == nullptr)
            continue;
        const double degrees = motion_->LargestTurnDegrees(*master, params.beginTime, end);
        if (!(degrees > kTurnWarnedDegrees))
            continue;
        char text[320];
        std::snprintf(text, sizeof text,
                      "%s: the spring's axis turns by up to %.1f degrees while its keys run; the "
                      "spring answers only the motion along its axis at the begin time (no "
                      "centrifugal push, no change of its weight along the axis)",
                      spring.c_str(), degrees);
        RunWarning& warning = warnings.emplace_back();
        warning.text = text;
        warning.spring = spring;
        warning.turnDegrees = degrees;
    }
    return warnings;
}

}  // namespace vibrel::host
