// The settings dialog driven by a scripted user: its start, the tracker of
// the two fields typed last, the check boxes, OK and Cancel, and what it
// keeps in the registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "dialog/settings_dialog.h"
#include "dialog/settings_store.h"
#include "dialog_fixture.h"
#include "resources/resource.h"
#include "rig/rig.h"
#include "rig/run_setup.h"
#include "ui/message_box.h"
#include "ui/module.h"

ui::Module* VibrelResources();

namespace {

using enum StaticQuantity;

namespace ux = ui::headless;
using ui::kChecked;
using ui::kUnchecked;

// Records what the dialog derives when a field is left.
class RecordingDialog : public SettingsDialog {
public:
    using SettingsDialog::SettingsDialog;

    // Overrides the virtual solver so that the dialog's own calls land here. The request is noted
    // before the real work is done, so a call that ends up changing nothing is recorded too, such
    // as the Missing that OK passes when all three quantities are already positive.
    int SolveStaticDeflection(StaticQuantity solveFor, bool quiet) override {
        solved.push_back(solveFor);
        return SettingsDialog::SolveStaticDeflection(solveFor, quiet);
    }

    std::vector<StaticQuantity> solved;
};

class SettingsDialogTest : public fixture::DialogTest {
protected:
    // The base fixture is set up first because model() then calls its NewModel. With one spring in
    // the rig the spring list starts disabled; tests that need the list add more springs before
    // Run.
    void SetUp() override {
        fixture::DialogTest::SetUp();
        fixture::AddSpring(model(), 1);
    }

    // Creates the model on first use and returns the same one afterwards. Setting model_ back to
    // null makes the next call build another, which a test that resets the session in a loop
    // depends on.
    simhost::Model& model() {
        if (model_ == nullptr)
            model_ = &NewModel();
        return *model_;
    }

    // The parameter set as the driver hands it to the dialog: the project's
    // settings, the rig's flags and spring 1.
    ParameterSet& Params() {
        StartRun(params, project(), &model());
        CheckRig(&model(), params);
        ChooseUnitsAndSpring(params, &model());
        return params;
    }

    // Plays the script and returns how the dialog closed. The ux calls made before it only queue
    // steps, and DoModal works through them, so views, solved and params are worth reading only
    // after Run. A script that runs out without closing the dialog ends as a cancel. Params is
    // called anew each time, so a second Run goes through the driver's preparation again.
    int Run() {
        Params();
        // Declared before the dialog so that it is destroyed after it: the module state stays in
        // place for the dialog's whole life, its destructor included.
        const ui::ModuleStateScope scope(state);
        RecordingDialog dialog(&params);
        const int result = dialog.DoModal();
        // The dialog is a local and takes its record with it, so the list is copied out. The copy
        // replaces that of an earlier Run, whereas views keeps growing over several runs.
        solved = dialog.solved;
        return result;
    }

    // The dialog as it looks when this step comes up.
    void Look() {
        // The snapshot is taken at this place in the script, not when Look is called. Copying the
        // view keeps its texts and states after the dialog has closed.
        ux::Inspect([this](const ux::DialogView& view) { views.push_back(view); });
    }

    // Types into a field and leaves it with the Tab key.
    static void Enter(int id, const std::string& text) {
        // Typing alone derives nothing among mass, deflection and spring constant; that comes when
        // the field loses the focus. Steps that must not derive yet use TypeText by itself.
        ux::TypeText(id, text);
        ux::PressTab();
    }

    ui::ModuleState state{VibrelResources()};
    ParameterSet params;
    std::vector<ux::DialogView> views;
    std::vector<StaticQuantity> solved;
    simhost::Model* model_ = nullptr;
};

TEST_F(SettingsDialogTest, FreshStartShowsDefaultsAndCancelStoresNothing) {
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);

    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v.caption, "Vibrel");
    EXPECT_EQ(v[IDC_MASS].text, "1");
    EXPECT_EQ(v[IDC_WEIGHT_DEFLECTION].text, "1 cm");
    // 1 kg weighs 9.80665 N, and sagging 0.01 m under it gives 9.80665 / 0.01 = 980.665 N/m.
    // Nothing is stored for the constant yet, so the dialog works it out from the other two.
    EXPECT_EQ(v[IDC_SPRING_CONSTANT].text, "980.665");
    EXPECT_EQ(v[IDC_DAMPING].text, "2");
    EXPECT_EQ(v[IDC_EXTRA_DEFLECTION].text, "0 cm");
    EXPECT_EQ(v[IDC_MASS_UNIT].text, "kg");
    EXPECT_EQ(v[IDC_SPRING_CONSTANT_UNIT].text, "N/m");
    EXPECT_EQ(v[IDC_BOTTOM].check, kChecked);
    EXPECT_EQ(v[IDC_TOP].check, kUnchecked);
    EXPECT_EQ(v[IDC_WEIGHT_ARROW].bitmapId, IDB_ARROW_POSITIVE);
    EXPECT_EQ(v[IDC_EXTRA_ARROW].bitmapId, IDB_ARROW_POSITIVE);
    EXPECT_EQ(v[IDC_CONSIDER_WEIGHT].check, kChecked);
    EXPECT_FALSE(v[IDC_CONSIDER_WEIGHT].enabled);
    EXPECT_EQ(v[IDC_STOP_AT_ENDTIME].check, kUnchecked);
    EXPECT_FALSE(v[IDC_END_TIME].enabled);
    EXPECT_EQ(v[IDC_FOLLOW_MASTER].check, kUnchecked);
    EXPECT_TRUE(v[IDC_FOLLOW_MASTER].enabled);
    EXPECT_EQ(v[IDC_BEGIN_LABEL].text, "Begin at Frame");
    EXPECT_EQ(v[IDC_END_LABEL].text, "End at Frame");
    EXPECT_EQ(v[IDC_PERIOD_LABEL].text, "Period in Frame");
    // 95 % of half the 50 cm between the attach bones.
    EXPECT_EQ(v[IDC_MAXIMUM_DEFLECTION].text, "23.75 cm");
    // A single spring leaves the spring selection off.
    for (int id :
         {IDC_ALL_SPRINGS_SAME, IDC_MORE_SPRINGS_GROUP, IDC_SPRING_SELECT_LABEL, IDC_MASTER_LIST})
        EXPECT_FALSE(v[id].enabled) << id;
    EXPECT_EQ(v.focus, IDC_MASS);

    EXPECT_EQ(params.springConstant, 980.665);
    EXPECT_FALSE(RegistryWritten());
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

