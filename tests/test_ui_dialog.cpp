// The dialog framework driven by a scripted user: templates and module
// state, the data exchange, focus and clicks, the controls, message boxes,
// nested dialogs, paints, strings, bitmaps and application objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "data/test_resource.h"
#include "ui/bitmap.h"
#include "ui/control.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"
#include "ui/module.h"

ui::Module* TestDialogResources();

namespace {

namespace ux = ui::headless;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ui::kChecked;
using ui::kUnchecked;
using ui::Notification;

// Bounds of the field dialog's exchange table.
constexpr double kFirstMinimum = 0;
constexpr double kFirstMaximum = 100;
constexpr double kSecondLimit = 10;  // the second field takes -10 to 10

// Results that handlers end a dialog with, other than OK and Cancel.
constexpr int kApplyResult = 42;
constexpr int kGoResult = 43;

constexpr int kMissingTemplate = 4242;
constexpr int kMissingString = 999;
constexpr int kMissingControl = 4711;
constexpr int kMissingBitmap = 299;

// The arrow bitmap copied into the test data: 24 x 24 pixels, 16 colours.
constexpr int kArrowSize = 24;
constexpr int kArrowBits = 4;

const char* Name(Notification code) {
    switch (code) {
        case Notification::Clicked:
            return "Clicked";
        case Notification::Update:
            return "Update";
        case Notification::KillFocus:
            return "KillFocus";
        case Notification::SetFocus:
            return "SetFocus";
        case Notification::SelChange:
            return "SelChange";
        case Notification::Paint:
            return "Paint";
    }
    return "?";
}

struct Received {
    int id;
    Notification code;
    friend bool operator==(const Received&, const Received&) = default;
};

void PrintTo(const Received& r, std::ostream* os) {
    *os << "{" << r.id << ", " << Name(r.code) << "}";
}

const Received kPaint{ui::kDialogItself, Notification::Paint};

std::size_t CountOf(const std::vector<Received>& all, Notification code) {
    std::size_t n = 0;
    for (const Received& r : all)
        n += r.code == code ? 1 : 0;
    return n;
}

// A language library made at run time: a greeting of its own and its own
// version of the nested dialog, nothing else.
ui::Module* LanguageResources() {
    static const std::string script =
        "STRINGTABLE\nBEGIN\n    " + std::to_string(IDS_GREETING) + " \"Hallo\"\nEND\n\n" +
        std::to_string(IDD_NESTED) +
        " DIALOGEX 0, 0, 150, 60\nCAPTION \"Verschachtelt\"\nBEGIN\n    EDITTEXT " +
        std::to_string(IDC_FIRST) +
        ", 7, 7, 60, 14\n    DEFPUSHBUTTON \"OK\", IDOK, 40, 39, 50, 14\n"
        "    PUSHBUTTON \"Abbrechen\", IDCANCEL, 95, 39, 50, 14\nEND\n";
    static const ui::EmbeddedFile files[] = {{"test_dialogs.lng.rc",
                                              reinterpret_cast<const unsigned char*>(script.data()),
                                              script.size()}};
    static ui::Module* const module = ui::RegisterModule(
        {"TestDialogs.lng", "test_dialogs.lng.rc", files, std::size(files)}, files);
    return module;
}

// Records every notification it receives; the test says what a handler does.
class RecordingDialog : public ui::Dialog {
public:
    RecordingDialog(int templateId, HWND parent) : ui::Dialog(templateId, parent) {}
    RecordingDialog(int templateId, ui::Dialog* parent) : ui::Dialog(templateId, parent) {}

    using Action = std::function<void()>;
    void On(int id, Notification code, Action action) { actions_[{id, code}] = std::move(action); }

    std::vector<Received> received;
    // Notifications of controls that arrived while an exchange ran.
    int deliveredInExchange = 0;
    int reads = 0;           // exchanges from the controls into the fields
    int writes = 0;          // exchanges from the fields into the controls
    bool focusFirst = true;  // what OnInitDialog returns
    Action onInit;

protected:
    bool OnInitDialog() override {
        ui::Dialog::OnInitDialog();
        if (onInit)
            onInit();
        return focusFirst;
    }

    void DoDataExchange(CDataExchange* dx) override {
        ++(dx->SaveAndValidate() ? reads : writes);
        inExchange_ = true;
        ExchangeFields(dx);
        inExchange_ = false;
    }

    virtual void ExchangeFields(CDataExchange* dx) = 0;

    bool OnMessage(int id, Notification code) override;

private:
    void Run(int id, Notification code) {
        const auto found = actions_.find({id, code});
        if (found != actions_.end())
            found->second();
    }
    void OnApply() { Run(IDC_APPLY, Notification::Clicked); }
    void OnGo() { Run(IDC_GO, Notification::Clicked); }
    void OnOpenNested() { Run(IDC_OPEN_NESTED, Notification::Clicked); }
    void OnFirstUpdate() { Run(IDC_FIRST, Notification::Update); }
    void OnFirstKillFocus() { Run(IDC_FIRST, Notification::KillFocus); }
    void OnSortedSelChange() { Run(IDC_SORTED, Notification::SelChange); }
    void OnPaint() {
        const ui::PaintScope paint(*this);
        Run(ui::kDialogItself, Notification::Paint);
    }

    static const ui::MessageMapEntry<RecordingDialog> kMessageMap[];

    std::map<std::pair<int, Notification>, Action> actions_;
    bool inExchange_ = false;
};

const ui::MessageMapEntry<RecordingDialog> RecordingDialog::kMessageMap[] = {
    {IDC_APPLY, Notification::Clicked, &RecordingDialog::OnApply},
    {IDC_GO, Notification::Clicked, &RecordingDialog::OnGo},
    {IDC_OPEN_NESTED, Notification::Clicked, &RecordingDialog::OnOpenNested},
    {IDC_FIRST, Notification::Update, &RecordingDialog::OnFirstUpdate},
    {IDC_FIRST, Notification::KillFocus, &RecordingDialog::OnFirstKillFocus},
    {IDC_SORTED, Notification::SelChange, &RecordingDialog::OnSortedSelChange},
    {ui::kDialogItself, Notification::Paint, &RecordingDialog::OnPaint},
};

bool RecordingDialog::OnMessage(int id, Notification code) {
    received.push_back({id, code});
    if (inExchange_ && id != ui::kDialogItself)
        ++deliveredInExchange;
    return ui::DispatchMessage(*this, kMessageMap, id, code);
}

// Three numbers and a check box, in this table order.
class FieldsDialog : public RecordingDialog {
public:
    explicit FieldsDialog(int templateId = IDD_FIELDS, HWND parent = nullptr)
        : RecordingDialog(templateId, parent) {}

    double first = 1.5;
    double second = -2;
    double third = 3;
    int autoCheck = 0;

protected:
    void ExchangeFields(CDataExchange* dx) override {
        DDX_Text(dx, IDC_FIRST, first);
        DDV_MinMaxDouble(dx, first, kFirstMinimum, kFirstMaximum);
        DDX_Text(dx, IDC_SECOND, second);
        DDV_MinMaxDouble(dx, second, -kSecondLimit, kSecondLimit);
        DDX_Text(dx, IDC_THIRD, third);
        DDX_Check(dx, IDC_AUTO_CHECK, autoCheck);
    }
};

// The nested dialog's one field, with the first field's range.
class NestedDialog : public RecordingDialog {
public:
    NestedDialog(int templateId, ui::Dialog* parent) : RecordingDialog(templateId, parent) {}

