// DDX_Time and DDV_MinMaxTime: times in the project's time mode.
#include "host/exchange.h"
#include "simhost/fileio/time_text.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"

// SaveAndValidate() gives the direction: false writes `time` to the control, true reads the
// control's text into `time`.
void DDX_Time(CDataExchange* dx, int id, Time& time, int framesPerSecond, int timeMode, int) {
    if (dx == nullptr || dx->Failed())
        return;
    dx->PrepareEditCtrl(id);
    ui::Dialog* dialog = dx->GetDialog();
    if (!dx->SaveAndValidate()) {
        dialog->SetDlgItemText(id, simhost::FormatTime(time, framesPerSecond, timeMode));
        return;
    }
    // Parsed into a local, so refused text leaves the caller's `time` as it was.
    Time parsed;
    if (!simhost::ParseTime(dialog->GetDlgItemText(id), framesPerSecond, timeMode, parsed)) {
        dx->Fail(simhost::TimeFormMessage(framesPerSecond, timeMode));
        return;
    }
    time = parsed;
}

void DDV_MinMaxTime(CDataExchange* dx, Time time, Time minimum, Time maximum, int framesPerSecond,
                    int timeMode) {
    // Limits matter only when saving, and a transfer that has already failed gets no second
    // message.
    if (dx == nullptr || dx->Failed() || !dx->SaveAndValidate())
        return;
    // Both limits are themselves allowed.
    if (time >= minimum && time <= maximum)
        return;
    dx->Fail(simhost::TimeRangeMessage(minimum, maximum, framesPerSecond, timeMode));
}