TEST_F(SettingsDialogTest, ImperialUnitsShowPoundsAndLbFt) {
    project().measurementUnits = 4;
    Look();
    EXPECT_EQ(Run(), ui::kIdCancel);
    const ux::DialogView& v = views.at(0);
    EXPECT_EQ(v[IDC_MASS].text, "2.20462262");
    EXPECT_EQ(v[IDC_MASS_UNIT].text, "lb");
    EXPECT_EQ(v[IDC_SPRING_CONSTANT].text, "67.19689751");
    EXPECT_EQ(v[IDC_SPRING_CONSTANT_UNIT].text, "lbf/ft");
    // 1 kg / 0.45359237 is 2.20462262 lb, and 980.665 N/m / 14.5939029 is 67.19689751 lbf/ft. The
    // exact comparison with the double holds because the display value is itself rounded to the
    // eight decimals shown.
    EXPECT_EQ(params.displaySpringConstant, 67.19689751);
}

struct TimeModeCase {
    int timeMode;
    const char* begin;
    const char* end;
    const char* period;
};

class TimeLabels : public SettingsDialogTest, public ::testing::WithParamInterface<TimeModeCase> {};

TEST_P(TimeLabels, FollowTheTimeMode) {
    project().timeMode = GetParam().timeMode;
    Look();
    Run();
    const ux::DialogView& v = views.at(0);
    EXPECT_EQ(v[IDC_BEGIN_LABEL].text, GetParam().begin);
    EXPECT_EQ(v[IDC_END_LABEL].text, GetParam().end);
    EXPECT_EQ(v[IDC_PERIOD_LABEL].text, GetParam().period);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, TimeLabels,
    ::testing::Values(TimeModeCase{0, "Begin at SMPTE", "End at SMPTE", "Period in SMPTE"},
                      TimeModeCase{1, "Begin at Frame", "End at Frame", "Period in Frame"},
                      TimeModeCase{2, "Begin at Cel", "End at Cel", "Period in Cel"},
                      TimeModeCase{3, "Begin at", "End at", "period"}));

TEST_F(SettingsDialogTest, StoredValuesShapeTheStart) {
    Store("Federkonstante", 500.0f);  // mass 1 and deflection 1 would give 980.665
    Store("EAuslenkung", 2.0f);
    Store("GAuslenkung", 3.5f);
    // The sign is kept apart from the size: 3.5 with direction 1 reads as -3.5 and turns the
    // arrow, while the extra deflection has no stored direction and stays positive.
    Store("GRichtung", 1);
    Store("Anhaengung", 1);
    Look();
    Run();
    const ux::DialogView& v = views.at(0);
    EXPECT_EQ(v[IDC_SPRING_CONSTANT].text, "500");
    EXPECT_EQ(v[IDC_WEIGHT_DEFLECTION].text, "-3.5 cm");
    EXPECT_EQ(v[IDC_WEIGHT_ARROW].bitmapId, IDB_ARROW_NEGATIVE);
    EXPECT_EQ(v[IDC_EXTRA_ARROW].bitmapId, IDB_ARROW_POSITIVE);
    EXPECT_EQ(v[IDC_EXTRA_DEFLECTION].text, "2 cm");
    EXPECT_TRUE(v[IDC_CONSIDER_WEIGHT].enabled);
    EXPECT_EQ(v[IDC_TOP].check, kChecked);
    EXPECT_EQ(v[IDC_BOTTOM].check, kUnchecked);
}

// After leaving a typed field the dialog derives the quantity that is
// neither this field's nor that of the other field typed most recently.
struct TrackerCase {
    // Names the two fields typed last, the older one first. The letter that counts on leaving a
    // field is the latest one that is not that field: from WM, leaving the spring constant keeps M
    // and derives the deflection.
    const char* pair;
    std::vector<int> before;  // fields typed and left to reach the pair
    int left;
    StaticQuantity solved;
};

class Tracker : public SettingsDialogTest, public ::testing::WithParamInterface<TrackerCase> {};

TEST_P(Tracker, DerivesTheThirdQuantity) {
    // Each entry gets a new number, starting at 2 because the fresh dialog already shows 1 for the
    // mass and the deflection, so no field is retyped with the value it holds.
    int value = 2;
    for (int id : GetParam().before)
        Enter(id, std::to_string(value++));
    Enter(GetParam().left, std::to_string(value));
    ux::PressEscape();
    Run();
    // One derivation for each field left, no more: closing with Escape adds none.
    ASSERT_EQ(solved.size(), GetParam().before.size() + 1);
    EXPECT_EQ(solved.back(), GetParam().solved);
}

constexpr int M = IDC_MASS;
constexpr int W = IDC_WEIGHT_DEFLECTION;
constexpr int K = IDC_SPRING_CONSTANT;

