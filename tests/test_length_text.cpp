/*
 * Checks the conversion between lengths held as centimetre floats and the text shown or typed for
 * them, in both directions. The table tests pin single texts and values. The round-trip tests send
 * a float through FormatLength and back through ParseLength under the same unit code, with
 * RoundTrips as their shared check. Floats that come back from parsing are compared by their bits
 * where exactness matters, so a result one rounding step off fails.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host_codes.h"
#include "simhost/plugin/length_text.h"

using simhost::FormatLength;
using simhost::LengthFormMessage;
using simhost::LengthRangeMessage;
using simhost::LengthUnitFor;
using simhost::ParseLength;

namespace {

using namespace fixture;  // unit codes
constexpr int kUnknownUnit = 42;
// The unknown code is in the list on purpose: the round trips then also run through the fallback
// to centimetres.
const std::vector<int> kAllUnits = {kCm, kMm, kM, kIn, kFt, kYd, kKm, kUnknownUnit};

constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kSmallestDenormal = std::numeric_limits<float>::denorm_min();
// Poisoned so a refused text that writes anyway shows up.
constexpr float kUntouched = -12345.5f;

// Comparing bits tells -0 from +0, which == on floats treats as equal.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

// The digits of a number text between its sign and its exponent, without
// leading zeros and the point: "0.0980665" has 6.
std::size_t SignificantDigits(std::string_view number) {
    // Only digits are gathered, so a sign or a point drops out; the exponent must be cut off first
    // or its digits would count too.
    std::string digits;
    for (char c : number) {
        if (c == 'e')
            break;
        if (c >= '0' && c <= '9')
            digits += c;
    }
    const std::size_t first = digits.find_first_not_of('0');
    // A number made of zeros alone has no first digit to count from; it counts as one digit, as
    // "0" does.
    if (first == std::string::npos)
        return 1;
    // Trailing zeros are dropped as well, so "1000000" and "1e+06" both count 1. For "0.0980665"
    // the digits are 00980665, first is 2 and last is 7, which gives 6.
    const std::size_t last = digits.find_last_not_of('0');
    return last - first + 1;
}

std::string NumberPart(const std::string& text) {
    // With no space in the text, find returns npos and the whole text is kept.
    return text.substr(0, text.find(' '));
}

}  // namespace

TEST(LengthUnitFor, KnowsTheHostsUnitsAndFallsBackToCentimetres) {
    struct Case {
        int code;
        const char* suffix;
        double centimetres;
    };
    const Case cases[] = {
        {kCm, "cm", 1.0},   {kMm, "mm", 0.1},   {kM, "m", 100.0},      {kIn, "in", 2.54},
        {kFt, "ft", 30.48}, {kYd, "yd", 91.44}, {kKm, "km", 100000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const simhost::LengthUnit& unit = LengthUnitFor(c.code);
        EXPECT_EQ(unit.code, c.code);
        EXPECT_STREQ(unit.suffix, c.suffix);
        // Exact equality on doubles: the factor has to be the very double the literal gives, not
        // one computed to within rounding.
        EXPECT_EQ(unit.centimetres, c.centimetres);
    }
    for (int unknown : {-1, 7, kUnknownUnit}) {
        EXPECT_EQ(LengthUnitFor(unknown).code, kCm);
        EXPECT_STREQ(LengthUnitFor(unknown).suffix, "cm");
    }
}

TEST(ParseLength, ReadsNumbersWithOrWithoutASuffix) {
    struct Case {
        const char* text;
        int unit;
        float centimetres;
    };
    // This is 1e-401 written out without an exponent, below the smallest double. The string has to
    // outlive the table, which keeps only its c_str() pointer.
    const std::string manyZeros = "0." + std::string(400, '0') + "1";
    // Expected values are centimetres: "2" in feet is 2 * 30.48 = 60.96, and "1E-2 m" is 0.01 *
    // 100 = 1. Both "9.80665" and "0.0980665 m" have to give the same float, so scaling by the
    // unit may not cost a bit.
    const Case cases[] = {
        {"2.5", kCm, 2.5f},
        {"  2.5  ", kCm, 2.5f},
        {"\t2.5\t", kCm, 2.5f},
        {"+2.5", kCm, 2.5f},
        {"-2.5", kCm, -2.5f},
        {".5", kCm, 0.5f},
        {"5.", kCm, 5.0f},
        {"007", kCm, 7.0f},
        {"1e3", kCm, 1000.0f},
        {"1E-2 m", kCm, 1.0f},
        {"1e+2mm", kCm, 10.0f},
        {"2.5e1cm", kM, 25.0f},
        // A bare number is in the project's unit.
        {"2.5", kM, 250.0f},
        {"2", kFt, 60.96f},
        {"2", kKm, 200000.0f},
        {"2", kUnknownUnit, 2.0f},
        // A suffix overrides it, in any case, with or without a space.
        {"2.5 cm", kM, 2.5f},
        {"2.5cm", kM, 2.5f},
        {"2.5 CM", kM, 2.5f},
        {"2.5 Cm ", kM, 2.5f},
        {"1 m", kCm, 100.0f},
        {"1 M", kCm, 100.0f},
        {"10 mm", kCm, 1.0f},
        {"1 km", kCm, 100000.0f},
        {"1 in", kCm, 2.54f},
        {"1 FT", kCm, 30.48f},
        {"1 yd", kCm, 91.44f},
        {"9.80665", kCm, 9.80665f},
        {"0.0980665 m", kCm, 9.80665f},
        // The largest float, and a number just under where float overflows.
        {"3.4028235e38", kCm, kFloatMax},
        {"3.40282356e38", kCm, kFloatMax},
        // Too small for a float, or even a double, is zero.
        {"1e-50", kCm, 0.0f},
        {"1e-400", kCm, 0.0f},
        {manyZeros.c_str(), kCm, 0.0f},
        {"1.4e-45", kCm, kSmallestDenormal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        float cm = kUntouched;
        ASSERT_TRUE(ParseLength(c.text, c.unit, cm));
        EXPECT_EQ(Bits(cm), Bits(c.centimetres)) << cm;
    }
}

TEST(ParseLength, KeepsTheSignOfZero) {
    float cm = kUntouched;
    ASSERT_TRUE(ParseLength("-0", kCm, cm));
    EXPECT_TRUE(std::signbit(cm));
    // cm still holds -0 from the parse above, so this also shows that a plain zero overwrites the
    // sign.
    ASSERT_TRUE(ParseLength("0", kCm, cm));
    EXPECT_FALSE(std::signbit(cm));
}

TEST(ParseLength, RefusesAnythingElseAndLeavesTheValueAlone) {
    // This is 1e400 in plain digits, beyond the largest double.
    const std::string overlong = "1" + std::string(400, '0');
    // The range is judged after the unit is applied: 1e34 is a valid float, but 1e34 km is 1e39
    // cm. "3.4028236e38" lies just past the point where rounding still gives the largest float.
    // The last entry passes its length explicitly, since as a C string it would end at the NUL and
    // read as a valid "1".
    const std::string refused[] = {
        "",
        "   ",
        "+",
        "-",
        "+-1",
        "--1",
        "- 1",
        ".",
        "e5",
        "1e",
        "1e+",
        "1.2.3",
        "1,5",
        "0x10",
        "0X1p3",
        "inf",
        "-inf",
        "nan",
        "infinity",
        "1 2",
        "1 cm cm",
        "1 cm 2",
        "1 furlong",
        "1 cmm",
        "1 c m",
        "cm",
        "1 cm.",
        "1e400",
        overlong,
        "3.4028236e38",
        "-3.4028236e38",
        "1e34 km",
        "2.5 em",
        "2.5 \xc2\xb5m",
        std::string("1\0", 2),
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        float cm = kUntouched;
        EXPECT_FALSE(ParseLength(text, kCm, cm));
        EXPECT_EQ(Bits(cm), Bits(kUntouched));
    }
}

TEST(FormatLength, ShowsTheShortestTextInTheProjectsUnit) {
    struct Case {
        float centimetres;
        int unit;
        const char* text;
    };
    // 0.1f is slightly more than 0.1, so dividing it by 0.1 and printing the double would show
    // stray digits; "1 mm" is the short text that still reads back. Likewise 1e-45 suffices for
    // the smallest denormal, about 1.4e-45, because no other float is nearer.
    const Case cases[] = {
        {9.80665f, kCm, "9.80665 cm"},
        {9.80665f, kM, "0.0980665 m"},
        {-3.5f, kCm, "-3.5 cm"},
        {0.0f, kCm, "0 cm"},
        {-0.0f, kCm, "0 cm"},
        {-0.0f, kKm, "0 km"},
        {13.075532913208008f, kCm, "13.075533 cm"},
        {1000000.0f, kCm, "1000000 cm"},
        {-1000000.0f, kCm, "-1000000 cm"},
        {250.0f, kM, "2.5 m"},
        {1.0f, kMm, "10 mm"},
        {0.1f, kMm, "1 mm"},
        {2.54f, kIn, "1 in"},
        {30.48f, kFt, "1 ft"},
        {-91.44f, kYd, "-1 yd"},
        {100000.0f, kKm, "1 km"},
        {12.5f, kUnknownUnit, "12.5 cm"},
        // Exponents only below 1e-5 and from 1e15 on, in their shortest form.
        {1e-5f, kCm, "0.00001 cm"},
        {1e-7f, kCm, "1e-7 cm"},
        {-2.5e-6f, kCm, "-2.5e-6 cm"},
        {1e14f, kCm, "100000000000000 cm"},
        {1e15f, kCm, "1e15 cm"},
        {kFloatMax, kCm, "3.4028235e38 cm"},
        {kSmallestDenormal, kCm, "1e-45 cm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatLength(c.centimetres, c.unit), c.text);
    }
}

TEST(FormatLength, ShowsNothingForAValueThatIsNoLength) {
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        const std::string text = FormatLength(bad, kM);
        EXPECT_EQ(text, "");
        float cm = kUntouched;
        // The empty text is refused on reading, so a value that is no length cannot come back as
        // zero.
        EXPECT_FALSE(ParseLength(text, kM, cm));
    }
}

namespace {

// Reads back exactly (zero of either sign reads back as +0) and, in
// centimetres, has no more digits than the float's own shortest decimal.
testing::AssertionResult RoundTrips(float centimetres, int unit) {
    const std::string text = FormatLength(centimetres, unit);
    float back = kUntouched;
    if (!ParseLength(text, unit, back))
        return testing::AssertionFailure() << '"' << text << "\" does not read back";
    // FormatLength shows -0 as "0", so the sign of zero is lost by design and +0 is expected for
    // both.
    const float expected = centimetres == 0.0f ? 0.0f : centimetres;
    if (Bits(back) != Bits(expected))
        return testing::AssertionFailure() << '"' << text << "\" reads back as " << back;
    // std::to_chars writes "1e+15" where the expected form is "1e15"; the plus would still parse,
    // so only this check catches it.
    if (text.find("e+") != std::string::npos)
        return testing::AssertionFailure() << '"' << text << "\" has an exponent sign";
    // Only in centimetres is the float's own shortest decimal a fair limit; another unit scales
    // the value and may need more digits. An unknown code resolves to centimetres and is held to
    // the limit too.
    if (LengthUnitFor(unit).code == kCm) {
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, centimetres).ptr;
        const std::string_view shortest(buffer, static_cast<std::size_t>(end - buffer));
        // Digits are compared rather than text lengths, because the two may pick different
        // notations: 1000000 here against 1e+06 from std::to_chars.
        if (SignificantDigits(NumberPart(text)) > SignificantDigits(shortest))
            return testing::AssertionFailure() << '"' << text << "\" is longer than " << shortest;
    }
    return testing::AssertionSuccess();
}

}  // namespace

TEST(FormatLength, ReadsBackExactlyForTrickyValues) {
    // Besides the ends of the float range, the list has values on both sides of the switches to
    // exponents at 1e-5 and 1e15. From 2^24 on floats are 2 apart, so 16777218 is the next one
    // after 16777216.
    const float values[] = {
        0.0f,
        -0.0f,
        9.80665f,
        13.075532913208008f,
        1e-7f,
        1e-5f,
        9.99999e-6f,
        1e15f,
        9.99999e14f,
        3.4e38f,
        kFloatMax,
        -kFloatMax,
        std::numeric_limits<float>::min(),
        kSmallestDenormal,
        -kSmallestDenormal,
        std::bit_cast<float>(std::uint32_t{0x007fffff}),  // largest denormal
        1000000.0f,
        -1000000.0f,
        0.1f,
        2.54f,
        30.48f,
        91.44f,
        100000.0f,
        1.0f,
        0.5f,
        8388608.0f,   // 2^23
        16777216.0f,  // 2^24, where float spacing changes
        16777218.0f,
        0.3f,
        1.0f / 3.0f,
    };
    // Other units push the number itself out of float range: the largest float is about 3.4e39 in
    // millimetres, and the smallest denormal about 1.4e-50 in kilometres. Both still have to read
    // back.
    for (int unit : kAllUnits) {
        for (float f : values) {
            EXPECT_TRUE(RoundTrips(f, unit)) << "unit " << unit << ", value " << f;
        }
    }
}

TEST(FormatLength, ReadsBackExactlyAcrossRandomBitPatterns) {
    // The fixed seed repeats the same values in each run, so a failure can be reproduced. The
    // generator is not restarted between units, so they get different samples.
    std::mt19937 random(20240611u);
    std::uniform_int_distribution<std::uint32_t> anyBits;
    constexpr int kSamplesPerUnit = 10000;
    for (int unit : kAllUnits) {
        for (int n = 0; n < kSamplesPerUnit; ++n) {
            const float f = std::bit_cast<float>(anyBits(random));
            // Random bits can form an infinity or a NaN, for which FormatLength gives no text;
            // about 1 pattern in 256 is skipped.
            if (!std::isfinite(f))
                continue;
            // Stops at the first failure instead of reporting thousands, and prints the bits
            // because a streamed float shows too few digits to identify it.
            ASSERT_TRUE(RoundTrips(f, unit)) << "unit " << unit << ", bits " << Bits(f);
        }
    }
}

TEST(FormatLength, PowersOfTwoReadBackExactly) {
    // At a power of two the float's interval is lopsided, which is where the
    // nearest short decimal is most likely to miss.
    for (int unit : kAllUnits) {
        // min_exponent is -125, so the loop starts at 2^-149, the smallest denormal. It ends at
        // 2^127, since 2^128 would overflow to infinity.
        for (int e = std::numeric_limits<float>::min_exponent - 24;
             e < std::numeric_limits<float>::max_exponent; ++e) {
            EXPECT_TRUE(RoundTrips(std::ldexp(1.0f, e), unit)) << "unit " << unit << ", 2^" << e;
            EXPECT_TRUE(RoundTrips(-std::ldexp(1.0f, e), unit)) << "unit " << unit << ", -2^" << e;
        }
    }
}

TEST(LengthMessages, NameTheFormAndTheRangeInTheProjectsUnit) {
    EXPECT_EQ(LengthFormMessage(kCm),
              "Please enter a length, such as 2.5 or 2.5 cm (units: mm, cm, m, km, in, ft, yd).");
    // Only the suffix of the example follows the project's unit; the 2.5 is not converted and the
    // list of units stays the same.
    EXPECT_EQ(LengthFormMessage(kFt),
              "Please enter a length, such as 2.5 or 2.5 ft (units: mm, cm, m, km, in, ft, yd).");
    EXPECT_EQ(LengthRangeMessage(-1000000.0f, 1000000.0f, kCm),
              "Please enter a length from -1000000 cm to 1000000 cm.");
    // The bounds are passed in centimetres and shown converted: 1000000 cm is 10000 m.
    EXPECT_EQ(LengthRangeMessage(-1000000.0f, 1000000.0f, kM),
              "Please enter a length from -10000 m to 10000 m.");
    EXPECT_EQ(LengthRangeMessage(0.0f, 9.80665f, kMm),
              "Please enter a length from 0 mm to 98.0665 mm.");
}
