// The headless dialog windows: controls in memory, built from the parsed
// template, and modal loops that play the queued script.
#include <strings.h>
#include <algorithm>
#include <deque>
#include <stdexcept>

#include "ui/backend.h"
#include "ui/headless/headless.h"
#include "ui/headless/modules.h"
#include "ui/headless/script.h"
#include "ui/message_box.h"

namespace ui::headless {

namespace {

using detail::Problem;
using detail::Queue;
using detail::State;
using detail::Step;

// Mapped case by case, so the two enums need not agree in order or values.
ControlKind KindOf(rc::ControlKind kind) {
    switch (kind) {
        case rc::ControlKind::Edit:
            return ControlKind::Edit;
        case rc::ControlKind::PushButton:
            return ControlKind::PushButton;
        case rc::ControlKind::CheckBox:
            return ControlKind::CheckBox;
        case rc::ControlKind::RadioButton:
            return ControlKind::RadioButton;
        case rc::ControlKind::GroupBox:
            return ControlKind::GroupBox;
        case rc::ControlKind::Label:
            return ControlKind::Label;
        case rc::ControlKind::Picture:
            return ControlKind::Picture;
        case rc::ControlKind::ComboBox:
            return ControlKind::ComboBox;
    }
    return ControlKind::Label;
}

// Declared ahead because the two classes refer to each other: a window owns its controls, and a
// control reports text changes to its window.
class Window;

// One control's state in memory. Most setters change that state silently; SetText on an edit is
// the one that notifies the dialog. The window's Play methods change the state first and then
// deliver the notification themselves.
class HeadlessControl final : public Control {
public:
    HeadlessControl(Window& window, const rc::ControlTemplate& t, Module* templateModule)
        : window_(window),
          id_(t.id),
          kind_(KindOf(t.kind)),
          style_(t.style),
          text_(t.text),
          enabled_((t.style & rc::style::kDisabled) == 0) {
        // A bitmap id of 0 means a picture without an image at the start.
        if (kind_ == ControlKind::Picture && t.bitmapId != 0) {
            ownImage_ = detail::LoadTemplateBitmap(templateModule, t.bitmapId);
            shown_ = ownImage_.get();
        }
    }

    int Id() const override { return id_; }
    ControlKind Kind() const override { return kind_; }
    std::uint32_t Style() const { return style_; }

    std::string GetText() const override { return text_; }
    // Notifies the dialog when the control is an edit. ReplaceText stores the text alone and
    // leaves the notification to its caller.
    void SetText(const std::string& text) override;
    // The user's typing and the program's writes alike.
    void ReplaceText(const std::string& text) { text_ = text; }

    bool IsEnabled() const override { return enabled_; }
    // Leaves the focus where it is, even when the focused control is disabled; TakesFocus then
    // refuses later attempts to enter it.
    void Enable(bool enabled) override { enabled_ = enabled; }

    int GetCheck() const override { return check_; }
    // Does not clear other radio buttons or notify the dialog; CheckInGroup and Click see to that
    // for the user's clicks.
    void SetCheck(int state) override { check_ = state; }

    int AddString(const std::string& text) override {
        if (kind_ != ControlKind::ComboBox)
            return -1;
        // Without the sort style the new entry goes to the end.
        auto at = items_.end();
        if ((style_ & rc::style::kComboSort) != 0) {
            // Sorted lists compare without regard to letter case.
            at = std::find_if(items_.begin(), items_.end(), [&](const Item& item) {
                // Finds the first entry strictly greater, so equal texts keep the order they were
                // added in: "b" added to A, B, C lands at index 2.
                return strcasecmp(text.c_str(), item.text.c_str()) < 0;
            });
        }
        const auto index = at - items_.begin();
        items_.insert(at, Item{text, nullptr});
        // Keeps the same entry selected when one is inserted before it: with entry 1 selected, an
        // insertion at 0 moves the selection to 2. With no selection, -1 is below every index and
        // stays.
        if (selected_ >= index)
            ++selected_;
        // The place where the entry landed, for use with SetItemData. In a sorted list a later
        // addition can shift it.
        return static_cast<int>(index);
    }
    int GetCount() const override { return static_cast<int>(items_.size()); }
    std::string GetItemText(int index) const override {
        return InRange(index) ? items_[static_cast<std::size_t>(index)].text : std::string();
    }
    bool SetItemData(int index, void* data) override {
        if (!InRange(index))
            return false;
        items_[static_cast<std::size_t>(index)].data = data;
        return true;
    }
    void* GetItemData(int index) const override {
        return InRange(index) ? items_[static_cast<std::size_t>(index)].data : nullptr;
    }
    int GetCurSel() const override { return selected_; }
    bool SetCurSel(int index) override {
        if (!InRange(index)) {
            // An index out of range clears the selection and returns false, so passing -1 is the
            // way to select nothing.
            selected_ = -1;
            return false;
        }
        selected_ = index;
        return true;
    }