    double value = 0;

protected:
    void ExchangeFields(CDataExchange* dx) override {
        DDX_Text(dx, IDC_FIRST, value);
        DDV_MinMaxDouble(dx, value, kFirstMinimum, kFirstMaximum);
    }
};

class UiDialogTest : public ::testing::Test {
protected:
    void SetUp() override { ux::Reset(); }
    void TearDown() override {
        if (!problemsExpected) {
            EXPECT_EQ(ux::StepProblems(), std::vector<std::string>{});
        }
        ux::Reset();
    }

    int Run(ui::Dialog& dialog) {
        const ui::ModuleStateScope scope(state);
        return dialog.DoModal();
    }

    // The active dialog as it looks when this step comes up.
    void Look() {
        ux::Inspect([this](const ux::DialogView& v) { views.push_back(v); });
    }

    // What `dialog` received since the last cut, taken when this step comes up.
    void Cut(RecordingDialog& dialog) {
        ux::Inspect([this, &dialog](const ux::DialogView&) {
            pieces.push_back(dialog.received);
            dialog.received.clear();
        });
    }

    static std::vector<ux::MessageBoxRecord> Boxes() { return ux::MessageBoxes(); }

    ui::ModuleState state{TestDialogResources()};
    std::vector<ux::DialogView> views;
    std::vector<std::vector<Received>> pieces;
    bool problemsExpected = false;
};

// --- Templates and module state ----------------------------------------------

TEST_F(UiDialogTest, TemplateFromTheModulesOwnResources) {
    FieldsDialog dialog;
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(IDC_FIRST), nullptr);
    bool visible = false;
    std::string caption;
    bool missingItemIsNull = false;
    ux::Inspect([&](const ux::DialogView&) {
        visible = dialog.IsWindowVisible();
        caption = dialog.GetWindowText();
        missingItemIsNull = dialog.GetDlgItem(kMissingControl) == nullptr;
    });
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_TRUE(visible);
    EXPECT_EQ(caption, "Fields");
    EXPECT_TRUE(missingItemIsNull);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetWindowText(), "");

    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v.templateId, IDD_FIELDS);
    EXPECT_EQ(v.caption, "Fields");
    EXPECT_EQ(v.owner, nullptr);
    EXPECT_NE(v.handle, nullptr);
    EXPECT_EQ(v[IDC_FIRST].kind, ui::ControlKind::Edit);
    EXPECT_EQ(v[IDC_AUTO_CHECK].kind, ui::ControlKind::CheckBox);
    EXPECT_EQ(v[IDC_AUTO_CHECK].text, "auto check");
    EXPECT_EQ(v[IDC_RED].kind, ui::ControlKind::RadioButton);
    EXPECT_EQ(v[IDC_SORTED].kind, ui::ControlKind::ComboBox);
    EXPECT_EQ(v[IDC_PICTURE].kind, ui::ControlKind::Picture);
    EXPECT_EQ(v[IDC_PICTURE].bitmapId, IDB_ARROW);
    EXPECT_EQ(v[IDC_STATUS].kind, ui::ControlKind::Label);
    EXPECT_EQ(v[IDC_STATUS].text, "ready");
    EXPECT_EQ(v[ui::kIdOk].kind, ui::ControlKind::PushButton);
    EXPECT_EQ(v[ui::kIdOk].text, "OK");
    EXPECT_FALSE(v[IDC_DISABLED_BUTTON].enabled);
    EXPECT_TRUE(v[IDC_APPLY].enabled);
    EXPECT_THROW(v[kMissingControl], std::out_of_range);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].handle, v.handle);
}

TEST_F(UiDialogTest, OwnerIsTheParentWindowGiven) {
    int parentWindowStandIn = 0;
    const HWND parent = reinterpret_cast<HWND>(&parentWindowStandIn);
    FieldsDialog dialog(IDD_FIELDS, parent);
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    ASSERT_EQ(ux::ClosedDialogs().size(), 1u);
    EXPECT_EQ(ux::ClosedDialogs()[0].owner, parent);
}

TEST_F(UiDialogTest, NoTemplateFailsWithoutTouchingTheScript) {
    ux::PressEscape();
    FieldsDialog missing(kMissingTemplate);
    EXPECT_EQ(Run(missing), ui::kDialogFailed);
    EXPECT_EQ(missing.writes, 0);

    // The host program's own state has no resources at all.
    FieldsDialog outside;
    EXPECT_EQ(ui::CurrentModuleState().OwnModule(), nullptr);
    EXPECT_EQ(outside.DoModal(), ui::kDialogFailed);

    EXPECT_EQ(ux::PendingSteps(), 1u);
    EXPECT_TRUE(ux::ClosedDialogs().empty());
    EXPECT_TRUE(outside.received.empty());
}

TEST_F(UiDialogTest, LanguageLibraryFirstThenTheModulesOwn) {
    state.SetResourceModule(LanguageResources());
    FieldsDialog fields;
    EXPECT_EQ(Run(fields), ui::kIdCancel);
    NestedDialog nested(IDD_NESTED, nullptr);
    EXPECT_EQ(Run(nested), ui::kIdCancel);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].caption, "Fields");  // the language library has none
    EXPECT_EQ(closed[1].caption, "Verschachtelt");
    EXPECT_EQ(closed[1][ui::kIdCancel].text, "Abbrechen");

    state.SetResourceModule(nullptr);
    NestedDialog own(IDD_NESTED, nullptr);
    Run(own);
    EXPECT_EQ(ux::ClosedDialogs().at(2).caption, "Nested");
}

struct StringCase {
    const char* name;
    bool withLanguage;
    int id;
    bool found;
    const char* text;
};

class LoadStringTable : public UiDialogTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(LoadStringTable, LanguageLibraryFirst) {
    if (GetParam().withLanguage)
        state.SetResourceModule(LanguageResources());
    const ui::ModuleStateScope scope(state);
    std::string text = "left over";
    EXPECT_EQ(ui::LoadString(GetParam().id, text), GetParam().found);
    EXPECT_EQ(text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Strings, LoadStringTable,
    ::testing::Values(StringCase{"Own", false, IDS_GREETING, true, "Hello"},
                      StringCase{"Translated", true, IDS_GREETING, true, "Hallo"},
                      StringCase{"OnlyInTheModule", true, IDS_OWN_ONLY, true, "Only here"},
                      StringCase{"Missing", false, kMissingString, false, ""},
                      StringCase{"MissingInBoth", true, kMissingString, false, ""}),
    [](const ::testing::TestParamInfo<StringCase>& c) { return c.param.name; });

TEST_F(UiDialogTest, LoadStringInTheHostsOwnStateFindsNothing) {
    std::string text = "left over";
    EXPECT_FALSE(ui::LoadString(IDS_GREETING, text));
    EXPECT_EQ(text, "");
}

TEST_F(UiDialogTest, FindModuleByFileNameLetterCaseAside) {
    ui::Module* own = TestDialogResources();
    ui::Module* language = LanguageResources();
    EXPECT_EQ(ui::FindModule("TestDialogs.hxt"), own);
    EXPECT_EQ(ui::FindModule("testdialogs.HXT"), own);
    EXPECT_EQ(ui::FindModule("TESTDIALOGS.LNG"), language);
    EXPECT_EQ(ui::FindModule("TestDialogs"), nullptr);
    EXPECT_EQ(ui::FindModule("Dialogs.hxt"), nullptr);
    EXPECT_EQ(ui::FindModule(""), nullptr);
    EXPECT_EQ(ui::FindModule(nullptr), nullptr);
}

TEST_F(UiDialogTest, ModuleFileNameIsCutToFit) {
    char full[4096];
    const unsigned length = ui::GetModuleFileName(TestDialogResources(), full, sizeof full);
    ASSERT_GT(length, 4u);
    EXPECT_EQ(std::string(full).size(), length);
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ui::GetModuleFileName(TestDialogResources(), small, sizeof small), 3u);
    EXPECT_EQ(std::string(small), std::string(full, 3));
    char none[2] = {'x', 'x'};
    EXPECT_EQ(ui::GetModuleFileName(nullptr, none, sizeof none), 0u);
    EXPECT_EQ(none[0], '\0');
}

