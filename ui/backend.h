// What the framework core needs of a backend (headless or Win32): dialog
// windows with their controls and modal loop, message boxes, and the
// resources of modules. Only the framework includes this.
#pragma once

#include <memory>
#include <string>

#include "ui/bitmap.h"
#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/module.h"

namespace ui::detail {

class DialogWindow {
public:
    virtual ~DialogWindow();

    virtual Control* Item(int id) = 0;
    // Shows the window after OnInitDialog; with `focusFirst` the focus goes
    // to the first control in tab order.
    virtual void Show(bool focusFirst) = 0;
    // Returns once the dialog has ended.
    virtual void RunModal() = 0;
    // Takes the window down; notifications it causes reach an ended dialog.
    virtual void Destroy() = 0;
    virtual bool IsVisible() const = 0;
    virtual HWND Handle() const = 0;
    virtual void SetFocus(int id) = 0;
    virtual std::string Caption() const = 0;
    virtual void BeginPaint() = 0;
    virtual void EndPaint() = 0;

protected:
    static void Deliver(Dialog& dialog, int id, Notification code) { dialog.Notify(id, code); }
    static bool Ended(const Dialog& dialog) { return dialog.HasEnded(); }
    static DialogWindow* WindowOf(const Dialog& dialog) { return dialog.window_.get(); }
};

// The window of `dialog` from its template, looked up in the current module
// state (language library first); null when there is no such template.
std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& dialog, int templateId,
                                                 DialogWindow* parent, HWND parentWindow);

int ShowMessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags, int textId);

bool FindString(Module* module, int id, std::string& text);

// Whether a control of this kind can take the focus at all (once enabled,
// and shown where the backend shows it); labels, group boxes and pictures
// never do.
inline bool KindTakesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::Edit:
        case ControlKind::PushButton:
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
        case ControlKind::ComboBox:
            return true;
        default:
            return false;
    }
}

}  // namespace ui::detail
