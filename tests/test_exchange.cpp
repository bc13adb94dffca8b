// The host's exchange of lengths and times on a framework dialog: what the
// fields show in each length unit and time mode, what typed text reads back
// as, and the refusals with their messages, their focus and the fields after
// them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "data/test_resource.h"
#include "host/exchange.h"
#include "host/types.h"
#include "host_codes.h"
#include "rig_fixture.h"
#include "ui/data_exchange.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"
#include "ui/module.h"

// Drives a dialog with two lengths and two times through scripted keystrokes and checks what each
// field shows, reads back or refuses. A test queues typing, key presses and snapshots first, and
// Run then plays them while the modal dialog is open, so results can be checked once it has
// returned. The dialog exchanges its fields in a fixed order and stops at the first refusal, which
// is why the second length and time serve as witnesses: they keep their old values when an earlier
// field is refused. Parameter tables hold the cases for units, time modes and frame rates.
ui::Module* TestExchangeResources();

namespace {

namespace ux = ui::headless;

using namespace fixture;  // unit codes and time modes
// A unit code that the shown cases expect to be treated as centimetres, both when showing and when
// reading.
constexpr int kUnknownUnit = 7;

// A time mode that the cases expect to behave like frames.
constexpr int kUnknownMode = 9;

constexpr int kRate = 25;
constexpr std::int32_t kSecond = Time::kTicksPerSecond;
// 5400 ticks, as 158 of them make the 853200 of kWorkedTicks. The division leaves no remainder, so
// whole frame numbers convert to ticks without rounding.
constexpr std::int32_t kFrameAt25 = kSecond / kRate;
constexpr std::int32_t kWorkedTicks = 853200;  // 6.32 s, frame 158 at 25 fps
constexpr std::int32_t kSecondsPerHour = 3600;
// 3600 times 135000 is 486000000 ticks, which still fits the 32-bit tick count; about four and a
// half hours would not.
constexpr std::int32_t kHour = kSecondsPerHour * kSecond;
// One second and two and a half frames at 25 fps.
constexpr std::int32_t kSecondAndHalfFrames = kSecond + 5 * kFrameAt25 / 2;

// The ranges the dialog validates: 0 to 100 cm, 0 to 10000 s.
constexpr float kMinimumLength = 0.0f;
// In centimetres, like the lengths themselves. The refusals convert it to the project's unit, so a
// metre project reads 1 m.
constexpr float kMaximumLength = 100.0f;
// 10000 s is 250000 frames at 25 fps and 02:46:40:00 in SMPTE notation, the upper bounds quoted by
// the range messages.
constexpr double kLastSecond = 10000.0;

// The caption OnlyBox expects on a refusal's message box.
constexpr const char* kCaption = "Lengths and times";

Time Ticks(std::int32_t ticks) {
    return Time::FromTicks(ticks);
}

// A length and a time with their ranges, then a length and a time after them.
class ExchangeDialog : public ui::Dialog {
public:
    ExchangeDialog() : ui::Dialog(IDD_EXCHANGE, static_cast<HWND>(nullptr)) {}

    // Held in centimetres whatever unit the project shows. Its digits make a demanding round trip,
    // since most units turn it into a long fraction.
    float length = 9.80665f;
    Time time = Ticks(kWorkedTicks);
    float lengthAfter = 2.5f;
    Time timeAfter = Ticks(kSecond);
    int framesPerSecond = kRate;
    // Applies to both time fields, as does framesPerSecond, so a test that changes either one
    // changes how timeAfter is shown and read too.
    int timeMode = kFrames;
    // Switched off by tests whose values lie outside the ranges, such as 250 cm or frame -1, so
    // that OK can read them back without a range refusal.
    bool validate = true;
    // Reads while the length is typed, and their results.
    bool readWhileTyping = false;
    // One entry for each update of the length field while readWhileTyping is set: true where
    // UpdateData took all the fields, false where it stopped at one.
    std::vector<bool> liveReads;

protected:
    // Runs for both directions, filling the fields and reading them. The order matters: each range
    // check directly follows the exchange of its value, and a refusal ends the pass, so an error
    // in the length leaves the time and both later fields unread. The two later fields have no
    // range check.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Unit(dx, IDC_LENGTH, length);
        if (validate)
            DDV_MinMaxUnit(dx, length, kMinimumLength, kMaximumLength);
        DDX_Time(dx, IDC_TIME, time, framesPerSecond, timeMode, 0);
        if (validate)
            DDV_MinMaxTime(dx, time, Time(0.0), Time(kLastSecond), framesPerSecond, timeMode);
        DDX_Unit(dx, IDC_LENGTH_AFTER, lengthAfter);
        DDX_Time(dx, IDC_TIME_AFTER, timeAfter, framesPerSecond, timeMode, 0);
    }