// All six ordered pairs, each left through all three fields, make 18 cases. A fresh dialog counts
// as MW, so KM takes three entries: M makes it WM, K makes it MK, and M again makes it KM. Leaving
// K then pairs it with M, and the deflection is derived.
INSTANTIATE_TEST_SUITE_P(
    StateMachine, Tracker,
    ::testing::Values(
        TrackerCase{"MW", {}, M, SpringConstant}, TrackerCase{"MW", {}, W, SpringConstant},
        TrackerCase{"MW", {}, K, Mass}, TrackerCase{"WM", {M}, M, SpringConstant},
        TrackerCase{"WM", {M}, W, SpringConstant}, TrackerCase{"WM", {M}, K, WeightDeflection},
        TrackerCase{"MK", {M, K}, M, WeightDeflection}, TrackerCase{"MK", {M, K}, W, Mass},
        TrackerCase{"MK", {M, K}, K, WeightDeflection},
        TrackerCase{"KM", {M, K, M}, M, WeightDeflection},
        TrackerCase{"KM", {M, K, M}, W, SpringConstant},
        TrackerCase{"KM", {M, K, M}, K, WeightDeflection},
        TrackerCase{"WK", {K}, M, WeightDeflection}, TrackerCase{"WK", {K}, W, Mass},
        TrackerCase{"WK", {K}, K, Mass}, TrackerCase{"KW", {K, W}, M, SpringConstant},
        TrackerCase{"KW", {K, W}, W, Mass}, TrackerCase{"KW", {K, W}, K, Mass}),
    [](const ::testing::TestParamInfo<TrackerCase>& c) {
        // Test names must be unique and may hold only letters, digits and underscores. Pair and
        // field left together differ in every row; the first row becomes MW_LeftMass.
        const char* field = c.param.left == M ? "Mass" : c.param.left == W ? "Weight" : "Spring";
        return std::string(c.param.pair) + "_Left" + field;
    });

TEST_F(SettingsDialogTest, FreshStartSpringConstantThenMass) {
    Enter(K, "500");
    Look();
    Enter(M, "2");
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 2u);
    // 500 N/m sagging 0.01 m carries 5 N, a mass of 5 / 9.80665 = 0.50985811 kg. The typed 2 kg
    // then replaces it, and since spring constant and mass are now the latest two, the deflection
    // gives way: 2 * 9.80665 / 500 = 0.0392266 m.
    EXPECT_EQ(views[0][M].text, "0.50985811");
    EXPECT_EQ(views[1][W].text, "3.92266 cm");
    EXPECT_EQ(solved, (std::vector<StaticQuantity>{Mass, WeightDeflection}));
    EXPECT_EQ(params.massKg, 2.0);
    EXPECT_EQ(params.weightDeflection, 3.92266f);
    EXPECT_EQ(params.springConstant, 500.0);
}

TEST_F(SettingsDialogTest, PassingThroughAFieldDerivesNothing) {
    ux::FocusOn(M);
    ux::PressTab();
    ux::PressTab();
    Enter(M, "3");
    Enter(M, "4");
    ux::PressEscape();
    Run();
    // Only the typed visits derive, and both the same quantity.
    EXPECT_EQ(solved, (std::vector<StaticQuantity>{SpringConstant, SpringConstant}));
}

TEST_F(SettingsDialogTest, OkWithOnlyTheMassPositiveStaysOpenThenClosesSigned) {
    Enter(W, "0");  // the spring constant would need a division by zero: it stays
    Look();
    // TypeText leaves the focus in the field, so OK meets mass 1 with two zeros. One positive
    // value cannot give the other two, and OK keeps the dialog open.
    ux::TypeText(K, "0");
    ux::Click(ui::kIdOk);
    Look();
    ux::TypeText(K, "100");
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);

    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][K].text, "980.665");
    const auto boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "More spring parameters needed !");
    EXPECT_EQ(boxes[0].textId, IDS_MORE_PARAMETERS_NEEDED);
    EXPECT_EQ(boxes[0].caption, "Vibrel Error");
    EXPECT_EQ(boxes[0].Icon(), ui::kIconError);
    EXPECT_EQ(boxes[0].owner, views[1].handle);
    // The failed OK stored what it had, the deflection as a magnitude.
    EXPECT_EQ(views[1][W].text, "0 cm");

    // The second OK completed the deflection and signed it for a model at
    // the bottom; the kill-focus that arrived after it changed nothing.
    EXPECT_EQ(params.weightDeflection, -9.80665f);
    EXPECT_EQ(params.springConstant, 100.0);
    EXPECT_EQ(StoredFloat("GAuslenkung"), 9.80665f);
    EXPECT_EQ(StoredFloat("Federkonstante"), 100.0f);
    EXPECT_EQ(StoredFloat("Gewicht"), 1.0f);
    // 135000 ticks make a second, so this is 6.32 s, the 158 frames of 5400 ticks that the end
    // field shows after Calculate with the same mass, spring constant and damping.
    EXPECT_EQ(params.endTime.GetTicks(), 853200);
}

TEST_F(SettingsDialogTest, FailedOkStoresMagnitudes) {
    Enter(W, "-0");
    ux::TypeText(K, "0");
    ux::Click(ui::kIdOk);
    // The Escape does not take back what the failed OK has already written, which is why the
    // registry holds values here although Run returns a cancel.
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"More spring parameters needed !"});
    EXPECT_EQ(StoredFloat("Gewicht"), 1.0f);
    EXPECT_EQ(StoredFloat("GAuslenkung"), 0.0f);
    EXPECT_EQ(StoredFloat("Federkonstante"), 0.0f);
    EXPECT_EQ(StoredInt("Anhaengung"), 0);
    EXPECT_EQ(params.weightDeflection, 0.0f);
}

struct SignCase {
    const char* typed;
    bool top;
    float handedOn;
    // 1 when the typed value was negative, whichever way the model is attached. Only the value
    // handed on depends on the attachment: the bottom turns the typed sign round, the top keeps
    // it, so -3.5 at the bottom becomes 3.5 while the registry gets 3.5 with direction 1.
    int storedDirection;
};

class Signs : public SettingsDialogTest, public ::testing::WithParamInterface<SignCase> {};

