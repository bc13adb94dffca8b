/*
 * Runs the settings dialog over the ParameterSet handed to it. DoDataExchange moves the fields to
 * and from that set. Typed values go through CollectInputs, which derives the SI values, then
 * SolveStaticDeflection works out one of mass, weight deflection and spring constant from the
 * other two and writes the fields back. Leaving an edited field starts that path, while Calculate
 * and OK carry on into the oscillation analysis. Once OK has closed the dialog, the deflections
 * are given the signs the generator needs.
 */
#include "dialog/settings_dialog.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "dialog/messages.h"
#include "dialog/settings_store.h"
#include "dynamics/master_motion.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"
#include "host/exchange.h"
#include "host/scene.h"
#include "resources/resource.h"
#include "rig/parameter_fields.h"
#include "rig/rig.h"
#include "ui/data_exchange.h"
#include "ui/message_box.h"
#include "ui/module.h"
#include "vibrel_version.h"

namespace {

// Validation bounds of the plain numbers and the lengths.
constexpr double kMaximumEntry = 1000000;
constexpr float kMaximumLength = 1000000.0f;

struct TimeLabels {
    int begin;
    int end;
    int period;
};

// The latest time the keys may reach, as the warning names it: "10000".
std::string LimitText() {
    char text[32];
    // The %g form drops trailing zeros and the decimal point, so a whole number of seconds reads
    // as one.
    std::snprintf(text, sizeof text, "%.15g", kMaximumTimeSeconds);
    return text;
}

// By time mode: 0 SMPTE, 1 frames, 2 cels.
constexpr TimeLabels kTimeLabels[] = {
    {IDS_BEGIN_AT_SMPTE, IDS_END_AT_SMPTE, IDS_PERIOD_IN_SMPTE},
    {IDS_BEGIN_AT_FRAME, IDS_END_AT_FRAME, IDS_PERIOD_IN_FRAME},
    {IDS_BEGIN_AT_CEL, IDS_END_AT_CEL, IDS_PERIOD_IN_CEL},
};

// The extra deflection's field and its bounds, for the whole exchange and for
// checking that field alone.
void ExchangeExtraDeflection(CDataExchange* dx, float& signedExtra) {
    DDX_Unit(dx, IDC_EXTRA_DEFLECTION, signedExtra);
    DDV_MinMaxUnit(dx, signedExtra, -kMaximumLength, kMaximumLength);
}

// Gives the quantity to solve for once the other two are known: mass (1) and spring constant (3)
// give 6 - 1 - 3 = 2, the weight deflection. The two must differ, which RecordEdit sees to by
// replacing the older one only when another field is edited.
StaticQuantity ThirdQuantity(StaticQuantity a, StaticQuantity b) {
    // Mass + WeightDeflection + SpringConstant = 1 + 2 + 3.
    return static_cast<StaticQuantity>(6 - static_cast<int>(a) - static_cast<int>(b));
}

}  // namespace

// An update of mass, weight deflection or spring constant only marks the field, and the solving
// waits until the focus leaves it. The extra deflection is read on each update as well, so that
// its arrow and the weight check box follow the typing.
const ui::MessageMapEntry<SettingsDialog> SettingsDialog::kMessageMap[] = {
    {IDC_ABOUT, ui::Notification::Clicked, &SettingsDialog::OnAbout},
    {IDC_CALCULATE, ui::Notification::Clicked, &SettingsDialog::OnCalculate},
    {IDC_ALL_SPRINGS_SAME, ui::Notification::Clicked, &SettingsDialog::OnAllSpringsSame},
    {IDC_STOP_AT_ENDTIME, ui::Notification::Clicked, &SettingsDialog::OnStopAtEndtime},
    {IDC_MASS, ui::Notification::Update, &SettingsDialog::OnMassUpdate},
    {IDC_WEIGHT_DEFLECTION, ui::Notification::Update, &SettingsDialog::OnWeightDeflectionUpdate},
    {IDC_SPRING_CONSTANT, ui::Notification::Update, &SettingsDialog::OnSpringConstantUpdate},
    {IDC_EXTRA_DEFLECTION, ui::Notification::Update, &SettingsDialog::OnExtraDeflectionUpdate},
    {IDC_MASS, ui::Notification::KillFocus, &SettingsDialog::OnMassKillFocus},
    {IDC_WEIGHT_DEFLECTION, ui::Notification::KillFocus,
     &SettingsDialog::OnWeightDeflectionKillFocus},
    {IDC_SPRING_CONSTANT, ui::Notification::KillFocus, &SettingsDialog::OnSpringConstantKillFocus},
    {IDC_EXTRA_DEFLECTION, ui::Notification::KillFocus,
     &SettingsDialog::OnExtraDeflectionKillFocus},
    {ui::kDialogItself, ui::Notification::Paint, &SettingsDialog::OnPaint},
};