    bool OnMessage(int id, ui::Notification code) override;

private:
    // Reads the whole dialog from inside the update notification, that is, after a single typed
    // character. The text may well be half finished at that point, and the read must then fail
    // without a message box.
    void OnLengthUpdate() {
        if (readWhileTyping)
            liveReads.push_back(UpdateData(true));
    }

    static const ui::MessageMapEntry<ExchangeDialog> kMessageMap[];
};

// Routes the length field's updates alone; typing in the other three fields calls no handler here.
const ui::MessageMapEntry<ExchangeDialog> ExchangeDialog::kMessageMap[] = {
    {IDC_LENGTH, ui::Notification::Update, &ExchangeDialog::OnLengthUpdate},
};

bool ExchangeDialog::OnMessage(int id, ui::Notification code) {
    return ui::DispatchMessage(*this, kMessageMap, id, code);
}

// Holds one dialog per test, set up before Run. The headless state is reset on both sides of a
// test, so queued steps and recorded message boxes do not leak into the next one.
class ExchangeTest : public fixture::HostTest {
protected:
    void SetUp() override {
        fixture::HostTest::SetUp();
        ux::Reset();
    }
    // StepProblems is read before Reset, which starts the headless record afresh. A script that
    // went wrong therefore fails its test even if the other expectations happened to hold.
    void TearDown() override {
        EXPECT_EQ(ux::StepProblems(), std::vector<std::string>{});
        ux::Reset();
        fixture::HostTest::TearDown();
    }

    // Plays the queued steps and returns the id that closed the dialog. The scope has to live
    // until DoModal returns, so that the test's own module state is the current one while the
    // dialog is open.
    int Run() {
        const ui::ModuleStateScope scope(state);
        return dialog.DoModal();
    }

    // Queues a snapshot at this place in the script. Nothing is in views until Run reaches the
    // step, and two calls give two entries in script order.
    void Look() {
        ux::Inspect([this](const ux::DialogView& v) { views.push_back(v); });
    }

    // The one message box shown, checked for the dialog's warning.
    ux::MessageBoxRecord OnlyBox() {
        const std::vector<ux::MessageBoxRecord> boxes = ux::MessageBoxes();
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The early return below keeps boxes[0] from being read when there is no
        // box.
        EXPECT_EQ(boxes.size(), 1u);
        if (boxes.empty())
            return {};
        EXPECT_EQ(boxes[0].caption, kCaption);
        EXPECT_EQ(boxes[0].Icon(), ui::kIconWarning);
        return boxes[0];
    }

    // Declared before the dialog, so it is built first and destroyed last.
    ui::ModuleState state{TestExchangeResources()};
    ExchangeDialog dialog;
    std::vector<ux::DialogView> views;
};

// --- Lengths -----------------------------------------------------------------------

struct ShownLength {
    const char* name;
    int unit;
    // Both the value put into the dialog and the value expected after OK has read the shown text.
    float centimetres;
    const char* text;
};

// Found by the test framework through the argument's namespace, so a failing case is printed by
// its name and not as raw bytes.
void PrintTo(const ShownLength& c, std::ostream* os) {
    *os << c.name;
}

class LengthShown : public ExchangeTest, public ::testing::WithParamInterface<ShownLength> {};