TEST_P(Signs, FollowTheAttachment) {
    Enter(W, GetParam().typed);
    ux::TypeText(IDC_EXTRA_DEFLECTION, GetParam().typed);
    ux::Click(GetParam().top ? IDC_TOP : IDC_BOTTOM);
    ux::Click(ui::kIdOk);
    EXPECT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(params.weightDeflection, GetParam().handedOn);
    EXPECT_EQ(params.extraDeflection, GetParam().handedOn);
    EXPECT_EQ(StoredFloat("GAuslenkung"), 3.5f);
    EXPECT_EQ(StoredInt("GRichtung"), GetParam().storedDirection);
    EXPECT_EQ(StoredFloat("EAuslenkung"), 3.5f);
    EXPECT_EQ(StoredInt("ERichtung"), GetParam().storedDirection);
    EXPECT_EQ(StoredInt("Anhaengung"), GetParam().top ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, Signs,
                         ::testing::Values(SignCase{"3.5", false, -3.5f, 0},
                                           SignCase{"3.5", true, 3.5f, 0},
                                           SignCase{"-3.5", false, 3.5f, 1},
                                           SignCase{"-3.5", true, -3.5f, 1}));

TEST_F(SettingsDialogTest, StoredNegativeDeflectionAtTheTopComesBack) {
    Enter(W, "-3.5");
    ux::Click(IDC_TOP);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);
    // Queued after the first Run, so it belongs to the second dialog. The registry holds 3.5 and
    // direction 1; the minus sign has to be put together again from the two.
    Look();
    Run();
    const ux::DialogView& v = views.at(0);
    EXPECT_EQ(v[W].text, "-3.5 cm");
    EXPECT_EQ(v[IDC_TOP].check, kChecked);
    EXPECT_EQ(v[IDC_WEIGHT_ARROW].bitmapId, IDB_ARROW_NEGATIVE);
}

// The box is a stored setting like the others: OK keeps it, the next start
// shows it, Cancel leaves the stored choice alone.
TEST_F(SettingsDialogTest, FollowMasterIsStoredAndComesBack) {
    ux::Click(IDC_FOLLOW_MASTER);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(params.followMaster, 1);
    EXPECT_EQ(StoredInt("MasterFolgen"), 1);

    // Looks before the click, so the view shows the box as loaded. Views from different runs share
    // one list, so views[0] is from the cancelled run and views[1] from the one after it.
    Look();
    ux::Click(IDC_FOLLOW_MASTER);
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(StoredInt("MasterFolgen"), 1);

    Look();
    ux::Click(IDC_FOLLOW_MASTER);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(params.followMaster, 0);
    EXPECT_EQ(StoredInt("MasterFolgen"), 0);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_FOLLOW_MASTER].check, kChecked);
    EXPECT_EQ(views[1][IDC_FOLLOW_MASTER].check, kChecked);
}

TEST_F(SettingsDialogTest, TwelveSpringsListedAlphabeticallyEachWithItsBone) {
    for (unsigned n = 2; n <= 12; ++n)
        fixture::AddSpring(model(), n);
    Look();
    ux::SelectItem(IDC_MASTER_LIST, 2);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);

    const ux::ControlView& list = views.at(0)[IDC_MASTER_LIST];
    const std::vector<std::string> order = {"FMaster_1", "FMaster_10", "FMaster_11", "FMaster_12",
                                            "FMaster_2", "FMaster_3",  "FMaster_4",  "FMaster_5",
                                            "FMaster_6", "FMaster_7",  "FMaster_8",  "FMaster_9"};
    EXPECT_EQ(list.items, order);
    EXPECT_EQ(list.selected, 0);
    // Each entry must carry its own bone through the sorting; data attached by spring number would
    // pair FMaster_10 with the second spring.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(list.itemData[i], model().FindBone(order[i].c_str())) << order[i];
    for (int id :
         {IDC_ALL_SPRINGS_SAME, IDC_MORE_SPRINGS_GROUP, IDC_SPRING_SELECT_LABEL, IDC_MASTER_LIST})
        EXPECT_TRUE(views[0][id].enabled) << id;
    EXPECT_EQ(params.selectedMaster, model().FindBone("FMaster_11"));
}

TEST_F(SettingsDialogTest, AllSpringsSameKeepsTheDriversMaster) {
    fixture::AddSpring(model(), 2);
    ux::SelectItem(IDC_MASTER_LIST, 1);
    ux::Click(IDC_ALL_SPRINGS_SAME);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(params.allSpringsSame, 1);
    EXPECT_EQ(params.selectedMaster, model().FindBone("FMaster_1"));
}

TEST_F(SettingsDialogTest, CheckBoxesEnableTheirControls) {
    fixture::AddSpring(model(), 2);
    ux::Click(IDC_ALL_SPRINGS_SAME);
    Look();
    ux::Click(IDC_ALL_SPRINGS_SAME);
    Look();
    ux::Click(IDC_STOP_AT_ENDTIME);
    Look();
    ux::Click(IDC_STOP_AT_ENDTIME);
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_FALSE(views[0][IDC_SPRING_SELECT_LABEL].enabled);
    EXPECT_FALSE(views[0][IDC_MASTER_LIST].enabled);
    EXPECT_TRUE(views[0][IDC_MORE_SPRINGS_GROUP].enabled);
    EXPECT_TRUE(views[1][IDC_SPRING_SELECT_LABEL].enabled);
    EXPECT_TRUE(views[1][IDC_MASTER_LIST].enabled);
    EXPECT_TRUE(views[2][IDC_END_TIME].enabled);
    EXPECT_FALSE(views[3][IDC_END_TIME].enabled);
}

TEST_F(SettingsDialogTest, ExtraDeflectionFollowsAtOnce) {
    ux::TypeText(IDC_EXTRA_DEFLECTION, "-2");
    Look();
    ux::Click(IDC_CONSIDER_WEIGHT);  // the user opts out
    Look();
    // A user on the way to 0.5 passes through 0, so the dialog waits with checking the box until
    // the field is left; checking it at once would undo the opt-out above.
    ux::TypeText(IDC_EXTRA_DEFLECTION, "0");
    Look();
    ux::PressTab();
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 4u);
    EXPECT_TRUE(views[0][IDC_CONSIDER_WEIGHT].enabled);
    EXPECT_EQ(views[0][IDC_EXTRA_ARROW].bitmapId, IDB_ARROW_NEGATIVE);
    EXPECT_EQ(views[0][IDC_WEIGHT_ARROW].bitmapId, IDB_ARROW_POSITIVE);
    EXPECT_EQ(views[1][IDC_CONSIDER_WEIGHT].check, kUnchecked);
    // Typing 0 disables the box at once and checks it when the field is left.
    EXPECT_FALSE(views[2][IDC_CONSIDER_WEIGHT].enabled);
    EXPECT_EQ(views[2][IDC_CONSIDER_WEIGHT].check, kUnchecked);
    EXPECT_EQ(views[2][IDC_EXTRA_ARROW].bitmapId, IDB_ARROW_POSITIVE);
    EXPECT_EQ(views[3][IDC_CONSIDER_WEIGHT].check, kChecked);
    EXPECT_EQ(params.considerWeightDeflection, 1);
    // The lone minus sign on the way was half an entry, not an error.
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