SettingsDialog::SettingsDialog(ParameterSet* parameterSet)
    : ui::Dialog(IDD_SETTINGS, GetMainApplicationWnd()), params(parameterSet) {}

SettingsDialog::~SettingsDialog() = default;

bool SettingsDialog::OnMessage(int id, ui::Notification code) {
    return ui::DispatchMessage(*this, kMessageMap, id, code);
}

// Runs in both directions, reading the fields into the set or showing the set in the fields. Each
// range check comes straight after the exchange of its own field, as the DDX and DDV convention of
// MFC has it.
void SettingsDialog::DoDataExchange(CDataExchange* dx) {
    ParameterSet& p = *params;
    const Time firstTime(0.0);
    const Time lastTime(kMaximumTimeSeconds);
    // Mass and spring constant are exchanged as display values in the units shown. After a read,
    // massKg and springConstant are stale until DeriveSIValues has run; before a write,
    // UpdateDisplayValues must have run.
    DDX_Text(dx, IDC_MASS, p.displayMass);
    DDV_MinMaxDouble(dx, p.displayMass, 0, kMaximumEntry);
    DDX_Unit(dx, IDC_WEIGHT_DEFLECTION, p.signedWeightDeflection);
    DDV_MinMaxUnit(dx, p.signedWeightDeflection, -kMaximumLength, kMaximumLength);
    DDX_Text(dx, IDC_SPRING_CONSTANT, p.displaySpringConstant);
    DDV_MinMaxDouble(dx, p.displaySpringConstant, 0, kMaximumEntry);
    DDX_Text(dx, IDC_DAMPING, p.damping);
    DDV_MinMaxDouble(dx, p.damping, 0, kMaximumEntry);
    ExchangeExtraDeflection(dx, p.signedExtraDeflection);
    // Times are read and shown by the set's frame rate and time mode, so both have to be right
    // before any exchange.
    DDX_Time(dx, IDC_END_TIME, p.endTime, p.framesPerSecond, p.timeMode, 0);
    DDV_MinMaxTime(dx, p.endTime, firstTime, lastTime, p.framesPerSecond, p.timeMode);
    DDX_Time(dx, IDC_BEGIN_TIME, p.beginTime, p.framesPerSecond, p.timeMode, 0);
    DDV_MinMaxTime(dx, p.beginTime, firstTime, lastTime, p.framesPerSecond, p.timeMode);
    DDX_Time(dx, IDC_HALF_PERIOD, p.halfPeriod, p.framesPerSecond, p.timeMode, 0);
    // A spring that lacks companions has no maximum: the field stays empty
    // rather than show another spring's.
    if (maximumKnown)
        DDX_Unit(dx, IDC_MAXIMUM_DEFLECTION, p.maximumDeflection);
    else if (!dx->SaveAndValidate())
        SetDlgItemText(IDC_MAXIMUM_DEFLECTION, "");
    DDX_Check(dx, IDC_ALL_SPRINGS_SAME, p.allSpringsSame);
    DDX_Check(dx, IDC_CONSIDER_WEIGHT, p.considerWeightDeflection);
    DDX_Check(dx, IDC_FOLLOW_MASTER, p.followMaster);
}

