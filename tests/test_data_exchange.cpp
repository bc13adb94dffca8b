// The dialog framework's data exchange: numbers shown and read back, the
// ranges it refuses with a message, and live reads while the user types.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ui_fixture.h"

namespace {

using namespace ui_fixture;

// --- Data exchange -----------------------------------------------------------------

struct FormatCase {
    double value;
    const char* text;
};

// GoogleTest finds this overload through the type's namespace and uses it to show the parameter in
// test listings and failures; without it the raw bytes would be printed.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.text;
}

class FormatDoubleTable : public ::testing::TestWithParam<FormatCase> {};

// The limit counts significant digits: 123456789012345 has exactly fifteen and stays as it is,
// while 1234567890123456 has sixteen and is rounded to 1.23456789012346e+15.
TEST_P(FormatDoubleTable, GeneralNotationFifteenDigits) {
    EXPECT_EQ(ui::FormatDouble(GetParam().value), GetParam().text);
}

// The table also fixes where the exponent form begins, with 0.0001 still plain and 0.00001 shown
// as 1e-05, and that negative zero loses its sign.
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

// The quotes make blanks, tabs and the empty text visible in the output.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseDoubleTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDoubleTable, DecimalNotationOnly) {
    // 7 is a marker: no accepted text reads as 7, so finding it afterwards shows that a refused
    // text left the variable alone.
    double value = 7;
    EXPECT_EQ(ui::ParseDouble(GetParam().text, value), GetParam().reads);
    EXPECT_EQ(value, GetParam().value);
}

// Blanks around the number, a leading plus and a missing digit on one side of the point are all
// fine. The "-0" case passes with either sign of zero, since the two compare equal.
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

// Among these are words and hexadecimal forms that the C library's strtod would take, and 1e999,
// which is too large for a double and must be refused, not turned into infinity.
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

// The user's actions are lined up before Run, which plays them against the open dialog. The
// members are looked at only after it has returned.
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
    // Any non-zero value shows as checked, but reading the box back gives 1, so the 5 does not
    // survive the OK.
    dialog.autoCheck = 5;
    Look();
    ux::PressEnter();
    Run(dialog);
    EXPECT_EQ(views.at(0)[IDC_AUTO_CHECK].check, kChecked);
    EXPECT_EQ(dialog.autoCheck, 1);
}

// Two fields are wrong, yet only one message appears: reading follows the order of the table, not
// the order of typing, and ends at the second field.
TEST_F(UiDialogTest, RefusalStopsAtTheFirstFailureInTableOrder) {
    FieldsDialog dialog;
    HWND handle = nullptr;
    // The window handle is taken while the dialog is open, to compare it later with the owner of
    // the message box.
    ux::Inspect([&](const ux::DialogView& v) { handle = v.handle; });
    ux::TypeText(IDC_THIRD, "also wrong");  // later in the table, typed first
    ux::TypeText(IDC_FIRST, "5");
    ux::TypeText(IDC_SECOND, "abc");
    ux::Click(IDC_AUTO_CHECK);
    ux::Click(ui::kIdOk);
    Look();
    // The refused OK leaves the dialog open, so it takes Escape to end it, and Run returns cancel.
    ux::PressEscape();
    EXPECT_EQ(Run(dialog), ui::kIdCancel);

    const std::vector<ux::MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Please enter a number.");
    EXPECT_EQ(boxes[0].textId, ui::kIdsEnterNumber);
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
    // The failing field and those after it keep their former values, the click on the check box
    // included; a refused read is not rolled back, so first already holds 5.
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

// UiDialogTest is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class RangeRefusal : public UiDialogTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeRefusal, NamesTheRange) {
    FieldsDialog dialog;
    ux::TypeText(GetParam().id, GetParam().typed);
    ux::TypeText(IDC_THIRD, "9");
    ux::Click(ui::kIdOk);
    Look();
    // 1 lies within both ranges, so the same correction works for either field and the second OK
    // goes through.
    ux::TypeText(GetParam().id, "1");
    ux::Click(ui::kIdOk);
    EXPECT_EQ(Run(dialog), ui::kIdOk);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, GetParam().message);
    EXPECT_EQ(Boxes()[0].Icon(), ui::kIconWarning);
    EXPECT_EQ(views.at(0).focus, GetParam().id);
    EXPECT_EQ(dialog.third, 9.0);
}