TEST_F(SettingsDialogTest, MassValidationBounds) {
    Enter(M, "1000000");
    Look();
    Enter(M, "1000000.5");
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].focus, W);
    const auto boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter a number from 0 to 1000000.");
    EXPECT_EQ(boxes[0].textId, IDS_ENTER_NUMBER_RANGE);
    EXPECT_EQ(boxes[0].caption, "Vibrel");
    EXPECT_EQ(boxes[0].Icon(), ui::kIconWarning);
    EXPECT_EQ(views[1].focus, M);
    EXPECT_EQ(views[1][M].text, "1000000.5");
}

TEST_F(SettingsDialogTest, NegativeMassIsNotSolvedWith) {
    Enter(M, "-5");
    Look();
    // The first message comes from leaving the field, the second from Calculate, which checks the
    // mass again and stops before the analysis; half period and decay rate stay at 0.
    ux::Click(IDC_CALCULATE);
    ux::PressEscape();
    Run();
    const ux::DialogView& v = views.at(0);
    EXPECT_EQ(v[K].text, "980.665");
    EXPECT_EQ(v[W].text, "1 cm");
    EXPECT_EQ(v.focus, M);
    // Told once per action, and no analysis ran.
    EXPECT_EQ(MessageTexts(),
              (std::vector<std::string>{"Please enter a number from 0 to 1000000.",
                                        "Please enter a number from 0 to 1000000."}));
    EXPECT_EQ(params.halfPeriod.GetTicks(), 0);
    EXPECT_EQ(params.decayRate, 0.0);
}

TEST_F(SettingsDialogTest, DeflectionBeyondTheRigWarnsUnlessQuiet) {
    Enter(M, "3");  // (W, M): the spring constant follows
    // 3 * 9.80665 N on 1 N/m is 29.41995 m, far past the 23.75 cm maximum, which warns once on
    // leaving the field.
    Enter(K, "1");  // (M, K): the deflection follows, 2941.995 cm
    Look();
    ux::Click(ui::kIdOk);
    Run();
    EXPECT_EQ(views.at(0)[W].text, "2941.995 cm");
    const auto boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);  // OK completes quietly
    EXPECT_EQ(boxes[0].text, "Weight deflection too large !");
    EXPECT_EQ(boxes[0].textId, IDS_WEIGHT_DEFLECTION_TOO_LARGE);
    EXPECT_EQ(boxes[0].caption, "Vibrel Warning");
    EXPECT_EQ(boxes[0].Icon(), ui::kIconWarning);
}

TEST_F(SettingsDialogTest, CalculateShowsTheAnalysis) {
    Enter(K, "100");
    Enter(M, "1");
    ux::Click(IDC_CALCULATE);
    Look();
    ux::PressEscape();
    Run();
    const ux::DialogView& v = views.at(0);
    // Damping 2 on 1 kg decays at 2 / (2 * 1) = 1 per second. The damped frequency is sqrt(100 -
    // 1) = 9.95 rad/s, a half period of 0.316 s or 7.89 frames at 25 a second, and the field shows
    // the whole frames.
    EXPECT_EQ(v[IDC_HALF_PERIOD].text, "7");
    EXPECT_EQ(v[IDC_END_TIME].text, "158");
    EXPECT_EQ(params.settleTime.GetTicks(), 853200);
    EXPECT_EQ(params.decayRate, 1.0);
}

// Following a master that is lifted over 0.4 s, the window runs until the
// spring has settled after the lift, and the end-time field shows it.
TEST_F(SettingsDialogTest, CalculateFollowingTheMasterShowsTheLongerWindow) {
    HVectorProperty& lift = model().Find("FMaster_1")->Translate();
    lift.StoreValue(Time::FromTicks(0), {0, 0, 0}, 0);
    // 54000 ticks are 0.4 s, or 10 frames of 5400. Since the spring settles from the end of the
    // lift, the window grows from 158 to 168 frames and the settle time from 853200 to 907200
    // ticks.
    lift.StoreValue(Time::FromTicks(54000), {0, 10, 0}, 0);
    Enter(K, "100");
    Enter(M, "1");
    ux::Click(IDC_CALCULATE);
    Look();
    ux::Click(IDC_FOLLOW_MASTER);
    ux::Click(IDC_CALCULATE);
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_END_TIME].text, "158");
    EXPECT_EQ(views[1][IDC_END_TIME].text, "168");
    EXPECT_EQ(params.settleTime.GetTicks(), 907200);
}

// The window follows the masters of the springs OK would animate: the one
// picked in the list, or every one with "all springs same parameter".
TEST_F(SettingsDialogTest, TheWindowFollowsTheChosenSpringsMasters) {
    fixture::AddSpring(model(), 2);
    HVectorProperty& lift = model().Find("FMaster_2")->Translate();
    lift.StoreValue(Time::FromTicks(0), {0, 0, 0}, 0);
    lift.StoreValue(Time::FromTicks(54000), {0, 10, 0}, 0);
    Enter(K, "100");
    Enter(M, "1");
    ux::Click(IDC_FOLLOW_MASTER);
    ux::Click(IDC_CALCULATE);
    Look();
    ux::SelectItem(IDC_MASTER_LIST, 1);
    ux::Click(IDC_CALCULATE);
    Look();
    // Back to the unlifted master first, so that the 168 in the third view can only come from
    // taking in every spring's master and keeping the longest window.
    ux::SelectItem(IDC_MASTER_LIST, 0);
    ux::Click(IDC_ALL_SPRINGS_SAME);
    ux::Click(IDC_CALCULATE);
    Look();
    ux::PressEscape();
    Run();
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0][IDC_END_TIME].text, "158");
    EXPECT_EQ(views[1][IDC_END_TIME].text, "168");
    EXPECT_EQ(views[2][IDC_END_TIME].text, "168");
}