// --- Bitmaps -------------------------------------------------------------------

TEST_F(UiDialogTest, LoadBitmapAtItsOwnSizeAndCounted) {
    const std::size_t liveBefore = ux::LiveBitmaps();
    std::unique_ptr<ui::Bitmap> a = ui::LoadBitmap(TestDialogResources(), IDB_ARROW);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ResourceId(), IDB_ARROW);
    EXPECT_EQ(a->Width(), kArrowSize);
    EXPECT_EQ(a->Height(), kArrowSize);
    EXPECT_EQ(a->BitsPerPixel(), kArrowBits);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 1u);
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore + 1);

    std::unique_ptr<ui::Bitmap> b = ui::LoadBitmap(TestDialogResources(), IDB_ARROW);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 2u);
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore + 2);
    a.reset();
    b.reset();
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 2u);  // loads stay counted
}

TEST_F(UiDialogTest, LoadBitmapRefusesWhatItCannotRead) {
    const std::size_t liveBefore = ux::LiveBitmaps();
    EXPECT_EQ(ui::LoadBitmap(TestDialogResources(), IDB_BROKEN), nullptr);
    EXPECT_EQ(ui::LoadBitmap(TestDialogResources(), kMissingBitmap), nullptr);
    EXPECT_EQ(ui::LoadBitmap(LanguageResources(), IDB_ARROW), nullptr);
    EXPECT_EQ(ui::LoadBitmap(nullptr, IDB_ARROW), nullptr);
    EXPECT_EQ(ux::BitmapLoads(IDB_BROKEN), 0u);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 0u);
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore);
}

TEST_F(UiDialogTest, TemplatePictureIsNotTheProgramsLoad) {
    const std::size_t liveBefore = ux::LiveBitmaps();
    FieldsDialog dialog;
    std::size_t liveWhileOpen = 0;
    ux::Inspect([&](const ux::DialogView&) { liveWhileOpen = ux::LiveBitmaps(); });
    dialog.On(IDC_APPLY, Notification::Clicked,
              [&] { dialog.GetDlgItem(IDC_PICTURE)->SetBitmap(nullptr); });
    ux::Click(IDC_APPLY);
    Look();
    Run(dialog);
    EXPECT_EQ(liveWhileOpen, liveBefore + 1);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 0u);
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][IDC_PICTURE].bitmapId, 0);
}

TEST_F(UiDialogTest, PictureShowsTheBitmapItIsGiven) {
    FieldsDialog dialog;
    const std::unique_ptr<ui::Bitmap> arrow = ui::LoadBitmap(TestDialogResources(), IDB_ARROW);
    ASSERT_NE(arrow, nullptr);
    const ui::Bitmap* shown = nullptr;
    dialog.onInit = [&] {
        ui::Control* picture = dialog.GetDlgItem(IDC_PICTURE);
        picture->SetBitmap(arrow.get());
        shown = picture->GetBitmap();
    };
    Run(dialog);
    EXPECT_EQ(shown, arrow.get());
    EXPECT_EQ(ux::ClosedDialogs().at(0)[IDC_PICTURE].bitmapId, IDB_ARROW);
}

// --- Application objects and module state --------------------------------------

class RecordingApp : public ui::Application {
public:
    explicit RecordingApp(bool initResult)
        : ui::Application("Recording", TestDialogResources()), initResult_(initResult) {}

    bool InitInstance() override {
        initState = &ui::CurrentModuleState();
        ui::LoadString(IDS_OWN_ONLY, initString);
        return initResult_;
    }
    int ExitInstance() override {
        exitState = &ui::CurrentModuleState();
        return 0;
    }

    const ui::ModuleState* initState = nullptr;
    const ui::ModuleState* exitState = nullptr;
    std::string initString;

private:
    bool initResult_;
};

TEST_F(UiDialogTest, ApplicationLifetimeRunsInTheApplicationsState) {
    const ui::ModuleState* host = &ui::CurrentModuleState();
    for (const bool initResult : {true, false}) {
        SCOPED_TRACE(initResult);
        RecordingApp app(initResult);
        EXPECT_EQ(app.Name(), "Recording");
        EXPECT_EQ(app.State().App(), &app);
        EXPECT_EQ(app.State().OwnModule(), TestDialogResources());
        {
            const ui::ApplicationLifetime lifetime(app);
            EXPECT_EQ(app.initState, &app.State());
            EXPECT_EQ(app.initString, "Only here");
            EXPECT_EQ(lifetime.Initialized(), initResult);
            EXPECT_EQ(app.exitState, nullptr);
            EXPECT_EQ(&ui::CurrentModuleState(), host);
        }
        EXPECT_EQ(app.exitState, &app.State());
        EXPECT_EQ(&ui::CurrentModuleState(), host);
    }
}

int LeaveEarly(ui::ModuleState& state, bool early) {
    const ui::ModuleStateScope scope(state);
    if (early)
        return 1;
    throw std::runtime_error("left by an exception");
}

TEST_F(UiDialogTest, ModuleStateScopeRestoresOnEveryWayOut) {
    ui::ModuleState* host = &ui::CurrentModuleState();
    ui::ModuleState language(LanguageResources());
    {
        const ui::ModuleStateScope outer(state);
        EXPECT_EQ(&ui::CurrentModuleState(), &state);
        {
            const ui::ModuleStateScope inner(language);
            EXPECT_EQ(&ui::CurrentModuleState(), &language);
        }
        EXPECT_EQ(&ui::CurrentModuleState(), &state);
        EXPECT_EQ(LeaveEarly(language, true), 1);
        EXPECT_EQ(&ui::CurrentModuleState(), &state);
        EXPECT_THROW(LeaveEarly(language, false), std::runtime_error);
        EXPECT_EQ(&ui::CurrentModuleState(), &state);
    }
    EXPECT_EQ(&ui::CurrentModuleState(), host);
}

// --- Start and focus -------------------------------------------------------------

