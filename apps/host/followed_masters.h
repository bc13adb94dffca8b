// The input's motion for a run that follows the masters. Whether it does is
// the dialog's "follow master motion" box, as the stored settings and the
// answers leave it; so the motion is put into the channels at the dialog's
// first look when the box may end checked, and taken out again at its last
// look, before OK, when it has not. A run that does not follow the masters
// never reads the input's animations.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

class FollowedMasters {
public:
    // `keyLimit` holds the imported keys as it holds the run's; `restoreBudget`
    // puts the run's own key budget back once they are in.
    FollowedMasters(const vibrel::gltf::SceneFile& scene, double fps, std::size_t keyLimit,
                    std::function<void()> restoreBudget);

    // At the first look: imports the translation animations when the box is
    // checked or one of `steps` checks it. False when they cannot be read
    // (Failure says why); the run is then to be cancelled.
    bool AtStart(const ui::headless::DialogView& view, const std::vector<DialogStep>& steps);
    // At the last look: the imported keys go again when the box is unchecked.
    void AtEnd(const ui::headless::DialogView& view);

    const std::string& Failure() const { return failure_; }

private:
    const vibrel::gltf::SceneFile& scene_;
    double fps_;
    std::size_t keyLimit_;
    std::function<void()> restoreBudget_;
    std::vector<simhost::Bone*> imported_;
    std::string failure_;
};

}  // namespace vibrel::host