// The text has to be short yet exact enough to give the same float again. In yards 9.80665 cm
// needs eight digits: 0.10724683 gives 9.80665 back, while 0.1072468 would give about 9.806647, a
// different float.
TEST_P(LengthShown, AsTheShortestTextThatReadsBack) {
    project().measurementUnits = GetParam().unit;
    dialog.validate = false;
    dialog.length = GetParam().centimetres;
    Look();
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    ASSERT_EQ(views.size(), 1u);
    // The snapshot was taken before Enter, so this is the text written when the dialog opened.
    EXPECT_EQ(views[0][IDC_LENGTH].text, GetParam().text);
    // OK reads the shown text back as the very same float.
    EXPECT_EQ(dialog.length, GetParam().centimetres);
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

// Besides the units, the cases cover the edges of the notation: whole results drop the decimal
// point, minus zero loses its sign, and very small or large values turn to an exponent. Minus zero
// passes the read-back check because the two zeros compare equal. The names become part of the
// test names, so they must be unique and without spaces.
INSTANTIATE_TEST_SUITE_P(
    Units, LengthShown,
    ::testing::Values(ShownLength{"Centimetres", kCm, 9.80665f, "9.80665 cm"},
                      ShownLength{"Millimetres", kMm, 9.80665f, "98.0665 mm"},
                      ShownLength{"Metres", kM, 9.80665f, "0.0980665 m"},
                      ShownLength{"Inches", kIn, 9.80665f, "3.860886 in"},
                      ShownLength{"Feet", kFt, 9.80665f, "0.3217405 ft"},
                      ShownLength{"Yards", kYd, 9.80665f, "0.10724683 yd"},
                      ShownLength{"Kilometres", kKm, 9.80665f, "0.0000980665 km"},
                      ShownLength{"UnknownUnitAsCentimetres", kUnknownUnit, 9.80665f, "9.80665 cm"},
                      ShownLength{"WholeInches", kIn, 30.48f, "12 in"},
                      ShownLength{"WholeFeet", kFt, 91.44f, "3 ft"},
                      ShownLength{"WholeYard", kYd, 91.44f, "1 yd"},
                      ShownLength{"HalfMetres", kM, 250.0f, "2.5 m"},
                      ShownLength{"Negative", kCm, -3.5f, "-3.5 cm"},
                      ShownLength{"NegativeZero", kCm, -0.0f, "0 cm"},
                      ShownLength{"Tiny", kCm, 1e-7f, "1e-7 cm"},
                      ShownLength{"Huge", kCm, 1e20f, "1e20 cm"},
                      ShownLength{"EightDigits", kCm, 123456.789f, "123456.79 cm"},
                      ShownLength{"TenthInMillimetres", kMm, 0.1f, "1 mm"}),
    [](const ::testing::TestParamInfo<ShownLength>& c) { return c.param.name; });

struct TypedLength {
    const char* name;
    // The project's unit, which applies when the typed text has no suffix.
    int unit;
    const char* typed;
    float centimetres;
};

void PrintTo(const TypedLength& c, std::ostream* os) {
    *os << c.name;
}

class LengthRead : public ExchangeTest, public ::testing::WithParamInterface<TypedLength> {};

// A suffix overrides the project's unit for that one text: " -1e3 MM " is -1000 mm, hence -100 cm,
// even in a centimetre project. Spaces around the number and the case of the suffix do not matter.
TEST_P(LengthRead, BareNumbersInTheProjectsUnitSuffixesPickAnother) {
    project().measurementUnits = GetParam().unit;
    dialog.validate = false;
    ux::TypeText(IDC_LENGTH, GetParam().typed);
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(dialog.length, GetParam().centimetres);
    // Nobody typed here, so OK read the field's own shown text. In a yard or kilometre project
    // this is a second round trip, and 2.5 must survive it.
    EXPECT_EQ(dialog.lengthAfter, 2.5f);
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

// The expected value is always in centimetres: 3 ft is 3 times 30.48, or 91.44, and .5 in a
// kilometre project is 50000.
INSTANTIATE_TEST_SUITE_P(
    Texts, LengthRead,
    ::testing::Values(TypedLength{"Centimetres", kCm, "9.80665", 9.80665f},
                      TypedLength{"Metres", kM, "2.5", 250.0f},
                      TypedLength{"FeetSuffix", kCm, "3ft", 91.44f},
                      TypedLength{"SpacesExponentUpperCase", kCm, " -1e3 MM ", -100.0f},
                      TypedLength{"InchesInAMillimetreProject", kMm, "2.5 in", 6.35f},
                      TypedLength{"BareFoot", kFt, "1", 30.48f},
                      TypedLength{"LeadingPoint", kKm, ".5", 50000.0f},
                      TypedLength{"TrailingPoint", kIn, "5.", 12.7f},
                      TypedLength{"CentimetresInAMetreProject", kM, "12 CM", 12.0f},
                      TypedLength{"Yard", kYd, "1 yd", 91.44f},
                      TypedLength{"MetresInACentimetreProject", kCm, "0.0980665 m", 9.80665f},
                      TypedLength{"UnknownUnitAsCentimetres", kUnknownUnit, "4", 4.0f}),
    [](const ::testing::TestParamInfo<TypedLength>& c) { return c.param.name; });

// Serves two kinds of refusal: text that is no length, and a length outside the range. The message
// is compared as a whole.
struct RefusedLength {
    const char* name;
    int unit;
    const char* typed;
    const char* message;
};

void PrintTo(const RefusedLength& c, std::ostream* os) {
    *os << c.name;
}

// The example in the message carries the project's unit, so each unit used in the cases needs its
// own text.
constexpr const char* kLengthFormCm =
    "Please enter a length, such as 2.5 or 2.5 cm (units: mm, cm, m, km, in, ft, yd).";
constexpr const char* kLengthFormM =
    "Please enter a length, such as 2.5 or 2.5 m (units: mm, cm, m, km, in, ft, yd).";
constexpr const char* kLengthFormFt =
    "Please enter a length, such as 2.5 or 2.5 ft (units: mm, cm, m, km, in, ft, yd).";

class LengthRefused : public ExchangeTest, public ::testing::WithParamInterface<RefusedLength> {};

// Two attempts in one dialog. The first Enter is refused and leaves the dialog open, the snapshot
// catches it in that state, and the corrected length lets the second Enter read all four fields.
TEST_P(LengthRefused, WithAMessageTheFocusAndTheFieldsAfterUntouched) {
    project().measurementUnits = GetParam().unit;
    ux::TypeText(IDC_LENGTH, GetParam().typed);
    ux::TypeText(IDC_TIME, "1");
    ux::TypeText(IDC_LENGTH_AFTER, "7 cm");
    ux::TypeText(IDC_TIME_AFTER, "2");
    ux::PressEnter();
    Look();
    // The suffix is needed because the unit differs by case: a bare 1 in the feet case would be
    // 30.48 cm, not 1. The 7 cm above has one for the same reason.
    ux::TypeText(IDC_LENGTH, "1 cm");
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);

    // One box in total also shows that the second Enter raised none.
    EXPECT_EQ(OnlyBox().text, GetParam().message);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].focus, IDC_LENGTH);
    // The refused text stays in the field for the user to correct; it is not replaced by the old
    // value.
    EXPECT_EQ(views[0][IDC_LENGTH].text, GetParam().typed);
    // The second OK read everything; the first had stopped at the length.
    EXPECT_EQ(dialog.length, 1.0f);
    // The typed frame number 1 is 5400 ticks at 25 fps.
    EXPECT_EQ(dialog.time, Ticks(kFrameAt25));
    EXPECT_EQ(dialog.lengthAfter, 7.0f);
    EXPECT_EQ(dialog.timeAfter, Ticks(2 * kFrameAt25));
}

