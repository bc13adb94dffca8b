// Resource script reader: the plug-in's own scripts control by control, small
// scripts for each construct, and the errors it reports by line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "rc_controls.h"
#include "ui/headless/rc_script.h"

namespace {

using ui::rc::ControlKind;
using ui::rc::ControlTemplate;
using ui::rc::DialogTemplate;
using ui::rc::ParseScript;
using ui::rc::Rect;
using ui::rc::Script;
namespace st = ui::rc::style;
using rc_controls::ControlRow;
using rc_controls::kAboutControls;
using rc_controls::kButton;
using rc_controls::kSettingsControls;
using rc_controls::kShown;

// These ids are written as numbers and not taken from the resource header. KeepsTheHeadersDefines
// compares the first with IDD_SETTINGS, so renumbering that dialog needs a change here too.
constexpr int kSettingsDialog = 1001;
constexpr int kAboutDialog = 1008;
constexpr int kMenuTextString = 1;

// Serves both as the loader of the main script and as the include resolver, so a script and its
// headers come from the same directory. An empty file gives an empty string; only a file that
// cannot be opened gives nullopt.
std::optional<std::string> ReadResource(std::string_view name) {
    std::ifstream in(std::string(VIBREL_RESOURCES_DIR) + "/" + std::string(name), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// On failure the error holds either the unreadable file's name or the parser's own message, so
// callers can print it without telling the two apart.
std::optional<Script> ParseResourceFile(std::string_view name, std::string& error) {
    const std::optional<std::string> text = ReadResource(name);
    if (!text) {
        error = "cannot read " + std::string(name);
        return std::nullopt;
    }
    return ParseScript(*text, ReadResource, error);
}

// Include files of the inline scripts.
ui::rc::IncludeResolver Files(std::map<std::string, std::string> files) {
    // The closure owns the map, so the resolver stays valid after the argument of Files is gone.
    // Names are matched exactly, including upper and lower case.
    return [files = std::move(files)](std::string_view name) -> std::optional<std::string> {
        const auto found = files.find(std::string(name));
        if (found == files.end()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// A callable resolver that finds nothing, as distinct from the empty IncludeResolver passed in
// WithoutAResolverEveryQuotedIncludeIsMissing.
const ui::rc::IncludeResolver kNoFiles = Files({});

// ---------------------------------------------------------------------------
// resources/Vibrel.rc (its expected controls are in rc_controls.h)

constexpr std::uint32_t kDialogStyle =
    st::kSetFont | st::kModalFrame | st::kPopup | st::kCaption | st::kSysMenu;

// Compares by position: row i belongs to the i-th control of the script, so a control added in the
// middle needs its row at the same place. The size is asserted first because the loop indexes both
// lists. A failed ASSERT leaves only this helper, not the calling test.
void ExpectControls(const DialogTemplate& dialog, const std::vector<ControlRow>& rows) {
    ASSERT_EQ(dialog.controls.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ControlRow& row = rows[i];
        const ControlTemplate& control = dialog.controls[i];
        SCOPED_TRACE("control #" + std::to_string(i + 1) + " (id " + std::to_string(row.id) + ")");
        EXPECT_EQ(control.id, row.id);
        EXPECT_EQ(control.kind, row.kind);
        EXPECT_EQ(control.text, row.text);
        EXPECT_EQ(control.bitmapId, row.bitmapId);
        EXPECT_EQ(control.rect, row.rect);
        // The exclusive or leaves just the bits that differ, which is easier to read in hex than
        // two whole style words.
        EXPECT_EQ(control.style, row.style)
            << std::hex << "differing bits 0x" << (control.style ^ row.style);
        EXPECT_EQ(control.exStyle, row.exStyle);
    }
}

// Parses the real script anew for each test. When that fails, the ASSERT in SetUp keeps the test
// body from running, so the tests may dereference script without checking it.
class VibrelScript : public ::testing::Test {
protected:
    void SetUp() override {
        script = ParseResourceFile("Vibrel.rc", error);
        ASSERT_TRUE(script.has_value()) << error;
    }

    std::string error;
    std::optional<Script> script;
};

// Every text the plug-in has shown, in English as it reads: a message added
// later joins the table without this list.
TEST_F(VibrelScript, StringTableHoldsEveryText) {
    const std::map<int, std::string> expected = {
        {kMenuTextString, "Vibrel"},
        {2, "Vibrel Error"},
        {3, "Vibrel Warning"},
        {10, "Bonesetup not correct !"},
        {11, "More spring parameters needed !"},
        {12, "Weight deflection too large !"},
        {13, "Frame rate too high !"},
        {14, "Motion still swinging at %1 s: the keys end there !"},
        {15, "Bones of %1 missing: %2 !"},
        {16, ", "},
        {20, "Frame rate too low !"},
        {21, "Mass and spring constant must be positive !"},
        {22, "Spring parameters out of range !"},
        {23, "Damping constant must not be negative !"},
        {24, "Damping too large for an oscillation !"},
        {30, "Begin at SMPTE"},
        {31, "End at SMPTE"},
        {32, "Period in SMPTE"},
        {33, "Begin at Frame"},
        {34, "End at Frame"},
        {35, "Period in Frame"},
        {36, "Begin at Cel"},
        {37, "End at Cel"},
        {38, "Period in Cel"},
        {40, "kg"},
        {41, "lb"},
        {42, "N/m"},
        {43, "lbf/ft"},
        {50, "Create Keyframes"},
        {51, "Create Channels"},
        {0xF113, "Please enter a number."},
        {0xF114, "Please enter a number from %1 to %2."},
    };
    // Walks the expected entries only, so further ids in the table pass. The count is asserted
    // before at(), which would throw for a missing id and hide which one it was.
    for (const auto& [id, text] : expected) {
        ASSERT_EQ(script->strings.count(id), 1u) << id;
        EXPECT_EQ(script->strings.at(id), text) << id;
    }
}

TEST_F(VibrelScript, BitmapsMapToTheirFiles) {
    const std::map<int, std::string> expected = {
        {1005, "bitmaps/spring_bottom.bmp"},
        {1006, "bitmaps/spring_top.bmp"},
        {1008, "bitmaps/arrow_negative.bmp"},
        {1009, "bitmaps/arrow_positive.bmp"},
    };
    // The maps are compared whole, so a bitmap added to the script must be added here as well,
    // unlike a new string.
    EXPECT_EQ(script->bitmaps, expected);
}

TEST_F(VibrelScript, SettingsDialog) {
    ASSERT_EQ(script->dialogs.count(kSettingsDialog), 1u);
    const DialogTemplate& dialog = script->dialogs.at(kSettingsDialog);
    EXPECT_EQ(dialog.id, kSettingsDialog);
    EXPECT_EQ(dialog.caption, "Vibrel");
    EXPECT_EQ(dialog.fontName, "MS Sans Serif");
    EXPECT_EQ(dialog.fontSize, 8);
    EXPECT_EQ(dialog.rect, (Rect{0, 0, 295, 269}));
    EXPECT_EQ(dialog.style, kDialogStyle);
    // Caption, font and frame are checked above; the control rows come from the shared table in
    // rc_controls.h.
    ExpectControls(dialog, kSettingsControls);
}

TEST_F(VibrelScript, AboutDialog) {
    ASSERT_EQ(script->dialogs.count(kAboutDialog), 1u);
    const DialogTemplate& dialog = script->dialogs.at(kAboutDialog);
    EXPECT_EQ(dialog.caption, "About the plugin");
    EXPECT_EQ(dialog.fontName, "MS Sans Serif");
    EXPECT_EQ(dialog.fontSize, 8);
    EXPECT_EQ(dialog.rect, (Rect{0, 0, 162, 82}));
    EXPECT_EQ(dialog.style, kDialogStyle);
    ExpectControls(dialog, kAboutControls);
}

TEST_F(VibrelScript, HasOnlyTheTwoDialogs) {
    // The two dialog tests show that 1001 and 1008 exist, so a size of two leaves no room for a
    // third.
    ASSERT_EQ(script->dialogs.size(), 2u);
}

TEST_F(VibrelScript, KeepsTheHeadersDefines) {
    // The defines stay available by name after parsing, negative values included. A missing name
    // makes at() throw, which the framework reports as a failure.
    EXPECT_EQ(script->defines.at("IDD_SETTINGS"), kSettingsDialog);
    EXPECT_EQ(script->defines.at("IDC_MAXIMUM_DEFLECTION"), 1034);
    EXPECT_EQ(script->defines.at("IDC_STATIC"), -1);
}

// The translation must keep every control where the English script has it.
TEST(GermanScript, MatchesTheEnglishLayout) {
    std::string error;
    const std::optional<Script> german = ParseResourceFile("Vibrel.de.rc", error);
    ASSERT_TRUE(german.has_value()) << error;
    const std::optional<Script> english = ParseResourceFile("Vibrel.rc", error);
    ASSERT_TRUE(english.has_value()) << error;

    // Every text translated, with the same values put in.
    ASSERT_EQ(german->strings.size(), english->strings.size());
    // Equal sizes, together with every English id found in the German table, mean that both tables
    // have the same ids.
    for (const auto& [id, text] : english->strings) {
        SCOPED_TRACE("string " + std::to_string(id) + " \"" + text + "\"");
        ASSERT_EQ(german->strings.count(id), 1u);
        const std::string& translated = german->strings.at(id);
        EXPECT_FALSE(translated.empty());
        // An insert must be in both texts or in neither. "Bones of %1 missing: %2 !" needs both in
        // German, while "Frame rate too high !" may have none. Their order is free, since a
        // translation may turn the sentence round.
        for (const char* insert : {"%1", "%2"})
            EXPECT_EQ(translated.find(insert) != std::string::npos,
                      text.find(insert) != std::string::npos);
        // The messages in the plug-in's style, its own words in German.
        if (text.ends_with(" !")) {
            // Only texts ending in " !" must differ from the English. Others, such as the unit
            // "kg" or the title "Vibrel", may rightly be the same in both languages.
            EXPECT_TRUE(translated.ends_with(" !"));
            EXPECT_NE(translated, text);
        }
    }
    ASSERT_EQ(german->dialogs.size(), english->dialogs.size());
    // Id, kind, place and bitmap of each control must agree, in the same order. Texts and styles
    // are not compared, so a translated text has to fit the English rectangle.
    for (const int id : {kSettingsDialog, kAboutDialog}) {
        SCOPED_TRACE("dialog " + std::to_string(id));
        ASSERT_EQ(german->dialogs.count(id), 1u);
        const DialogTemplate& de = german->dialogs.at(id);
        const DialogTemplate& en = english->dialogs.at(id);
        EXPECT_EQ(de.rect, en.rect);
        ASSERT_EQ(de.controls.size(), en.controls.size());
        for (std::size_t i = 0; i < en.controls.size(); ++i) {
            SCOPED_TRACE("control #" + std::to_string(i + 1));
            EXPECT_EQ(de.controls[i].id, en.controls[i].id);
            EXPECT_EQ(de.controls[i].kind, en.controls[i].kind);
            EXPECT_EQ(de.controls[i].rect, en.controls[i].rect);
            EXPECT_EQ(de.controls[i].bitmapId, en.controls[i].bitmapId);
        }
    }
}

// ---------------------------------------------------------------------------
// Inline scripts that must parse

struct GoodCase {
    // Becomes part of the test's name through CaseName, so it may hold only letters, digits and
    // underscores and must be unique in its table.
    std::string_view name;
    std::string_view script;
    // Maps an include name, as written between the quotes, to the text of that file.
    std::map<std::string, std::string> files;
    // Called only after the script has parsed, with a Script that lives until the check returns.
    std::function<void(const Script&)> check;
};

// With no dialog or several, this returns an empty template instead of failing. The caller's
// ASSERT on the number of controls then stops the check before anything is indexed. The reference
// points into the given script, which must outlive it.
const DialogTemplate& OnlyDialog(const Script& script) {
    static const DialogTemplate kNone;
    return script.dialogs.size() == 1 ? script.dialogs.begin()->second : kNone;
}

const std::vector<GoodCase> kGoodCases = {
    {"EscapesAndDoubledQuotes",
     "STRINGTABLE\nBEGIN\n"
     "  1 \"say \"\"hi\"\"\\n\\tand \\\\ \\\"q\\\"\"\n"
     "  2, \"Gr\xC3\xB6\xC3\x9F"
     "e \xE2\x80\x93 \xF0\x9F\x98\x80\"\n"
     "  3 \"\"\n"
     "END\n",
     {},
     [](const Script& s) {
         EXPECT_EQ(s.strings.at(1), "say \"hi\"\n\tand \\ \"q\"");
         // UTF-8 of two, three and four bytes must come through unchanged. The C++ literal is
         // split before the "e" because a hex escape takes in every hex digit that follows, and
         // "e" is one.
         EXPECT_EQ(s.strings.at(2),
                   "Gr\xC3\xB6\xC3\x9F"
                   "e \xE2\x80\x93 \xF0\x9F\x98\x80");
         EXPECT_EQ(s.strings.at(3), "");
     }},
    {"NotRemovesDefaultsLeftToRight",
     "1 DIALOGEX 0, 0, 100, 50\n"
     "BEGIN\n"
     "  EDITTEXT 10, 1, 2, 3, 4, ES_RIGHT | WS_DISABLED |\n"
     "           NOT WS_TABSTOP\n"
     "  PUSHBUTTON \"a\", 11, 1, 2, 3, 4, NOT WS_TABSTOP | WS_TABSTOP\n"
     "  PUSHBUTTON \"b\", 12, 1, 2, 3, 4, WS_TABSTOP | NOT WS_TABSTOP | NOT WS_VISIBLE\n"
     "  CONTROL \"c\", 13, \"Button\",\n"
     "          BS_AUTOCHECKBOX | NOT WS_VISIBLE,\n"
     "          1, 2, 3, 4\n"
     "END\n",
     {},
     [](const Script& s) {
         const DialogTemplate& d = OnlyDialog(s);
         ASSERT_EQ(d.controls.size(), 4u);
         // An edit field starts out with a tab stop, a border and the shown state. NOT WS_TABSTOP
         // takes away just the tab stop, and the flags named before it stay.
         EXPECT_EQ(d.controls[0].style, kShown | st::kBorder | st::kEditRight | st::kDisabled);
         // Removed and then set again, the tab stop is there at the end, so the style equals that
         // of a plain button.
         EXPECT_EQ(d.controls[1].style, kButton);
         // The opposite order ends without the tab stop, and NOT WS_VISIBLE removes the shown
         // state too. A reader that gathered all the NOTs first would give this button and the one
         // before it the same tab stop.
         EXPECT_EQ(d.controls[2].style, st::kChild | st::kPushButton);
         // A generic CONTROL also starts as a visible child, so NOT has something to remove here,
         // though no tab stop was set by default.
         EXPECT_EQ(d.controls[3].style, st::kChild | st::kAutoCheckBox);
         EXPECT_EQ(d.controls[3].kind, ControlKind::CheckBox);
     }},
    {"GuardsAndNestedConditionals",
     "#include \"ids.h\"\n"
     "#include \"ids.h\"\n"
     "#define FEATURE 1\n"
     "#if defined(FEATURE) && !defined(MISSING)\n"
     "#  if FEATURE == 2\n"
     "STRINGTABLE BEGIN IDS_A \"inner if\" END\n"
     "#  elif FEATURE\n"
     "STRINGTABLE BEGIN IDS_A \"inner elif\" END\n"
     "#  else\n"
     "STRINGTABLE BEGIN IDS_A \"inner else\" END\n"
     "#  endif\n"
     "#else\n"
     "STRINGTABLE BEGIN IDS_A \"outer else\" END\n"
     "#endif\n"
     "#ifdef MISSING\n"
     "#if this ( is never evaluated\n"
     "#error never reached\n"
     "#endif\n"
     "\"an unterminated string, skipped\n"
     "#else\n"
     "#undef FEATURE\n"
     "#endif\n"
     "#ifndef FEATURE\n"
     "STRINGTABLE BEGIN 2 \"undefined again\" END\n"
     "#endif\n",
     {{"ids.h",
       "#ifndef IDS_H\n#define IDS_H\n#define IDS_A 5\nSTRINGTABLE BEGIN 9 \"once\" "
       "END\n#endif\n"}},
     [](const Script& s) {
         // The guard in ids.h keeps the second include from defining string 9 again, which would
         // be a duplicate. FEATURE is 1, so "== 2" fails and the #elif gives string 5. MISSING is
         // undefined, so the broken lines under it are skipped unread, and its #else removes
         // FEATURE, which lets string 2 in.
         EXPECT_EQ(s.strings, (std::map<int, std::string>{
                                  {2, "undefined again"}, {5, "inner elif"}, {9, "once"}}));
         // The map holds the state at the end of the script, so a name removed by #undef is gone
         // from it.
         EXPECT_EQ(s.defines.count("FEATURE"), 0u);
         EXPECT_EQ(s.defines.at("IDS_A"), 5);
     }},
    {"HexAndNegativeIds",
     "#define NEGATIVE (-5)\n"
     "0x3E9 DIALOGEX 0, 0, 0x20, 10L\n"
     "BEGIN\n"
     "  LTEXT \"a\", -2, 0, 0, 1, 1\n"
     "  LTEXT \"b\", 0x10U, -3, 0, 1, 1\n"
     "  LTEXT \"c\", IDC_STATIC, 0, 0, 1, 1\n"
     "  LTEXT \"d\", NEGATIVE, 0, 0, 1, 1\n"
     "  LTEXT \"e\", 0x7FFFFFFF, 0, 0, 1, 1\n"
     "END\n"
     "STRINGTABLE BEGIN 0xFFFF \"last\" END\n",
     {},
     [](const Script& s) {
         const DialogTemplate& d = OnlyDialog(s);
         // 0x3E9 is 3 * 256 + 14 * 16 + 9 = 1001. The suffixes L and U, used below the same way as
         // in C, do not change a value.
         EXPECT_EQ(d.id, 1001);
         EXPECT_EQ(d.rect, (Rect{0, 0, 32, 10}));
         ASSERT_EQ(d.controls.size(), 5u);
         EXPECT_EQ(d.controls[0].id, -2);
         EXPECT_EQ(d.controls[1].id, 16);
         EXPECT_EQ(d.controls[1].rect.x, -3);
         // IDC_STATIC has no define in this script: the reader knows it as -1 by itself.
         EXPECT_EQ(d.controls[2].id, -1);
         EXPECT_EQ(d.controls[3].id, -5);
         // The largest control id that fits a signed 32-bit number. One more, 0x80000000, is
         // refused in the ControlIdOutOfRange case.
         EXPECT_EQ(d.controls[4].id, 0x7FFFFFFF);
         EXPECT_EQ(s.strings.at(0xFFFF), "last");
         EXPECT_EQ(s.defines.at("NEGATIVE"), -5);
     }},
    {"ControlWithNumericText",
     "#define IDB_PICTURE 7\n"
     "1 DIALOGEX 0, 0, 10, 10\n"
     "BEGIN\n"
     "  CONTROL IDB_PICTURE, 100, \"static\", SS_BITMAP, 1, 2, 3, 4\n"
     "  CONTROL 3 + 4 | 8, 101, \"STATIC\", SS_BITMAP | SS_REALSIZEIMAGE, 1, 2, 3, 4\n"
     "  CONTROL \"\", 102, \"Static\", SS_BITMAP, 1, 2, 3, 4\n"
     "END\n",
     {},
     [](const Script& s) {
         const DialogTemplate& d = OnlyDialog(s);
         ASSERT_EQ(d.controls.size(), 3u);
         for (const ControlTemplate& c : d.controls) {
             // The class is written "static", "STATIC" and "Static" in the three controls, so its
             // case must not matter.
             EXPECT_EQ(c.kind, ControlKind::Picture);
             EXPECT_EQ(c.text, "");
         }
         EXPECT_EQ(d.controls[0].bitmapId, 7);
         // A whole expression may stand where the text would be: 3 + 4 | 8 is 7 | 8 = 15.
         EXPECT_EQ(d.controls[1].bitmapId, 15);
         // An empty text is allowed for a picture and means no bitmap, id 0. Any other text is
         // refused, as the PictureNamedByText case shows.
         EXPECT_EQ(d.controls[2].bitmapId, 0);
     }},
    {"KindFollowsClassAndStyle",
     "1 DIALOG 0, 0, 10, 10\n"
     "BEGIN\n"
     "  CONTROL \"a\", 1, \"Button\", BS_CHECKBOX, 0, 0, 1, 1\n"
     "  CONTROL \"b\", 2, \"button\", BS_RADIOBUTTON | WS_GROUP, 0, 0, 1, 1\n"
     "  CONTROL \"c\", 3, \"Button\", BS_GROUPBOX, 0, 0, 1, 1\n"
     "  CONTROL \"d\", 4, \"Button\", BS_DEFPUSHBUTTON, 0, 0, 1, 1\n"
     "  CONTROL \"e\", 5, \"Static\", SS_LEFT, 0, 0, 1, 1\n"
     "  CONTROL \"\", 6, \"Edit\", ES_LEFT, 0, 0, 1, 1\n"
     "  CONTROL \"\", 7, \"ComboBox\", CBS_DROPDOWNLIST, 0, 0, 1, 1\n"
     "  CHECKBOX \"f\", 8, 0, 0, 1, 1\n"
     "  AUTORADIOBUTTON \"g\", 9, 0, 0, 1, 1\n"
     "  RTEXT \"h\", 10, 0, 0, 1, 1\n"
     "END\n",
     {},
     [](const Script& s) {
         const DialogTemplate& d = OnlyDialog(s);
         // In script order. The first seven come from CONTROL, where class and style decide
         // together; the last three come from statements whose keyword settles the kind.
         const std::vector<ControlKind> kinds = {ControlKind::CheckBox,    ControlKind::RadioButton,
                                                 ControlKind::GroupBox,    ControlKind::PushButton,
                                                 ControlKind::Label,       ControlKind::Edit,
                                                 ControlKind::ComboBox,    ControlKind::CheckBox,
                                                 ControlKind::RadioButton, ControlKind::Label};
         ASSERT_EQ(d.controls.size(), kinds.size());
         for (std::size_t i = 0; i < kinds.size(); ++i) {
             EXPECT_EQ(d.controls[i].kind, kinds[i]) << "control " << i + 1;
         }
         EXPECT_EQ(d.controls[0].style, kShown | st::kCheckBox);
         // The CHECKBOX statement brings a tab stop of its own, which the same check box written
         // as CONTROL (the first one) does not have.
         EXPECT_EQ(d.controls[7].style, kShown | st::kTabStop | st::kCheckBox);
     }},
    {"BracesForBeginAndEnd",
     "STRINGTABLE { 1 \"a\" }\n"
     "2 DIALOGEX 0, 0, 5, 5\n"
     "CAPTION \"Braces\"\n"
     "{\n"
     "  DEFPUSHBUTTON \"OK\", IDOK, 1, 1, 1, 1\n"
     "}\n",
     {},
     [](const Script& s) {
         EXPECT_EQ(s.strings.at(1), "a");
         const DialogTemplate& d = OnlyDialog(s);
         EXPECT_EQ(d.caption, "Braces");
         ASSERT_EQ(d.controls.size(), 1u);
         // IDOK needs no define either; the reader supplies its value, 1.
         EXPECT_EQ(d.controls[0].id, 1);
     }},
    {"CommentsContinuationsAndSkippedStatements",
     "\xEF\xBB\xBF// a byte order mark, then comments\n"
     "/* a comment\n   over lines */ #define SPLIT 1 | \\\n   2\n"
     "#include <windows.h>\n"
     "#pragma code_page(65001)\n"
     "LANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n"
     "#define EMPTY\n"
     "#define TEXT \"not a number\"\n"
     "STRINGTABLE DISCARDABLE\n"
     "LANGUAGE LANG_NEUTRAL, SUBLANG_NEUTRAL\n"
     "BEGIN\n"
     "  SPLIT /* inline */ TEXT\n"
     "END\n"
     "4 BITMAP MOVEABLE PURE \"res\\\\pic.bmp\"\n"
     "5 DIALOGEX 0, 0, 5, 5, 77\n"
     "EXSTYLE WS_EX_TOOLWINDOW\n"
     "FONT 9, \"Segoe UI\", 400, 0, 0x1\n"
     "BEGIN END\n",
     {},
     [](const Script& s) {
         // SPLIT runs over a continued line and gives 1 | 2 = 3, which becomes the string's id,
         // while TEXT expands to the string itself. The LANGUAGE line between STRINGTABLE and
         // BEGIN must not disturb the table.
         EXPECT_EQ(s.strings.at(3), "not a number");
         // A file name is read like any other string, so the doubled backslash in the script
         // becomes one.
         EXPECT_EQ(s.bitmaps.at(4), "res\\pic.bmp");
         EXPECT_EQ(OnlyDialog(s).fontName, "Segoe UI");
         EXPECT_EQ(OnlyDialog(s).fontSize, 9);
         EXPECT_EQ(s.defines.at("SPLIT"), 3);
         // Only names that stand for a number are kept in defines. EMPTY and TEXT still work as
         // macros while the script is read but do not appear in the result.
         EXPECT_EQ(s.defines.count("EMPTY"), 0u);
         EXPECT_EQ(s.defines.count("TEXT"), 0u);
     }},
    {"IncludedDefinesAndStyleMacros",
     "#include \"res.h\"\n"
     "IDD_MAIN DIALOGEX 0, 0, 5, 5\n"
     "STYLE MY_STYLE | NOT WS_SYSMENU\n"
     "BEGIN\n"
     "  EDITTEXT IDC_FIELD, 1, 1, 1, 1, MY_EDIT\n"
     "END\n",
     {{"res.h",
       "#pragma once\n#define IDD_MAIN 100\n#define IDC_FIELD (IDD_MAIN + 1)\n"
       "#define MY_STYLE WS_POPUP | WS_SYSMENU | WS_CAPTION\n"
       "#define MY_EDIT ES_RIGHT\n#include \"res.h\"\n"}},
     [](const Script& s) {
         const DialogTemplate& d = OnlyDialog(s);
         EXPECT_EQ(d.id, 100);
         // MY_STYLE is put in as three flags joined by "|", and the NOT after it takes WS_SYSMENU
         // out again. Nothing else is set, because a STYLE line replaces what a dialog would have
         // by default.
         EXPECT_EQ(d.style, st::kPopup | st::kCaption);
         ASSERT_EQ(d.controls.size(), 1u);
         EXPECT_EQ(d.controls[0].id, 101);
         EXPECT_EQ(s.defines.at("IDC_FIELD"), 101);
         // The NOT in the STYLE line changes the dialog only: the define still has all three
         // flags.
         EXPECT_EQ(s.defines.at("MY_STYLE"),
                   static_cast<std::int64_t>(st::kPopup | st::kSysMenu | st::kCaption));
     }},
};

// Serves both tables; a case type needs only a member called name that converts to a string.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& testCase) {
    return std::string(testCase.param.name);
}

class GoodScript : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodScript, Parses) {
    const GoodCase& c = GetParam();
    // Starts with some text in it to show that a successful parse clears the error.
    std::string error = "stale";
    const std::optional<Script> script = ParseScript(c.script, Files(c.files), error);
    ASSERT_TRUE(script.has_value()) << error;
    EXPECT_EQ(error, "");
    c.check(*script);
}

INSTANTIATE_TEST_SUITE_P(Inline, GoodScript, ::testing::ValuesIn(kGoodCases), CaseName<GoodCase>);

// ---------------------------------------------------------------------------
// Inline scripts that must fail, each naming its line

struct BadCase {
    std::string_view name;
    // Owns its text, unlike the script of a GoodCase, because many of these are put together at
    // run time and a view of the temporary result would dangle.
    std::string script;
    std::map<std::string, std::string> files;
    std::string_view where;    // how the message starts
    std::string_view message;  // a part of what follows
};

// Builds the long inputs that test the reader's limits. A count of 0 gives an empty string.
std::string Repeated(std::string_view piece, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

const std::string kDialogHead = "1 DIALOGEX 0, 0, 10, 10\nBEGIN\n";

const std::vector<BadCase> kBadCases = {
    {"UnknownStatement",
     "STRINGTABLE BEGIN 1 \"a\" END\nMENUBAR \"x\"\n",
     {},
     "line 2: ",
     "unknown statement 'MENUBAR'"},
    {"UnsupportedResourceType",
     "\n\n7 MENU\nBEGIN\nEND\n",
     {},
     "line 3: ",
     "unsupported resource type 'MENU'"},
    {"UnknownControl",
     kDialogHead + "  LISTBOX 5, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "unknown control statement 'LISTBOX'"},
    {"UnknownConstant",
     "1 DIALOGEX 0, 0, 1, 1\nSTYLE WS_POPUP |\n  WS_SPARKLE\nBEGIN\nEND\n",
     {},
     "line 3: ",
     "unknown constant 'WS_SPARKLE'"},
    {"UndefinedId",
     "STRINGTABLE\nBEGIN\n  IDS_NOWHERE \"x\"\nEND\n",
     {},
     "line 3: ",
     "unknown constant 'IDS_NOWHERE'"},
    {"UnterminatedString",
     "STRINGTABLE\nBEGIN\n  1 \"open\nEND\n",
     {},
     "line 3: ",
     "unterminated string"},
    {"StringEndingInBackslash",
     "STRINGTABLE BEGIN 1 \"open\\",
     {},
     "line 1: ",
     "unterminated string"},
    {"UnknownEscape",
     "\nSTRINGTABLE BEGIN 1 \"a\\qb\" END\n",
     {},
     "line 2: ",
     "unknown escape sequence"},
    {"UnterminatedComment",
     "STRINGTABLE BEGIN 1 \"a\" END\n/* open\n\n",
     {},
     "line 2: ",
     "unterminated comment"},
    {"UnbalancedEnd",
     "STRINGTABLE BEGIN 1 \"a\" END\nEND\n",
     {},
     "line 2: ",
     "'END' without a matching BEGIN"},
    {"UnbalancedBrace", "\n}\n", {}, "line 2: ", "'}' without a matching BEGIN"},
    {"MissingEnd",
     kDialogHead + "  LTEXT \"a\", 1, 1, 1, 1, 1\n",
     {},
     "line 3: ",
     "dialog 1 begun at line 1 has no END"},
    {"MissingBegin",
     "1 DIALOGEX 0, 0, 1, 1\nLTEXT \"a\", 1, 1, 1, 1, 1\nEND\n",
     {},
     "line 2: ",
     "expected BEGIN"},
    {"MissingInclude",
     "// first\n#include \"nothere.h\"\n",
     {},
     "line 2: ",
     "cannot open include file \"nothere.h\""},
    {"ErrorInIncludedFile",
     "#include \"bad.h\"\n",
     {{"bad.h", "#define A 1\n#bogus\n"}},
     "bad.h:2: ",
     "unknown preprocessor directive '#bogus'"},
    {"StatementErrorInIncludedFile",
     "#include \"bad.h\"\n",
     {{"bad.h", "\n\nWHAT\n"}},
     "bad.h:3: ",
     "unknown statement 'WHAT'"},
    {"NumberOutOfRange",
     "STRINGTABLE BEGIN\n  4294967296 \"x\"\nEND\n",
     {},
     "line 2: ",
     "number 4294967296 is out of the 32-bit range"},
    {"HexOutOfRange",
     kDialogHead + "  LTEXT \"a\", 0x1FFFFFFFF, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "out of the 32-bit range"},
    {"HugeNumber",
     "1 BITMAP \"a\"\n" + Repeated("9", 5000) + " BITMAP \"b\"\n",
     {},
     "line 2: ",
     "out of the 32-bit range"},
    {"SumOutOfRange", "\n0xFFFFFFFF + 1 BITMAP \"a\"\n", {}, "line 2: ", "out of the 32-bit range"},
    {"ResourceIdOutOfRange",
     "70000 BITMAP \"a.bmp\"\n",
     {},
     "line 1: ",
     "resource id 70000 is out of range"},
    {"ControlIdOutOfRange",
     kDialogHead + "  LTEXT \"a\", 0x80000000, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "control id 2147483648 is out of range"},
    {"CoordinateOutOfRange",
     "1 DIALOGEX 0, 0, 40000, 1\nBEGIN\nEND\n",
     {},
     "line 1: ",
     "coordinate 40000 is out of range"},
    {"MalformedNumber", "\n12abc BITMAP \"a\"\n", {}, "line 2: ", "malformed number '12abc'"},
    {"DuplicateStringId",
     "STRINGTABLE BEGIN 1 \"a\"\nEND\nSTRINGTABLE\nBEGIN\n  1 \"b\"\nEND\n",
     {},
     "line 5: ",
     "duplicate string id 1"},
    {"DuplicateDialogId",
     "1 DIALOG 0, 0, 1, 1 BEGIN END\n1 DIALOGEX 0, 0, 1, 1 BEGIN END\n",
     {},
     "line 2: ",
     "duplicate dialog id 1"},
    {"DuplicateBitmapId",
     "1 BITMAP \"a\"\n1 BITMAP \"b\"\n",
     {},
     "line 2: ",
     "duplicate bitmap id 1"},
    {"UnknownClass",
     kDialogHead + "  CONTROL \"\", 1, \"SysListView32\", 0, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "unknown control class \"SysListView32\""},
    {"NumericTextOnAButton",
     kDialogHead + "  CONTROL 5, 1, \"Button\", 0, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "numeric text is only valid for a bitmap picture"},
    {"PictureNamedByText",
     kDialogHead + "  CONTROL \"pic\", 1, \"Static\", SS_BITMAP, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "names its bitmap by number"},
    {"NotOutsideAStyle",
     kDialogHead + "  LTEXT \"a\", NOT 1, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "NOT is only allowed in a style"},
    {"MissingComma",
     kDialogHead + "  LTEXT \"a\" 1, 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "expected ','"},
    {"TextWhereIdBelongs",
     kDialogHead + "  EDITTEXT \"a\", 1, 1, 1, 1\nEND\n",
     {},
     "line 3: ",
     "expected a number or a name"},
    {"UnexpectedCharacter", "\n1 BITMAP 'a'\n", {}, "line 2: ", "unexpected '''"},
    {"ControlByte", "\n\n1 BITMAP \x01\n", {}, "line 3: ", "unexpected byte 0x01"},
    {"DeepParentheses",
     Repeated("(", 100000) + "1" + Repeated(")", 100000) + " BITMAP \"a\"\n",
     {},
     "line 1: ",
     "nested too deeply"},
    {"LongUnaryChain",
     "\n" + Repeated("- ", 100000) + "1 BITMAP \"a\"\n",
     {},
     "line 2: ",
     "nested too deeply"},
    {"RecursiveInclude",
     "#include \"self.h\"\n",
     {{"self.h", "\n#include \"self.h\"\n"}},
     "self.h:2: ",
     "nested too deeply"},
    {"MutuallyRecursiveDefines",
     "#define A B\n#define B A\n\nA BITMAP \"x\"\n",
     {},
     "line 4: ",
     "unknown statement 'A'"},
    {"ExponentialDefines",
     [] {
         std::string s;
         // Each name stands for the next one twice, so M0 would grow to 2^40 uses of M40.
         for (int i = 0; i < 40; ++i) {
             s += "#define M" + std::to_string(i) + " M" + std::to_string(i + 1) + " M" +
                  std::to_string(i + 1) + "\n";
         }
         return s + "#define M40\nM0\n";
     }(),
     {},
     "line 42: ",
     "expands too far"},
    {"ExponentialTokens",
     [] {
         std::string s = "STRINGTABLE BEGIN 1 \"a\" END\n";
         for (int i = 0; i < 40; ++i) {
             // The same doubling, but with real tokens: T0 would become a sum of 2^40 ones. The
             // reader has to stop while expanding, long before there is a value to check against
             // the 32-bit range.
             s += "#define T" + std::to_string(i) + " (T" + std::to_string(i + 1) + "+T" +
                  std::to_string(i + 1) + ")\n";
         }
         return s + "#define T40 1\nT0 BITMAP \"a\"\n";
     }(),
     {},
     "line 43: ",
     "expand too far"},
    {"MissingEndif", "\n#ifdef X\n#if 1\n#endif\n", {}, "line 2: ", "#ifdef has no #endif"},
    {"StrayEndif", "\n\n#endif\n", {}, "line 3: ", "#endif without #if"},
    {"ElseAfterElse", "#if 1\n#else\n#else\n#endif\n", {}, "line 3: ", "#else after #else"},
    {"ErrorDirective",
     "#ifndef X\n#error X must be set\n#endif\n",
     {},
     "line 2: ",
     "#error X must be set"},
    {"FunctionLikeMacro",
     "#define F(x) x\n\nF(1) BITMAP \"a\"\n",
     {},
     "line 3: ",
     "function-like macro 'F' is not supported"},
    {"BadCondition", "\n#if 1 +\n#endif\n", {}, "line 2: ", "expected a number or a name"},
    {"UnquotedInclude", "#include resource.h\n", {}, "line 1: ", "quoted file name"},
    {"UnknownDirective", "\n#import \"x\"\n", {}, "line 2: ", "unknown preprocessor directive"},
    {"TopLevelString", "\n\"text\"\n", {}, "line 2: ", "expected a statement"},
    {"ZeroFontSize",
     "1 DIALOGEX 0, 0, 1, 1\nFONT 0, \"MS Sans Serif\"\nBEGIN END\n",
     {},
     "line 2: ",
     "font size 0 is out of range"},
};

class BadScript : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadScript, FailsNamingTheLine) {
    const BadCase& c = GetParam();
    std::string error;
    const std::optional<Script> script = ParseScript(c.script, Files(c.files), error);
    // EXPECT and not ASSERT, so that a script wrongly accepted still shows what is in the error
    // text.
    EXPECT_FALSE(script.has_value());
    // The location must open the message, while the wording is looked for anywhere in it. A
    // message may therefore gain detail without a change to the table.
    EXPECT_THAT(error, ::testing::StartsWith(std::string(c.where)));
    EXPECT_THAT(error, ::testing::HasSubstr(std::string(c.message)));
}

INSTANTIATE_TEST_SUITE_P(Inline, BadScript, ::testing::ValuesIn(kBadCases), CaseName<BadCase>);

TEST(RcScript, WithoutAResolverEveryQuotedIncludeIsMissing) {
    std::string error;
    // A resolver that holds no function must act like one that finds nothing, and must not be
    // called.
    EXPECT_FALSE(ParseScript("#include \"resource.h\"\n", ui::rc::IncludeResolver{}, error));
    // Here the whole message is compared, so this test also fixes the form of location, text and
    // quoted name.
    EXPECT_EQ(error, "line 1: cannot open include file \"resource.h\"");
}

TEST(RcScript, EmptyScriptIsEmpty) {
    std::string error;
    // No statements at all is a valid script and not an error.
    const std::optional<Script> script = ParseScript("", kNoFiles, error);
    ASSERT_TRUE(script.has_value()) << error;
    EXPECT_TRUE(script->strings.empty());
    EXPECT_TRUE(script->dialogs.empty());
    EXPECT_TRUE(script->bitmaps.empty());
}

// Every cut and many random corruptions of the real script end in a result
// or in a message with a location, never in a crash.
TEST(RcScript, DamagedScriptsNeverCrash) {
    const std::optional<std::string> text = ReadResource("Vibrel.rc");
    ASSERT_TRUE(text.has_value());
    // Either outcome is fine, but a failure must name its place, in the script itself or in
    // resource.h, followed by some text. A failed ASSERT ends only this lambda, so the remaining
    // damaged scripts are still tried.
    const auto check = [](const std::string& damaged) {
        std::string error;
        const std::optional<Script> script = ParseScript(damaged, ReadResource, error);
        if (!script) {
            ASSERT_THAT(error, ::testing::MatchesRegex("(line [0-9]+|resource\\.h:[0-9]+): .+"))
                << damaged;
        }
    };
    constexpr std::size_t kCutStep = 17;
    // Tries the first 0, 17, 34 and so on bytes. The cuts may fall inside a string, a comment, a
    // name or a conditional block, and the first of them is the empty script.
    for (std::size_t cut = 0; cut < text->size(); cut += kCutStep) {
        check(text->substr(0, cut));
    }
    // A fixed seed and a generator whose sequence the C++ standard lays down make each run damage
    // the script in the same way, so a failure can be repeated as long as Vibrel.rc is unchanged.
    std::mt19937 random(20240611u);
    constexpr int kCorruptions = 600;
    // Pieces that open or close something, numbers beyond 32 bits and a lone first byte of a UTF-8
    // pair. The zero byte needs its length given, since a view made from the bare literal would
    // end before it.
    const std::string_view kPieces[] = {"\"",          "/*",       "(",
                                        ")",           ",",        "|",
                                        "NOT",         "BEGIN",    "END",
                                        "#if 1\n",     "#endif\n", "\n#include \"resource.h\"\n",
                                        "\\",          "\xC3",     std::string_view("\0", 1),
                                        "99999999999", "-"};
    for (int i = 0; i < kCorruptions; ++i) {
        std::string damaged = *text;
        // One to four edits pile up on the same copy. They can erase at most 4 * 8 = 32 bytes in
        // all, so in a script longer than that the remainder by damaged.size() below never divides
        // by zero.
        const int edits = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t at = random() % damaged.size();
            const std::string_view piece = kPieces[random() % std::size(kPieces)];
            switch (random() % 3) {
                case 0:
                    damaged.insert(at, piece);
                    break;
                case 1:
                    // Removes 1 to 8 bytes; near the end erase stops at the last byte by itself.
                    damaged.erase(at, 1 + random() % 8);
                    break;
                default:
                    // Any byte value may result, including zero and bytes that are not valid
                    // UTF-8.
                    damaged[at] = static_cast<char>(random() % 256);
                    break;
            }
        }
        check(damaged);
    }
}

}  // namespace
