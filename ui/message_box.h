// Message boxes: text, caption, icon and buttons; the answer is the id of
// the button pressed.
#pragma once

#include <string>

#include "ui/standard_ids.h"
#include "ui/uiapi.h"

namespace ui {

class Dialog;

// Buttons and icons, with the Win32 values.
enum MessageBoxFlags : unsigned {
    kOk = 0x00,
    kOkCancel = 0x01,
    kYesNo = 0x04,
    kIconError = 0x10,
    kIconQuestion = 0x20,
    kIconWarning = 0x30,
    kIconInformation = 0x40,
};
inline constexpr unsigned kButtonMask = 0x0F;
inline constexpr unsigned kIconMask = 0xF0;

// Shows a modal message box owned by `owner`, or without owner when null;
// the answer is kIdOk, kIdCancel, kIdYes or kIdNo. `textId` is the string
// id the text was made from (0: none), as a help context names a message:
// the box shows the text, and a host or test that records boxes tells the
// message by its id, whatever the language.
UI_API int MessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                      unsigned flags, int textId = 0);

}  // namespace ui