// Cancels after the refusal, so no later OK hides what the first one wrote. The 7 cm was typed but
// lengthAfter is still 2.5, which shows that the read ended before that field.
TEST_P(LengthRefused, LeavesTheFieldsAsTheyWere) {
    project().measurementUnits = GetParam().unit;
    ux::TypeText(IDC_LENGTH, GetParam().typed);
    ux::TypeText(IDC_LENGTH_AFTER, "7 cm");
    ux::PressEnter();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(dialog.length, 9.80665f);
    EXPECT_EQ(dialog.time, Ticks(kWorkedTicks));
    EXPECT_EQ(dialog.lengthAfter, 2.5f);
}

// Number forms that a general parser might let through, such as inf, nan and 0x10, are refused
// like plain words. 1e39 has the right form but exceeds the largest float, about 3.4e38, and gets
// the same message.
INSTANTIATE_TEST_SUITE_P(
    Texts, LengthRefused,
    ::testing::Values(RefusedLength{"Word", kCm, "abc", kLengthFormCm},
                      RefusedLength{"Empty", kCm, "", kLengthFormCm},
                      RefusedLength{"Blank", kCm, "   ", kLengthFormCm},
                      RefusedLength{"UnknownSuffix", kM, "2.5 feet", kLengthFormM},
                      RefusedLength{"BeyondAFloat", kFt, "1e39", kLengthFormFt},
                      RefusedLength{"TwoSuffixes", kCm, "2 cm cm", kLengthFormCm},
                      RefusedLength{"DecimalComma", kCm, "1,5", kLengthFormCm},
                      RefusedLength{"Infinity", kCm, "inf", kLengthFormCm},
                      RefusedLength{"NotANumber", kCm, "nan", kLengthFormCm},
                      RefusedLength{"Hexadecimal", kCm, "0x10", kLengthFormCm},
                      RefusedLength{"TwoSigns", kFt, "--1", kLengthFormFt},
                      RefusedLength{"ExponentWithoutDigits", kCm, "2.5e", kLengthFormCm},
                      // Inside the range: the form is refused, not the value.
                      RefusedLength{"SuffixAlone", kM, "m", kLengthFormM}),
    [](const ::testing::TestParamInfo<RefusedLength>& c) { return c.param.name; });

class LengthOutOfRange : public ExchangeTest,
                         public ::testing::WithParamInterface<RefusedLength> {};

// The text is a proper length here, so it passes DDX_Unit and is refused by DDV_MinMaxUnit. The
// bounds are given in the project's unit even if another was typed: 1.01 m in a centimetre project
// is answered with 0 cm to 100 cm.
TEST_P(LengthOutOfRange, NamesTheRangeInTheProjectsUnit) {
    project().measurementUnits = GetParam().unit;
    ux::TypeText(IDC_LENGTH, GetParam().typed);
    ux::TypeText(IDC_LENGTH_AFTER, "7 cm");
    ux::PressEnter();
    Look();
    // A refused OK does not close the dialog, so the script needs this step to end Run.
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(OnlyBox().text, GetParam().message);
    EXPECT_EQ(views.at(0).focus, IDC_LENGTH);
    EXPECT_EQ(dialog.lengthAfter, 2.5f);
    EXPECT_EQ(dialog.time, Ticks(kWorkedTicks));
}

