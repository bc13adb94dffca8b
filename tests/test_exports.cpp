// Vibrel.hxt as the host sees it: loaded by path, its three entry points
// found by name, and a command run from the rig check through the dialog
// to the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "about_launches.h"
#include "dialog_fixture.h"
#include "dynamics/keyframes.h"
#include "host/strings.h"
#include "plugin_loader.h"
#include "resources/resource.h"
#include "rig/parameter_fields.h"
#ifdef VIBREL_HOST_PATH
#include "testsupport/run_program.h"
#endif
#include "ui/dialog.h"
#include "ui/message_box.h"
#include "ui/module.h"
#include "vibrel_version.h"
#include "worked_example.h"

namespace {

namespace ux = ui::headless;

// Loaded on the first call and then shared by all tests in the program, so state inside the plugin
// lasts from one test to the next.
const fixture::Plugin& Vibrel() {
    static const fixture::Plugin plugin = fixture::Plugin::Load(VIBREL_PLUGIN_PATH);
    return plugin;
}

class Exports : public fixture::DialogTest {
protected:
    // The fatal assertion keeps the test body from running if an entry point was not found, since
    // the tests call them through pointers without a further check.
    void SetUp() override {
        fixture::DialogTest::SetUp();
        ASSERT_TRUE(Vibrel().Complete());
    }

    // Goes through the exported entry point, as a host would. Dialog steps must be queued before
    // the call, because it returns only after the dialog has closed.
    int RunCommand(simhost::Model& model, int entry = 0) {
        return Vibrel().onCommand(&model, entry);
    }

    void Look() {
        ux::Inspect([this](const ux::DialogView& view) { views.push_back(view); });
    }

    // Counts translation keys alone, summed over all bones of the model.
    static std::size_t KeyCount(const simhost::Model& model) {
        std::size_t keys = 0;
        for (const auto& bone : model.Bones())
            keys += bone->Translate().KeyCount();
        return keys;
    }