// A swing that outlasts 10000 s is told at Calculate and at OK, as a
// warning: OK still closes and the keys end at the latest frame.
TEST_F(SettingsDialogTest, AMotionCutAtTheLatestTimeIsAWarning) {
    const std::string cut = "Motion still swinging at 10000 s: the keys end there !";
    struct Case {
        const char* damping;
        int button;
        bool told;
    };
    // The decay rate is damping / (2 * mass). At 0.0002 it is 0.0001 per second, so after 10000 s
    // the swing still has about 37 % of its size; at 0.01 it is 0.005 and the swing is long gone
    // by then.
    const Case cases[] = {
        {"0.0002", IDC_CALCULATE, true},
        {"0.0002", ui::kIdOk, true},
        {"0.01", ui::kIdOk, false},  // settled after 921 s
    };
    for (const Case& c : cases) {
        // Clears the steps and message boxes of the previous case, which the search below would
        // otherwise find. Every case types all four values again, so what an earlier OK stored has
        // no say.
        ux::Reset();
        Enter(IDC_EXTRA_DEFLECTION, "10");
        Enter(K, "0.01");
        Enter(M, "1");
        Enter(IDC_DAMPING, c.damping);
        ux::Click(c.button);
        if (c.button != ui::kIdOk)
            ux::PressEscape();
        EXPECT_EQ(Run(), c.button == ui::kIdOk ? ui::kIdOk : ui::kIdCancel) << c.damping;
        const auto boxes = ux::MessageBoxes();
        // Searched for rather than counted, since another warning appears first: 1 kg on 0.01 N/m
        // sags 98066.5 cm, beyond what the rig allows.
        const auto told = std::find_if(boxes.begin(), boxes.end(),
                                       [&](const auto& box) { return box.text == cut; });
        // Has to stop the test on a mismatch, because the lines below read through told, which may
        // point past the last box.
        ASSERT_EQ(told != boxes.end(), c.told) << c.damping;
        if (c.told) {
            EXPECT_EQ(told->caption, "Vibrel Warning");
            EXPECT_EQ(told->textId, IDS_MOTION_CUT_AT_LIMIT);
            EXPECT_EQ(told->Icon(), ui::kIconWarning);
            EXPECT_EQ(params.settleTime.GetTicks(), 1350000000);
        }
    }
}

// A refused entry stops OK and Calculate where it is: the message once, the
// dialog open with the focus on that field and every typed text as typed,
// nothing solved or analysed.
struct RefusalCase {
    const char* what;
    // Held as a function and run inside the test: the table is built before the fixture exists,
    // too early to queue steps.
    std::function<void()> steps;
    std::vector<std::pair<int, std::string>> textsAfter;
};

// GoogleTest looks this up through the type's namespace, so it must stand beside RefusalCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusedEntries : public SettingsDialogTest,
                       public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedEntries, StopOkAndCalculateAndKeepTheTyping) {
    const RefusalCase& c = GetParam();
    c.steps();
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel) << c.what;
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Please enter a number."}) << c.what;
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].focus, IDC_DAMPING) << c.what;
    for (const auto& [id, text] : c.textsAfter)
        EXPECT_EQ(views[0][id].text, text) << c.what << " control " << id;
    EXPECT_TRUE(solved.empty()) << c.what;
    EXPECT_EQ(params.settleTime.GetTicks(), 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RefusedEntries,
    ::testing::Values(RefusalCase{"OK",
                                  [] {
                                      ux::TypeText(IDC_DAMPING, "abc");
                                      ux::PressTab();
                                      ux::Click(ui::kIdOk);
                                  },
                                  {{IDC_DAMPING, "abc"}}},
                      RefusalCase{"Enter after typing further down",
                                  [] {
                                      ux::TypeText(IDC_DAMPING, "abc");
                                      ux::TypeText(IDC_BEGIN_TIME, "30");
                                      ux::PressEnter();
                                  },
                                  {{IDC_DAMPING, "abc"}, {IDC_BEGIN_TIME, "30"}}},
                      RefusalCase{"Calculate",
                                  [] {
                                      ux::TypeText(IDC_DAMPING, "abc");
                                      ux::Click(IDC_CALCULATE);
                                  },
                                  {{IDC_DAMPING, "abc"}, {IDC_END_TIME, "0"}}}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) {
        return "Case" + std::to_string(param.index);
    });

TEST_F(SettingsDialogTest, ARefusedOkKeepsTheSpringChoiceAndStillStores) {
    fixture::AddSpring(model(), 2);
    ux::SelectItem(IDC_MASTER_LIST, 1);
    ux::Click(IDC_ALL_SPRINGS_SAME);
    ux::TypeText(IDC_DAMPING, "abc");
    ux::Click(ui::kIdOk);
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(views.at(0)[IDC_ALL_SPRINGS_SAME].check, kChecked);
    EXPECT_EQ(views[0][IDC_DAMPING].text, "abc");
    // OK stores what the parameter set holds, as every press of OK does.
    EXPECT_TRUE(RegistryWritten());
    EXPECT_EQ(StoredFloat("Daempfungskonstante"), 2.0f);
}