TEST_F(UiDialogTest, StartShowsTheFieldsAndFocusesTheFirstTabStop) {
    FieldsDialog dialog;
    dialog.first = 1.0 / 3.0;
    dialog.autoCheck = 1;
    Cut(dialog);
    Look();
    ux::PressEnter();
    EXPECT_EQ(Run(dialog), ui::kIdOk);

    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v[IDC_FIRST].text, "0.333333333333333");
    EXPECT_EQ(v[IDC_SECOND].text, "-2");
    EXPECT_EQ(v[IDC_THIRD].text, "3");
    EXPECT_EQ(v[IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(v.focus, IDC_FIRST);
    // The exchange's writes into the edits are not the user's changes.
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_THAT(pieces[0], ElementsAre(Received{IDC_FIRST, Notification::SetFocus}, kPaint));
    EXPECT_EQ(dialog.writes, 1);
    // What the dialog shows is what OK reads back: 15 digits.
    EXPECT_EQ(dialog.reads, 1);
    EXPECT_EQ(dialog.first, 0.333333333333333);
}

TEST_F(UiDialogTest, FirstTabStopSkipsDisabledControlsAndOthersInTabOrder) {
    FieldsDialog dialog(IDD_FOCUS_ORDER);
    constexpr int kTabStops = 4;  // Apply, the third field, Go and Cancel
    Look();
    for (int n = 0; n < kTabStops; ++n) {
        ux::PressTab();
        Look();
    }
    ux::PressEscape();
    Run(dialog);
    std::vector<int> focus;
    for (const ux::DialogView& v : views)
        focus.push_back(v.focus);
    EXPECT_THAT(focus, ElementsAre(IDC_APPLY, IDC_THIRD, IDC_GO, ui::kIdCancel, IDC_APPLY));
}

TEST_F(UiDialogTest, InitDialogReturningFalseKeepsItsOwnFocus) {
    FieldsDialog unfocused;
    unfocused.focusFirst = false;
    Look();
    Run(unfocused);
    FieldsDialog chosen;
    chosen.focusFirst = false;
    chosen.onInit = [&] { chosen.GotoDlgCtrl(IDC_THIRD); };
    Look();
    Run(chosen);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].focus, 0);
    EXPECT_EQ(views[1].focus, IDC_THIRD);
}

TEST_F(UiDialogTest, LeavingAFieldSendsItsKillFocusFirst) {
    FieldsDialog dialog;
    Cut(dialog);
    ux::PressTab();
    Cut(dialog);
    ux::TypeText(IDC_THIRD, "12");
    Cut(dialog);
    ux::Click(IDC_APPLY);
    Cut(dialog);
    ux::SelectItem(IDC_UNSORTED, 0);
    Cut(dialog);
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_UNSORTED)->AddString("only"); };
    ux::PressEscape();
    Run(dialog);

    ASSERT_EQ(pieces.size(), 5u);
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_FIRST, Notification::KillFocus},
                                       Received{IDC_SECOND, Notification::SetFocus}));
    EXPECT_THAT(pieces[2], ElementsAre(Received{IDC_SECOND, Notification::KillFocus},
                                       Received{IDC_THIRD, Notification::SetFocus},
                                       Received{IDC_THIRD, Notification::Update},
                                       Received{IDC_THIRD, Notification::Update}));
    // A button takes the focus before its click; buttons send no focus news.
    EXPECT_THAT(pieces[3], ElementsAre(Received{IDC_THIRD, Notification::KillFocus},
                                       Received{IDC_APPLY, Notification::Clicked}));
    EXPECT_THAT(pieces[4], ElementsAre(Received{IDC_UNSORTED, Notification::SetFocus},
                                       Received{IDC_UNSORTED, Notification::SelChange}));
}

TEST_F(UiDialogTest, KillFocusHandlerThatMovesTheFocusSwallowsTheClick) {
    FieldsDialog dialog;
    int applied = 0;
    int target = IDC_FIRST;
    dialog.On(IDC_FIRST, Notification::KillFocus, [&] { dialog.GotoDlgCtrl(target); });
    dialog.On(IDC_APPLY, Notification::Clicked, [&] { ++applied; });
    Cut(dialog);
    ux::Click(IDC_APPLY);  // the handler puts the focus back
    Look();
    ux::Click(ui::kIdOk);  // swallowed too: the dialog stays open
    Look();
    ux::Inspect([&](const ux::DialogView&) { target = IDC_THIRD; });
    ux::Click(IDC_APPLY);  // the handler sends the focus elsewhere
    Look();
    ux::Click(IDC_APPLY);  // from the third field the click gets through
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_EQ(applied, 1);
    EXPECT_EQ(dialog.reads, 0);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0].focus, IDC_FIRST);
    EXPECT_EQ(views[1].focus, IDC_FIRST);
    EXPECT_EQ(views[2].focus, IDC_THIRD);
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 2u);  // Apply and Cancel
}

TEST_F(UiDialogTest, EnterPressesTheFocusedOrElseTheDefaultButton) {
    FieldsDialog dialog(IDD_FOCUS_ORDER);
    std::vector<int> clicked;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] { clicked.push_back(IDC_APPLY); });
    dialog.On(IDC_GO, Notification::Clicked, [&] { dialog.EndDialog(kGoResult); });
    ux::PressEnter();  // the focus starts on Apply
    ux::PressTab();    // to the third field
    ux::PressEnter();  // the default button is Go, not OK
    EXPECT_EQ(Run(dialog), kGoResult);
    EXPECT_EQ(clicked, std::vector<int>{IDC_APPLY});
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(dialog.received.back(), (Received{IDC_GO, Notification::Clicked}));
}

TEST_F(UiDialogTest, EnterDoesNothingWhenTheDefaultButtonIsDisabled) {
    FieldsDialog dialog;
    dialog.onInit = [&] { dialog.GetDlgItem(ui::kIdOk)->Enable(false); };
    ux::PressEnter();
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 1u);  // Cancel
}

TEST_F(UiDialogTest, EnterInAnEditClosesWithOkAndTheKillFocusNeverArrives) {
    FieldsDialog dialog;
    int killFocusAfterEnd = 0;
    dialog.On(IDC_FIRST, Notification::KillFocus, [&] {
        if (dialog.HasEnded())
            ++killFocusAfterEnd;
    });
    ux::TypeText(IDC_FIRST, "7");
    ux::PressEnter();
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    EXPECT_EQ(dialog.first, 7.0);
    EXPECT_EQ(killFocusAfterEnd, 0);
    EXPECT_EQ(dialog.received.back(), (Received{ui::kIdOk, Notification::Clicked}));
    // The last look still has the focus in the field.
    EXPECT_EQ(ux::ClosedDialogs().at(0).focus, IDC_FIRST);
}

TEST_F(UiDialogTest, EscapeAndCloseBoxCancelWithoutAnExchange) {
    for (const auto& closeStep : {ux::PressEscape, ux::CloseWindow}) {
        FieldsDialog dialog;
        ux::TypeText(IDC_FIRST, "50");
        ux::Click(IDC_AUTO_CHECK);
        closeStep();
        EXPECT_EQ(Run(dialog), ui::kIdCancel);
        EXPECT_EQ(dialog.reads, 0);
        EXPECT_EQ(dialog.first, 1.5);
        EXPECT_EQ(dialog.autoCheck, 0);
        EXPECT_EQ(dialog.received.back(), (Received{ui::kIdCancel, Notification::Clicked}));
        EXPECT_EQ(ux::PendingSteps(), 0u);
    }
}

TEST_F(UiDialogTest, NothingReachesTheHandlersAfterEndDialog) {
    FieldsDialog dialog;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        dialog.EndDialog(kApplyResult);
        dialog.SetDlgItemText(IDC_FIRST, "changed after the end");
        dialog.GotoDlgCtrl(IDC_SECOND);
        dialog.EndDialog(ui::kIdOk);  // the first result stands
    });
    ux::Click(IDC_APPLY);
    Look();  // left for whoever plays next
    EXPECT_EQ(Run(dialog), kApplyResult);
    EXPECT_EQ(dialog.received.back(), (Received{IDC_APPLY, Notification::Clicked}));
    EXPECT_EQ(ux::PendingSteps(), 1u);
    EXPECT_TRUE(views.empty());
    const ux::DialogView closed = ux::ClosedDialogs().at(0);
    EXPECT_EQ(closed[IDC_FIRST].text, "changed after the end");
    EXPECT_EQ(closed.focus, IDC_SECOND);
}