// 100 cm divided by 2.54 is 39.37008 in, so 40 in, which is 101.6 cm, is just outside. -0.001 m is
// -0.1 cm, just below zero.
INSTANTIATE_TEST_SUITE_P(
    Bounds, LengthOutOfRange,
    ::testing::Values(
        RefusedLength{"AboveInCentimetres", kCm, "100.5",
                      "Please enter a length from 0 cm to 100 cm."},
        RefusedLength{"BelowInMetres", kM, "-0.001", "Please enter a length from 0 m to 1 m."},
        RefusedLength{"AboveInMillimetres", kMm, "1001",
                      "Please enter a length from 0 mm to 1000 mm."},
        RefusedLength{"AboveInInches", kIn, "40",
                      "Please enter a length from 0 in to 39.37008 in."},
        RefusedLength{"SuffixBeyond", kCm, "1.01 m", "Please enter a length from 0 cm to 100 cm."}),
    [](const ::testing::TestParamInfo<RefusedLength>& c) { return c.param.name; });

// Both bounds belong to the range. 1 m must convert to no more than 100 cm, and -0 must not count
// as below the minimum.
TEST_F(ExchangeTest, LengthBoundsThemselvesAreAccepted) {
    for (const char* typed : {"100", "1 m", "0", "-0"}) {
        SCOPED_TRACE(typed);
        ux::Reset();
        // A new dialog for each text, so no pass starts from the length the previous one read. Run
        // works on the member dialog, which is why the module scope is opened by hand below.
        ExchangeDialog bounded;
        ux::TypeText(IDC_LENGTH, typed);
        ux::PressEnter();
        const ui::ModuleStateScope scope(state);
        EXPECT_EQ(bounded.DoModal(), ui::kIdOk);
        EXPECT_TRUE(ux::MessageBoxes().empty());
    }
}

// Neither value has a text that could be read back, so the field opens empty. An untouched OK then
// meets an empty field and asks for a length, just as if the user had cleared it.
TEST_F(ExchangeTest, LengthThatIsNoNumberShowsEmptyAndIsAskedFor) {
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ux::Reset();
        // Reset does not know this vector; without the clear, the second pass would count four
        // views.
        views.clear();
        dialog.length = bad;
        Look();
        ux::PressEnter();
        Look();
        ux::TypeText(IDC_LENGTH, "3");
        ux::PressEnter();
        EXPECT_EQ(Run(), ui::kIdOk);
        ASSERT_EQ(views.size(), 2u);
        EXPECT_EQ(views[0][IDC_LENGTH].text, "");
        EXPECT_EQ(OnlyBox().text, kLengthFormCm);
        EXPECT_EQ(views[1].focus, IDC_LENGTH);
        EXPECT_EQ(dialog.length, 3.0f);
    }
}

// Reads made while typing fail quietly: "2 f" gives false, but no box appears and the focus stays,
// so the next key still lands in the field.
TEST_F(ExchangeTest, HalfTypedLengthIsNoRefusal) {
    dialog.readWhileTyping = true;
    ux::TypeText(IDC_LENGTH, "2 ft");
    Look();
    ux::PressEscape();
    Run();
    // "2", "2 ", "2 f", "2 ft"
    EXPECT_EQ(dialog.liveReads, (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(ux::MessageBoxes().empty());
    EXPECT_EQ(views.at(0).focus, IDC_LENGTH);
    // 2 ft is 60.96 cm. The last live read stored it, and Escape does not take it back.
    EXPECT_EQ(dialog.length, 60.96f);
}

// The range check has to be as quiet as the form check. 2 and 25 are inside the range, the next
// three texts are not, and 250 mm is 25 cm and inside again.
TEST_F(ExchangeTest, HalfTypedLengthOutOfRangeIsStillTypedOn) {
    dialog.readWhileTyping = true;
    ux::TypeText(IDC_LENGTH, "250 mm");
    ux::PressEscape();
    Run();
    // "250" cm and "250 m" are beyond the range, but the user is still typing.
    EXPECT_EQ(dialog.liveReads, (std::vector<bool>{true, true, false, false, false, true}));
    EXPECT_TRUE(ux::MessageBoxes().empty());
    EXPECT_EQ(dialog.length, 25.0f);
}

// Calls the four functions without a dialog. With a null exchange object they must return at once
// and leave both values alone.
TEST_F(ExchangeTest, WithoutAnExchangeObjectNothingHappens) {
    float length = 1.5f;
    Time time = Ticks(kSecond);
    DDX_Unit(nullptr, IDC_LENGTH, length);
    DDV_MinMaxUnit(nullptr, length, kMinimumLength, kMaximumLength);
    DDX_Time(nullptr, IDC_TIME, time, kRate, kFrames, 0);
    DDV_MinMaxTime(nullptr, time, Time(0.0), Time(kLastSecond), kRate, kFrames);
    EXPECT_EQ(length, 1.5f);
    EXPECT_EQ(time, Ticks(kSecond));
}

// --- Times -------------------------------------------------------------------------

struct ShownTime {
    const char* name;
    int mode;
    // A rate below 1 counts as 1, so one frame is then a whole second.
    int fps;
    std::int32_t ticks;
    const char* text;
};

void PrintTo(const ShownTime& c, std::ostream* os) {
    *os << c.name;
}

class TimeShown : public ExchangeTest, public ::testing::WithParamInterface<ShownTime> {};

// Shows the time, presses Enter without typing and expects the same tick count. Four decimals are
// enough at 25 fps: one tick is 0.000185 frames, shown as 0.0002, which reads as 1.08 ticks and
// rounds to 1 again.
TEST_P(TimeShown, InTheFieldsNotationAndReadsBack) {
    dialog.validate = false;
    dialog.timeMode = GetParam().mode;
    dialog.framesPerSecond = GetParam().fps;
    dialog.time = Ticks(GetParam().ticks);
    Look();
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0][IDC_TIME].text, GetParam().text);
    EXPECT_EQ(dialog.time.GetTicks(), GetParam().ticks);
}

