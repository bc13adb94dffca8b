// The optional language library: found next to the module under the
// module's name with ".lng", looked up before the module's own resources
// for every text the plug-in shows, and silently passed over when it is
// missing or offers nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "dialog_fixture.h"
#include "host/strings.h"
#include "plugin_loader.h"
#include "resources/resource.h"
#include "simhost/plugin/progress.h"
#include "simhost/plugin/session.h"
#include "ui/dialog.h"
#include "vibrel_version.h"

namespace {

namespace fs = std::filesystem;
namespace ux = ui::headless;

class Language : public fixture::DialogTest {
protected:
    // A copy of the module in a folder of its own, with `language` (if any)
    // copied next to it as the language library.
    fixture::Plugin Install(const std::string& folderName, const char* language,
                            const std::string& moduleName = "Vibrel.hxt") {
        const fs::path dir = folder / folderName;
        fs::create_directories(dir);
        const fs::path module = dir / moduleName;
        fs::copy_file(VIBREL_PLUGIN_PATH, module);
        if (language != nullptr)
            fs::copy_file(language, dir / "Vibrel.lng");
        return fixture::Plugin::Load(module.string());
    }

    static std::string MenuText(const fixture::Plugin& plugin) {
        String menu;
        int first = 0;
        int second = 0;
        plugin.onAddCommandMenu(nullptr, 0, &menu, &first, &second);
        return menu.Get() != nullptr ? menu.Get() : "";
    }

    // Opens the settings and the About box and closes both.
    std::vector<ux::DialogView> Dialogs(const fixture::Plugin& plugin) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ux::Click(IDC_ABOUT);
        ux::Click(ui::kIdOk);
        ux::PressEscape();
        EXPECT_EQ(plugin.onCommand(&model, 0), 0);
        return ux::ClosedDialogs();
    }
};

TEST_F(Language, GermanLibraryComesFirst) {
    const fixture::Plugin plugin = Install("german", VIBREL_GERMAN_LNG);
    ASSERT_TRUE(plugin.Complete());
    EXPECT_EQ(MenuText(plugin), "Vibrel (Feder)");
    const auto dialogs = Dialogs(plugin);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].caption, "Über das Plug-in");
    // The code's own labels stand over the template's.
    EXPECT_EQ(dialogs[0][IDC_ABOUT_NAME].text, "Vibrel.hxt");
    EXPECT_EQ(dialogs[0][IDC_ABOUT_VERSION].text, kVibrelVersion);
    EXPECT_EQ(dialogs[1].caption, "Vibrel - Einstellungen");
    EXPECT_EQ(dialogs[1][IDC_CALCULATE].text, "Berechnen");
    EXPECT_EQ(dialogs[1][IDC_MASS_UNIT].text, "kg");
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

struct FallbackCase {
    const char* name;
    enum class Kind { None, NotALibrary, NoResources } kind;
};

class Fallback : public Language, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(Fallback, OwnResourcesServe) {
    const char* language = nullptr;
    const fs::path junk = folder / "junk.lng";
    switch (GetParam().kind) {
        case FallbackCase::Kind::None:
            break;
        case FallbackCase::Kind::NotALibrary:
            std::ofstream(junk) << "not a library\n";
            language = junk.c_str();
            break;
        case FallbackCase::Kind::NoResources:
            language = VIBREL_EMPTY_MODULE;
            break;
    }
    const fixture::Plugin plugin = Install(GetParam().name, language);
    ASSERT_TRUE(plugin.Complete());
    EXPECT_EQ(MenuText(plugin), "Vibrel");
    const auto dialogs = Dialogs(plugin);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].caption, "About the plugin");
    EXPECT_EQ(dialogs[1].caption, "Vibrel");
    EXPECT_EQ(dialogs[1][IDC_CALCULATE].text, "Calculate");
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, Fallback,
    ::testing::Values(FallbackCase{"Missing", FallbackCase::Kind::None},
                      FallbackCase{"NotALibrary", FallbackCase::Kind::NotALibrary},
                      FallbackCase{"NoResources", FallbackCase::Kind::NoResources}),
    [](const ::testing::TestParamInfo<FallbackCase>& c) { return std::string(c.param.name); });