TEST_F(UiDialogTest, TypingStopsWhenTheDialogEnds) {
    FieldsDialog dialog;
    dialog.On(IDC_FIRST, Notification::Update, [&] { dialog.EndDialog(kApplyResult); });
    ux::TypeText(IDC_FIRST, "123");
    EXPECT_EQ(Run(dialog), kApplyResult);
    EXPECT_EQ(CountOf(dialog.received, Notification::Update), 1u);
    EXPECT_EQ(ux::ClosedDialogs().at(0)[IDC_FIRST].text, "1");
}

// --- Data exchange -----------------------------------------------------------------

struct FormatCase {
    double value;
    const char* text;
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatDoubleTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatDoubleTable, GeneralNotationFifteenDigits) {
    EXPECT_EQ(ui::FormatDouble(GetParam().value), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Values, FormatDoubleTable,
                         ::testing::Values(FormatCase{1.5, "1.5"}, FormatCase{-2.0, "-2"},
                                           FormatCase{0.1, "0.1"}, FormatCase{980.665, "980.665"},
                                           FormatCase{1.0 / 3.0, "0.333333333333333"},
                                           FormatCase{2.0 / 3.0, "0.666666666666667"},
                                           FormatCase{123456789012345.0, "123456789012345"},
                                           FormatCase{1234567890123456.0, "1.23456789012346e+15"},
                                           FormatCase{0.0001, "0.0001"},
                                           FormatCase{0.00001, "1e-05"},
                                           FormatCase{-2.5e300, "-2.5e+300"}, FormatCase{0.0, "0"},
                                           FormatCase{-0.0, "0"}));

struct ParseCase {
    const char* text;
    bool reads;
    double value;  // what it reads as; the untouched 7 when it does not read
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseDoubleTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDoubleTable, DecimalNotationOnly) {
    double value = 7;
    EXPECT_EQ(ui::ParseDouble(GetParam().text, value), GetParam().reads);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Accepted, ParseDoubleTable,
                         ::testing::Values(ParseCase{"2.5", true, 2.5},
                                           ParseCase{"  2.5 ", true, 2.5},
                                           ParseCase{"\t-3\t", true, -3}, ParseCase{"+4", true, 4},
                                           ParseCase{"1e3", true, 1000},
                                           ParseCase{"1E-2", true, 0.01},
                                           ParseCase{"1e+2", true, 100}, ParseCase{".5", true, 0.5},
                                           ParseCase{"5.", true, 5}, ParseCase{"0.1", true, 0.1},
                                           ParseCase{"0.333333333333333", true, 0.333333333333333},
                                           ParseCase{"-0", true, 0}));

INSTANTIATE_TEST_SUITE_P(Refused, ParseDoubleTable,
                         ::testing::Values(ParseCase{"", false, 7}, ParseCase{"   ", false, 7},
                                           ParseCase{"abc", false, 7}, ParseCase{"1,5", false, 7},
                                           ParseCase{"1.5.2", false, 7}, ParseCase{"1 2", false, 7},
                                           ParseCase{"inf", false, 7}, ParseCase{"-inf", false, 7},
                                           ParseCase{"nan", false, 7}, ParseCase{"0x10", false, 7},
                                           ParseCase{"1e", false, 7}, ParseCase{"e5", false, 7},
                                           ParseCase{"1e5x", false, 7}, ParseCase{"--1", false, 7},
                                           ParseCase{"++1", false, 7}, ParseCase{"+-1", false, 7},
                                           ParseCase{"- 1", false, 7}, ParseCase{"-", false, 7},
                                           ParseCase{"+", false, 7}, ParseCase{".", false, 7},
                                           ParseCase{"1e999", false, 7},
                                           ParseCase{"-1e999", false, 7}));

TEST_F(UiDialogTest, OkReadsEveryFieldBack) {
    FieldsDialog dialog;
    ux::TypeText(IDC_FIRST, "  42 ");
    ux::TypeText(IDC_SECOND, "-0.5");
    ux::TypeText(IDC_THIRD, "1e-3");
    ux::Click(IDC_AUTO_CHECK);
    ux::Click(ui::kIdOk);
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    EXPECT_EQ(dialog.first, 42.0);
    EXPECT_EQ(dialog.second, -0.5);
    EXPECT_EQ(dialog.third, 0.001);
    EXPECT_EQ(dialog.autoCheck, 1);
    EXPECT_EQ(dialog.reads, 1);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UiDialogTest, CheckFieldShowsNonZeroAsChecked) {
    FieldsDialog dialog;
    dialog.autoCheck = 5;
    Look();
    ux::PressEnter();
    Run(dialog);
    EXPECT_EQ(views.at(0)[IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(dialog.autoCheck, 1);
}

TEST_F(UiDialogTest, RefusalStopsAtTheFirstFailureInTableOrder) {
    FieldsDialog dialog;
    HWND handle = nullptr;
    ux::Inspect([&](const ux::DialogView& v) { handle = v.handle; });
    ux::TypeText(IDC_THIRD, "also wrong");  // later in the table, typed first
    ux::TypeText(IDC_FIRST, "5");
    ux::TypeText(IDC_SECOND, "abc");
    ux::Click(IDC_AUTO_CHECK);
    ux::Click(ui::kIdOk);
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter a number.");
    EXPECT_EQ(boxes[0].caption, "Fields");
    EXPECT_EQ(boxes[0].Icon(), ui::kIconWarning);
    EXPECT_EQ(boxes[0].flags & ui::kButtonMask, ui::kOk);
    EXPECT_EQ(boxes[0].owner, handle);
    EXPECT_EQ(boxes[0].answer, ui::kIdOk);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].focus, IDC_SECOND);
    EXPECT_EQ(views[0][IDC_SECOND].text, "abc");
    // Read before the failure; old after it.
    EXPECT_EQ(dialog.first, 5.0);
    EXPECT_EQ(dialog.second, -2.0);
    EXPECT_EQ(dialog.third, 3.0);
    EXPECT_EQ(dialog.autoCheck, 0);
}

struct RangeCase {
    const char* name;
    int id;
    const char* typed;
    const char* message;
};

class RangeRefusal : public UiDialogTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeRefusal, NamesTheRange) {
    FieldsDialog dialog;
    ux::TypeText(GetParam().id, GetParam().typed);
    ux::TypeText(IDC_THIRD, "9");
    ux::Click(ui::kIdOk);
    Look();
    ux::TypeText(GetParam().id, "1");
    ux::Click(ui::kIdOk);
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, GetParam().message);
    EXPECT_EQ(Boxes()[0].Icon(), ui::kIconWarning);
    EXPECT_EQ(views.at(0).focus, GetParam().id);
    EXPECT_EQ(dialog.third, 9.0);
}

INSTANTIATE_TEST_SUITE_P(Bounds, RangeRefusal,
                         ::testing::Values(RangeCase{"FirstAbove", IDC_FIRST, "100.5",
                                                     "Please enter a number from 0 to 100."},
                                           RangeCase{"FirstBelow", IDC_FIRST, "-1e-9",
                                                     "Please enter a number from 0 to 100."},
                                           RangeCase{"SecondAbove", IDC_SECOND, "11",
                                                     "Please enter a number from -10 to 10."},
                                           RangeCase{"SecondBelow", IDC_SECOND, "-10.000001",
                                                     "Please enter a number from -10 to 10."}),
                         [](const ::testing::TestParamInfo<RangeCase>& c) { return c.param.name; });

