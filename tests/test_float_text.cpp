// Floats as the key tables write them: the text must be printf's "%.9g" and
// the standard library's nine-digit general form, byte for byte.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "apps/common/float_text.h"

namespace {

using vibrel::text::kMaxFloatChars;
using vibrel::text::WriteFloat9;

// The number WriteFloat9 returns is taken as the length of the text, so nothing here relies on a
// closing NUL. The buffer has exactly kMaxFloatChars places, which makes that constant the room
// the writer must stay within.
std::string Written(float value) {
    char text[kMaxFloatChars];
    return std::string(text, WriteFloat9(text, value));
}

// The reference text from the C library. A result such as "-1.17549435e-38" takes 15 characters,
// so 32 leave ample room for it and the NUL, and snprintf's count, which leaves the NUL out, is
// the length.
std::string Printf(float value) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return std::string(text, static_cast<std::size_t>(n));
}

// The second reference. to_chars writes no NUL; its `ptr` points one past the last character, and
// the string is built from that pair of pointers.
std::string ToChars(float value) {
    char text[32];
    return std::string(
        text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr);
}

// The first bit pattern whose text differs from printf's or to_chars', as
// a message; empty when every one agrees.
template <class Next>
std::string FirstDifference(Next next) {
    // `next` must set the value before it returns true. When it returns false the value is not
    // looked at, so this zero is never tested unless `next` itself hands it over.
    float value = 0;
    while (next(value)) {
        const std::string ours = Written(value);
        // Both references are checked, so a failure also shows whether the two libraries disagree
        // with each other. The message gives the bits in decimal: 1.0f would appear as 1065353216.
        if (ours != Printf(value) || ours != ToChars(value))
            return "bits " + std::to_string(std::bit_cast<std::uint32_t>(value)) + ": " + ours +
                   " against printf " + Printf(value) + ", to_chars " + ToChars(value);
    }
    return {};
}

TEST(FloatText, WritesTheTableOfEdgeValues) {
    using limits = std::numeric_limits<float>;
    // Several literals are not the float they seem to be. 999999999.0f rounds to 1e9, which needs
    // an exponent ("1e+09"), while 999999940.0f becomes 999999936, the float just below it, and
    // keeps all nine digits without one. 0.0001f lies slightly under a ten-thousandth, so its text
    // is "9.99999975e-05" and not "0.0001".
    const std::vector<float> values = {0.0f,
                                       -0.0f,
                                       1.0f,
                                       -1.0f,
                                       0.1f,
                                       -0.1f,
                                       0.5f,
                                       1.5f,
                                       2.5f,
                                       100.0f,
                                       123456789.0f,
                                       999999999.0f,
                                       999999940.0f,
                                       1e9f,
                                       1e10f,
                                       16777216.0f,
                                       16777215.0f,
                                       0.0001f,
                                       0.00001f,
                                       9.9999999e-5f,
                                       0.000099999997f,
                                       1e-5f,
                                       1.2345678e-7f,
                                       1e-11f,
                                       1e-12f,
                                       1e-19f,
                                       1e-20f,
                                       3.14159265f,
                                       -2.71828183f,
                                       1e-38f,
                                       limits::min(),
                                       -limits::min(),
                                       limits::max(),
                                       limits::lowest(),
                                       limits::denorm_min(),
                                       -limits::denorm_min(),
                                       std::bit_cast<float>(0x007FFFFFu),
                                       std::bit_cast<float>(0x00000123u),
                                       limits::infinity(),
                                       -limits::infinity(),
                                       limits::quiet_NaN(),
                                       9.80665f,
                                       0.980665f,
                                       1e8f,
                                       99999999.0f,
                                       100000001.0f,
                                       0.30000001f,
                                       33554432.0f,
                                       8589934592.0f,
                                       1.17549435e-38f,
                                       7.0e-45f};
    for (const float value : values) {
        SCOPED_TRACE(Printf(value));
        EXPECT_EQ(Written(value), ToChars(value));
        // C lets printf choose how it spells a NaN, so for NaN only to_chars serves as the
        // reference.
        if (!std::isnan(value)) {
            EXPECT_EQ(Written(value), Printf(value));
        }
        EXPECT_LE(Written(value).size(), kMaxFloatChars);
    }
}

// Every power of ten and its neighbours: where the exponent of the text and
// the notation change.
TEST(FloatText, AgreesAroundEveryPowerOfTen) {
    // The power is raised before its first use, so the walk runs from 10^-45, down among the
    // subnormals, to 10^39, beyond the largest float. That makes 85 powers of 17 values each. The
    // three variables live outside the lambda because they carry the position from one call to the
    // next.
    int power = -46;
    float around = 0;
    int step = 0;
    EXPECT_EQ(FirstDifference([&](float& value) {
                  if (step == 0) {
                      if (++power > 39)
                          return false;
                      around = static_cast<float>(std::pow(10.0, power));
                  }
                  // Steps 0 to 16 give offsets -8 to 8, so the power itself comes at step 8.
                  // `around` is worked out anew only when the step has wrapped to 0.
                  const int offset = step - 8;
                  step = (step + 1) % 17;
                  // Adding to the bit pattern moves to neighbouring floats, since adjacent
                  // patterns of one sign are adjacent values. The sum is done in int so that the
                  // offset can be negative.
                  value = std::bit_cast<float>(static_cast<std::uint32_t>(
                      static_cast<int>(std::bit_cast<std::uint32_t>(around)) + offset));
                  return true;
              }),
              "");
}

// A spread of bit patterns over the whole float range, both signs,
// subnormals, infinities and NaNs among them.
TEST(FloatText, AgreesAcrossAllBitPatternsSampled) {
    constexpr std::uint64_t kStride = 2039;  // a prime: every exponent, varied mantissas
    // Kept in 64 bits so that the sum can pass 0xFFFFFFFF and end the walk; a 32-bit counter would
    // wrap round and go on forever. With this stride about 2.1 million patterns are visited, some
    // 4,100 for each exponent and sign.
    std::uint64_t bits = 0;
    EXPECT_EQ(FirstDifference([&](float& value) {
                  // NaN patterns are stepped over here, so FirstDifference gets none of them from
                  // this test. The end check sits inside the loop because the patterns of negative
                  // NaNs are the last before the end of the range.
                  do {
                      bits += kStride;
                      if (bits > 0xFFFFFFFFull)
                          return false;
                      value = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
                  } while (std::isnan(value));
                  return true;
              }),
              "");
}

// Every float from 1 to 2 and from 0.01 to 0.02: the keys' usual range,
// each mantissa once.
TEST(FloatText, AgreesOnEveryFloatOfTwoBinades) {
    // 0.015625 is 2^-6, so the two runs cover 1 up to 2 and 0.015625 up to 0.03125, the upper ends
    // left out.
    for (const float start : {1.0f, 0.015625f}) {
        std::uint32_t bits = std::bit_cast<std::uint32_t>(start);
        // A float has 23 stored mantissa bits, so adding 2^23 raises the exponent by one: from
        // 0x3F800000 (1.0) to 0x40000000 (2.0). Each run therefore tests 8,388,608 values.
        const std::uint32_t end = bits + (1u << 23);
        EXPECT_EQ(FirstDifference([&](float& value) {
                      if (bits == end)
                          return false;
                      value = std::bit_cast<float>(bits++);
                      return true;
                  }),
                  "");
    }
}

}  // namespace