    std::vector<ux::DialogView> views;
};

TEST_F(Exports, ExportsNothingElse) {
    // The entry points are all a host may find; the framework's own names
    // stay inside.
    void* handle = dlopen(VIBREL_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
    // RTLD_NOLOAD yields a handle only if the module is already loaded, which SetUp has seen to. A
    // null here would make the lookups below meaningless.
    ASSERT_NE(handle, nullptr);
    // dlsym needs the name as the linker spells it, so the C++ member function is asked for in its
    // mangled form.
    EXPECT_EQ(dlsym(handle, "_ZN10PluginApp10RunCommandEP11HModelCache"), nullptr);
    EXPECT_EQ(dlsym(handle, "VibrelResources"), nullptr);
}

// A host that loads the module through the framework finds the same entry
// points by name, and nothing else.
TEST_F(Exports, FrameworkFindsTheEntryPointsByName) {
    ui::Module* module = ui::LoadLibrary(VIBREL_PLUGIN_PATH);
    ASSERT_NE(module, nullptr);
    // The same address as the fixture's loader found, so both ways lead to one loaded module and
    // not to a second copy.
    EXPECT_EQ(ui::GetProcAddress(module, kHxtOnCommand),
              reinterpret_cast<void*>(Vibrel().onCommand));
    EXPECT_NE(ui::GetProcAddress(module, kHxtLoadCommandEntry), nullptr);
    EXPECT_NE(ui::GetProcAddress(module, kHxtOnAddCommandMenu), nullptr);
    EXPECT_EQ(ui::GetProcAddress(module, "VibrelResources"), nullptr);
    // A null name and a null module are both answered with null.
    EXPECT_EQ(ui::GetProcAddress(module, nullptr), nullptr);
    EXPECT_EQ(ui::GetProcAddress(nullptr, kHxtOnCommand), nullptr);
}

struct EntryCase {
    int entry;
    int result;
    // What the out value holds after the call. 77 is the value it starts with, so 77 here means
    // that the plugin left it alone.
    int value;
};

class LoadCommandEntry : public Exports, public ::testing::WithParamInterface<EntryCase> {};

// Entry 0 returns 1 and writes 1; the other entries tried, including a negative one, return 0 and
// write nothing.
TEST_P(LoadCommandEntry, AnswersOnlyEntryZero) {
    int value = 77;
    EXPECT_EQ(Vibrel().loadCommandEntry(GetParam().entry, &value), GetParam().result);
    EXPECT_EQ(value, GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Entries, LoadCommandEntry,
                         ::testing::Values(EntryCase{0, 1, 1}, EntryCase{1, 0, 77},
                                           EntryCase{-1, 0, 77}, EntryCase{2, 0, 77}));

struct MenuCase {
    int entry;
    // Passed to AddModel. An object created with it set gets result 0 even for entry 0.
    bool cache;
    int result;
};

class AddCommandMenu : public Exports, public ::testing::WithParamInterface<MenuCase> {};

// The result and the written values are independent: the menu text and both numbers are filled in
// even where the call returns 0, so a caller has to look at the result.
TEST_P(AddCommandMenu, WritesTheMenuWhateverTheEntry) {
    simhost::Model& object = project().AddModel("Object", GetParam().cache);
    {
        // Starts with a text so that replacing it can be checked. The inner block ends the
        // String's life before the fixture is torn down.
        String menu("an old text");
        // Both numbers start at -1, which makes the expected 3 and 0 proof that they were written.
        int first = -1;
        int second = -1;
        EXPECT_EQ(Vibrel().onAddCommandMenu(&object, GetParam().entry, &menu, &first, &second),
                  GetParam().result);
        ASSERT_NE(menu.Get(), nullptr);
        EXPECT_STREQ(menu.Get(), "Vibrel");
        EXPECT_EQ(first, 3);
        EXPECT_EQ(second, 0);
        // The old text went back to the host; only the new one is alive.
        EXPECT_EQ(simhost::GetStringStats().liveBuffers, stringsBefore + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Objects, AddCommandMenu,
                         ::testing::Values(MenuCase{0, false, 1}, MenuCase{0, true, 0},
                                           MenuCase{1, false, 0}, MenuCase{1, true, 0}));

TEST_F(Exports, MenuTextAllocationFailureLeavesTheStringEmpty) {
    simhost::Model& object = NewModel();
    String menu("an old text");
    int first = -1;
    int second = -1;
    // Set after menu has its first text, so the failure hits the allocation made inside the
    // plugin. The call still returns 1 and writes both numbers, but the old text is gone and the
    // String holds null.
    simhost::FailNextStringAllocations(1);
    EXPECT_EQ(Vibrel().onAddCommandMenu(&object, 0, &menu, &first, &second), 1);
    EXPECT_EQ(menu.Get(), nullptr);
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 0);
}

// The model has a complete spring, so nothing but the entry number can be the reason for the 0. No
// dialog, no message and no bone lookup may follow.
TEST_F(Exports, CommandForAnotherEntryDoesNothing) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    EXPECT_EQ(RunCommand(model, 2), 0);
    EXPECT_TRUE(ux::ClosedDialogs().empty());
    EXPECT_TRUE(ux::MessageBoxes().empty());
    EXPECT_EQ(model.FindBoneCalls(), 0u);
}

// Six bones are the minimum. With five, the count alone decides, and zero FindBone calls show that
// no name was looked up.
TEST_F(Exports, FiveBonesAreRefusedBeforeAnyLookup) {
    simhost::Model& model = NewModel();
    for (const char* name : {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1"})
        model.AddBone(name);
    EXPECT_EQ(RunCommand(model), 0);
    EXPECT_EQ(model.FindBoneCalls(), 0u);
    const auto boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Bonesetup not correct !");
    EXPECT_EQ(boxes[0].textId, IDS_BONESETUP_NOT_CORRECT);
    EXPECT_EQ(boxes[0].caption, "Vibrel Error");
    EXPECT_EQ(boxes[0].Icon(), ui::kIconError);
    // The message box has no owner window, unlike the settings dialog, which belongs to the main
    // window.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_TRUE(ux::ClosedDialogs().empty());
}

// Seven bones pass the count, so this reaches the lookup by name, which misses FS_0002_1. The
// message is the same as for too few bones.
TEST_F(Exports, SevenBonesWithoutTheSecondSegmentAreRefused) {
    simhost::Model& model = NewModel();
    for (const char* name :
         {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "Extra", "More"})
        model.AddBone(name);
    EXPECT_EQ(RunCommand(model), 0);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{"Bonesetup not correct !"});
}

// The smallest setup that is accepted: master, two attachments, dummy and two segments. Cancel
// returns 0 and must leave no trace in the keys, the views or the registry.
TEST_F(Exports, TheSixRequiredBonesOpenTheDialogAndCancelWritesNothing) {
    simhost::Model& model = NewModel();
    simhost::Bone& master = model.AddBone("FMaster_1");
    model.AddBone("FAttach_o_1", &master, {0, 50, 0});
    model.AddBone("FAttach_u_1", &master, {0, 0, 0});
    simhost::Bone& dummy = model.AddBone("FSDummy_1", &master);
    model.AddBone("FS_0001_1", &dummy, {0, 0, 0});
    model.AddBone("FS_0002_1", &dummy, {0, 25, 0});
    ux::PressEscape();
    EXPECT_EQ(RunCommand(model), 0);
    ASSERT_EQ(ux::ClosedDialogs().size(), 1u);
    EXPECT_EQ(ux::ClosedDialogs()[0].templateId, IDD_SETTINGS);
    EXPECT_EQ(ux::ClosedDialogs()[0].owner, project().mainWindow);
    EXPECT_EQ(KeyCount(model), 0u);
    EXPECT_EQ(project().updateAllViewsCalls, 0u);
    EXPECT_FALSE(RegistryWritten());
}

struct ProjectCase {
    int measurementUnits;
    const char* mass;
    const char* unit;
};

class ProjectUnits : public Exports, public ::testing::WithParamInterface<ProjectCase> {};

// Sets the project's rate and units before the command, then accepts the dialog without typing.
// The same default mass of 1 kg appears as 2.20462262 lb or as 1 kg, depending on the project.
TEST_P(ProjectUnits, ShapeTheDialogAndTheKeys) {
    project().fps = 24.0f;
    project().measurementUnits = GetParam().measurementUnits;
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    Look();
    ux::Click(ui::kIdOk);
    EXPECT_EQ(RunCommand(model), 1);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][IDC_MASS].text, GetParam().mass);
    EXPECT_EQ(views[0][IDC_MASS_UNIT].text, GetParam().unit);
    // One key per frame of 1/24 s.
    std::set<std::int32_t> ticks;
    model.Find("FS_0001_1")->Translate().ForEachKey([&](const simhost::Key& key) {
        ticks.insert(key.tick);
    });
    // The set sorts the ticks and drops repeats, so its second element is the second key time. The
    // size has to be checked first, or std::next could reach the end.
    ASSERT_GT(ticks.size(), 2u);
    EXPECT_EQ(*std::next(ticks.begin()), 5625);
    // One OK leads to a single update of the views and a single refresh of the trees.
    EXPECT_EQ(project().updateAllViewsCalls, 1u);
    EXPECT_EQ(project().refreshAllTreesCalls, 1u);
}

INSTANTIATE_TEST_SUITE_P(Units, ProjectUnits,
                         ::testing::Values(ProjectCase{4, "2.20462262", "lb"},
                                           ProjectCase{6, "1", "kg"}));

// The rate is rounded to an int before use: 0.49 would become 0, while 0.5 in the next test
// becomes 1 and is accepted. NaN counts as too low, and 3e9 is past the largest int, 2147483647.
TEST_F(Exports, FrameRatesOutsideAnIntAreRefusedBeforeTheDialog) {
    struct Case {
        float fps;
        const char* message;
    };
    const Case cases[] = {
        {0.49f, "Frame rate too low !"},         {-25.0f, "Frame rate too low !"},
        {std::nanf(""), "Frame rate too low !"}, {3e9f, "Frame rate too high !"},
        {INFINITY, "Frame rate too high !"},
    };
    for (const Case& c : cases) {
        // Clears the previous case's message box; MessageTexts is expected to hold exactly one
        // text per case.
        ux::Reset();
        project().fps = c.fps;
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        EXPECT_EQ(RunCommand(model), 0) << c.fps;
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{c.message}) << c.fps;
        EXPECT_TRUE(ux::ClosedDialogs().empty()) << c.fps;
    }
}

// A fractional project rate keys at the nearest whole rate: 29.97 at 30
// frames a second, one frame 4500 ticks.
TEST_F(Exports, FractionalFrameRatesAreRounded) {
    struct Case {
        float fps;
        int framesPerSecond;
        // The tick of the second key, not of one second: 135000 divided by the rounded rate, so
        // 2250 at 60 frames a second.
        std::int32_t secondTick;
    };
    const Case cases[] = {
        {29.97f, 30, 4500}, {23.976f, 24, 5625}, {59.94f, 60, 2250}, {0.5f, 1, 135000}};
    for (const Case& c : cases) {
        ux::Reset();
        project().fps = c.fps;
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ux::Click(ui::kIdOk);
        ASSERT_EQ(RunCommand(model), 1) << c.fps;
        // Kept in a local, because dump and the iterator found below refer into it.
        const std::vector<ux::DialogView> closed = ux::ClosedDialogs();
        const auto& dump = closed.at(0).dump;
        const auto rate = std::find_if(dump.begin(), dump.end(),
                                       [](const auto& v) { return v.first == "framesPerSecond"; });
        ASSERT_NE(rate, dump.end());
        // The dump stores whole numbers as long long; std::get throws if the entry has another
        // type.
        EXPECT_EQ(std::get<long long>(rate->second), c.framesPerSecond) << c.fps;
        std::set<std::int32_t> ticks;
        model.Find("FS_0001_1")->Translate().ForEachKey([&](const simhost::Key& key) {
            ticks.insert(key.tick);
        });
        ASSERT_GT(ticks.size(), 1u) << c.fps;
        EXPECT_EQ(*std::next(ticks.begin()), c.secondTick) << c.fps;
    }
}

// The whole road: a fresh registry at 25 frames per second, the user types
// the spring constant 100, the mass 1 and the damping 2, picks "top" and
// presses OK. The keys are the generator's worked example.
TEST_F(Exports, UserTypesTheWorkedExample) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    // Tab leaves the field, and the snapshot after it shows the value worked out from the entry.
    // For a constant of 100 the mass becomes 0.10197162, which is 1 / 9.80665.
    ux::TypeText(IDC_SPRING_CONSTANT, "100");
    ux::PressTab();
    Look();
    ux::TypeText(IDC_MASS, "1");
    ux::PressTab();
    Look();
    ux::TypeText(IDC_DAMPING, "2");
    ux::Click(IDC_TOP);
    ux::Click(ui::kIdOk);
    ASSERT_EQ(RunCommand(model), 1);

    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0][IDC_MASS].text, "0.10197162");
    // With mass 1 the weight stretches the spring by 9.80665 / 100 = 0.0980665 m, shown in
    // centimetres.
    EXPECT_EQ(views[1][IDC_WEIGHT_DEFLECTION].text, "9.80665 cm");
    EXPECT_EQ(ux::ClosedDialogs().at(0)[IDC_END_TIME].text, "158");
    EXPECT_TRUE(ux::MessageBoxes().empty());

    // The same spring written by the generator from the worked example's
    // parameter set.
    simhost::Model& twin = project().AddModel("Twin");
    // The same kind of spring in a second model, keyed by calling the generator directly. Any
    // difference between the two must then come from the dialog's values.
    fixture::AddSpring(twin, 1);
    HProgressBar* bar = nullptr;
    ASSERT_EQ(GenerateKeyframes(fixture::WorkedExample(twin), bar), 1);

    for (const char* bone :
         {"FAttach_o_1", "FS_0001_1", "FS_0002_1", "FS_0003_1", "FS_0004_1", "FS_0005_1"}) {
        std::vector<simhost::Key> got;
        std::vector<simhost::Key> want;
        model.Find(bone)->Translate().ForEachKey([&](const simhost::Key& k) { got.push_back(k); });
        twin.Find(bone)->Translate().ForEachKey([&](const simhost::Key& k) { want.push_back(k); });
        // Frames 0 to 158 give 159 keys. The fatal size checks protect the loop below, which uses
        // one index for both vectors.
        ASSERT_EQ(got.size(), 159u) << bone;
        ASSERT_EQ(got.size(), want.size()) << bone;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].tick, want[i].tick) << bone << " frame " << i;
            // Compared without a tolerance: the dialog has to hand over the very same parameters,
            // not just close ones.
            EXPECT_EQ(got[i].y, want[i].y) << bone << " frame " << i;
        }
    }
    // Covers the bones that the loop does not name: extra keys on one of them would change the
    // total.
    EXPECT_EQ(KeyCount(model), KeyCount(twin));

    // The dialog's dump names every field of the parameter set in the
    // table's order, with the values OK left: the deflection signed, the
    // bones by name.
    const auto dump = ux::ClosedDialogs().at(0).dump;
    std::vector<std::string> names;
    for (const auto& [name, value] : dump)
        names.push_back(name);
    std::vector<std::string> fields;
    for (const parameter_fields::Field& field : parameter_fields::kFields)
        fields.push_back(field.name);
    EXPECT_EQ(names, fields);
    // Looks an entry up by name. A missing one gives an empty DumpValue, so the comparison fails
    // with a readable message and not with an exception.
    const auto value = [&dump](const char* name) {
        for (const auto& [n, v] : dump)
            if (n == name)
                return v;
        return ui::DumpValue();
    };
    EXPECT_EQ(value("massKg"), ui::DumpValue(1.0));
    // The deflection is a float, and widening it keeps the float's error. The double 9.80665 would
    // not be equal.
    EXPECT_EQ(value("weightDeflection"), ui::DumpValue(static_cast<double>(9.80665f)));
    EXPECT_EQ(value("settleTime"), ui::DumpValue(853200LL));
    // Stiffness 100 over mass 1 gives 100, and damping 2 over twice the mass gives 1, so the
    // square of the damped frequency is 100 - 1 = 99.
    EXPECT_EQ(value("dampedAngularFrequency"), ui::DumpValue(std::sqrt(99.0)));
    EXPECT_EQ(value("selectedMaster"), ui::DumpValue(std::string("FMaster_1")));
    EXPECT_EQ(value("model"), ui::DumpValue(std::string("Spring")));
    // OK also writes the entries to the registry: the typed 100 as a float and the choice of top
    // as 1.
    EXPECT_EQ(StoredFloat("Federkonstante"), 100.0f);
    EXPECT_EQ(StoredInt("Anhaengung"), 1);
}