TEST_F(UiDialogTest, BoundsThemselvesAreAccepted) {
    FieldsDialog dialog;
    ux::TypeText(IDC_FIRST, "100");
    ux::TypeText(IDC_SECOND, "-10");
    ux::PressEnter();
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    EXPECT_EQ(dialog.first, 100.0);
    EXPECT_EQ(dialog.second, -10.0);
}

TEST_F(UiDialogTest, SameRefusalIsShownOncePerUserAction) {
    FieldsDialog dialog;
    std::vector<bool> results;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        results.push_back(dialog.UpdateData(true));
        results.push_back(dialog.UpdateData(true));
        dialog.SetDlgItemText(IDC_SECOND, "11");  // another message for the same field
        results.push_back(dialog.UpdateData(true));
        results.push_back(dialog.UpdateData(true));
        dialog.SetDlgItemText(IDC_SECOND, "x");
    });
    ux::TypeText(IDC_SECOND, "x");
    ux::Click(IDC_APPLY);
    ux::Click(IDC_APPLY);  // a new action tells again
    ux::PressEscape();
    Run(dialog);
    constexpr std::size_t kReads = 8;  // four per click
    EXPECT_EQ(results, std::vector<bool>(kReads, false));
    std::vector<std::string> texts;
    for (const ux::MessageBoxRecord& box : Boxes())
        texts.push_back(box.text);
    EXPECT_THAT(texts,
                ElementsAre("Please enter a number.", "Please enter a number from -10 to 10.",
                            "Please enter a number.", "Please enter a number from -10 to 10."));
}

TEST_F(UiDialogTest, ExchangesDeliverNoNotificationsOfTheControls) {
    FieldsDialog dialog;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        dialog.first = 9;
        dialog.UpdateData(false);               // writes three edits
        dialog.SetDlgItemText(IDC_THIRD, "8");  // the program's own write is news
    });
    ux::TypeText(IDC_SECOND, "x");
    Cut(dialog);
    ux::Click(IDC_APPLY);
    Cut(dialog);
    ux::TypeText(IDC_SECOND, "y");
    Cut(dialog);
    ux::Click(ui::kIdOk);  // refused: the focus goes back unannounced
    Cut(dialog);
    Look();
    ux::PressEscape();
    Run(dialog);

    ASSERT_EQ(pieces.size(), 4u);
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_SECOND, Notification::KillFocus},
                                       Received{IDC_APPLY, Notification::Clicked},
                                       Received{IDC_THIRD, Notification::Update}));
    ASSERT_GE(pieces[3].size(), 2u);
    EXPECT_EQ(pieces[3][0], (Received{IDC_SECOND, Notification::KillFocus}));
    EXPECT_EQ(pieces[3][1], (Received{ui::kIdOk, Notification::Clicked}));
    EXPECT_EQ(CountOf(pieces[3], Notification::SetFocus), 0u);
    EXPECT_EQ(views.at(0).focus, IDC_SECOND);
    EXPECT_EQ(dialog.deliveredInExchange, 0);
    EXPECT_EQ(ux::ClosedDialogs().at(0)[IDC_FIRST].text, "9");
}

TEST_F(UiDialogTest, LiveReadTakesAHalfEntryWithoutAMessage) {
    FieldsDialog dialog;
    std::vector<bool> live;
    dialog.On(IDC_FIRST, Notification::Update, [&] { live.push_back(dialog.UpdateData(true)); });
    ux::TypeText(IDC_FIRST, "1e2");
    Look();
    ux::PressEscape();
    Run(dialog);
    EXPECT_EQ(live, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(views.at(0).focus, IDC_FIRST);
    EXPECT_EQ(dialog.first, 100.0);
}

TEST_F(UiDialogTest, LiveReadStillReportsAnotherFieldsRefusal) {
    FieldsDialog dialog;
    std::vector<bool> live;
    dialog.On(IDC_FIRST, Notification::Update, [&] { live.push_back(dialog.UpdateData(true)); });
    ux::TypeText(IDC_SECOND, "abc");
    ux::TypeText(IDC_FIRST, "7");
    Look();
    ux::PressEscape();
    Run(dialog);
    EXPECT_EQ(live, std::vector<bool>{false});
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Please enter a number.");
    EXPECT_EQ(views.at(0).focus, IDC_SECOND);
    EXPECT_EQ(dialog.first, 7.0);
    EXPECT_EQ(dialog.third, 3.0);
}

TEST_F(UiDialogTest, ReadingOutsideALiveEditReportsTheSameText) {
    // What was half an entry while typing is refused once the user acts elsewhere.
    FieldsDialog dialog;
    dialog.On(IDC_FIRST, Notification::Update, [&] { dialog.UpdateData(true); });
    dialog.On(IDC_APPLY, Notification::Clicked, [&] { dialog.UpdateData(true); });
    ux::TypeText(IDC_FIRST, "-");
    ux::Click(IDC_APPLY);
    Look();
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Please enter a number.");
    EXPECT_EQ(views.at(0).focus, IDC_FIRST);
}

// --- Controls --------------------------------------------------------------------

TEST_F(UiDialogTest, AutoCheckBoxesToggleAndPlainOnesOnlyTell) {
    FieldsDialog dialog;
    ux::Click(IDC_AUTO_CHECK);
    ux::Click(IDC_PLAIN_CHECK);
    Look();
    ux::Click(IDC_AUTO_CHECK);
    Look();
    ux::Click(IDC_AUTO_CHECK);
    ux::PressEnter();
    Run(dialog);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(views[0][IDC_PLAIN_CHECK].check, kUnchecked);
    EXPECT_EQ(views[1][IDC_AUTO_CHECK].check, kUnchecked);
    EXPECT_EQ(dialog.autoCheck, 1);
    EXPECT_EQ(views[0].focus, IDC_PLAIN_CHECK);                      // clicking takes the focus
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 5u);  // with OK
}

TEST_F(UiDialogTest, AutoRadioButtonsClearTheRestOfTheirGroup) {
    FieldsDialog dialog;
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_MANUAL_RADIO)->SetCheck(kChecked); };
    const std::vector<int> radios = {IDC_RED,   IDC_GREEN, IDC_BLUE,
                                     IDC_SMALL, IDC_LARGE, IDC_MANUAL_RADIO};
    const std::vector<int> clicks = {IDC_RED, IDC_GREEN, IDC_LARGE, IDC_SMALL, IDC_MANUAL_RADIO};
    for (int id : clicks) {
        ux::Click(id);
        Look();
    }
    Run(dialog);
    std::vector<std::vector<int>> checked;
    for (const ux::DialogView& v : views) {
        std::vector<int> on;
        for (int id : radios)
            if (v[id].check == kChecked)
                on.push_back(id);
        checked.push_back(on);
    }
    EXPECT_THAT(checked, ElementsAre(std::vector<int>{IDC_RED, IDC_MANUAL_RADIO},
                                     std::vector<int>{IDC_GREEN, IDC_MANUAL_RADIO},
                                     std::vector<int>{IDC_GREEN, IDC_LARGE},
                                     std::vector<int>{IDC_GREEN, IDC_SMALL},
                                     // a plain radio button does not check itself
                                     std::vector<int>{IDC_GREEN, IDC_SMALL}));
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), clicks.size() + 1);
}