// The values lie barely outside, such as -1e-9 under a lower bound of 0. The lambda turns each
// name into part of the test's name, so names must be unique and free of blanks and punctuation.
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

// Both ranges include their ends: 100 is the top of the first field and -10 the bottom of the
// second.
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
    // Each click reads four times: "x" is refused with a message, the repeat is silent, "11"
    // brings the range message, and its repeat is silent again.
    dialog.On(IDC_APPLY, Notification::Clicked, [&] {
        results.push_back(dialog.UpdateData(true));
        results.push_back(dialog.UpdateData(true));
        dialog.SetDlgItemText(IDC_SECOND, "11");  // another message for the same field
        results.push_back(dialog.UpdateData(true));
        results.push_back(dialog.UpdateData(true));
        // Puts the wrong text back so that the second click starts from the same state as the
        // first.
        dialog.SetDlgItemText(IDC_SECOND, "x");
    });
    ux::TypeText(IDC_SECOND, "x");
    ux::Click(IDC_APPLY);
    ux::Click(IDC_APPLY);  // a new action tells again
    ux::PressEscape();
    Run(dialog);
    constexpr std::size_t kReads = 8;  // four per click
    // A silent refusal is still a refusal: all eight reads return false although only four
    // messages are shown.
    EXPECT_EQ(results, std::vector<bool>(kReads, false));
    std::vector<std::string> texts;
    for (const ux::MessageBoxRecord& box : Boxes())
        texts.push_back(box.text);
    EXPECT_THAT(texts,
                ElementsAre("Please enter a number.", "Please enter a number from -10 to 10.",
                            "Please enter a number.", "Please enter a number from -10 to 10."));
}

// Each Cut closes a piece of the list of received notifications, so pieces[1] holds what the Apply
// click caused and pieces[3] what the refused OK caused.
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
    // The full list for the click: the three edits written by UpdateData(false) do not appear,
    // while the single SetDlgItemText does.
    EXPECT_THAT(pieces[1], ElementsAre(Received{IDC_SECOND, Notification::KillFocus},
                                       Received{IDC_APPLY, Notification::Clicked},
                                       Received{IDC_THIRD, Notification::Update}));
    // Fatal, because the next lines index the first two entries.
    ASSERT_GE(pieces[3].size(), 2u);
    EXPECT_EQ(pieces[3][0], (Received{IDC_SECOND, Notification::KillFocus}));
    EXPECT_EQ(pieces[3][1], (Received{ui::kIdOk, Notification::Clicked}));
    EXPECT_EQ(CountOf(pieces[3], Notification::SetFocus), 0u);
    EXPECT_EQ(views.at(0).focus, IDC_SECOND);
    EXPECT_EQ(dialog.deliveredInExchange, 0);
    // The 9 did reach the control, so the exchange was silent but not skipped.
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
    // One read per typed character: "1" reads, "1e" is only half a number and fails, "1e2" reads
    // as 100.
    EXPECT_EQ(live, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(views.at(0).focus, IDC_FIRST);
    EXPECT_EQ(dialog.first, 100.0);
}

// Silence covers only the field being typed in. Here the first field reads well as 7, then the
// read reaches "abc" in the second, shows the message and moves the focus there.
TEST_F(UiDialogTest, LiveReadStillReportsAnotherFieldsRefusal) {
    FieldsDialog dialog;
    std::vector<bool> live;
    dialog.On(IDC_FIRST, Notification::Update, [&] { live.push_back(dialog.UpdateData(true)); });
    ux::TypeText(IDC_SECOND, "abc");
    ux::TypeText(IDC_FIRST, "7");
    Look();
    ux::PressEscape();
    Run(dialog);
    // Only the first field has a handler and a single character is typed into it, hence one read.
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
    // Exactly one box: the read made while "-" was being typed stayed silent, and the one from the
    // Apply click, with the text unchanged, reported it.
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Please enter a number.");
    EXPECT_EQ(views.at(0).focus, IDC_FIRST);
}

}  // namespace
