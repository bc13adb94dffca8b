// A control of an open dialog, as the dialog's code reaches it by id.
#pragma once

#include <cstdint>
#include <string>

#include "ui/uiapi.h"

namespace ui {

class Bitmap;

enum class ControlKind {
    Edit,
    PushButton,
    CheckBox,
    RadioButton,
    GroupBox,
    Label,
    Picture,
    ComboBox
};

// Check states of buttons.
inline constexpr int kUnchecked = 0;
inline constexpr int kChecked = 1;

class UI_API Control {
public:
    virtual ~Control();

    virtual int Id() const = 0;
    virtual ControlKind Kind() const = 0;

    virtual std::string GetText() const = 0;
    // Setting an edit's text tells the dialog that it changed, as typing does.
    virtual void SetText(const std::string& text) = 0;

    virtual bool IsEnabled() const = 0;
    virtual void Enable(bool enabled) = 0;

    // Check boxes and radio buttons.
    virtual int GetCheck() const = 0;
    virtual void SetCheck(int state) = 0;

    // Drop-down lists. AddString returns the index the entry went to (a
    // sorted list inserts in order), or -1.
    virtual int AddString(const std::string& text) = 0;
    virtual int GetCount() const = 0;
    virtual std::string GetItemText(int index) const = 0;
    virtual bool SetItemData(int index, void* data) = 0;
    virtual void* GetItemData(int index) const = 0;
    virtual int GetCurSel() const = 0;  // -1 when none
    virtual bool SetCurSel(int index) = 0;

    // Pictures: the bitmap shown, not owned; the caller keeps it alive.
    virtual void SetBitmap(const Bitmap* bitmap) = 0;
    virtual const Bitmap* GetBitmap() const = 0;
};

}  // namespace ui