TEST_F(UiDialogTest, SortedListInsertsInOrderLetterCaseAsideWithItsData) {
    FieldsDialog dialog;
    const std::vector<std::string> names = {"banana", "Cherry", "apple", "Date", "Apricot"};
    std::vector<int> sortedAt;
    std::vector<int> unsortedAt;
    int notAList = 0;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        ui::Control* unsorted = dialog.GetDlgItem(IDC_UNSORTED);
        for (const std::string& name : names) {
            const int at = sorted->AddString(name);
            sortedAt.push_back(at);
            sorted->SetItemData(at, const_cast<std::string*>(&name));
            unsortedAt.push_back(unsorted->AddString(name));
        }
        notAList = dialog.GetDlgItem(IDC_FIRST)->AddString("x");
    };
    std::vector<std::string> picked;
    dialog.On(IDC_SORTED, Notification::SelChange, [&] {
        const ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        const int at = sorted->GetCurSel();
        picked.push_back(sorted->GetItemText(at) + "=" +
                         *static_cast<const std::string*>(sorted->GetItemData(at)));
    });
    Look();
    ux::SelectItem(IDC_SORTED, 2);
    ux::SelectItem(IDC_SORTED, 0);
    Look();
    ux::PressEscape();
    Run(dialog);

    EXPECT_EQ(sortedAt, (std::vector<int>{0, 1, 0, 3, 1}));
    EXPECT_EQ(unsortedAt, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(notAList, -1);
    ASSERT_EQ(views.size(), 2u);
    const ux::ControlView& list = views[0][IDC_SORTED];
    EXPECT_EQ(list.items,
              (std::vector<std::string>{"apple", "Apricot", "banana", "Cherry", "Date"}));
    ASSERT_EQ(list.itemData.size(), list.items.size());
    for (std::size_t i = 0; i < list.items.size(); ++i)
        EXPECT_EQ(*static_cast<const std::string*>(list.itemData[i]), list.items[i]) << i;
    EXPECT_EQ(list.selected, -1);
    EXPECT_EQ(views[0][IDC_UNSORTED].items, names);
    EXPECT_EQ(picked, (std::vector<std::string>{"banana=banana", "apple=apple"}));
    EXPECT_EQ(views[1][IDC_SORTED].selected, 0);
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 2u);
}

TEST_F(UiDialogTest, SelectionFollowsItsEntryWhenOthersAreInserted) {
    FieldsDialog dialog;
    int selectedAfter = -1;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        sorted->AddString("m");
        sorted->SetCurSel(0);
        sorted->AddString("a");
        sorted->AddString("z");
        selectedAfter = sorted->GetCurSel();
        EXPECT_FALSE(sorted->SetCurSel(3));
    };
    Run(dialog);
    EXPECT_EQ(selectedAfter, 1);
}

// A person who wants a box checked looks first: a click only when it is not.
TEST_F(UiDialogTest, SetCheckClicksOnlyToChangeTheState) {
    FieldsDialog dialog;
    ux::SetCheck(IDC_AUTO_CHECK, true);
    Look();
    ux::SetCheck(IDC_AUTO_CHECK, true);
    Look();
    ux::SetCheck(IDC_AUTO_CHECK, false);
    Look();
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0][IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(views[1][IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(views[2][IDC_AUTO_CHECK].check, kUnchecked);
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 3u);  // two and the Escape
}

TEST_F(UiDialogTest, SelectItemByItsText) {
    FieldsDialog dialog;
    dialog.onInit = [&] {
        for (const char* name : {"beta", "alpha", "gamma"})
            dialog.GetDlgItem(IDC_SORTED)->AddString(name);
    };
    ux::SelectItem(IDC_SORTED, "gamma");
    Look();
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][IDC_SORTED].selected, 2);
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 1u);
}

TEST_F(UiDialogTest, TextStepsThatCannotBeDoneAreListed) {
    problemsExpected = true;
    FieldsDialog dialog;
    dialog.onInit = [&] { dialog.GetDlgItem(IDC_SORTED)->AddString("only"); };
    ux::SelectItem(IDC_SORTED, "Only");  // the text must match exactly
    ux::SelectItem(IDC_STATUS, "ready");
    ux::SetCheck(IDC_FIRST, true);
    ux::SetCheck(IDC_DISABLED_BUTTON, true);
    ux::PressEscape();
    Run(dialog);
    EXPECT_THAT(ux::StepProblems(),
                ElementsAre(HasSubstr("no such entry"), HasSubstr("not a list"),
                            HasSubstr("not a check box"), HasSubstr("not a check box")));
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 0u);
}

// What a dialog dumps of its record travels with each look of it.
class DumpingDialog : public FieldsDialog {
public:
    void Dump(ui::DumpContext& context) const override {
        context.Add("first", first);
        context.Add("autoCheck", static_cast<long long>(autoCheck));
        context.Add("owner", std::string("nobody"));
        context.Add("nothing", std::monostate{});
    }
};

TEST_F(UiDialogTest, DumpTravelsWithTheDialogsLooks) {
    DumpingDialog dialog;
    ux::Click(IDC_AUTO_CHECK);
    Look();
    ux::PressEnter();
    Run(dialog);
    ASSERT_EQ(views.size(), 1u);
    using Values = std::vector<std::pair<std::string, ui::DumpValue>>;
    EXPECT_EQ(views[0].dump, (Values{{"first", 1.5},
                                     {"autoCheck", 0LL},
                                     {"owner", std::string("nobody")},
                                     {"nothing", std::monostate{}}}));
    // OK read the check box back before the dialog closed.
    EXPECT_EQ(ux::ClosedDialogs().back().dump.at(1).second, ui::DumpValue(1LL));
}

TEST_F(UiDialogTest, StepsThatCannotBeDoneAreListed) {
    problemsExpected = true;
    FieldsDialog dialog;
    dialog.onInit = [&] {
        ui::Control* sorted = dialog.GetDlgItem(IDC_SORTED);
        for (const char* name : {"a", "b", "c"})
            sorted->AddString(name);
        sorted->SetCurSel(1);
    };
    ux::Click(IDC_DISABLED_BUTTON);
    ux::TypeText(IDC_AUTO_CHECK, "x");
    ux::TypeText(IDC_STATUS, "x");
    ux::SelectItem(IDC_SORTED, 3);
    ux::SelectItem(IDC_STATUS, 0);
    ux::Click(kMissingControl);
    Look();
    ux::PressEscape();
    Run(dialog);

    EXPECT_THAT(
        ux::StepProblems(),
        ElementsAre(HasSubstr("disabled"), HasSubstr("not an edit"), HasSubstr("not an edit"),
                    HasSubstr("entry 3"), HasSubstr("not a list"), HasSubstr("does not have")));
    ASSERT_EQ(views.size(), 1u);
    const ux::DialogView& v = views[0];
    EXPECT_EQ(v[IDC_STATUS].text, "ready");
    EXPECT_EQ(v[IDC_AUTO_CHECK].text, "auto check");
    EXPECT_EQ(v[IDC_AUTO_CHECK].check, kUnchecked);
    EXPECT_EQ(v[IDC_SORTED].selected, 1);  // a failed pick changes nothing
    EXPECT_EQ(CountOf(dialog.received, Notification::Clicked), 1u);  // the Escape
    EXPECT_EQ(CountOf(dialog.received, Notification::SelChange), 0u);
    EXPECT_EQ(CountOf(dialog.received, Notification::Update), 0u);
}

// --- Message boxes -------------------------------------------------------------------