// Loads the stored settings, sets up labels and controls to match, brings the derived values up to
// date and only then fills the fields.
bool SettingsDialog::OnInitDialog() {
    ParameterSet& p = *params;
    ui::Dialog::OnInitDialog();
    LoadSettings(p);

    // The mode is used as an index into the table; one outside it leaves the labels as they are.
    if (p.timeMode >= 0 && p.timeMode < static_cast<int>(std::size(kTimeLabels))) {
        const TimeLabels& labels = kTimeLabels[p.timeMode];
        SetDlgItemText(IDC_BEGIN_LABEL, Text(labels.begin));
        SetDlgItemText(IDC_END_LABEL, Text(labels.end));
        SetDlgItemText(IDC_PERIOD_LABEL, Text(labels.period));
    }
    SetDlgItemText(IDC_MASS_UNIT, Text(p.metricUnits != 0 ? IDS_UNIT_KG : IDS_UNIT_LB));
    SetDlgItemText(IDC_SPRING_CONSTANT_UNIT,
                   Text(p.metricUnits != 0 ? IDS_UNIT_N_PER_M : IDS_UNIT_LBF_PER_FT));
    if (ui::Control* attach = GetDlgItem(p.attachTop != 0 ? IDC_TOP : IDC_BOTTOM))
        attach->SetCheck(ui::kChecked);

    ApplySignedWeightDeflection(p);
    ApplySignedExtraDeflection(p);
    UpdateDisplayValues(p);

    // With several springs the list starts on its first entry, so that ListedMaster has a bone to
    // return unless the list is empty.
    if (p.multipleSprings != 0) {
        FillMasterList();
        for (int id : {IDC_ALL_SPRINGS_SAME, IDC_MORE_SPRINGS_GROUP, IDC_SPRING_SELECT_LABEL,
                       IDC_MASTER_LIST})
            EnableControl(id, true);
        if (ui::Control* list = GetDlgItem(IDC_MASTER_LIST))
            list->SetCurSel(0);
    }
    // The same rule as in OnExtraDeflectionUpdate: the weight check box is open to the user only
    // beside an extra deflection.
    if (p.extraDeflection != 0)
        EnableControl(IDC_CONSIDER_WEIGHT, true);

    massEdited = 0;
    weightDeflectionEdited = 0;
    springConstantEdited = 0;
    // These starting values decide what the first edit solves. Editing the mass first makes the
    // pair weight deflection and mass, so the spring constant follows (6 - 2 - 1 = 3); editing the
    // spring constant first solves the mass (6 - 2 - 3 = 1).
    previousEdit = StaticQuantity::Mass;
    latestEdit = StaticQuantity::WeightDeflection;

    // A stored spring constant stands even when mass and deflection disagree.
    if (p.massKg != 0 && p.weightDeflection != 0 && p.springConstant == 0) {
        SolveStaticQuantity(p, StaticQuantity::SpringConstant);
        UpdateDisplayValues(p);
    }
    UpdateDirectionBitmaps();
    UpdateMaximumDeflection();
    // Comes after UpdateMaximumDeflection, because maximumKnown decides whether the exchange shows
    // the maximum or blanks its field.
    UpdateData(false);
    return true;
}

void SettingsDialog::FillMasterList() {
    ui::Control* list = GetDlgItem(IDC_MASTER_LIST);
    if (list == nullptr || params->model == nullptr)
        return;
    // Each entry carries its bone as item data, set at the index AddString returned; ListedMaster
    // relies on that when it casts the data back.
    ForEachSpring(params->model, [list](HBone* master, const std::string&) {
        const int index = list->AddString(master->GetName());
        if (index >= 0)
            list->SetItemData(index, master);
    });
}

