// The headless backend's script: the steps queued for the scripted user, in
// order, and what the run left to look at afterwards.
#include "ui/headless/script.h"

#include <stdexcept>
#include <utility>

#include "ui/headless/modules.h"
#include "ui/message_box.h"

namespace ui::headless {

namespace detail {

// Built on the first call, so it can be used even from another static's initializer. Queued steps
// and results share this one object.
Records& State() {
    static Records records;
    return records;
}

// stepNumber is raised before a step is played, so a complaint about the first step reads "step 1:
// ...".
void Problem(const std::string& what) {
    State().problems.push_back("step " + std::to_string(State().stepNumber) + ": " + what);
}

void Queue(Step step) {
    State().script.push_back(std::move(step));
}

int DefaultAnswer(unsigned flags) {
    // Masking drops the icon bits: a yes-no box answers Yes whatever its icon, and other button
    // sets answer OK.
    switch (flags & kButtonMask) {
        case kYesNo:
            return kIdYes;
        default:
            return kIdOk;
    }
}

}  // namespace detail

using detail::Queue;
using detail::Records;
using detail::State;
using detail::Step;

// --- Script ----------------------------------------------------------------

void TypeText(int id, const std::string& text) {
    Queue(Step{Step::Kind::Type, id, text, 0, {}});
}
void FocusOn(int id) {
    Queue(Step{Step::Kind::Focus, id, {}, 0, {}});
}
void PressTab() {
    Queue(Step{Step::Kind::Tab, 0, {}, 0, {}});
}
void Click(int id) {
    Queue(Step{Step::Kind::Click, id, {}, 0, {}});
}
void PressEnter() {
    Queue(Step{Step::Kind::Enter, 0, {}, 0, {}});
}
void PressEscape() {
    Queue(Step{Step::Kind::Escape, 0, {}, 0, {}});
}
void CloseWindow() {
    Queue(Step{Step::Kind::Close, 0, {}, 0, {}});
}
void SelectItem(int id, int index) {
    // The index is checked against the list when the step is played, as the list may be filled by
    // then.
    Queue(Step{Step::Kind::Select, id, {}, index, {}});
}
void SelectItem(int id, const std::string& text) {
    Queue(Step{Step::Kind::SelectText, id, text, 0, {}});
}
void SetCheck(int id, bool checked) {
    Queue(Step{Step::Kind::SetCheck, id, {}, checked ? 1 : 0, {}});
}
void AnswerMessageBox(int button) {
    // Taken by the next message box if it is at the front of the queue by then.
    Queue(Step{Step::Kind::Answer, 0, {}, button, {}});
}
void Inspect(std::function<void(const DialogView&)> look) {
    // The function runs later, inside a dialog's loop, so what it captures by reference must still
    // exist then.
    Queue(Step{Step::Kind::Inspect, 0, {}, 0, std::move(look)});
}
std::size_t PendingSteps() {
    return State().script.size();
}

// The first match wins, which matters for -1, an id that several static controls can share. The
// reference points into this view.
const ControlView& DialogView::operator[](int id) const {
    for (const ControlView& control : controls)
        if (control.id == id)
            return control;
    throw std::out_of_range("dialog " + std::to_string(templateId) + " has no control " +
                            std::to_string(id));
}

unsigned MessageBoxRecord::Icon() const {
    return flags & kIconMask;
}

std::vector<MessageBoxRecord> MessageBoxes() {
    return State().messageBoxes;
}
std::vector<DialogView> ClosedDialogs() {
    return State().closedDialogs;
}
std::vector<std::string> StepProblems() {
    return State().problems;
}
std::size_t BitmapLoads(int id) {
    return detail::BitmapLoadsOf(id);
}
std::size_t LiveBitmaps() {
    return detail::LiveBitmapCount();
}

void Reset() {
    // Also drops steps still queued and restarts the step count. Bitmap load counts are kept
    // elsewhere and need the call below.
    State() = Records{};
    detail::ForgetBitmapLoads();
}

}  // namespace ui::headless