    // The control does not take ownership, so the bitmap must live for as long as it is shown.
    // Null shows no image.
    void SetBitmap(const Bitmap* bitmap) override { shown_ = bitmap; }
    const Bitmap* GetBitmap() const override { return shown_; }

    bool TakesFocus() const { return ui::detail::KindTakesFocus(kind_) && enabled_; }

    // A copy of the state at this moment, which later changes do not touch. The item data pointers
    // are copied as they are, not what they point to.
    ControlView View() const {
        ControlView view;
        view.id = id_;
        view.kind = kind_;
        view.text = text_;
        view.enabled = enabled_;
        view.check = check_;
        for (const Item& item : items_) {
            view.items.push_back(item.text);
            view.itemData.push_back(item.data);
        }
        view.selected = selected_;
        view.bitmapId = shown_ != nullptr ? shown_->ResourceId() : 0;
        return view;
    }

private:
    struct Item {
        std::string text;
        void* data;
    };
    bool InRange(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < items_.size();
    }

    // The window owns its controls and therefore outlives this reference.
    Window& window_;
    int id_;
    ControlKind kind_;
    std::uint32_t style_;
    std::string text_;
    bool enabled_;
    int check_ = kUnchecked;
    std::vector<Item> items_;
    // -1 while nothing is selected.
    int selected_ = -1;
    std::unique_ptr<Bitmap> ownImage_;
    // Points to ownImage_ or to a bitmap the program passed in; null shows nothing.
    const Bitmap* shown_ = nullptr;
};

// The innermost open window: the one whose modal loop plays the script.
Window*& ActiveWindow() {
    // Returned by reference so that RunModal can replace the pointer and later put it back.
    static Window* active = nullptr;
    return active;
}

// A dialog on the headless backend. RunModal takes steps from the shared queue, Play turns a step
// into changes of control state, and Deliver passes the notifications to the dialog's handlers. A
// handler may move the focus, end the dialog or open another one before Deliver returns, which is
// why focus_ and Ended are tested again after such calls.
class Window final : public ui::detail::DialogWindow {
public:
    Window(Dialog& dialog, const rc::DialogTemplate& t, Module* templateModule, Window* parent,
           HWND owner)
        : dialog_(dialog), caption_(t.caption), templateId_(t.id), parent_(parent), owner_(owner) {
        for (const rc::ControlTemplate& control : t.controls)
            controls_.push_back(std::make_unique<HeadlessControl>(*this, control, templateModule));
    }

    // The cast holds because CreateDialogWindow below makes this type.
    static Window* Of(const Dialog& dialog) { return static_cast<Window*>(WindowOf(dialog)); }

    Control* Item(int id) override { return Find(id); }

    void Show(bool focusFirst) override {
        // Set before the rest, as Paint does nothing while the window is hidden.
        visible_ = true;
        if (focusFirst) {
            for (const auto& control : controls_) {
                // Picks the first tab stop in template order; disabled controls are passed over.
                if (control->TakesFocus() && (control->Style() & rc::style::kTabStop) != 0) {
                    SetFocus(control->Id());
                    break;
                }
            }
        }
        Paint();
    }