TEST_F(UiDialogTest, MessageBoxesAreRecordedWithTheirAnswers) {
    FieldsDialog dialog;
    HWND handle = nullptr;
    ux::Inspect([&](const ux::DialogView& v) { handle = v.handle; });
    std::vector<int> answers;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        answers.push_back(
            ui::MessageBox(&dialog, "Save?", "Question", ui::kYesNo | ui::kIconQuestion));
        answers.push_back(
            ui::MessageBox(&dialog, "Again?", "Question", ui::kYesNo | ui::kIconQuestion));
        answers.push_back(
            ui::MessageBox(&dialog, "Go on?", "Info", ui::kOkCancel | ui::kIconInformation));
        answers.push_back(ui::MessageBox(nullptr, "Alone", "Error", ui::kOk | ui::kIconError));
    });
    ux::Click(IDC_APPLY);
    ux::AnswerMessageBox(ui::kIdNo);
    ux::PressEscape();
    Run(dialog);

    EXPECT_EQ(answers, (std::vector<int>{ui::kIdNo, ui::kIdYes, ui::kIdOk, ui::kIdOk}));
    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].text, "Save?");
    EXPECT_EQ(boxes[0].caption, "Question");
    EXPECT_EQ(boxes[0].flags, ui::kYesNo | ui::kIconQuestion);
    EXPECT_EQ(boxes[0].Icon(), ui::kIconQuestion);
    EXPECT_EQ(boxes[0].owner, handle);
    EXPECT_EQ(boxes[0].answer, ui::kIdNo);
    EXPECT_EQ(boxes[1].answer, ui::kIdYes);
    EXPECT_EQ(boxes[2].Icon(), ui::kIconInformation);
    EXPECT_EQ(boxes[2].answer, ui::kIdOk);
    EXPECT_EQ(boxes[3].text, "Alone");
    EXPECT_EQ(boxes[3].Icon(), ui::kIconError);
    EXPECT_EQ(boxes[3].owner, nullptr);
}

TEST_F(UiDialogTest, MessageBoxOutsideAnyDialogTakesTheQueuedAnswer) {
    ux::AnswerMessageBox(ui::kIdCancel);
    EXPECT_EQ(ui::MessageBox(nullptr, "Continue?", "Vibrel", ui::kOkCancel), ui::kIdCancel);
    EXPECT_EQ(ui::MessageBox(nullptr, "Continue?", "Vibrel", ui::kOkCancel), ui::kIdOk);
    EXPECT_EQ(ux::PendingSteps(), 0u);
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].owner, nullptr);
}

TEST_F(UiDialogTest, AnswerWithoutABoxIsAStepProblem) {
    problemsExpected = true;
    FieldsDialog dialog;
    ux::AnswerMessageBox(ui::kIdOk);
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_THAT(ux::StepProblems(), ElementsAre(HasSubstr("message box")));
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(UiDialogTest, ScriptThatRunsOutCancels) {
    FieldsDialog dialog;
    ux::TypeText(IDC_FIRST, "50");
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(dialog.reads, 0);
    EXPECT_EQ(dialog.received.back(), (Received{ui::kIdCancel, Notification::Clicked}));
    // The same dialog opens again and cancels again.
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(ux::ClosedDialogs().size(), 2u);
    EXPECT_EQ(ux::ClosedDialogs()[1][IDC_FIRST].text, "1.5");
}

// --- Nested dialogs --------------------------------------------------------------------

TEST_F(UiDialogTest, NestedDialogPlaysTheSameScriptOverItsParent) {
    FieldsDialog dialog;
    int nestedResult = 0;
    double nestedValue = 0;
    std::size_t nestedPaints = 0;
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] {
        NestedDialog nested(IDD_NESTED, &dialog);
        nestedResult = Run(nested);
        nestedValue = nested.value;
        nestedPaints = CountOf(nested.received, Notification::Paint);
    });
    Cut(dialog);
    ux::Click(IDC_OPEN_NESTED);
    Look();  // the nested dialog
    ux::TypeText(IDC_FIRST, "500");
    ux::PressEnter();  // refused by the nested dialog
    ux::TypeText(IDC_FIRST, "7");
    ux::PressEnter();
    Cut(dialog);
    Look();  // the parent again
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_EQ(nestedResult, ui::kIdOk);
    EXPECT_EQ(nestedValue, 7.0);
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].templateId, IDD_NESTED);
    EXPECT_EQ(views[0].caption, "Nested");
    EXPECT_EQ(views[0].owner, views[1].handle);
    EXPECT_EQ(views[1].templateId, IDD_FIELDS);
    EXPECT_EQ(views[1][IDC_FIRST].text, "1.5");  // the nested typing stayed there

    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Nested");
    EXPECT_EQ(boxes[0].owner, views[0].handle);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].templateId, IDD_NESTED);
    EXPECT_EQ(closed[0].owner, closed[1].handle);
    EXPECT_EQ(closed[0][IDC_FIRST].text, "7");
    EXPECT_EQ(closed[1].templateId, IDD_FIELDS);

    // Shown, and uncovered by its refusal box.
    EXPECT_EQ(nestedPaints, 2u);
    // The parent saw the click and its repaint once the nested dialog closed.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_FIRST, Notification::KillFocus},
                                       Received{IDC_OPEN_NESTED, Notification::Clicked}, kPaint));
}

TEST_F(UiDialogTest, NestedDialogMadeBeforeItsParentOpensIsStillOwnedByIt) {
    FieldsDialog dialog;
    NestedDialog nested(IDD_NESTED, &dialog);
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] { Run(nested); });
    ux::Click(IDC_OPEN_NESTED);
    ux::PressEscape();
    ux::PressEscape();
    Run(dialog);
    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].templateId, IDD_NESTED);
    EXPECT_EQ(closed[0].owner, closed[1].handle);
}

TEST_F(UiDialogTest, ScriptRunningOutInANestedDialogCancelsBoth) {
    FieldsDialog dialog;
    int nestedResult = 0;
    dialog.On(IDC_OPEN_NESTED, Notification::Clicked, [&] {
        NestedDialog nested(IDD_NESTED, &dialog);
        nestedResult = Run(nested);
    });
    ux::Click(IDC_OPEN_NESTED);
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    EXPECT_EQ(nestedResult, ui::kIdCancel);
    EXPECT_EQ(ux::ClosedDialogs().size(), 2u);
}

// --- Paint -------------------------------------------------------------------------------

TEST_F(UiDialogTest, PaintWhenShownAndWhenItsOwnBoxCloses) {
    FieldsDialog dialog;
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        ui::MessageBox(&dialog, "Owned", "Fields", ui::kOk);
        ui::MessageBox(nullptr, "Not owned", "Fields", ui::kOk);
        ui::MessageBox(&dialog, "Owned again", "Fields", ui::kOk);
    });
    Cut(dialog);
    ux::Click(IDC_APPLY);
    Cut(dialog);
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(CountOf(pieces[0], Notification::Paint), 1u);
    EXPECT_EQ(CountOf(pieces[1], Notification::Paint), 2u);
}

TEST_F(UiDialogTest, RefusalBoxRepaintsTheDialog) {
    FieldsDialog dialog;
    ux::TypeText(IDC_SECOND, "x");
    Cut(dialog);
    ux::PressEnter();
    Cut(dialog);
    ux::PressEscape();
    Run(dialog);
    ASSERT_EQ(Boxes().size(), 1u);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_THAT(pieces[1], ElementsAre(Received{ui::kIdOk, Notification::Clicked}, kPaint));
}

}  // namespace
