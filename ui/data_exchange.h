// Data exchange between a dialog's controls and the fields it edits: the
// exchange object that exchange functions work on, and the framework's own
// functions for numbers and check boxes.
#pragma once

#include <string>

#include "ui/uiapi.h"

namespace ui {
class Dialog;
}

class UI_API CDataExchange {
public:
    // `liveControl` is the edit whose typing started this exchange, or 0.
    CDataExchange(ui::Dialog* dialog, bool saveAndValidate, int liveControl = 0);

    ui::Dialog* GetDialog() const { return dialog_; }
    // True: controls into fields, with validation. False: fields into controls.
    bool SaveAndValidate() const { return saveAndValidate_; }

    // Names the control that the next failure refers to.
    void PrepareCtrl(int id) { lastControl_ = id; }
    void PrepareEditCtrl(int id) { lastControl_ = id; }

    // Refuses the last prepared control's value: tells the user `message`,
    // puts the focus on the control and ends the exchange. Every exchange
    // function does nothing once the exchange has failed. While the user is
    // still typing in that very control the text is only half an entry, so
    // the exchange ends without a message.
    // `textId` is the string id the message was made from (ui::MessageBox).
    void Fail(int textId, const std::string& message);
    void Fail(const std::string& message) { Fail(0, message); }
    bool Failed() const { return failed_; }

    // Whether `id` is the control being typed in.
    bool IsLive(int id) const { return liveControl_ != 0 && id == liveControl_; }

private:
    ui::Dialog* dialog_;
    bool saveAndValidate_;
    int liveControl_;
    int lastControl_ = 0;
    bool failed_ = false;
};

// A double in general notation with up to 15 significant digits.
UI_API void DDX_Text(CDataExchange* dx, int id, double& value);
// Refuses a value outside [minimum, maximum].
UI_API void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum);
// A check box: 1 checked, 0 not.
UI_API void DDX_Check(CDataExchange* dx, int id, int& value);

namespace ui {
// The framework's text for a double, and its reading: decimal notation,
// surrounding spaces allowed, finite values only.
UI_API std::string FormatDouble(double value);
UI_API bool ParseDouble(const std::string& text, double& value);
}  // namespace ui
