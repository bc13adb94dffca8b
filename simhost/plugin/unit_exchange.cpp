// DDX_Unit and DDV_MinMaxUnit: lengths in the project's unit.
#include "host/exchange.h"
#include "simhost/plugin/length_text.h"
#include "simhost/plugin/session.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"

void DDX_Unit(CDataExchange* dx, int id, float& centimetres) {
    if (dx == nullptr || dx->Failed())
        return;
    dx->PrepareEditCtrl(id);
    ui::Dialog* dialog = dx->GetDialog();
    const int unit = simhost::CurrentProject().measurementUnits;
    if (!dx->SaveAndValidate()) {
        dialog->SetDlgItemText(id, simhost::FormatLength(centimetres, unit));
        return;
    }
    // Parsed into a local, so that refused text leaves the caller's value untouched.
    float parsed = 0.0f;
    if (!simhost::ParseLength(dialog->GetDlgItemText(id), unit, parsed)) {
        dx->Fail(simhost::LengthFormMessage(unit));
        return;
    }
    centimetres = parsed;
}

// Acts only while saving, and after DDX_Unit has stored the value it checks. An earlier failure
// ends it at once.
void DDV_MinMaxUnit(CDataExchange* dx, const float& centimetres, float minimum, float maximum) {
    if (dx == nullptr || dx->Failed() || !dx->SaveAndValidate())
        return;
    // Both limits are allowed and are centimetres like the value; the project's unit only shapes
    // the message. A NaN fails both comparisons and is refused.
    if (centimetres >= minimum && centimetres <= maximum)
        return;
    dx->Fail(
        simhost::LengthRangeMessage(minimum, maximum, simhost::CurrentProject().measurementUnits));
}