// A button whose address cannot be allocated does nothing; the other still
// works, and no String is left behind.
TEST_F(Exports, AboutBoxButtonWithoutMemoryDoesNothing) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ux::Click(IDC_ABOUT);
    // Inspect serves here as a script step that runs code once the about box is open. Arming the
    // failure before RunCommand would hit an earlier allocation instead of the e-mail button's.
    ux::Inspect([](const ux::DialogView&) { simhost::FailNextStringAllocations(1); });
    ux::Click(IDC_SEND_EMAIL);
    ux::Click(IDC_CHECK_UPDATE);
    ux::Click(ui::kIdOk);
    ux::PressEscape();
    EXPECT_EQ(RunCommand(model), 0);
    const auto launches = simhost::GetLaunchRequests();
    // The one launch left is the web address from the second button, so the failure was used up by
    // the first and did not carry over.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].kind, simhost::LaunchRequest::Kind::Url);
    EXPECT_TRUE(launches[0].hadText);
}

// Takes three snapshots: the settings before the about box, the about box itself, and the settings
// after it has closed. The first and last are compared control by control, including the typed but
// not yet accepted damping.
TEST_F(Exports, AboutBoxOverTheSettings) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ux::TypeText(IDC_DAMPING, "3");
    Look();
    ux::Click(IDC_ABOUT);
    Look();
    ux::Click(IDC_SEND_EMAIL);
    ux::Click(IDC_CHECK_UPDATE);
    ux::Click(ui::kIdOk);
    Look();
    ux::PressEscape();
    EXPECT_EQ(RunCommand(model), 0);

    ASSERT_EQ(views.size(), 3u);
    const ux::DialogView& about = views[1];
    EXPECT_EQ(about.templateId, IDD_ABOUT);
    EXPECT_EQ(about.caption, "About the plugin");
    EXPECT_EQ(about[IDC_ABOUT_NAME].text, "Vibrel.hxt");
    EXPECT_EQ(about[IDC_ABOUT_VERSION].text, kVibrelVersion);
