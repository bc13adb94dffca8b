// The command line's dialog answers, played into the headless dialog as a
// person gives them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/host/cli.h"
#include "apps/host/followed_masters.h"
#include "simhost/plugin/scene.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

// Plays the answers as a person gives them: a look at the control first,
// and an answer the dialog cannot take at that point is told in the
// options' words instead of being typed into a disabled control. Each look
// queues the next step, so every look sees the dialog as the steps before
// it left it. The first look and the last hand the dialog to `masters`,
// which brings in the input's motion when the run may follow it.
class StepPlayer {
public:
    StepPlayer(const Invocation& inv, const simhost::Model& model, FollowedMasters& masters)
        : inv_(inv), model_(model), masters_(masters) {}
    StepPlayer(const StepPlayer&) = delete;
    StepPlayer& operator=(const StepPlayer&) = delete;

    // Queues the first look; the dialog's start plays the rest.
    void Start() { QueueLook(0); }
    // The answers told instead of typed, in the options' words.
    const std::vector<std::string>& Refused() const { return refused_; }
    // The step being played when message box `box` (by its place among all
    // the run's boxes) came; null before the first step and at OK or Cancel.
    const DialogStep* StepOf(std::size_t box) const;

private:
    void QueueLook(std::size_t next);
    static bool Disabled(const ui::headless::DialogView& view, int control);
    void QueueAction(const DialogStep& step) const;

    const Invocation& inv_;
    const simhost::Model& model_;
    FollowedMasters& masters_;
    std::vector<std::string> refused_;
    std::vector<std::size_t> marks_;  // boxes shown before each step, by step
};

// Throws UsageError when a --spring names no spring of the model, listing
// the ones it has.
void CheckSprings(const Invocation& inv, const simhost::Model& model);

}  // namespace vibrel::host
