/*
 * Plays the answers as a chain of queued looks: each one notes how many message boxes have come,
 * queues one step's action or records why it was refused, then queues the look after it. The last
 * look presses OK or Cancel. The counts kept in marks_ let StepOf trace a box back to its step
 * afterwards, and CheckSprings separately tests the spring names against the model.
 */
#include "apps/host/step_player.h"

#include "apps/host/dialog_results.h"
#include "ui/dialog.h"

namespace vibrel::host {

void StepPlayer::QueueLook(std::size_t next) {
    ui::headless::Inspect([this, next](const ui::headless::DialogView& view) {
        marks_.push_back(ui::headless::MessageBoxes().size());
        // With no steps, look 0 is also the last, so it goes through both AtStart and AtEnd. When
        // AtStart returns false the dialog is cancelled and no further look follows.
        if (next == 0 && !masters_.AtStart(view, inv_.steps)) {
            ui::headless::Click(ui::kIdCancel);
            return;
        }
        if (next == inv_.steps.size()) {
            masters_.AtEnd(view);
            ui::headless::Click(inv_.cancel ? ui::kIdCancel : ui::kIdOk);
            return;
        }
        const DialogStep& step = inv_.steps[next];
        if (Disabled(view, step.control))
            refused_.push_back(step.option + ": " + step.whenDisabled);
        else
            QueueAction(step);
        QueueLook(next + 1);
    });
}

const DialogStep* StepPlayer::StepOf(std::size_t box) const {
    // marks_[k] is the box count when step k was looked at, so step k owns the boxes from
    // marks_[k] up to marks_[k + 1]. With two steps and marks {0, 0, 2}, boxes 0 and 1 belong to
    // step 1, and box 2, which came after the last look, to none.
    for (std::size_t k = 0; k < marks_.size() && k < inv_.steps.size(); ++k) {
        const bool afterStart = box >= marks_[k];
        const bool beforeNext = k + 1 >= marks_.size() || box < marks_[k + 1];
        if (afterStart && beforeNext)
            return &inv_.steps[k];
    }
    return nullptr;
}

bool StepPlayer::Disabled(const ui::headless::DialogView& view, int control) {
    for (const ui::headless::ControlView& c : view.controls)
        if (c.id == control)
            return !c.enabled;
    return false;  // the step itself reports a control the dialog lacks
}

void StepPlayer::QueueAction(const DialogStep& step) const {
    namespace script = ui::headless;
    switch (step.kind) {
        case DialogStep::Kind::Type:
            script::TypeText(step.control, step.text);
            script::PressTab();
            break;
        case DialogStep::Kind::SetCheck:
            script::SetCheck(step.control, step.checked);
            break;
        case DialogStep::Kind::Click:
            script::Click(step.control);
            break;
        case DialogStep::Kind::PickSpring: {
            // The list shows the masters' names as the model spells them.
            const simhost::Bone* master = model_.Find(step.text);
            script::SelectItem(step.control, master ? master->Name() : step.text);
            break;
        }
    }
}

void CheckSprings(const Invocation& inv, const simhost::Model& model) {
    const std::vector<std::string> masters = SpringMasters(model);
    for (const DialogStep& step : inv.steps) {
        if (step.kind != DialogStep::Kind::PickSpring)
            continue;
        // Being in the model is not enough: the bone found must also be among the masters,
        // compared by the model's own spelling of its name.
        const simhost::Bone* bone = model.Find(step.text);
        bool found = false;
        for (const std::string& m : masters)
            found = found || (bone != nullptr && bone->Name() == m);
        if (!found) {
            std::string known;
            for (const std::string& m : masters)
                known += (known.empty() ? "" : ", ") + m;
            throw UsageError("--spring " + step.text + ": the model has no such spring (" +
                             (known.empty() ? "it has none" : "springs: " + known) + ")");
        }
    }
}

}  // namespace vibrel::host
