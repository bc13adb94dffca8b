#include "apps/host/followed_masters.h"

#include <exception>
#include <new>
#include <utility>

#include "apps/gltf/animation_import.h"
#include "resources/resource.h"
#include "simhost/plugin/key_budget.h"

namespace vibrel::host {

namespace {

bool Checked(const ui::headless::DialogView& view, int id) {
    for (const ui::headless::ControlView& c : view.controls)
        if (c.id == id)
            return c.check != 0;
    return false;
}

}  // namespace

FollowedMasters::FollowedMasters(const vibrel::gltf::SceneFile& scene, double fps,
                                 std::size_t keyLimit, std::function<void()> restoreBudget)
    : scene_(scene), fps_(fps), keyLimit_(keyLimit), restoreBudget_(std::move(restoreBudget)) {}

bool FollowedMasters::AtStart(const ui::headless::DialogView& view,
                              const std::vector<DialogStep>& steps) {
    bool mayFollow = Checked(view, IDC_FOLLOW_MASTER);
    for (const DialogStep& step : steps)
        mayFollow = mayFollow || (step.kind == DialogStep::Kind::SetCheck &&
                                  step.control == IDC_FOLLOW_MASTER && step.checked);
    if (!mayFollow)
        return true;
    // Called from inside the plug-in's dialog: nothing may escape into it.
    try {
        const std::vector<vibrel::gltf::TranslationTrack> tracks =
            vibrel::gltf::ReadTranslationTracks(scene_, fps_);
        std::size_t keys = 0;
        for (const auto& track : tracks)
            keys += track.keys.size();
        if (keys > keyLimit_) {
            failure_ = "the input's animations hold " + std::to_string(keys) +
                       " keys, more than the limit of " + std::to_string(keyLimit_) +
                       " (--max-keys)";
            return false;
        }
        // The keys are the input's, not the run's: they are counted apart.
        simhost::SetKeyBudget({});
        for (const auto& track : tracks) {
            imported_.push_back(track.bone);
            for (const simhost::Key& k : track.keys)
                track.bone->Translate().StoreValue(Time::FromTicks(k.tick), k.Value(), 0);
        }
        restoreBudget_();
        return true;
    } catch (const vibrel::gltf::GltfError& error) {
        failure_ = error.what();
    } catch (const std::bad_alloc&) {
        failure_ = "out of memory while reading the input's animations";
    }
    for (simhost::Bone* bone : imported_)
        bone->Translate().Clear();
    imported_.clear();
    restoreBudget_();
    return false;
}

void FollowedMasters::AtEnd(const ui::headless::DialogView& view) {
    if (Checked(view, IDC_FOLLOW_MASTER))
        return;
    for (simhost::Bone* bone : imported_)
        bone->Translate().Clear();
    imported_.clear();
}

}  // namespace vibrel::host