// Every text the plug-in shows comes from the library in force, its own
// English where there is none: the refusal before the dialog, the dialog's
// prompts and messages with their captions, its labels and units, and the
// progress bar's phases.
struct SpokenCase {
    const char* name;
    const char* language;
    const char* bonesetup;
    const char* errorCaption;
    const char* moreParameters;
    const char* range;
    const char* dialogCaption;
    const char* beginLabel;
    const char* createChannels;
    const char* createKeyframes;
};

class Spoken : public Language, public ::testing::WithParamInterface<SpokenCase> {};

TEST_P(Spoken, EveryTextComesFromTheLanguageInForce) {
    const SpokenCase& c = GetParam();
    const fixture::Plugin plugin = Install(c.name, c.language);
    ASSERT_TRUE(plugin.Complete());

    // A model without a spring rig is refused before the dialog.
    EXPECT_EQ(plugin.onCommand(&NewModel("Plain"), 0), 0);
    auto boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.bonesetup);
    EXPECT_EQ(boxes[0].caption, c.errorCaption);

    // OK with nothing to go on, then a spring constant out of range (the
    // framework's prompt, under the dialog's caption), then a bake.
    ux::Reset();
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ux::TypeText(IDC_MASS, "0");
    ux::TypeText(IDC_SPRING_CONSTANT, "0");
    ux::Click(ui::kIdOk);
    ux::TypeText(IDC_SPRING_CONSTANT, "5e6");
    ux::PressTab();
    ux::TypeText(IDC_SPRING_CONSTANT, "100");
    ux::TypeText(IDC_MASS, "1");
    ux::TypeText(IDC_DAMPING, "2");
    ux::PressEnter();
    EXPECT_EQ(plugin.onCommand(&model, 0), 1);
    boxes = ux::MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, c.moreParameters);
    EXPECT_EQ(boxes[0].caption, c.errorCaption);
    EXPECT_EQ(boxes[1].text, c.range);
    EXPECT_EQ(boxes[1].caption, c.dialogCaption);
    const auto dialogs = ux::ClosedDialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0][IDC_BEGIN_LABEL].text, c.beginLabel);
    EXPECT_EQ(dialogs[0][IDC_MASS_UNIT].text, "kg");

    std::vector<std::string> phases;
    for (const simhost::ProgressEvent& e : simhost::CurrentProgressBar().Events())
        if (e.kind == simhost::ProgressEvent::Kind::Message1 && !e.text.empty() &&
            (phases.empty() || phases.back() != e.text))
            phases.push_back(e.text);
    EXPECT_EQ(phases, (std::vector<std::string>{c.createChannels, c.createKeyframes}));
}

INSTANTIATE_TEST_SUITE_P(
    Languages, Spoken,
    ::testing::Values(SpokenCase{"English", nullptr, "Bonesetup not correct !", "Vibrel Error",
                                 "More spring parameters needed !",
                                 "Please enter a number from 0 to 1000000.", "Vibrel",
                                 "Begin at Frame", "Create Channels", "Create Keyframes"},
                      SpokenCase{"German", VIBREL_GERMAN_LNG, "Knochenaufbau nicht korrekt !",
                                 "Vibrel - Fehler", "Weitere Federparameter nötig !",
                                 "Bitte eine Zahl von 0 bis 1000000 eingeben.",
                                 "Vibrel - Einstellungen", "Beginn bei Bild", "Kanäle erzeugen",
                                 "Keyframes erzeugen"}),
    [](const ::testing::TestParamInfo<SpokenCase>& c) { return std::string(c.param.name); });

TEST_F(Language, OnlyTheFileNamesExtensionIsReplaced) {
    // A module without extension in a folder with a dot: the language
    // library is looked for next to it, never beside the folder.
    fs::create_directories(folder / "tools");
    fs::copy_file(VIBREL_GERMAN_LNG, folder / "tools" / "v1.lng");
    const fixture::Plugin plugin = Install("tools/v1.2", nullptr, "Vibrel");
    ASSERT_TRUE(plugin.Complete());
    EXPECT_EQ(MenuText(plugin), "Vibrel");
}

}  // namespace
