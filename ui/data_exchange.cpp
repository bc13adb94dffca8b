/*
 * Moves values between a dialog's controls and its fields, in the direction the exchange object
 * holds. A transfer function first names its control, then converts; the first refusal sets a flag
 * that turns later calls into no-ops. A range check names no control itself, so it must directly
 * follow the transfer of the value it checks, or the message and focus go to the wrong control.
 */
#include "ui/data_exchange.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "ui/backend.h"
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/module.h"
#include "ui/standard_ids.h"

CDataExchange::CDataExchange(ui::Dialog* dialog, bool saveAndValidate, int liveControl)
    : dialog_(dialog), saveAndValidate_(saveAndValidate), liveControl_(liveControl) {}

void CDataExchange::Fail(int textId, const std::string& message) {
    if (failed_)
        return;
    failed_ = true;
    // The flag is already set, so a half-typed entry still makes the exchange fail, just without a
    // box or a focus change.
    if (IsLive(lastControl_))
        return;
    // A repeated report skips only the box; the focus still moves to the control.
    if (dialog_->FirstReportOf(lastControl_, message))
        ui::MessageBox(dialog_, message, dialog_->GetWindowText(), ui::kOk | ui::kIconWarning,
                       textId);
    dialog_->GotoDlgCtrl(lastControl_);
}

namespace ui {

namespace {
// General notation, 15 significant digits: what the framework shows a double as.
constexpr int kDoubleDigits = 15;
}  // namespace

std::string FormatDouble(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*g", kDoubleDigits, value);
    std::string text(buffer);
    // printf keeps the sign of a negative zero.
    if (text == "-0")
        text = "0";
    return text;
}

bool ParseDouble(const std::string& text, double& value) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    const std::size_t end = text.find_last_not_of(" \t") + 1;
    const bool plus = text[begin] == '+';
    // from_chars does not accept a leading plus, so it is skipped here; a lone "+" then leaves an
    // empty range and is refused.
    if (plus)
        ++begin;
    if (begin >= end)
        return false;
    // Only decimal notation: from_chars would also take "inf" and "nan".
    for (std::size_t i = begin; i < end; ++i) {
        const char c = text[i];
        const bool allowed =
            (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
        if (!allowed)
            return false;
    }
    // One sign at most: from_chars would still take the '-' of "+-1".
    if (text[begin] == '+' || (plus && text[begin] == '-'))
        return false;
    double parsed = 0.0;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    const auto [ptr, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    // Parsing must reach the end: "1.5.2" stops after 1.5 and is refused, and "1e999" fails as out
    // of range. `value` is written only on success.
    if (ec != std::errc() || ptr != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

}  // namespace ui

void DDX_Text(CDataExchange* dx, int id, double& value) {
    if (dx->Failed())
        return;
    dx->PrepareEditCtrl(id);
    ui::Dialog* dialog = dx->GetDialog();
    if (!dx->SaveAndValidate()) {
        dialog->SetDlgItemText(id, ui::FormatDouble(value));
        return;
    }
    double parsed = 0.0;
    if (!ui::ParseDouble(dialog->GetDlgItemText(id), parsed)) {
        dx->Fail(ui::kIdsEnterNumber,
                 ui::FormatString(ui::kIdsEnterNumber, "Please enter a number."));
        return;
    }
    value = parsed;
}

void DDV_MinMaxDouble(CDataExchange* dx, double value, double minimum, double maximum) {
    // Checked only when saving, so a field already out of range is still displayed.
    if (dx->Failed() || !dx->SaveAndValidate())
        return;
    // Both bounds are allowed. A NaN fails both comparisons and is refused.
    if (value >= minimum && value <= maximum)
        return;
    dx->Fail(ui::kIdsEnterNumberRange,
             ui::FormatString(ui::kIdsEnterNumberRange, "Please enter a number from %1 to %2.",
                              {ui::FormatDouble(minimum), ui::FormatDouble(maximum)}));
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    if (dx->Failed())
        return;
    dx->PrepareCtrl(id);
    ui::Control* control = dx->GetDialog()->GetDlgItem(id);
    // A missing check box leaves the field as it was and does not fail the exchange.
    if (control == nullptr)
        return;
    if (dx->SaveAndValidate())
        value = control->GetCheck() != ui::kUnchecked ? 1 : 0;
    else
        control->SetCheck(value != 0 ? ui::kChecked : ui::kUnchecked);
}