// Null when there is no list or no entry is selected, so callers have to allow for it.
HBone* SettingsDialog::ListedMaster() const {
    const ui::Control* list = GetDlgItem(IDC_MASTER_LIST);
    if (list == nullptr || list->GetCurSel() < 0)
        return nullptr;
    return static_cast<HBone*>(list->GetItemData(list->GetCurSel()));
}

// A control that is not there counts as unchecked, and any state other than unchecked counts as
// checked.
bool SettingsDialog::IsChecked(int id) const {
    const ui::Control* control = GetDlgItem(id);
    return control != nullptr && control->GetCheck() != ui::kUnchecked;
}

void SettingsDialog::EnableControl(int id, bool enabled) {
    if (ui::Control* control = GetDlgItem(id))
        control->Enable(enabled);
}

void SettingsDialog::ShowError(int id) {
    ShowError(id, Text(id));
}

// The string's id goes to the message box beside the finished text, so a text with inserts is
// still known by its id.
void SettingsDialog::ShowError(int id, const std::string& text) {
    ui::MessageBox(this, text, Text(IDS_ERROR_CAPTION), ui::kOk | ui::kIconError, id);
}

void SettingsDialog::ShowWarning(int id) {
    ShowWarning(id, Text(id));
}

void SettingsDialog::ShowWarning(int id, const std::string& text) {
    ui::MessageBox(this, text, Text(IDS_WARNING_CAPTION), ui::kOk | ui::kIconWarning, id);
}

// Shows each deflection's sign as an arrow. The dialog owns the two bitmaps, and both pictures are
// given the same one when the signs agree.
void SettingsDialog::UpdateDirectionBitmaps() {
    // Every paint comes here; the module is looked for only while an arrow
    // is still to be loaded.
    const auto arrow = [](std::unique_ptr<ui::Bitmap>& cache, int id) {
        // A load that yields nothing leaves the cache empty, so the next call tries again and the
        // picture keeps what it had.
        if (!cache)
            cache = ui::LoadBitmap(ui::FindModule(kPluginFileName), id);
        return cache.get();
    };
    const ui::Bitmap* weight = params->weightDeflectionNegative != 0
                                   ? arrow(negativeArrow, IDB_ARROW_NEGATIVE)
                                   : arrow(positiveArrow, IDB_ARROW_POSITIVE);
    const ui::Bitmap* extra = params->extraDeflectionNegative != 0
                                  ? arrow(negativeArrow, IDB_ARROW_NEGATIVE)
                                  : arrow(positiveArrow, IDB_ARROW_POSITIVE);
    ui::Control* weightPicture = GetDlgItem(IDC_WEIGHT_ARROW);
    ui::Control* extraPicture = GetDlgItem(IDC_EXTRA_ARROW);
    if (weightPicture != nullptr && weight != nullptr)
        weightPicture->SetBitmap(weight);
    if (extraPicture != nullptr && extra != nullptr)
        extraPicture->SetBitmap(extra);
}

// Writes the maximum for one spring into the set: the one picked in the list when several springs
// are set singly, otherwise the selected master. It goes by allSpringsSame as last read from the
// dialog, not by the check box itself.
int SettingsDialog::UpdateMaximumDeflection() {
    const ParameterSet& p = *params;
    HBone* master =
        p.multipleSprings == 1 && p.allSpringsSame == 0 ? ListedMaster() : p.selectedMaster;
    const int computed = ComputeMaximumDeflection(p.model, master, params->maximumDeflection);
    // The name is asked for only after a result other than 0, so this relies on
    // ComputeMaximumDeflection returning 0 for a null master, which ListedMaster can give.
    maximumKnown = computed != 0 && MissingSpringBones(p.model, master->GetName()).empty();
    return computed;
}

