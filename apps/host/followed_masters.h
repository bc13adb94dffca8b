// The input's motion for a run that follows the masters. Whether it does is
// the dialog's "follow master motion" box, as the stored settings and the
// answers leave it; so the masters' paths are put into their channels at
// the dialog's first look when the box is checked at a press of "Calculate"
// or of OK, and taken out again at its last look, before OK, when it is not
// checked then. A run that does not follow
// the masters never reads the input's animations. Once the command is back
// the paths leave the masters' channels: the results hold only what the run
// made (the input's own animations already move the masters), and the
// paths stay here for the plot.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/gltf/animation_import.h"
#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "apps/host/report_json.h"
#include "rig/parameter_set.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

// A spring whose axis turns by more than this many degrees while its keys
// run is told: rotation is outside the one-axis model.
inline constexpr double kTurnWarnedDegrees = 5.0;

class FollowedMasters {
public:
    // `keyLimit` bounds the paths' keys as it bounds the run's, counted
    // before one is made; `restoreBudget` puts the run's own key budget back
    // once they are in, given the bytes they hold of the run's memory. `inv` gives the project's
    // frame rate and time mode, in which the begin time is typed.
    FollowedMasters(const vibrel::gltf::SceneFile& scene, simhost::Model& model,
                    const Invocation& inv, std::size_t keyLimit,
                    std::function<void(std::size_t heldBytes)> restoreBudget);

    // At the first look: imports the masters' paths when the box will be
    // checked at "Calculate" or at OK as `steps` play, framed at the begin
    // time the steps leave.
    // False when they cannot be read (Failure says why); the run is then to
    // be cancelled.
    bool AtStart(const ui::headless::DialogView& view, const std::vector<DialogStep>& steps);
    // At the last look: the imported keys go again when the box is unchecked.
    void AtEnd(const ui::headless::DialogView& view);
    // Once the command is back: the paths leave the masters' channels, and
    // are kept by themselves `forThePlot`.
    void Withdraw(bool forThePlot);

    const std::string& Failure() const { return failure_; }
    // The followed masters' paths by the masters' names, once withdrawn.
    const simhost::Model& Paths() const { return paths_; }
    // A warning for each of `springs` (masters' names) whose axis turns by
    // more than kTurnWarnedDegrees over the window of `params`.
    std::vector<RunWarning> TurnWarnings(const std::vector<std::string>& springs,
                                         const ParameterSet& params) const;

private:
    Time BeginOf(const ui::headless::DialogView& view, const std::vector<DialogStep>& steps) const;

    const vibrel::gltf::SceneFile& scene_;
    simhost::Model& model_;
    int fps_;
    int timeMode_;
    std::size_t keyLimit_;
    std::function<void(std::size_t)> restoreBudget_;
    std::optional<vibrel::gltf::MasterMotion> motion_;
    std::vector<simhost::Bone*> imported_;
    simhost::Model paths_{"paths"};
    std::string failure_;
};

}  // namespace vibrel::host