// 853200 ticks are 6.32 s, so SMPTE shows 6 seconds and 8 frames, and at a rate of 1 the frame
// number is 6.32 itself. A part of a frame is kept as a decimal on the last SMPTE field.
INSTANTIATE_TEST_SUITE_P(
    Modes, TimeShown,
    ::testing::Values(ShownTime{"Frames", kFrames, kRate, kWorkedTicks, "158"},
                      ShownTime{"Cels", kCels, kRate, kWorkedTicks, "158"},
                      ShownTime{"Smpte", kSmpte, kRate, kWorkedTicks, "00:00:06:08"},
                      ShownTime{"UnknownModeAsFrames", kUnknownMode, kRate, kWorkedTicks, "158"},
                      ShownTime{"RateBelowOneAsOne", kFrames, 0, kWorkedTicks, "6.32"},
                      ShownTime{"HalfFrame", kFrames, kRate, kSecondAndHalfFrames, "27.5"},
                      ShownTime{"SmpteHalfFrame", kSmpte, kRate, kSecondAndHalfFrames,
                                "00:00:01:02.5"},
                      ShownTime{"Negative", kFrames, kRate, -kFrameAt25, "-1"},
                      ShownTime{"SmpteNegative", kSmpte, kRate, -kFrameAt25, "-00:00:00:01"},
                      ShownTime{"Zero", kFrames, kRate, 0, "0"},
                      ShownTime{"SmpteZero", kSmpte, kRate, 0, "00:00:00:00"},
                      ShownTime{"SmpteHour", kSmpte, 30, kHour, "01:00:00:00"},
                      ShownTime{"HourOfFrames", kFrames, 30, kHour, "108000"},
                      ShownTime{"OneTick", kFrames, kRate, 1, "0.0002"},
                      ShownTime{"TwoFramesAndATick", kFrames, kRate, 2 * kFrameAt25 + 1, "2.0002"}),
    [](const ::testing::TestParamInfo<ShownTime>& c) { return c.param.name; });

struct TypedTime {
    const char* name;
    int mode;
    int fps;
    const char* typed;
    std::int32_t ticks;
};

void PrintTo(const TypedTime& c, std::ostream* os) {
    *os << c.name;
}

class TimeRead : public ExchangeTest, public ::testing::WithParamInterface<TypedTime> {};

