// The dialog framework's modules: templates, strings and bitmaps found in the
// language library first and then in the module's own resources, the module
// state, and application objects.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using namespace ui_fixture;

// --- Templates and module state ----------------------------------------------

TEST_F(UiDialogTest, TemplateFromTheModulesOwnResources) {
    FieldsDialog dialog;
    // Before the dialog runs there is no window: the handle and the item lookup both give null, so
    // code that needs a control has to wait until the dialog is open.
    EXPECT_FALSE(dialog.IsWindowVisible());
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.GetDlgItem(IDC_FIRST), nullptr);
    bool visible = false;
    std::string caption;
    bool missingItemIsNull = false;
    // The lambda is queued here and runs while the dialog is open inside Run. It writes to the
    // locals above by reference, so they must outlive Run and hold their results only after it
    // returns.
    ux::Inspect([&](const ux::DialogView&) {
        visible = dialog.IsWindowVisible();
        caption = dialog.GetWindowText();
        missingItemIsNull = dialog.GetDlgItem(kMissingControl) == nullptr;
    });
    Look();
    // Escape closes the dialog, so it is queued last; a step that needs the open dialog has to
    // come before it.
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    EXPECT_TRUE(visible);
    EXPECT_EQ(caption, "Fields");
    EXPECT_TRUE(missingItemIsNull);
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_FALSE(dialog.IsWindowVisible());
    // The caption is gone with the window: the text reads empty instead of keeping "Fields".
    EXPECT_EQ(dialog.GetWindowText(), "");

    // An ASSERT, because views[0] on an empty vector would be undefined behaviour.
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
    // A view throws for an id it does not hold, while GetDlgItem on the dialog itself returns null
    // for the same id.
    EXPECT_THROW(v[kMissingControl], std::out_of_range);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].handle, v.handle);
}

TEST_F(UiDialogTest, OwnerIsTheParentWindowGiven) {
    // Any distinct non-null address will do as the owner's handle: the test just compares it with
    // the recorded one.
    int parentWindowStandIn = 0;
    const HWND parent = reinterpret_cast<HWND>(&parentWindowStandIn);
    FieldsDialog dialog(IDD_FIELDS, parent);
    EXPECT_EQ(Run(dialog), ui::kIdCancel);
    ASSERT_EQ(ux::ClosedDialogs().size(), 1u);
    EXPECT_EQ(ux::ClosedDialogs()[0].owner, parent);
}

TEST_F(UiDialogTest, NoTemplateFailsWithoutTouchingTheScript) {
    // This step is a probe. Neither dialog below gets as far as opening, so the step must still be
    // pending at the end, which gives the count of 1.
    ux::PressEscape();
    FieldsDialog missing(kMissingTemplate);
    EXPECT_EQ(Run(missing), ui::kDialogFailed);
    EXPECT_EQ(missing.writes, 0);

    // The host program's own state has no resources at all.
    FieldsDialog outside;
    EXPECT_EQ(ui::CurrentModuleState().OwnModule(), nullptr);
    // DoModal is called directly here, not through Run, so the host's state stays current and its
    // null module leaves no template to find.
    EXPECT_EQ(outside.DoModal(), ui::kDialogFailed);

    EXPECT_EQ(ux::PendingSteps(), 1u);
    EXPECT_TRUE(ux::ClosedDialogs().empty());
    EXPECT_TRUE(outside.received.empty());
}

TEST_F(UiDialogTest, LanguageLibraryFirstThenTheModulesOwn) {
    state.SetResourceModule(LanguageResources());
    FieldsDialog fields;
    // With a language library set, a template it lacks still comes from the module's own
    // resources; the nested dialog's template is in both and the translated one wins.
    EXPECT_EQ(Run(fields), ui::kIdCancel);
    NestedDialog nested(IDD_NESTED, nullptr);
    EXPECT_EQ(Run(nested), ui::kIdCancel);

    const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0].caption, "Fields");  // the language library has none
    EXPECT_EQ(closed[1].caption, "Verschachtelt");
    EXPECT_EQ(closed[1][ui::kIdCancel].text, "Abbrechen");

    // A null resource module switches the translation off again, so the same template id now gives
    // the module's own caption.
    state.SetResourceModule(nullptr);
    NestedDialog own(IDD_NESTED, nullptr);
    Run(own);
    // The list of closed dialogs grows over the whole test, so the third run is at index 2. The
    // vector taken earlier is a copy and still has two entries.
    EXPECT_EQ(ux::ClosedDialogs().at(2).caption, "Nested");
}