// The masters the current choice will animate. Without a model the result is empty; with one it
// can hold a null entry when nothing is selected, which users of the result must expect.
std::vector<HBone*> SettingsDialog::ChosenMasters() const {
    const ParameterSet& p = *params;
    std::vector<HBone*> chosen;
    if (p.model == nullptr)
        return chosen;
    if (AnimatesEverySpring(p))
        ForEachSpring(p.model,
                      [&chosen](HBone* master, const std::string&) { chosen.push_back(master); });
    else if (p.multipleSprings != 0)
        chosen.push_back(ListedMaster());
    else
        chosen.push_back(p.selectedMaster);
    return chosen;
}

// Stops at the first spring that lacks bones, so the user gets one message rather than one for
// each spring. A null master is passed over and does not count as incomplete.
bool SettingsDialog::ChosenSpringsComplete() {
    const ParameterSet& p = *params;
    for (HBone* master : ChosenMasters()) {
        if (master == nullptr)
            continue;
        const std::vector<std::string> missing = MissingSpringBones(p.model, master->GetName());
        if (!missing.empty()) {
            ShowError(IDS_SPRING_BONES_MISSING, SpringBonesMissingText(master->GetName(), missing));
            return false;
        }
    }
    return true;
}

// Returns 0 both for a refused entry and for too few quantities. Callers that want to tell them
// apart call UpdateData(true) first, so that a 0 from here then means too few.
int SettingsDialog::CollectInputs() {
    // A refused entry has been reported and keeps its text; nothing is
    // derived from a half-read dialog, so nothing writes over what was typed.
    if (!UpdateData(true))
        return 0;
    DeriveSIValues(*params);
    UpdateDirectionBitmaps();
    // The third quantity follows from two, so with fewer than two positive ones there is nothing
    // to solve from.
    if (CountPositiveQuantities(*params) < 2)
        return 0;
    UpdateMaximumDeflection();
    return 1;
}

// Reads the dialog, solves for the given quantity and shows the result. A return of 0 means that
// nothing was solved and the fields were not rewritten.
int SettingsDialog::SolveStaticDeflection(StaticQuantity solveFor, bool quiet) {
    ParameterSet& p = *params;
    if (!CollectInputs())
        return 0;
    // A negative entry that the validation refused still sits in its field;
    // the user has been told, and nothing is derived from it.
    if (p.massKg < 0 || p.springConstant < 0)
        return 0;
    SolveStaticQuantity(p, solveFor);
    // The fields show the display values, so these must be refreshed from the solved ones before
    // the write-back.
    UpdateDisplayValues(p);
    UpdateData(false);
    // The weight alone would move the spring past its maximum: a weight deflection of -0.8 against
    // a maximum of 0.5 warns, since its magnitude counts. It is a warning only, and the result
    // still stands.
    if (p.extraDeflection == 0 && p.maximumDeflection < std::fabs(p.weightDeflection) && !quiet)
        ShowWarning(IDS_WEIGHT_DEFLECTION_TOO_LARGE);
    return 1;
}

// The common path of Calculate and OK. The analysis leaves its results in the set, and both
// callers show them afterwards with UpdateData(false).
int SettingsDialog::ComputeOscillation(bool quiet) {
    // This check box is not part of DoDataExchange, so its state is taken from the control.
    const bool stopAtEndtime = IsChecked(IDC_STOP_AT_ENDTIME);
    // A refused entry stops OK and Calculate: the user has been told, the
    // focus is on that field and its text stays as typed.
    if (!UpdateData(true))
        return 0;
    // The entries have just been read without complaint, so a 0 here means fewer than two positive
    // quantities.
    if (!CollectInputs()) {
        ShowError(IDS_MORE_PARAMETERS_NEEDED);
        return 0;
    }
    if (!SolveStaticDeflection(StaticQuantity::Missing, quiet))
        return 0;
    // The window also holds the answer to the masters' last move, so that
    // the end-time field shows it and the keys are counted before they are
    // made.
    const double followSeconds =
        params->followMaster != 0 ? LastMasterMoveSeconds(*params, ChosenMasters()) : 0;
    bool cutAtLimit = false;
    const OscillationStatus status =
        AnalyseOscillation(*params, stopAtEndtime, &cutAtLimit, followSeconds);
    if (status != OscillationStatus::Ok) {
        ShowError(OscillationErrorId(status));
        return 0;
    }
    // The run goes on: the keys are right as far as they go.
    if (cutAtLimit)
        ShowWarning(IDS_MOTION_CUT_AT_LIMIT, Text(IDS_MOTION_CUT_AT_LIMIT, {LimitText()}));
    return 1;
}