    void RunModal() override {
        // Remembered because modal loops nest: a handler may open a second dialog, whose loop
        // draws on the same queue until it ends.
        Window* outer = ActiveWindow();
        ActiveWindow() = this;
        while (!Ended(dialog_)) {
            if (State().script.empty()) {
                // Nobody left at the keyboard: as if the window were closed.
                Deliver(dialog_, kIdCancel, Notification::Clicked);
                // The cancel handler may leave the dialog open. With no steps left nothing else
                // could close it, so it is ended outright; otherwise the loop would have no way
                // out.
                if (!Ended(dialog_))
                    dialog_.EndDialog(kIdCancel);
                break;
            }
            // Taken off the queue before it is played. Playing it may run a nested loop or show a
            // message box, and both look at the front of this same queue.
            Step step = std::move(State().script.front());
            State().script.pop_front();
            // Raised before Play, so that a problem found there carries this step's number.
            ++State().stepNumber;
            Play(step);
        }
        ActiveWindow() = outer;
    }

    void Destroy() override {
        // Recorded first, while the focus and the dialog's own values are still as they were at
        // closing.
        State().closedDialogs.push_back(View());
        // Taking the window down takes the focus from its control.
        const int focused = focus_;
        // Cleared before the notification, so the handler already finds no control focused.
        focus_ = 0;
        visible_ = false;
        if (focused != 0)
            Deliver(dialog_, focused, Notification::KillFocus);
        // The window underneath is uncovered; its Paint does nothing if it is hidden or has ended.
        if (parent_ != nullptr)
            parent_->Paint();
    }

    bool IsVisible() const override { return visible_; }
    // The object's own address, unique while the window lives. It serves as an identity to
    // compare, not as a handle the system knows.
    HWND Handle() const override { return reinterpret_cast<HWND>(const_cast<Window*>(this)); }

    void SetFocus(int id) override {
        // Entering the focused control again sends no notifications.
        if (id == focus_)
            return;
        HeadlessControl* control = Find(id);
        // Refused without a report: the focus stays put. Steps that need a report go through
        // ClickInto.
        if (control == nullptr || !control->TakesFocus())
            return;
        const int previous = focus_;
        // Changed before the notifications, so a handler sees the new focus and can call SetFocus
        // itself to move it again.
        focus_ = id;
        if (previous != 0 && Notifies(previous))
            Deliver(dialog_, previous, Notification::KillFocus);
        // The first handler may have moved the focus. Going from 10 to 11, if the handler for 10
        // puts it back, focus_ is 10 again and 11 is not told that it gained the focus.
        if (focus_ == id && Notifies(id))
            Deliver(dialog_, id, Notification::SetFocus);
    }

    std::string Caption() const override { return caption_; }
    // Nothing is drawn headless, so a paint context holds nothing.
    void BeginPaint() override {}
    void EndPaint() override {}

    void TextChanged(int id) { Deliver(dialog_, id, Notification::Update); }

    void Paint() {
        // A hidden window or a dialog that has ended is not painted. The handler runs within this
        // call, with no queue of paint requests.
        if (visible_ && !Ended(dialog_))
            Deliver(dialog_, kDialogItself, Notification::Paint);
    }

    DialogView View() const {
        DialogView view;
        view.templateId = templateId_;
        view.caption = caption_;
        view.handle = Handle();
        view.owner = owner_;
        view.focus = focus_;
        for (const auto& control : controls_)
            view.controls.push_back(control->View());
        DumpContext context;
        dialog_.Dump(context);
        view.dump = context.Values();
        return view;
    }

private:
    HeadlessControl* Find(int id) const {
        // -1 finds nothing, since static controls share that id and it singles out none of them.
        for (const auto& control : controls_)
            if (control->Id() == id && id != -1)
                return control.get();
        return nullptr;
    }

    // Edits and lists tell the dialog about focus; buttons do not.
    bool Notifies(int id) const {
        const HeadlessControl* control = Find(id);
        return control != nullptr &&
               (control->Kind() == ControlKind::Edit || control->Kind() == ControlKind::ComboBox);
    }

