/*
 * Runs a modal dialog on a backend window and routes its notifications. DoModal creates the
 * window, lets OnInitDialog fill the controls, and blocks until EndDialog has recorded a result;
 * by default OK first saves the controls into the fields. Outside that span there is no window,
 * and the accessors return null, empty or false. Notify, UpdateData and FirstReportOf share the
 * exchange counter, the notification depth and the id being typed in.
 */
#include "ui/dialog.h"

#include "ui/backend.h"
#include "ui/data_exchange.h"

namespace ui {

namespace detail {
DialogWindow::~DialogWindow() = default;
}  // namespace detail

Control::~Control() = default;

Dialog::Dialog(int templateId, HWND parent) : templateId_(templateId), parentWindow_(parent) {}

Dialog::Dialog(int templateId, Dialog* parent) : templateId_(templateId), parentDialog_(parent) {}

Dialog::~Dialog() = default;

int Dialog::DoModal() {
    // Reset on each run, so the same object can be shown again.
    ended_ = false;
    result_ = kDialogFailed;
    detail::DialogWindow* parent =
        parentDialog_ != nullptr ? parentDialog_->window_.get() : nullptr;
    // Asked now: the parent may have been opened only after this dialog was made.
    const HWND owner = parentDialog_ != nullptr ? parentDialog_->GetSafeHwnd() : parentWindow_;
    window_ = detail::CreateDialogWindow(*this, templateId_, parent, owner);
    if (!window_)
        return kDialogFailed;
    const bool focusFirst = OnInitDialog();
    // OnInitDialog may already have ended the dialog; it is then never shown, but its window is
    // still taken down and its result returned.
    if (!ended_) {
        window_->Show(focusFirst);
        window_->RunModal();
    }
    window_->Destroy();
    window_.reset();
    return result_;
}

bool Dialog::UpdateData(bool saveAndValidate) {
    if (!window_)
        return false;
    // The exchange's own writes into the controls are not the user's edits.
    ++exchanging_;
    // Only a saving exchange can refuse an entry, so only that one needs the id being typed in.
    CDataExchange dx(this, saveAndValidate, saveAndValidate ? liveControl_ : 0);
    DoDataExchange(&dx);
    --exchanging_;
    return !dx.Failed();
}

void Dialog::EndDialog(int result) {
    // The first result stands; a later call cannot replace it.
    if (ended_)
        return;
    ended_ = true;
    result_ = result;
}

Control* Dialog::GetDlgItem(int id) const {
    return window_ ? window_->Item(id) : nullptr;
}

void Dialog::SetDlgItemText(int id, const std::string& text) {
    if (Control* control = GetDlgItem(id))
        control->SetText(text);
}

std::string Dialog::GetDlgItemText(int id) const {
    const Control* control = GetDlgItem(id);
    return control != nullptr ? control->GetText() : std::string();
}

std::string Dialog::GetWindowText() const {
    return window_ ? window_->Caption() : std::string();
}

void Dialog::GotoDlgCtrl(int id) {
    if (window_)
        window_->SetFocus(id);
}

bool Dialog::IsWindowVisible() const {
    return window_ && window_->IsVisible();
}

HWND Dialog::GetSafeHwnd() const {
    return window_ ? window_->Handle() : nullptr;
}

void Dialog::Notify(int id, Notification code) {
    if (ended_ || !window_)
        return;
    // An exchange silences the controls, not the dialog itself: a refusal's
    // message box still uncovers it.
    if (exchanging_ > 0 && id != kDialogItself)
        return;
    // Reports are remembered for one outermost notification, so nested ones share the list and the
    // user's next action starts afresh.
    if (notifyDepth_ == 0)
        reported_.clear();
    ++notifyDepth_;
    // Saved and restored because OnMessage can set off further notifications. If edit 5 updates
    // edit 6, the id is 6 during the inner call and 5 again after it.
    const int outerLive = liveControl_;
    if (code == Notification::Update)
        liveControl_ = id;
    const bool handled = OnMessage(id, code);
    liveControl_ = outerLive;
    // The default OK and Cancel actions run only when OnMessage returned false.
    if (!handled && code == Notification::Clicked) {
        if (id == kIdOk)
            OnOK();
        else if (id == kIdCancel)
            OnCancel();
    }
    --notifyDepth_;
}

void Dialog::Dump(DumpContext&) const {}

bool Dialog::FirstReportOf(int id, const std::string& message) {
    // Outside a notification nothing is recorded, so each failure is reported.
    if (notifyDepth_ == 0)
        return true;
    for (const auto& [reportedId, reportedMessage] : reported_)
        if (reportedId == id && reportedMessage == message)
            return false;
    reported_.emplace_back(id, message);
    return true;
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::OnOK() {
    // A refused entry keeps the dialog open.
    if (UpdateData(true))
        EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

void Dialog::DoDataExchange(CDataExchange*) {}

bool Dialog::OnMessage(int, Notification) {
    return false;
}

PaintScope::PaintScope(Dialog& dialog) : dialog_(dialog) {
    if (dialog_.window_)
        dialog_.window_->BeginPaint();
}

PaintScope::~PaintScope() {
    if (dialog_.window_)
        dialog_.window_->EndPaint();
}

}  // namespace ui
