/*
 * Pins down the arithmetic behind an oscillation with fixed results: decimal rounding, seconds to
 * ticks, frame lengths, snapping to frames and damped displacement. The tests share no state, so
 * their order is free. Doubles are compared with EXPECT_EQ, so even a last-bit change in a result
 * fails. The tick figures rest on 135000 ticks to the second, which makes the 5400 used for
 * snapping one frame at 25 fps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dynamics/numeric.h"

TEST(RoundToDecimals, HalvesGoTowardPositiveInfinity) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    // Ties move up, not away from zero: -0.0125 to three decimals is -12.5 thousandths and becomes
    // -12, while 2.5 becomes 3.
    const Case cases[] = {
        {0.0125, 3, 0.013},
        {-0.0125, 3, -0.012},
        {9.80665, 3, 9.807},
        {1.0197162129779282, 8, 1.01971621},
        {15.787097338, 6, 15.787097},
        {0.10000000149011612, 8, 0.1},
        {980.6649780273438, 8, 980.66497803},
        {0.0, 8, 0.0},
        {2.5, 0, 3.0},
        {-2.5, 0, -2.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundToDecimals(c.x, c.n), c.expected) << c.x << " to " << c.n;
}

TEST(RoundToDecimals, HugeValuesComeBackUnchanged) {
    // Scaling this by 10^8 would overflow to infinity, so the value itself has to come back.
    const double big = std::numeric_limits<double>::max() / 2;
    EXPECT_EQ(RoundToDecimals(big, 8), big);
    EXPECT_EQ(RoundToDecimals(-big, 8), -big);
}

TEST(TicksFromSeconds, RoundsHalfAwayFromZero) {
    struct Case {
        double seconds;
        std::int64_t ticks;
    };
    // Unlike RoundToDecimals, a negative tie moves away from zero: minus half a tick gives -1.
    const Case cases[] = {
        {0.0, 0},
        {0.6314838833996567 / 2, 42625},  // 42625.162
        {6.3148388, 852503},
        {0.5 / 135000, 1},
        {-0.5 / 135000, -1},
        {7200, 972000000},
        {1.0 / 16, 8438},  // 8437.5
    };
    for (const Case& c : cases)
        EXPECT_EQ(TicksFromSeconds(c.seconds), c.ticks) << c.seconds;
}

TEST(TicksFromSeconds, SaturatesAndIgnoresNaN) {
    // Saturated results lie strictly outside the tick limits, so a range check can still tell them
    // from valid times.
    EXPECT_GT(TicksFromSeconds(1e300), kMaxTicks);
    EXPECT_LT(TicksFromSeconds(-1e300), kMinTicks);
    EXPECT_EQ(TicksFromSeconds(std::nan("")), 0);
}

TEST(FrameTicks, OneFrameInTicksAtCommonRates) {
    struct Case {
        int fps;
        std::int64_t ticks;
    };
    const Case cases[] = {{16, 8438}, {24, 5625}, {25, 5400}, {30, 4500}, {48, 2813}, {1, 135000}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameTicks(c.fps), c.ticks) << c.fps;
}

TEST(FrameTicks, NeverZeroAtAbsurdRates) {
    // 135000 / 1000000 is 0.135 and would round to 0, a frame length nothing could be divided by.
    EXPECT_EQ(FrameTicks(1000000), 1);
}

TEST(FrameSnapping, RoundsToWholeFrames) {
    // 42625 / 5400 is about 7.9, so seven whole frames remain: 37800.
    EXPECT_EQ(RoundDownToFrame(42625, 5400), 37800);
    EXPECT_EQ(RoundUpToFrame(852503, 5400), 853200);
    EXPECT_EQ(RoundUpToFrame(853200, 5400), 853200);
    EXPECT_EQ(RoundDownToFrame(37800, 5400), 37800);
}

TEST(FrameSnapping, ClampsToTheLastWholeFrameOfTheRange) {
    // The largest multiple of 5400 that fits in 32 signed bits: 397682 frames.
    EXPECT_EQ(LastWholeFrameTicks(5400), 2147482800);
    EXPECT_EQ(ClampToWholeFrameTime(kMaxTicks + 5400, 5400).GetTicks(), 2147482800);
    EXPECT_EQ(ClampToWholeFrameTime(853200, 5400).GetTicks(), 853200);
}

// The samples of the analysis' worked example: decay rate 1, angular
// frequency sqrt(99), amplitude the single-precision 9.80665, taken at one,
// nine and ten rounded periods after release.
TEST(DampedDisplacement, WorkedExampleSamples) {
    ParameterSet p;
    p.decayRate = 1.0;
    p.dampedAngularFrequency = std::sqrt(99.0);
    const double amplitude = 9.80665f;
    const double frameStep = 1.0 / 25;
    const double step = 15.787097 * frameStep;
    const double expected[][5] = {
        {5.215, 4.619, 3.368, 1.702, -0.094},  // pass 1
        {0.033, 0.03, 0.022, 0.011, -0.001},   // pass 9
        {0.018, 0.016, 0.011, 0.006, 0.0},     // pass 10
    };
    const int passes[] = {1, 9, 10};
    // Time and pass count carry over between rows: the second row adds eight more periods to the
    // first, the third just one.
    double t = 0;
    int pass = 0;
    for (int row = 0; row < 3; ++row) {
        while (pass < passes[row]) {
            t += step;
            ++pass;
        }
        // Samples advance a copy, so t stays on a period boundary.
        double tau = t;
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(DampedDisplacement(p, amplitude, tau), expected[row][k])
                << "pass " << pass << " sample " << k + 1;
            tau += frameStep;
        }
    }
}