    // A click or a step into a control: it takes the focus first. False when
    // the focus ended up elsewhere (a handler put it back), which swallows
    // the click.
    bool ClickInto(int id, const char* what) {
        // The three refusals below are reported as problems. A false from the last line is not,
        // because there the dialog itself moved the focus or ended.
        HeadlessControl* control = Find(id);
        if (control == nullptr) {
            Problem(std::string(what) + " control " + std::to_string(id) + ", which dialog " +
                    std::to_string(templateId_) + " does not have");
            return false;
        }
        // Tested before TakesFocus, which is also false for a disabled control, so that the report
        // gives the actual reason.
        if (!control->IsEnabled()) {
            Problem(std::string(what) + " control " + std::to_string(id) + ", which is disabled");
            return false;
        }
        if (!control->TakesFocus()) {
            Problem(std::string(what) + " control " + std::to_string(id) +
                    ", which takes no focus");
            return false;
        }
        SetFocus(id);
        return focus_ == id && !Ended(dialog_);
    }

    // The step is not const because PlaySelectText rewrites it into a selection by index.
    void Play(Step& step) {
        switch (step.kind) {
            case Step::Kind::Type:
                PlayType(step);
                return;
            case Step::Kind::Focus:
                ClickInto(step.id, "clicked into");
                return;
            case Step::Kind::Tab:
                Tab();
                return;
            case Step::Kind::Click:
                Click(step.id);
                return;
            case Step::Kind::SetCheck:
                PlaySetCheck(step);
                return;
            case Step::Kind::Enter:
                Enter();
                return;
            case Step::Kind::Escape:
            case Step::Kind::Close:
                // Both steps arrive as a cancel click, and the dialog's handler decides whether it
                // closes.
                Deliver(dialog_, kIdCancel, Notification::Clicked);
                return;
            case Step::Kind::Select:
                PlaySelect(step);
                return;
            case Step::Kind::SelectText:
                PlaySelectText(step);
                return;
            case Step::Kind::Answer:
                // A message box takes its answer off the queue by itself, so an answer that
                // reaches this loop met no box.
                Problem("answered a message box, but none is shown");
                return;
            case Step::Kind::Inspect:
                // The view is built when the step's turn comes, so it shows the effect of the
                // steps before it.
                step.look(View());
                return;
        }
    }

    void PlayType(const Step& step) {
        // Checked before the click: a label takes no focus and would swallow
        // the step unreported.
        HeadlessControl* control = Find(step.id);
        // A missing control passes this test and is reported by ClickInto, which returns false, so
        // the pointer is not null further down.
        if (control != nullptr && control->Kind() != ControlKind::Edit) {
            Problem("typed into control " + std::to_string(step.id) + ", which is not an edit");
            return;
        }
        if (!ClickInto(step.id, "typed into"))
            return;
        // Selecting the old text and typing over it: one change per key.
        if (step.text.empty()) {
            // Clearing the field still counts as one change. The loop below then has nothing to
            // do, as the text has length 0.
            control->ReplaceText("");
            TextChanged(step.id);
        }
        // Typing "abc" sets "a", "ab" and "abc" and sends three updates. It stops early if a
        // handler ends the dialog.
        for (std::size_t n = 1; n <= step.text.size() && !Ended(dialog_); ++n) {
            control->ReplaceText(step.text.substr(0, n));
            TextChanged(step.id);
        }
    }

    void PlaySetCheck(const Step& step) {
        HeadlessControl* control = Find(step.id);
        // A missing control goes on to Click, which reports it. A box already in the wanted state
        // gets no click, no focus and no notification.
        if (control != nullptr && control->Kind() != ControlKind::CheckBox) {
            Problem("set control " + std::to_string(step.id) + ", which is not a check box");
            return;
        }
        // A person looks first and clicks only to change it.
        if (control == nullptr || control->GetCheck() != step.value)
            Click(step.id);
    }