// One row of the string lookup table. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits or underscores.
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
    // LoadString takes no module and searches the current state, so the scope has to be entered
    // before the call.
    const ui::ModuleStateScope scope(state);
    // Starts non-empty so that the rows with an unknown id show the text being cleared, not merely
    // left alone.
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
    // The whole file name has to match, extension included, with letter case ignored. A name
    // without its extension, a mere ending such as "Dialogs.hxt", an empty name and null all find
    // nothing.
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
    // More than 4 characters guarantees that the 4-byte buffer below is too small, so the cut
    // really happens.
    ASSERT_GT(length, 4u);
    EXPECT_EQ(std::string(full).size(), length);
    // Filled with non-zero characters, so the terminator found later can only come from the call.
    // Of 4 bytes, 3 hold the name and 1 the terminator, hence the result 3.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(ui::GetModuleFileName(TestDialogResources(), small, sizeof small), 3u);
    EXPECT_EQ(std::string(small), std::string(full, 3));
    char none[2] = {'x', 'x'};
    // A null module gives length 0 but still writes the terminator, so the buffer reads as an
    // empty string.
    EXPECT_EQ(ui::GetModuleFileName(nullptr, none, sizeof none), 0u);
    EXPECT_EQ(none[0], '\0');
}

// --- Bitmaps -------------------------------------------------------------------

TEST_F(UiDialogTest, LoadBitmapAtItsOwnSizeAndCounted) {
    // Live bitmaps are compared with this starting count, whereas BitmapLoads is compared with
    // plain numbers and so has to start at zero in this test.
    const std::size_t liveBefore = ux::LiveBitmaps();
    std::unique_ptr<ui::Bitmap> a = ui::LoadBitmap(TestDialogResources(), IDB_ARROW);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->ResourceId(), IDB_ARROW);
    EXPECT_EQ(a->Width(), kArrowSize);
    EXPECT_EQ(a->Height(), kArrowSize);
    EXPECT_EQ(a->BitsPerPixel(), kArrowBits);
    EXPECT_EQ(ux::BitmapLoads(IDB_ARROW), 1u);
    EXPECT_EQ(ux::LiveBitmaps(), liveBefore + 1);

    // A second load of the same id makes a separate object instead of sharing the first, so both
    // counters go up.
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
    // LoadBitmap searches just the module it is given: the arrow is not in the language library,
    // and there is no fallback to the module's own resources as there is for strings and
    // templates.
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
    // Queued ahead of the click, so it counts while the template's picture is still set. The Look
    // after the click then sees bitmap id 0.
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
    // The control exists once the window does, so the bitmap is set during initialisation.
    // SetBitmap gets a raw pointer; the unique_ptr keeps ownership and has to outlive the run.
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
        // Keeps the address of the state current during the call, so the test can tell the
        // application's state from the host's.
        initState = &ui::CurrentModuleState();
        ui::LoadString(IDS_OWN_ONLY, initString);
        return initResult_;
    }
    int ExitInstance() override {
        exitState = &ui::CurrentModuleState();
        return 0;
    }

    // Null until the matching hook has run, which lets the test check that ExitInstance has not
    // been called yet.
    const ui::ModuleState* initState = nullptr;
    const ui::ModuleState* exitState = nullptr;
    std::string initString;

private:
    bool initResult_;
};

TEST_F(UiDialogTest, ApplicationLifetimeRunsInTheApplicationsState) {
    const ui::ModuleState* host = &ui::CurrentModuleState();
    // Both results are tried because ExitInstance must run at the end of the lifetime even when
    // InitInstance returned false.
    for (const bool initResult : {true, false}) {
        SCOPED_TRACE(initResult);
        RecordingApp app(initResult);
        EXPECT_EQ(app.Name(), "Recording");
        EXPECT_EQ(app.State().App(), &app);
        EXPECT_EQ(app.State().OwnModule(), TestDialogResources());
        {
            // The constructor calls InitInstance and the destructor ExitInstance, each with the
            // application's state current. In between the host's state is back, although the
            // lifetime object still exists.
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

// Leaves the scope by a return or by an exception; in both cases the scope's destructor puts the
// caller's state back.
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
            // Scopes nest: leaving the inner one returns to the state that was current when it was
            // entered, which is the outer scope's and not the host's.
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

}  // namespace