TEST_F(SettingsDialogTest, AnExtraDeflectionThatDoesNotReadIsReportedOnLeaving) {
    // An empty field counts as unreadable too, not as 0. Each round queues its own Tab and Look,
    // giving one message and one view for each entry.
    for (const char* typed : {"abc", ""}) {
        ux::TypeText(IDC_EXTRA_DEFLECTION, typed);
        ux::PressTab();
        Look();
    }
    ux::PressEscape();
    Run();
    const std::string form =
        "Please enter a length, such as 2.5 or 2.5 cm (units: mm, cm, m, km, "
        "in, ft, yd).";
    EXPECT_EQ(MessageTexts(), (std::vector<std::string>{form, form}));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_EXTRA_DEFLECTION].text, "abc");
    EXPECT_EQ(views[0].focus, IDC_EXTRA_DEFLECTION);
    EXPECT_EQ(views[1][IDC_EXTRA_DEFLECTION].text, "");
}

TEST_F(SettingsDialogTest, OkReplacesALeftoverEndTimeWhenStopAtEndtimeIsOff) {
    Enter(K, "100");
    Enter(M, "1");
    ux::Click(IDC_CALCULATE);
    Look();
    // Decay drops from 1 to 0.3 / (2 * 1) = 0.15 per second, so the spring needs longer than the
    // 158 frames still standing in the end field.
    Enter(IDC_DAMPING, "0.3");
    ux::Click(ui::kIdOk);
    ASSERT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(views.at(0)[IDC_END_TIME].text, "158");
    // The keys end where the weaker damping lets the spring settle, not at
    // the end that Calculate found for damping 2.
    EXPECT_GT(params.settleTime.GetTicks(), 853200);
    EXPECT_EQ(params.endTime, params.settleTime);
}

// OK refuses a spring that lacks companion bones, naming what is missing;
// the maximum field shows nothing for it rather than another spring's.
TEST_F(SettingsDialogTest, ASpringWithMissingBonesIsRefusedByName) {
    struct Case {
        const char* what;
        fixture::SpringShape shape;
        bool allSprings;
        const char* message;
    };
    const Case cases[] = {
        {"the chosen spring lacks its upper attach bone",
         {.withUpper = false},
         false,
         "Bones of FMaster_2 missing: Fattach_o_2 !"},
        {"all springs, one lacks two bones",
         {.withLower = false, .withDummy = false},
         true,
         "Bones of FMaster_2 missing: Fattach_u_2, FSDummy_2 !"},
    };
    for (const Case& c : cases) {
        simhost::ResetSession();
        ux::Reset();
        // The session was reset, so the old pointer must go: model() would otherwise return the
        // previous case's model, and the springs would be added there.
        model_ = nullptr;
        views.clear();
        fixture::AddSpring(model(), 1);
        fixture::AddSpring(model(), 2, c.shape);
        params = ParameterSet{};
        ux::SelectItem(IDC_MASTER_LIST, 1);
        if (c.allSprings)
            ux::Click(IDC_ALL_SPRINGS_SAME);
        ux::Click(ui::kIdOk);
        Look();
        ux::PressEscape();
        EXPECT_EQ(Run(), ui::kIdCancel) << c.what;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(ux::MessageBoxes().at(0).textId, IDS_SPRING_BONES_MISSING) << c.what;
        ASSERT_EQ(views.size(), 1u) << c.what;
        // With all springs the same the field goes by the driver's master, FMaster_1, whose bones
        // are complete: 95 % of half of 50 cm. With FMaster_2 chosen there is no upper attach bone
        // to measure from, so it is empty.
        EXPECT_EQ(views[0][IDC_MAXIMUM_DEFLECTION].text, c.allSprings ? "23.75 cm" : "") << c.what;
    }
}

TEST_F(SettingsDialogTest, EnterInAnEditedFieldClosesWithOksValues) {
    ux::TypeText(M, "2");
    ux::PressEnter();
    ASSERT_EQ(Run(), ui::kIdOk);
    // OK completed nothing (all three were positive) and the mass field's
    // kill-focus after the close derived nothing either.
    EXPECT_TRUE(solved == std::vector<StaticQuantity>{Missing});
    EXPECT_EQ(params.massKg, 2.0);
    // Leaving the field with Tab would have derived 1961.33 N/m for 2 kg; closing with Enter keeps
    // the other two as they were, the deflection only gaining its sign for the bottom.
    EXPECT_EQ(params.springConstant, 980.665);
    EXPECT_EQ(params.weightDeflection, -1.0f);
}

TEST_F(SettingsDialogTest, ArrowsLoadOncePerDialog) {
    ux::TypeText(IDC_EXTRA_DEFLECTION, "-2");
    ux::TypeText(IDC_EXTRA_DEFLECTION, "2");
    ux::TypeText(IDC_EXTRA_DEFLECTION, "-2");
    ux::Click(IDC_CALCULATE);  // message boxes uncover and repaint the dialog
    ux::PressEscape();
    Run();
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW_NEGATIVE), 1u);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW_POSITIVE), 1u);
    // Runs without a script, so it ends as a cancel by itself. A second dialog loads the positive
    // arrow again, and both dialogs have given up their bitmaps by the end.
    Run();
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW_POSITIVE), 2u);
    EXPECT_EQ(ux::LiveBitmaps(), 0u);
}