    void PlaySelect(const Step& step) {
        HeadlessControl* control = Find(step.id);
        if (control != nullptr && control->Kind() != ControlKind::ComboBox) {
            Problem("picked from control " + std::to_string(step.id) + ", which is not a list");
            return;
        }
        // The list takes the focus before its entries are counted, so entries added by a focus
        // handler count too.
        if (!ClickInto(step.id, "picked from"))
            return;
        // An entry the list does not have cannot be picked; the selection
        // stays as it was.
        if (step.value < 0 || step.value >= control->GetCount()) {
            Problem("picked entry " + std::to_string(step.value) + " of control " +
                    std::to_string(step.id) + ", which has " + std::to_string(control->GetCount()));
            return;
        }
        // SetCurSel tells nobody, so the notification follows here. Picking the entry that is
        // already selected sends it as well.
        control->SetCurSel(step.value);
        Deliver(dialog_, step.id, Notification::SelChange);
    }

    // The entry is looked up by its text, then picked as by its index.
    void PlaySelectText(Step& step) {
        HeadlessControl* control = Find(step.id);
        if (control != nullptr && control->Kind() == ControlKind::ComboBox) {
            // -1 marks "not found" and ends the search at the first match. The comparison is
            // exact, letter case included.
            step.value = -1;
            for (int i = 0; i < control->GetCount() && step.value < 0; ++i)
                if (control->GetItemText(i) == step.text)
                    step.value = i;
            if (step.value < 0) {
                Problem("picked \"" + step.text + "\" from control " + std::to_string(step.id) +
                        ", which has no such entry");
                return;
            }
        }
        // Controls that are missing or no list arrive here unchanged, and PlaySelect reports them.
        step.kind = Step::Kind::Select;
        PlaySelect(step);
    }

    void Tab() {
        if (controls_.empty())
            return;
        // With nothing focused the search begins at the first control; otherwise just after the
        // focused one.
        std::size_t start = 0;
        for (std::size_t i = 0; i < controls_.size(); ++i)
            if (controls_[i]->Id() == focus_ && focus_ != 0)
                start = i + 1;
        // Goes once round the controls: of three, with the second focused, it tries indexes 2, 0,
        // 1. The focused one comes last, so with no other tab stop the focus stays.
        for (std::size_t n = 0; n < controls_.size(); ++n) {
            const HeadlessControl& next = *controls_[(start + n) % controls_.size()];
            if (next.TakesFocus() && (next.Style() & rc::style::kTabStop) != 0) {
                SetFocus(next.Id());
                return;
            }
        }
    }

    void Click(int id) {
        // Focus first, then the change of the mark, then the notification, so the Clicked handler
        // reads the new state.
        if (!ClickInto(id, "clicked"))
            return;
        HeadlessControl* control = Find(id);
        const std::uint32_t type = control->Style() & rc::style::kButtonTypeMask;
        switch (control->Kind()) {
            case ControlKind::CheckBox:
                // A plain check box keeps its mark here, leaving any change to the dialog's
                // handler.
                if (type == rc::style::kAutoCheckBox)
                    control->SetCheck(control->GetCheck() == kUnchecked ? kChecked : kUnchecked);
                break;
            case ControlKind::RadioButton:
                if (type == rc::style::kAutoRadioButton)
                    CheckInGroup(id);
                break;
            case ControlKind::PushButton:
                break;
            default:
                return;  // edits and lists only take the focus
        }
        Deliver(dialog_, id, Notification::Clicked);
    }

    // An automatic radio button clears the others of its group: the
    // controls from one with the group style up to the next.
    void CheckInGroup(int id) {
        std::size_t at = 0;
        // Needs an id that exists, as the loop has no other end. Click has found the control
        // before calling this.
        while (controls_[at]->Id() != id)
            ++at;
        // Walks back to the control that starts the group, or to the first control of the dialog.
        // With the group style on indexes 2 and 5, a click on 4 goes back to 2, clears 2 and 3,
        // checks 4 and stops at 5.
        std::size_t first = at;
        while (first > 0 && (controls_[first]->Style() & rc::style::kGroup) == 0)
            --first;
        for (std::size_t i = first; i < controls_.size(); ++i) {
            // The first control is exempt, since it normally carries the group style itself.
            if (i > first && (controls_[i]->Style() & rc::style::kGroup) != 0)
                break;
            if (controls_[i]->Kind() == ControlKind::RadioButton)
                controls_[i]->SetCheck(i == at ? kChecked : kUnchecked);
        }
    }