// Ticks are whole numbers, so a fraction of a frame has to be rounded, and ties move away from
// zero on both sides. Rounding ties to the even number would give 562, 0 and 4 where the cases
// expect 563, 1 and 5.
TEST_P(TimeRead, ToTicksRoundedHalfAwayFromZero) {
    dialog.validate = false;
    dialog.timeMode = GetParam().mode;
    dialog.framesPerSecond = GetParam().fps;
    ux::TypeText(IDC_TIME, GetParam().typed);
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(dialog.time.GetTicks(), GetParam().ticks);
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

// SMPTE fields are counted from the right: 6:08 is 6 seconds and 8 frames. A lone field is a plain
// frame count and may exceed the rate, so 158 is accepted at 25 fps.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeRead,
    ::testing::Values(TypedTime{"Frames", kFrames, kRate, "158", kWorkedTicks},
                      TypedTime{"Cels", kCels, kRate, "158", kWorkedTicks},
                      TypedTime{"Smpte", kSmpte, kRate, "00:00:06:08", kWorkedTicks},
                      TypedTime{"SmpteTwoFields", kSmpte, kRate, "6:08", kWorkedTicks},
                      TypedTime{"SmpteOneField", kSmpte, kRate, "158", kWorkedTicks},
                      TypedTime{"SmpteHour", kSmpte, kRate, "1:00:00:00", kHour},
                      TypedTime{"SmpteNegative", kSmpte, kRate, "-00:00:00:01", -kFrameAt25},
                      TypedTime{"SmpteFraction", kSmpte, kRate, "00:00:01:02.5",
                                kSecondAndHalfFrames},
                      TypedTime{"HalfFrame", kFrames, kRate, "27.5", kSecondAndHalfFrames},
                      TypedTime{"Negative", kFrames, kRate, "-1", -kFrameAt25},
                      TypedTime{"Spaces", kFrames, kRate, " 12 ", 12 * kFrameAt25},
                      TypedTime{"PlusSign", kFrames, kRate, "+3", 3 * kFrameAt25},
                      TypedTime{"RateBelowOneAsOne", kFrames, 0, "1", kSecond},
                      TypedTime{"UnknownModeAsFrames", kUnknownMode, kRate, "158", kWorkedTicks},
                      // 562.5, 0.5 and 4.5 ticks: ties go away from zero.
                      TypedTime{"TieUp", kFrames, 24, "0.1", 563},
                      TypedTime{"TieDown", kFrames, 24, "-0.1", -563},
                      TypedTime{"HalfTick", kFrames, 27, "0.0001", 1},
                      TypedTime{"MinusHalfTick", kFrames, 27, "-0.0001", -1},
                      TypedTime{"FourAndAHalfTicks", kFrames, 30, "0.001", 5},
                      TypedTime{"SmpteTie", kSmpte, 24, "00:00:00:00.1", 563},
                      // 1.08 and 1.62 ticks: to the nearest.
                      TypedTime{"NearestBelow", kFrames, kRate, "0.0002", 1},
                      TypedTime{"NearestAbove", kFrames, kRate, "0.0003", 2}),
    [](const ::testing::TestParamInfo<TypedTime>& c) { return c.param.name; });

// Used for text that is no time and, further down, for times outside the range.
struct RefusedTime {
    const char* name;
    int mode;
    int fps;
    const char* typed;
    const char* message;
};

void PrintTo(const RefusedTime& c, std::ostream* os) {
    *os << c.name;
}

// The first number in the example is the frame rate, so it changes to 30 at 30 fps; 12.5 stays.
constexpr const char* kFrameForm25 = "Please enter a frame number, such as 25 or 12.5.";
constexpr const char* kSmpteForm25 =
    "Please enter a time as hh:mm:ss:ff with 0 to 24 frames, such as 00:00:01:00.";

class TimeRefused : public ExchangeTest, public ::testing::WithParamInterface<RefusedTime> {};

// The refusal falls in the middle of the exchange. The length before it has already been stored as
// 5 and stays so, while the time and both fields after it keep their old values although new text
// was typed.
TEST_P(TimeRefused, WithAMessageTheLengthReadAndTheFieldsAfterUntouched) {
    dialog.timeMode = GetParam().mode;
    dialog.framesPerSecond = GetParam().fps;
    ux::TypeText(IDC_LENGTH, "5");
    ux::TypeText(IDC_TIME, GetParam().typed);
    ux::TypeText(IDC_LENGTH_AFTER, "7");
    ux::TypeText(IDC_TIME_AFTER, "0");
    ux::PressEnter();
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(OnlyBox().text, GetParam().message);
    EXPECT_EQ(views.at(0).focus, IDC_TIME);
    EXPECT_EQ(dialog.length, 5.0f);
    EXPECT_EQ(dialog.time, Ticks(kWorkedTicks));
    EXPECT_EQ(dialog.lengthAfter, 2.5f);
    EXPECT_EQ(dialog.timeAfter, Ticks(kSecond));
}