// Whatever a user does, nothing infinite or undefined reaches the parameter
// set, the controls or the registry.
TEST_F(SettingsDialogTest, RandomUsersLeaveOnlyFiniteValues) {
    const std::vector<int> edits = {M, W, K, IDC_DAMPING, IDC_EXTRA_DEFLECTION, IDC_BEGIN_TIME};
    const std::vector<int> buttons = {
        IDC_CALCULATE, IDC_TOP, IDC_BOTTOM, IDC_STOP_AT_ENDTIME, IDC_CONSIDER_WEIGHT, ui::kIdOk};
    const std::vector<std::string> texts = {"0",     "-0",     "1",    "-3.5", "1e-9",  "1e9",
                                            "1e300", "-",      "abc",  "",     "0.001", "999999",
                                            "2 m",   "1e-300", "12.5", "7"};
    // A fixed seed repeats the same users on every run with one standard library. The engine's
    // numbers are set by the C++ standard, but those of uniform_int_distribution are not, so
    // another library may take other paths.
    std::mt19937 random(20261222);
    const auto pick = [&random](std::size_t n) {
        return static_cast<std::size_t>(
            std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
    };
    for (int run = 0; run < 60; ++run) {
        // A random OK click may close the dialog while later steps are still queued; they must not
        // spill over into the next run's dialog.
        ux::Reset();
        params = ParameterSet{};
        for (int step = 0; step < 25; ++step) {
            if (pick(3) == 0)
                ux::Click(buttons[pick(buttons.size())]);
            else
                ux::TypeText(edits[pick(edits.size())], texts[pick(texts.size())]);
            if (pick(2) == 0)
                ux::PressTab();
        }
        ux::Inspect([](const ux::DialogView& view) {
            for (const ux::ControlView& control : view.controls) {
                EXPECT_EQ(control.text.find("inf"), std::string::npos) << control.id;
                EXPECT_EQ(control.text.find("nan"), std::string::npos) << control.id;
            }
        });
        ux::PressEnter();
        Run();
        for (double value :
             {params.massKg, params.springConstant, params.damping, params.displayMass,
              params.displaySpringConstant, params.decayRate, params.dampedAngularFrequency})
            EXPECT_TRUE(std::isfinite(value)) << "run " << run;
        for (float value :
             {params.weightDeflection, params.extraDeflection, params.signedWeightDeflection,
              params.signedExtraDeflection, params.maximumDeflection})
            EXPECT_TRUE(std::isfinite(value)) << "run " << run;
        // A key that no OK has written yet reads as the test helper's -12345, which is finite and
        // passes.
        for (const char* key :
             {"Gewicht", "GAuslenkung", "Daempfungskonstante", "Federkonstante", "EAuslenkung"})
            EXPECT_TRUE(std::isfinite(StoredFloat(key))) << key << " run " << run;
    }
    ux::Reset();
}

// What survives a store and a load, to the bit.
struct RoundTripCase {
    const char* name;
    double ParameterSet::*field;
    double stored;
    // The registry holds floats, and 0.1 as a float is 0.10000000149. The mass and the spring
    // constant are rounded to eight decimals on loading, which gives 0.1 again and turns 980.665
    // into 980.66497803, while the damping keeps the float's full value.
    double loaded;
};

class SettingsRoundTrip : public fixture::DialogTest,
                          public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(SettingsRoundTrip, Values) {
    ParameterSet p;
    LoadSettings(p);
    p.*(GetParam().field) = GetParam().stored;
    StoreSettings(p);
    ParameterSet q;
    LoadSettings(q);
    EXPECT_EQ(q.*(GetParam().field), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsRoundTrip,
    ::testing::Values(RoundTripCase{"Mass", &ParameterSet::massKg, 0.1, 0.1},
                      RoundTripCase{"SpringConstant", &ParameterSet::springConstant, 980.665,
                                    980.66497803},
                      RoundTripCase{"Damping", &ParameterSet::damping, 0.1, 0.10000000149011612},
                      RoundTripCase{"LargeSpringConstant", &ParameterSet::springConstant,
                                    123456.789, 123456.7890625}),
    [](const ::testing::TestParamInfo<RoundTripCase>& c) { return c.param.name; });

using Settings = fixture::DialogTest;

TEST_F(Settings, DefaultsWhenNothingIsStored) {
    ParameterSet p;
    // These fields are set away from their defaults first, to show that a load with nothing stored
    // overwrites them instead of leaving them alone.
    p.attachTop = 1;
    p.extraDeflection = 7.0f;
    p.followMaster = 1;
    LoadSettings(p);
    EXPECT_EQ(p.massKg, 1.0);
    EXPECT_EQ(p.weightDeflection, 1.0f);
    EXPECT_EQ(p.damping, 2.0);
    // With no constant stored this is 0, and the dialog derives one from mass and deflection at
    // its start.
    EXPECT_EQ(p.springConstant, 0.0);
    EXPECT_EQ(p.extraDeflection, 0.0f);
    EXPECT_EQ(p.attachTop, 0);
    EXPECT_EQ(p.weightDeflectionNegative, 0);
    EXPECT_EQ(p.extraDeflectionNegative, 0);
    EXPECT_EQ(p.followMaster, 0);
}

TEST_F(Settings, TinyDeflectionsRoundToZero) {
    ParameterSet p;
    // Less than half of 0.00000001, so rounding to eight decimals gives 0. The largest float is
    // about 3.4e38, so the mass of 1e300 cannot be stored and loads as the default 1.
    p.weightDeflection = 0.000000004f;
    p.massKg = 1e300;  // a refused entry no float holds is not stored
    StoreSettings(p);
    ParameterSet q;
    LoadSettings(q);
    EXPECT_EQ(q.weightDeflection, 0.0f);
    EXPECT_EQ(q.massKg, 1.0);
}

// A String the host could not allocate is never handed on: that value keeps
// its default or is not stored, the others go on, and nothing leaks (the
// fixture counts the live strings).
TEST_F(Settings, AStringWithoutMemorySkipsOnlyItsOwnValue) {
    ParameterSet p;
    p.massKg = 3.0;
    p.damping = 0.5;
    simhost::ResetStringStats();
    // Failures hit the very next allocations, so this works only while the mass is the first value
    // that StoreSettings handles; the same goes for LoadSettings below.
    simhost::FailNextStringAllocations(1);  // the section of "Gewicht"
    StoreSettings(p);
    EXPECT_EQ(simhost::GetStringStats().textlessRegistryCalls, 0u);
    EXPECT_EQ(StoredFloat("Gewicht"), -12345.0f);
    EXPECT_EQ(StoredFloat("Daempfungskonstante"), 0.5f);

    Store("Gewicht", 3.0f);
    ParameterSet q;
    simhost::FailNextStringAllocations(2);  // the section and the key of "Gewicht"
    LoadSettings(q);
    EXPECT_EQ(q.massKg, 1.0);  // the default, not the stored 3
    EXPECT_EQ(q.damping, 0.5);
    EXPECT_EQ(simhost::GetStringStats().textlessRegistryCalls, 0u);
}

}  // namespace