#ifdef VIBREL_HOST_PATH
    // The box and the command-line host name one and the same release.
    EXPECT_EQ(fixture::RunProgram(VIBREL_HOST_PATH, {"--version"}, folder).out,
              "vibrel-host " + about[IDC_ABOUT_VERSION].text + "\n");
#endif
    // The about box belongs to the settings dialog, not to the main window.
    EXPECT_EQ(about.owner, views[0].handle);
    // Back in the settings, every entry as it was.
    for (std::size_t i = 0; i < views[0].controls.size(); ++i) {
        EXPECT_EQ(views[2].controls[i].text, views[0].controls[i].text) << i;
        EXPECT_EQ(views[2].controls[i].check, views[0].controls[i].check) << i;
        EXPECT_EQ(views[2].controls[i].enabled, views[0].controls[i].enabled) << i;
    }
    // Both windows are passed along, the main window and the about box, so the launches can be
    // checked against them.
    fixture::ExpectAboutBoxLaunches(simhost::GetLaunchRequests(), project().mainWindow,
                                    about.handle);
    const auto closed = ux::ClosedDialogs();
    ASSERT_EQ(closed.size(), 2u);
    // Dialogs are recorded in the order they close, so the inner about box comes before the
    // settings.
    EXPECT_EQ(closed[0].templateId, IDD_ABOUT);
    EXPECT_EQ(closed[1].templateId, IDD_SETTINGS);
}

}  // namespace
