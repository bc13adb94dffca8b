// Modal dialogs built from resource templates: start, OK and Cancel, the
// data exchange between controls and fields, the message map from control
// notifications to handlers, and access to the controls by id.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ui/control.h"
#include "ui/standard_ids.h"
#include "ui/uiapi.h"

class CDataExchange;

namespace ui {

namespace detail {
class DialogWindow;
}

// The notifications a dialog's handlers can be bound to.
enum class Notification {
    Clicked,    // a button was clicked
    Update,     // an edit's text changed and is about to be shown
    KillFocus,  // a control lost the keyboard focus
    SetFocus,   // a control gained it
    SelChange,  // a list's selection changed
    Paint,      // the dialog needs painting; source kDialogItself
};

// The source id of messages that come from the dialog itself.
inline constexpr int kDialogItself = 0;

// The standard buttons' ids and results are the answers they give, kIdOk
// and kIdCancel (ui/standard_ids.h).
// DoModal's result when the dialog could not be created.
inline constexpr int kDialogFailed = -1;

// What a dialog tells about the record it edits, for diagnostics: named
// values in the record's order. None stands for a null pointer, floats widen
// to double exactly, texts name the objects pointers refer to.
using DumpValue = std::variant<std::monostate, long long, double, std::string>;

class UI_API DumpContext {
public:
    void Add(std::string name, DumpValue value) {
        values_.emplace_back(std::move(name), std::move(value));
    }
    const std::vector<std::pair<std::string, DumpValue>>& Values() const { return values_; }

private:
    std::vector<std::pair<std::string, DumpValue>> values_;
};

class UI_API Dialog {
public:
    Dialog(int templateId, HWND parent);
    // Modal over another open dialog.
    Dialog(int templateId, Dialog* parent);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    // Creates the window from the template (language library first), runs
    // OnInitDialog and the modal loop; returns what EndDialog was given, or
    // kDialogFailed when the template cannot be found.
    int DoModal();

    // Runs DoDataExchange: fields into controls (false) or controls into
    // fields with validation (true). False when a value was refused; the
    // user has been told and the focus is on that control.
    bool UpdateData(bool saveAndValidate = true);

    // Ends the modal loop with `result`. From then on no notification of the
    // dialog's controls reaches its handlers.
    void EndDialog(int result);

    // Null when there is no such control or the dialog is not open.
    Control* GetDlgItem(int id) const;
    void SetDlgItemText(int id, const std::string& text);
    std::string GetDlgItemText(int id) const;
    // Puts the keyboard focus on a control.
    void GotoDlgCtrl(int id);

    bool IsWindowVisible() const;
    // The caption.
    std::string GetWindowText() const;
    HWND GetSafeHwnd() const;
    bool HasEnded() const { return ended_; }

    // The backend delivers its controls' notifications here; they are
    // dropped while an exchange runs and after the dialog has ended.
    void Notify(int id, Notification code);

    // Whether a refusal of control `id` with `message` is new within the
    // user's current action: a handler that reads the controls several times
    // tells the user once.
    bool FirstReportOf(int id, const std::string& message);

    // Diagnostics: the record the dialog edits, as it stands. Base: nothing.
    virtual void Dump(DumpContext& context) const;

protected:
    // Base: one exchange into the controls; true lets the framework put the
    // focus on the first control in tab order.
    virtual bool OnInitDialog();
    // Base: exchange from the controls and, when that succeeds, end with OK.
    virtual void OnOK();
    // Base: end with Cancel, without an exchange.
    virtual void OnCancel();
    virtual void DoDataExchange(CDataExchange* dx);
    // The message map: true when a handler took the notification.
    virtual bool OnMessage(int id, Notification code);

private:
    friend class detail::DialogWindow;
    friend class PaintScope;

    int templateId_;
    HWND parentWindow_ = nullptr;     // a host window as parent
    Dialog* parentDialog_ = nullptr;  // or another dialog
    std::unique_ptr<detail::DialogWindow> window_;
    bool ended_ = false;
    int result_ = kDialogFailed;
    int exchanging_ = 0;
    int liveControl_ = 0;  // the edit whose change is being handled
    int notifyDepth_ = 0;
    std::vector<std::pair<int, std::string>> reported_;
};

// Opens and closes a paint context on a dialog for a paint handler.
class UI_API PaintScope {
public:
    explicit PaintScope(Dialog& dialog);
    ~PaintScope();
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

private:
    Dialog& dialog_;
};

// One entry of a dialog class's message map.
template <class D>
struct MessageMapEntry {
    int id;
    Notification code;
    void (D::*handler)();
};

// Runs the handler that the map binds to (id, code); false when none.
template <class D, std::size_t N>
bool DispatchMessage(D& dialog, const MessageMapEntry<D> (&map)[N], int id, Notification code) {
    for (const MessageMapEntry<D>& entry : map) {
        if (entry.id == id && entry.code == code) {
            (dialog.*entry.handler)();
            return true;
        }
    }
    return false;
}

}  // namespace ui
