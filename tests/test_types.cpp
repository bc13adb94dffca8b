/*
 * Pins the conversion between seconds and 32-bit ticks, 135000 to the second, and the comparison
 * of times by their ticks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "host/types.h"

TEST(Time, DefaultIsZero) {
    EXPECT_EQ(Time().GetTicks(), 0);
}

TEST(Time, FromSecondsTruncatesTowardZero) {
    struct Case {
        double seconds;
        std::int32_t ticks;
    };
    // Unlike ParseTime, which rounds, this drops the fraction: 0.999 of a tick becomes 0. 15907 is
    // the last whole second that fits.
    const Case cases[] = {
        {0.0, 0},
        {1.0, 135000},
        {10000.0, 1350000000},
        {1.0 / 135000 * 0.999, 0},
        {-0.5 / 135000, 0},
        {0.00001, 1},    // 1.35 ticks
        {-0.00001, -1},  // -1.35 ticks
        {15907.0, 2147445000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Time(c.seconds).GetTicks(), c.ticks) << c.seconds;
}

// Converting an out-of-range double to an integer is undefined in C++, so the limits and NaN need
// handling before the cast.
TEST(Time, FromSecondsSaturatesInsteadOfWrapping) {
    EXPECT_EQ(Time(1e9).GetTicks(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Time(-1e9).GetTicks(), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(Time(std::numeric_limits<double>::infinity()).GetTicks(),
              std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Time(std::nan("")).GetTicks(), 0);
}

TEST(Time, ComparesByTicks) {
    EXPECT_EQ(Time::FromTicks(5400), Time::FromTicks(5400));
    EXPECT_LT(Time::FromTicks(-1), Time());
    EXPECT_DOUBLE_EQ(Time::FromTicks(270000).Seconds(), 2.0);
}
