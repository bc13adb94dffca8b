/*
 * Checks the text form of times in both directions: ParseTime turns typed text into ticks,
 * FormatTime turns ticks into text, and RoundTrips joins the two. Tables of worked cases pin down
 * the accepted forms, the refused ones and the shown text; sweeps over rates and modes then
 * require that a shown time reads back to the same tick. A second has 135000 ticks, so a frame at
 * 25 fps is 5400 ticks, while at 16 fps it is 8437.5 and rounding matters. The last test pins the
 * wording of the prompts, whose limits are written in the same form as the times.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/types.h"
#include "host_codes.h"
#include "simhost/fileio/time_text.h"

using simhost::FormatTime;
using simhost::ParseTime;
using simhost::TimeFormMessage;
using simhost::TimeRangeMessage;

namespace {

using namespace fixture;  // time modes
// The tables expect a mode outside the known ones to act like kFrames, both when reading and when
// showing.
constexpr int kUnknownMode = 9;
const std::vector<int> kAllModes = {kSmpte, kFrames, kCels, kUnknownMode};
// At 16 and 48 fps a frame lasts 8437.5 and 2812.5 ticks, so odd frame numbers fall between two
// ticks. The other rates divide 135000 evenly.
const std::vector<int> kRates = {1, 16, 24, 25, 30, 48, 60};

constexpr std::int32_t kMaxTicks = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMinTicks = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kSecond = Time::kTicksPerSecond;
// Poisoned so a refused text that writes anyway shows up.
constexpr std::int32_t kUntouched = -777;

Time Ticks(std::int32_t ticks) {
    return Time::FromTicks(ticks);
}

}  // namespace

// The text is a decimal frame count, worth text * 135000 / fps ticks, rounded to the nearest tick.
// Blanks around the number, a leading sign and a missing digit group on one side of the point are
// accepted.
TEST(ParseTime, ReadsFrameNumbers) {
    struct Case {
        const char* text;
        int fps;
        int mode;
        std::int32_t ticks;
    };
    // 158 at 25 fps is 158 * 5400 = 853200. 2.0001 at 16 fps is 16875.84 ticks and rounds to
    // 16876. 15907.2862 at 1 fps ends 10 ticks below the 32-bit limit, which its neighbour
    // 15907.2863 in the refusal table crosses.
    const Case cases[] = {
        {"7", 25, kFrames, 37800},
        {"158", 25, kFrames, 853200},
        // 1/16 s is 8437.5 ticks, rounded away from zero.
        {"1", 16, kFrames, 8438},
        {"-1", 16, kFrames, -8438},
        {"2", 16, kFrames, 16875},
        {" 12.5 ", 25, kFrames, 67500},
        {"\t12.5", 25, kFrames, 67500},
        {"+3", 25, kFrames, 16200},
        {".5", 25, kFrames, 2700},
        {"5.", 25, kFrames, 27000},
        {"007", 25, kFrames, 37800},
        {"0", 25, kFrames, 0},
        {"-0", 25, kFrames, 0},
        {"2.0001", 16, kFrames, 16876},
        {"0.0000000001", 25, kFrames, 0},
        {"15907.2862", 1, kFrames, 2147483637},
        // Cels and unknown modes read as frames.
        {"7", 25, kCels, 37800},
        {"12.5", 25, kCels, 67500},
        {"7", 25, kUnknownMode, 37800},
        // Rates below 1 act as 1.
        {"1", 0, kFrames, kSecond},
        {"1", -5, kFrames, kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.fps << " fps, mode " << c.mode);
        // Starting from kUntouched instead of 0 lets the "0" and "-0" rows prove that the result
        // is really written.
        Time time = Ticks(kUntouched);
        ASSERT_TRUE(ParseTime(c.text, c.fps, c.mode, time));
        EXPECT_EQ(time.GetTicks(), c.ticks);
    }
}

// The rightmost field is the frames, and seconds, minutes and hours follow to its left. Fields
// left out count as zero, so "1:00" is one second and "01:00:00" one minute.
TEST(ParseTime, ReadsSmpteFieldsAlignedFromTheRight) {
    struct Case {
        const char* text;
        int fps;
        std::int32_t ticks;
    };
    // Only the frames may carry decimals: 02.5 after one second is 135000 + 2.5 * 5400 = 148500.
    // 04:25:07:06 is 15907 seconds and 6 frames, 2147445000 + 32400 = 2147477400, close to the
    // 32-bit limit.
    const Case cases[] = {
        {"00:00:01:00", 25, kSecond},
        {"00:00:01:02.5", 25, 148500},
        {" 00:00:01:00 ", 25, kSecond},
        {"02:46:40:00", 25, 1350000000},
        {"0:0:0:0", 25, 0},
        {"1:00", 25, kSecond},
        {"01:00:00", 25, 60 * kSecond},
        {"00:00:00:24.99", 25, 134946},
        // The highest field given may exceed its usual range.
        {"25", 25, kSecond},
        {"2.5", 25, 13500},
        {"90:00", 25, 90 * kSecond},
        {"120:00:00", 25, 7200 * kSecond},
        {"04:25:07:06", 25, 2147477400},
        // A negative time carries a leading '-'.
        {"-00:00:01:00", 25, -kSecond},
        {"-1:00", 25, -kSecond},
        {"-00:00:00:01", 16, -8438},
        {"00:00:01:00", 0, kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.fps << " fps");
        Time time = Ticks(kUntouched);
        ASSERT_TRUE(ParseTime(c.text, c.fps, kSmpte, time));
        EXPECT_EQ(time.GetTicks(), c.ticks);
    }
}

// Refusal has two parts: the call returns false, and the caller's time keeps its old value, so a
// caller may go on using it after bad input.
TEST(ParseTime, RefusesAnythingElseAndLeavesTheTimeAlone) {
    struct Case {
        std::string text;
        int fps;
        int mode;
    };
    // Below the highest field given, each field has to stay in its range: "1:25" fails at 25 fps,
    // where frames run from 0 to 24, while a lone "25" is accepted. Rate 0 acts as 1, which leaves
    // frame 0 as the sole valid one. 400000 frames at 25 fps would be 2160000000 ticks, above
    // 2147483647. A leading '+' is fine for a frame number but not for the colon form.
    const Case cases[] = {
        {"", 25, kFrames},
        {"   ", 25, kFrames},
        {"+", 25, kFrames},
        {"-", 25, kFrames},
        {"--1", 25, kFrames},
        {"- 1", 25, kFrames},
        {".", 25, kFrames},
        {"1e3", 25, kFrames},
        {"0x10", 25, kFrames},
        {"inf", 25, kFrames},
        {"nan", 25, kFrames},
        {"1 2", 25, kFrames},
        {"1,5", 25, kFrames},
        {"1.2.3", 25, kFrames},
        {"1:00", 25, kFrames},
        {"7 frames", 25, kFrames},
        {"1:00", 25, kCels},
        // Beyond the 32-bit tick range.
        {"15907.2863", 1, kFrames},
        {"-15907.2863", 1, kFrames},
        {"400000", 25, kFrames},
        {"1" + std::string(400, '0'), 25, kFrames},
        {"", 25, kSmpte},
        {"-", 25, kSmpte},
        {"+00:00:01:00", 25, kSmpte},
        {"- 00:00:01:00", 25, kSmpte},
        {"--00:00:01:00", 25, kSmpte},
        {"00:00:01:25", 25, kSmpte},
        {"00:00:00:01", 0, kSmpte},
        {"1:25", 25, kSmpte},
        {"00:00:60:00", 25, kSmpte},
        {"00:60:00:00", 25, kSmpte},
        {"1:60:00", 25, kSmpte},
        {"00:00:00:00:00", 25, kSmpte},
        {"00:00:01.5:00", 25, kSmpte},
        {"00.5:00:01:00", 25, kSmpte},
        {"00::01:00", 25, kSmpte},
        {":00", 25, kSmpte},
        {"00:", 25, kSmpte},
        {":", 25, kSmpte},
        {"00:00:01:00 x", 25, kSmpte},
        {"00 00", 25, kSmpte},
        {"00:00:-1:00", 25, kSmpte},
        {"00:00:01:1e1", 25, kSmpte},
        {"05:00:00:00", 25, kSmpte},
        {"-05:00:00:00", 25, kSmpte},
        {"99999999999999999999:00:00:00", 25, kSmpte},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << '"' << c.text << "\" at " << c.fps << " fps, mode " << c.mode);
        Time time = Ticks(kUntouched);
        // EXPECT instead of ASSERT lets the later rows run after one of them fails.
        EXPECT_FALSE(ParseTime(c.text, c.fps, c.mode, time));
        EXPECT_EQ(time.GetTicks(), kUntouched);
    }
}

TEST(FormatTime, ShowsWholeFramesAndDecimalsOnlyBetweenFrames) {
    struct Case {
        std::int32_t ticks;
        int fps;
        int mode;
        const char* text;
    };
    // A tick count that a whole frame number reads back to is shown as that number: 8438 at 16 fps
    // is "1", although the exact quotient is 1.00006. One tick less needs four decimals, since
    // 0.9999 * 8437.5 = 8436.66 rounds to 8437, while three decimals would already give 1.000.
    const Case cases[] = {
        {37800, 25, kFrames, "7"},
        {853200, 25, kFrames, "158"},
        {8438, 16, kFrames, "1"},
        {-8438, 16, kFrames, "-1"},
        {16875, 16, kFrames, "2"},
        {16876, 16, kFrames, "2.0001"},
        {8437, 16, kFrames, "0.9999"},
        {67500, 25, kFrames, "12.5"},
        {0, 25, kFrames, "0"},
        {-37800, 25, kFrames, "-7"},
        {1350000000, 25, kFrames, "250000"},
        {37800, 25, kCels, "7"},
        {37800, 25, kUnknownMode, "7"},
        {kSecond, 0, kFrames, "1"},
        {kSecond, 25, kSmpte, "00:00:01:00"},
        {148500, 25, kSmpte, "00:00:01:02.5"},
        {0, 25, kSmpte, "00:00:00:00"},
        {1350000000, 25, kSmpte, "02:46:40:00"},
        {2147477400, 25, kSmpte, "04:25:07:06"},
        {-kSecond, 25, kSmpte, "-00:00:01:00"},
        {-148500, 25, kSmpte, "-00:00:01:02.5"},
        {16876, 16, kSmpte, "00:00:00:02.0001"},
        {kSecond, 1, kSmpte, "00:00:01:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.ticks << " ticks at " << c.fps << " fps, mode " << c.mode);
        EXPECT_EQ(FormatTime(Ticks(c.ticks), c.fps, c.mode), c.text);
    }
}

// Starts from the number instead of the ticks, so the rounding in ParseTime must not surface as
// decimals. At 16 fps, for instance, frame 3 is 25312.5 ticks, stored as 25313, and still has to
// show as "3".
TEST(FormatTime, ShowsEveryWholeFrameWithoutDecimals) {
    for (int fps : kRates) {
        for (int frame = -2000; frame <= 2000; ++frame) {
            const std::string number = std::to_string(frame);
            Time time;
            ASSERT_TRUE(ParseTime(number, fps, kFrames, time));
            EXPECT_EQ(FormatTime(time, fps, kFrames), number) << fps << " fps";
            EXPECT_EQ(FormatTime(time, fps, kSmpte).find('.'), std::string::npos)
                << number << " at " << fps << " fps";
        }
    }
}

namespace {

// Formats the ticks, parses the text at the same rate and mode, and demands the identical tick.
// The result carries the inputs and the text, so a failure inside the nested loops can be
// reproduced from its message.
testing::AssertionResult RoundTrips(std::int32_t ticks, int fps, int mode) {
    const std::string text = FormatTime(Ticks(ticks), fps, mode);
    const auto failure = [&] {
        return testing::AssertionFailure()
               << ticks << " ticks at " << fps << " fps, mode " << mode << ": \"" << text << "\" ";
    };
    Time back = Ticks(kUntouched);
    if (!ParseTime(text, fps, mode, back))
        return failure() << "does not read back";
    if (back.GetTicks() != ticks)
        return failure() << "reads back as " << back.GetTicks();
    // Parsing "-0" gives 0 and would pass the tick comparison, so a minus sign without any nonzero
    // digit has to be caught separately.
    if (text.front() == '-' && text.find_first_of("123456789") == std::string::npos)
        return failure() << "is a negative zero";
    return testing::AssertionSuccess();
}

}  // namespace

TEST(FormatTime, ReadsBackExactlyForTrickyTimes) {
    // Values sit on and beside frame borders: 5625 is a frame at 24 fps, 2812 and 2813 surround
    // one at 48 fps. 134999 at 25 fps is 24.9998 frames; rounding it up to 25 would give a frames
    // field that ParseTime refuses. kMinTicks has no positive counterpart in 32 bits, so negating
    // it there would overflow.
    const std::int32_t ticks[] = {
        0,
        1,
        -1,
        2,
        -2,
        8437,
        8438,
        16875,
        16876,
        67499,
        67500,
        67501,
        134999,
        kSecond,
        135001,
        5625,
        5626,
        2812,
        2813,
        1350000000,
        2147477400,
        kMaxTicks,
        kMaxTicks - 1,
        kMinTicks,
        kMinTicks + 1,
        -1350000000,
    };
    // At 135000 fps a frame is exactly one tick, and at 200000 fps it is shorter than a tick. The
    // largest int gives frame numbers far beyond 32 bits.
    std::vector<int> rates = kRates;
    // Odd, huge and below-one rates too.
    rates.insert(rates.end(), {0, -3, 7, 1000, 135000, 200000, std::numeric_limits<int>::max()});
    for (int mode : kAllModes) {
        for (int fps : rates) {
            for (std::int32_t t : ticks)
                EXPECT_TRUE(RoundTrips(t, fps, mode));
        }
    }
}

TEST(FormatTime, ReadsBackExactlyAcrossRandomTimes) {
    // The constant seed makes the generator repeat its sequence on each run.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<std::int32_t> anyTicks(kMinTicks, kMaxTicks);
    // Draws over the full range hardly ever land this close to zero, about once in 5300, so short
    // times and sign changes get their own range.
    std::uniform_int_distribution<std::int32_t> nearZero(-3 * kSecond, 3 * kSecond);
    constexpr int kSamples = 2000;
    for (int mode : {kSmpte, kFrames, kCels}) {
        for (int fps : kRates) {
            for (int n = 0; n < kSamples; ++n) {
                ASSERT_TRUE(RoundTrips(anyTicks(random), fps, mode));
                ASSERT_TRUE(RoundTrips(nearZero(random), fps, mode));
            }
        }
    }
}

TEST(TimeMessages, NameTheFormAndTheRange) {
    // The first example number is the rate itself, which is why 24 fps shows 24 here.
    EXPECT_EQ(TimeFormMessage(25, kFrames), "Please enter a frame number, such as 25 or 12.5.");
    EXPECT_EQ(TimeFormMessage(24, kCels), "Please enter a cel number, such as 24 or 12.5.");
    // The top frame is the rate minus one; rate 0 counts as 1 and so yields "0 to 0".
    EXPECT_EQ(TimeFormMessage(25, kSmpte),
              "Please enter a time as hh:mm:ss:ff with 0 to 24 frames, such as 00:00:01:00.");
    EXPECT_EQ(TimeFormMessage(0, kSmpte),
              "Please enter a time as hh:mm:ss:ff with 0 to 0 frames, such as 00:00:01:00.");
    // 1350000000 ticks are 250000 frames of 5400 ticks, or 10000 seconds, which is 02:46:40:00.
    EXPECT_EQ(TimeRangeMessage(Ticks(0), Ticks(1350000000), 25, kFrames),
              "Please enter a time from frame 0 to frame 250000.");
    EXPECT_EQ(TimeRangeMessage(Ticks(0), Ticks(1350000000), 25, kCels),
              "Please enter a time from cel 0 to cel 250000.");
    EXPECT_EQ(TimeRangeMessage(Ticks(0), Ticks(1350000000), 25, kSmpte),
              "Please enter a time from 00:00:00:00 to 02:46:40:00.");
    EXPECT_EQ(TimeRangeMessage(Ticks(-148500), Ticks(148500), 25, kSmpte),
              "Please enter a time from -00:00:01:02.5 to 00:00:01:02.5.");
}