    void Enter() {
        const HeadlessControl* focused = Find(focus_);
        // A focused push button takes the key, ahead of the default button.
        if (focused != nullptr && focused->Kind() == ControlKind::PushButton) {
            Deliver(dialog_, focus_, Notification::Clicked);
            return;
        }
        // Used when no button has the default style. If several have it, the last in template
        // order wins.
        int defaultId = kIdOk;
        for (const auto& control : controls_) {
            if (control->Kind() == ControlKind::PushButton &&
                (control->Style() & rc::style::kButtonTypeMask) == rc::style::kDefPushButton)
                defaultId = control->Id();
        }
        // A disabled default button swallows the key. A missing one does not: OK is still
        // delivered, so a dialog without an OK button can react to Enter.
        const HeadlessControl* button = Find(defaultId);
        if (button != nullptr && !button->IsEnabled())
            return;
        Deliver(dialog_, defaultId, Notification::Clicked);
    }

    Dialog& dialog_;
    std::string caption_;
    int templateId_;
    // Not owned; null when there is no headless dialog beneath.
    Window* parent_;
    HWND owner_;
    // In template order, which is the tab order and also bounds the radio groups. Filled in the
    // constructor and left unchanged, so pointers from Find stay good while the window lives.
    std::vector<std::unique_ptr<HeadlessControl>> controls_;
    // 0 while no control has the focus.
    int focus_ = 0;
    bool visible_ = false;
};

// Defined after Window because it calls a member of that class. The text is stored before the
// notification, so the handler reads the new one.
void HeadlessControl::SetText(const std::string& text) {
    text_ = text;
    // An edit reports every change of its text, whoever made it.
    if (kind_ == ControlKind::Edit)
        window_.TextChanged(id_);
}

}  // namespace

}  // namespace ui::headless

namespace ui::detail {

std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& dialog, int templateId,
                                                 DialogWindow* parent, HWND parentWindow) {
    Module* from = nullptr;
    // The lookup also yields the module the template came from, and a picture's bitmap is loaded
    // through that same module.
    const rc::DialogTemplate* t = headless::detail::FindDialogTemplate(templateId, from);
    if (t == nullptr)
        return nullptr;
    // The window copies what it keeps from the template, so the template is needed only while it
    // is constructed. The cast relies on the parent coming from this same function.
    return std::make_unique<headless::Window>(dialog, *t, from,
                                              static_cast<headless::Window*>(parent), parentWindow);
}

// Runs no loop: the answer is settled at once, the box is recorded for later inspection, and
// control returns to the caller. The owner may be null.
int ShowMessageBox(Dialog* ownerDialog, const std::string& text, const std::string& caption,
                   unsigned flags, int textId) {
    using headless::detail::State;
    headless::Window* owner = ownerDialog != nullptr ? headless::Window::Of(*ownerDialog) : nullptr;
    headless::MessageBoxRecord record;
    record.text = text;
    record.caption = caption;
    record.flags = flags;
    record.textId = textId;
    record.owner = owner != nullptr ? owner->Handle() : nullptr;
    // The fallback, replaced below if the script supplies an answer.
    record.answer = headless::detail::DefaultAnswer(flags);
    auto& script = State().script;
    // Only the front of the queue counts. For a click followed by an answer, the click has already
    // been taken off while its handler runs, so the answer is in front when the box appears.
    // Another kind of step stays queued for a dialog's loop.
    if (!script.empty() && script.front().kind == headless::detail::Step::Kind::Answer) {
        record.answer = script.front().value;
        script.pop_front();
        // An answer counts as a step, which keeps the numbers in later problem reports in line
        // with the script.
        ++State().stepNumber;
    }
    // Recorded before the owner is painted, as painting runs dialog code that may show another
    // box; the records thus stay in the order of showing.
    State().messageBoxes.push_back(record);
    // The window under the box is uncovered again.
    if (owner != nullptr)
        owner->Paint();
    return record.answer;
}

}  // namespace ui::detail