// 400000 frames at 25 fps are 2160000000 ticks, more than 32 bits can hold, so the form message
// appears and not the range message. A frame field must stay below the rate, seconds below 60, and
// a fraction may stand only in the last field. Unlike lengths, times take no exponent.
INSTANTIATE_TEST_SUITE_P(
    Texts, TimeRefused,
    ::testing::Values(
        RefusedTime{"Word", kFrames, kRate, "abc", kFrameForm25},
        RefusedTime{"Empty", kFrames, kRate, "", kFrameForm25},
        RefusedTime{"Exponent", kFrames, kRate, "1e3", kFrameForm25},
        RefusedTime{"BeyondTheTickRange", kFrames, kRate, "400000", kFrameForm25},
        RefusedTime{"CelWord", kCels, kRate, "x", "Please enter a cel number, such as 25 or 12.5."},
        RefusedTime{"OtherRate", kFrames, 30, "?",
                    "Please enter a frame number, such as 30 or 12.5."},
        RefusedTime{"SmpteFrameAtTheRate", kSmpte, kRate, "00:00:06:25", kSmpteForm25},
        RefusedTime{"SmpteSixtySeconds", kSmpte, kRate, "00:60:00", kSmpteForm25},
        RefusedTime{"SmpteFiveFields", kSmpte, kRate, "1:2:3:4:5", kSmpteForm25},
        RefusedTime{"SmpteFractionNotLast", kSmpte, kRate, "00:00:01.5:00", kSmpteForm25},
        RefusedTime{"SmpteOtherRate", kSmpte, 30, "x",
                    "Please enter a time as hh:mm:ss:ff with 0 to 29 frames, such as "
                    "00:00:01:00."}),
    [](const ::testing::TestParamInfo<RefusedTime>& c) { return c.param.name; });

class TimeOutOfRange : public ExchangeTest, public ::testing::WithParamInterface<RefusedTime> {};

// DDX_Time accepts these texts and DDV_MinMaxTime refuses them. The message writes the bounds in
// the field's own mode and rate: 10000 s is frame 250000 at 25 fps and frame 300000 at 30.
TEST_P(TimeOutOfRange, NamesTheRangeInTheFieldsNotation) {
    dialog.timeMode = GetParam().mode;
    dialog.framesPerSecond = GetParam().fps;
    ux::TypeText(IDC_TIME, GetParam().typed);
    ux::TypeText(IDC_TIME_AFTER, "0");
    ux::PressEnter();
    Look();
    ux::PressEscape();
    EXPECT_EQ(Run(), ui::kIdCancel);
    EXPECT_EQ(OnlyBox().text, GetParam().message);
    EXPECT_EQ(views.at(0).focus, IDC_TIME);
    EXPECT_EQ(dialog.length, 9.80665f);
    EXPECT_EQ(dialog.timeAfter, Ticks(kSecond));
}

// The cases lie close to the bounds, down to half a frame above at 250000.5. In SMPTE, 02:46:40:00
// is 7200 + 2760 + 40 seconds, exactly the 10000 allowed.
INSTANTIATE_TEST_SUITE_P(
    Bounds, TimeOutOfRange,
    ::testing::Values(RefusedTime{"FramesBelow", kFrames, kRate, "-1",
                                  "Please enter a time from frame 0 to frame 250000."},
                      RefusedTime{"FramesAbove", kFrames, kRate, "250000.5",
                                  "Please enter a time from frame 0 to frame 250000."},
                      RefusedTime{"CelsBelow", kCels, kRate, "-1",
                                  "Please enter a time from cel 0 to cel 250000."},
                      RefusedTime{"SmpteBelow", kSmpte, kRate, "-00:00:00:01",
                                  "Please enter a time from 00:00:00:00 to 02:46:40:00."},
                      RefusedTime{"SmpteAbove", kSmpte, kRate, "02:46:40:01",
                                  "Please enter a time from 00:00:00:00 to 02:46:40:00."},
                      RefusedTime{"OtherRate", kFrames, 30, "300001",
                                  "Please enter a time from frame 0 to frame 300000."}),
    [](const ::testing::TestParamInfo<RefusedTime>& c) { return c.param.name; });

// Frame 250000 is 1350000000 ticks, equal to the bound and therefore allowed. The 0 goes into the
// time without a range and shows that the read went on past the check.
TEST_F(ExchangeTest, TimeBoundsThemselvesAreAccepted) {
    ux::TypeText(IDC_TIME, "250000");
    ux::TypeText(IDC_TIME_AFTER, "0");
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(dialog.time, Time(kLastSecond));
    EXPECT_EQ(dialog.timeAfter, Ticks(0));
    EXPECT_TRUE(ux::MessageBoxes().empty());
}

// Uses the dialog's defaults. The snapshot is queued before the typing, so it shows the 158 that
// came from the ticks, not the one typed afterwards.
TEST_F(ExchangeTest, WorkedExampleShowsFrame158AndReadsItBack) {
    Look();
    ux::TypeText(IDC_TIME, "158");
    ux::PressEnter();
    EXPECT_EQ(Run(), ui::kIdOk);
    EXPECT_EQ(views.at(0)[IDC_TIME].text, "158");
    EXPECT_EQ(views.at(0)[IDC_LENGTH].text, "9.80665 cm");
    EXPECT_EQ(dialog.time.GetTicks(), kWorkedTicks);
    EXPECT_EQ(dialog.length, 9.80665f);
}

}  // namespace