// Keeps the last two different quantities the user edited and solves for the remaining one, so
// that the newest entries stand and the oldest gives way.
void SettingsDialog::RecordEdit(StaticQuantity q, int& edited) {
    if (edited == 0)
        return;
    UpdateData(true);
    // Editing the same field again leaves the pair alone. After weight deflection and then spring
    // constant, a second change of the spring constant still solves the mass.
    if (latestEdit != q) {
        previousEdit = latestEdit;
        latestEdit = q;
    }
    SolveStaticDeflection(ThirdQuantity(previousEdit, latestEdit), false);
    // Cleared last, so a mark set on this field during the write-back is dropped too. It is
    // cleared even when nothing could be solved, and the next solve then waits for a new edit.
    edited = 0;
}

// Solving here would write the fields back over a number that is still being typed, so the update
// only leaves a mark for the focus handler.
void SettingsDialog::OnMassUpdate() {
    massEdited = 1;
}
void SettingsDialog::OnWeightDeflectionUpdate() {
    weightDeflectionEdited = 1;
}
void SettingsDialog::OnSpringConstantUpdate() {
    springConstantEdited = 1;
}

void SettingsDialog::OnMassKillFocus() {
    RecordEdit(StaticQuantity::Mass, massEdited);
}
void SettingsDialog::OnWeightDeflectionKillFocus() {
    RecordEdit(StaticQuantity::WeightDeflection, weightDeflectionEdited);
}
void SettingsDialog::OnSpringConstantKillFocus() {
    RecordEdit(StaticQuantity::SpringConstant, springConstantEdited);
}

// Splits the signed entry into a magnitude and a sign flag: -0.2 becomes 0.2 with the flag at 1.
// The fields are not written back, which leaves the text being typed alone.
void SettingsDialog::OnExtraDeflectionUpdate() {
    ParameterSet& p = *params;
    UpdateData(true);
    p.extraDeflection = std::fabs(p.signedExtraDeflection);
    p.extraDeflectionNegative = p.signedExtraDeflection < 0 ? 1 : 0;
    if (p.signedExtraDeflection != 0) {
        EnableControl(IDC_CONSIDER_WEIGHT, true);
    } else {
        // Without an extra deflection the weight is considered regardless, and the user cannot
        // switch it off. The box itself shows this at the next write-back.
        EnableControl(IDC_CONSIDER_WEIGHT, false);
        p.considerWeightDeflection = 1;
    }
    UpdateDirectionBitmaps();
    extraDeflectionEdited = 1;
}

void SettingsDialog::OnExtraDeflectionKillFocus() {
    if (extraDeflectionEdited == 0)
        return;
    // Cleared before the check, so that if the report moves the focus and brings this handler in
    // again, it returns at once.
    extraDeflectionEdited = 0;
    // While typing, half an entry is silent; on leaving, a text that does not
    // read is reported and stays as typed instead of reverting unseen. Only
    // this field is read: the others' texts stand until their own read-back.
    CDataExchange dx(this, true);
    // A local takes the value, since the set already holds what the update handler read; this pass
    // is there for its checks.
    float signedExtra = 0.0f;
    ExchangeExtraDeflection(&dx, signedExtra);
    if (dx.Failed())
        return;
    UpdateData(false);
}

void SettingsDialog::OnCalculate() {
    // A refused entry ends here, before the message about missing parameters could follow it.
    if (!UpdateData(true))
        return;
    if (CollectInputs()) {
        ComputeOscillation(false);
        // Also runs when the analysis was refused, and then shows the solved quantities without
        // new times.
        UpdateData(false);
    } else {
        ShowError(IDS_MORE_PARAMETERS_NEEDED);
    }
}

// Only the controls change here; the set takes over the new state at the next read of the dialog.
void SettingsDialog::OnAllSpringsSame() {
    const bool same = IsChecked(IDC_ALL_SPRINGS_SAME);
    EnableControl(IDC_SPRING_SELECT_LABEL, !same);
    EnableControl(IDC_MASTER_LIST, !same);
}

void SettingsDialog::OnStopAtEndtime() {
    EnableControl(IDC_END_TIME, IsChecked(IDC_STOP_AT_ENDTIME));
}

void SettingsDialog::OnPaint() {
    const ui::PaintScope paint(*this);
    if (IsWindowVisible())
        UpdateDirectionBitmaps();
}

// Closes the dialog only when the analysis succeeds and the chosen springs have their bones. The
// steps after that also run when it stays open, apart from the signs.
void SettingsDialog::OnOK() {
    ParameterSet& p = *params;
    if (ComputeOscillation(true) && ChosenSpringsComplete()) {
        // Show what the analysis found, so that the read-back below hands the
        // computed end time and half period to the generator.
        UpdateData(false);
        ui::Dialog::OnOK();
    }
    // The top and bottom buttons are not part of DoDataExchange. They are read before the signs
    // below, which depend on attachTop.
    p.attachTop = IsChecked(IDC_TOP) ? 1 : 0;
    // Stored before the signs are applied, so the turn for a standing model does not get into the
    // stored settings.
    StoreSettings(p);
    // A dialog that stays open goes on working with magnitudes and separate sign flags, so the
    // signs are merged in only once it has ended.
    if (HasEnded()) {
        // The generator moves the model: a model standing at the bottom goes
        // the other way from one hanging at the top.
        const auto sign = [&p](float magnitude, int negative) {
            // At the top a magnitude of 0.2 stays 0.2, or becomes -0.2 when flagged negative. At
            // the bottom it is the reverse: -0.2 unflagged and 0.2 flagged.
            return (negative != 0) == (p.attachTop != 0) ? -magnitude : magnitude;
        };
        p.weightDeflection = sign(p.weightDeflection, p.weightDeflectionNegative);
        p.extraDeflection = sign(p.extraDeflection, p.extraDeflectionNegative);
    }
    if (p.multipleSprings != 0 && p.allSpringsSame == 0) {
        // No entry chosen leaves the spring as it was.
        if (HBone* master = ListedMaster())
            p.selectedMaster = master;
    }
}

namespace {

// A missing object gives an empty value and an object without a name gives an empty string, so the
// two stay apart in the dump. The test also keeps a null pointer from reaching std::string.
ui::DumpValue NameOf(const HNamedObject* object) {
    if (object == nullptr)
        return std::monostate{};
    const char* name = object->GetName();
    return std::string(name != nullptr ? name : "");
}

}  // namespace

// Walks the field table, so a field added there is dumped without a change here as long as its
// type fits one of the branches below.
void SettingsDialog::Dump(ui::DumpContext& context) const {
    if (params == nullptr)
        return;
    for (const parameter_fields::Field& field : parameter_fields::kFields) {
        parameter_fields::VisitMember(field, *params, [&](const auto& value) {
            using T = std::remove_cvref_t<decltype(value)>;
            // Time is picked out by type because the last branch takes whatever is left as a
            // pointer to a named object, which a Time is not.
            if constexpr (std::is_same_v<T, Time>)
                context.Add(field.name, static_cast<long long>(value.GetTicks()));
            else if constexpr (std::is_integral_v<T>)
                context.Add(field.name, static_cast<long long>(value));
            else if constexpr (std::is_floating_point_v<T>)
                context.Add(field.name, static_cast<double>(value));
            else
                context.Add(field.name, NameOf(value));
        });
    }
}
