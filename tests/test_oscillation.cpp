#include <gtest/gtest.h>

#include <cmath>

#include "dialog/messages.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"

namespace {

// The analysis' worked example, with the weight deflection completed.
ParameterSet WorkedExample() {
    ParameterSet p;
    p.massKg = 1;
    p.springConstant = 100;
    p.damping = 2;
    p.weightDeflection = 9.80665f;
    p.extraDeflection = 0;
    p.framesPerSecond = 25;
    return p;
}

struct Outputs {
    double decayRate;
    double dampedAngularFrequency;
    std::int32_t halfPeriod;
    std::int32_t settleTime;
    std::int32_t endTime;
};

Outputs OutputsOf(const ParameterSet& p) {
    return {p.decayRate, p.dampedAngularFrequency, p.halfPeriod.GetTicks(), p.settleTime.GetTicks(),
            p.endTime.GetTicks()};
}

}  // namespace

TEST(Oscillation, WorkedExample) {
    ParameterSet p = WorkedExample();
    ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok);
    EXPECT_EQ(p.decayRate, 1.0);
    EXPECT_EQ(p.dampedAngularFrequency, std::sqrt(99.0));
    EXPECT_EQ(p.halfPeriod.GetTicks(), 37800);
    EXPECT_EQ(p.settleTime.GetTicks(), 853200);
    EXPECT_EQ(p.endTime.GetTicks(), 853200);
}

TEST(Oscillation, WorkedExampleVariants) {
    struct Case {
        const char* what;
        double damping;
        float extraDeflection;
        float weightDeflection;
        std::int32_t beginTime;
        std::int32_t endTimeBefore;
        bool stopAtEndtime;
        std::int32_t settleTime;
        std::int32_t endTime;
    };
    constexpr std::int32_t kUnchanged = -7;  // settleTime preset for the cases that keep it
    const Case cases[] = {
        {"begin one second later", 2, 0, 9.80665f, 135000, 0, false, 988200, 988200},
        {"extra deflection is the amplitude", 2, 20, 9.80665f, 0, 0, false, 939600, 939600},
        {"amplitude 0 stops in the first pass", 2, 0, 0, 0, 0, false, 86400, 86400},
        {"unchecked replaces a leftover end time", 2, 0, 9.80665f, 0, 270000, false, 853200,
         853200},
        {"stop at endtime keeps it", 2, 0, 9.80665f, 0, 270000, true, 853200, 270000},
        {"a zero end time is replaced even when kept", 2, 0, 9.80665f, 0, 0, true, 853200, 853200},
        {"undamped: two hours", 0, 0, 9.80665f, 0, 270000, false, 972000000, 972000000},
        {"undamped from one second", 0, 0, 9.80665f, 135000, 0, false, 972135000, 972135000},
        {"undamped, stop at endtime", 0, 0, 9.80665f, 0, 270000, true, kUnchanged, 270000},
        {"undamped, stop at endtime, zero end", 0, 0, 9.80665f, 0, 0, true, kUnchanged, 0},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.damping = c.damping;
        p.extraDeflection = c.extraDeflection;
        p.weightDeflection = c.weightDeflection;
        p.beginTime = Time::FromTicks(c.beginTime);
        p.endTime = Time::FromTicks(c.endTimeBefore);
        p.settleTime = Time::FromTicks(kUnchanged);
        ASSERT_EQ(AnalyseOscillation(p, c.stopAtEndtime), OscillationStatus::Ok) << c.what;
        EXPECT_EQ(p.settleTime.GetTicks(), c.settleTime) << c.what;
        EXPECT_EQ(p.endTime.GetTicks(), c.endTime) << c.what;
        EXPECT_EQ(p.halfPeriod.GetTicks(), 37800) << c.what;
        if (c.damping == 0) {
            EXPECT_EQ(p.decayRate, 0.0) << c.what;
            EXPECT_EQ(p.dampedAngularFrequency, 10.0) << c.what;
        }
    }
}

// Half period rounded down and settle time rounded up to whole frames, at
// rates whose frame is not a whole number of ticks too.
TEST(Oscillation, SnapsToWholeFramesAtEveryRate) {
    for (int fps : {16, 24, 25, 30, 48}) {
        ParameterSet p = WorkedExample();
        p.framesPerSecond = fps;
        ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok) << fps;
        const std::int64_t frame = FrameTicks(fps);
        const std::int64_t halfTicks = TicksFromSeconds(kTwoPi13 / std::sqrt(99.0) / 2);
        EXPECT_EQ(p.halfPeriod.GetTicks() % frame, 0) << fps;
        EXPECT_LE(p.halfPeriod.GetTicks(), halfTicks) << fps;
        EXPECT_GT(p.halfPeriod.GetTicks() + frame, halfTicks) << fps;
        EXPECT_EQ(p.settleTime.GetTicks() % frame, 0) << fps;
        EXPECT_EQ(p.endTime, p.settleTime) << fps;
    }
    ParameterSet p16 = WorkedExample();
    p16.framesPerSecond = 16;
    ASSERT_EQ(AnalyseOscillation(p16, false), OscillationStatus::Ok);
    EXPECT_EQ(p16.halfPeriod.GetTicks(), 5 * 8438);
}

TEST(Oscillation, RefusesParametersWithoutADampedOscillation) {
    struct Case {
        const char* what;
        double mass;
        double springConstant;
        double damping;
        int fps;
        OscillationStatus status;
    };
    const Case cases[] = {
        {"zero mass", 0, 100, 2, 25, OscillationStatus::NotPositive},
        {"negative spring constant", 1, -100, 2, 25, OscillationStatus::NotPositive},
        {"NaN mass", std::nan(""), 100, 2, 25, OscillationStatus::NotPositive},
        {"critical damping", 1, 100, 20, 25, OscillationStatus::Overdamped},
        {"overdamped", 1, 100, 25, 25, OscillationStatus::Overdamped},
        {"negative damping", 1, 100, -1, 25, OscillationStatus::NegativeDamping},
        {"frequency beyond range", 1e-320, 1e6, 0, 25, OscillationStatus::OutOfRange},
        {"zero frame rate", 1, 100, 2, 0, OscillationStatus::FrameRateTooLow},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.massKg = c.mass;
        p.springConstant = c.springConstant;
        p.damping = c.damping;
        p.framesPerSecond = c.fps;
        p.decayRate = 0.5;
        p.dampedAngularFrequency = 3.5;
        p.halfPeriod = Time::FromTicks(11);
        p.settleTime = Time::FromTicks(22);
        p.endTime = Time::FromTicks(0);
        const Outputs before = OutputsOf(p);
        EXPECT_EQ(AnalyseOscillation(p, false), c.status) << c.what;
        const Outputs after = OutputsOf(p);
        EXPECT_EQ(after.decayRate, before.decayRate) << c.what;
        EXPECT_EQ(after.dampedAngularFrequency, before.dampedAngularFrequency) << c.what;
        EXPECT_EQ(after.halfPeriod, before.halfPeriod) << c.what;
        EXPECT_EQ(after.settleTime, before.settleTime) << c.what;
        EXPECT_EQ(after.endTime, before.endTime) << c.what;
    }
}

// Results beyond what the time fields accept end at the last whole frame at
// or before 10000 seconds, so that OK can always read them back; nothing
// wraps around.
TEST(Oscillation, ClampsToTheFieldsRange) {
    struct Case {
        const char* what;
        double mass;
        double damping;
        std::int32_t beginTime;
        int fps;
        std::int32_t lastFrame;
    };
    const Case cases[] = {
        {"damping so weak the motion outlasts the range", 1, 1e-9, 0, 25, 1350000000},
        {"weak damping of the command line's example", 1, 0.001, 0, 25, 1350000000},
        {"undamped window from a late begin time", 1, 0, 9000 * 135000, 25, 1350000000},
        {"undamped window past 2800 seconds", 1, 0, 2801 * 135000, 25, 1350000000},
        {"damped search from the end of the range", 1, 2, 1349900000, 25, 1350000000},
        {"a frame that is not a whole number of ticks", 1, 1e-9, 0, 16, 1349995620},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.massKg = c.mass;
        p.damping = c.damping;
        p.framesPerSecond = c.fps;
        p.beginTime = Time::FromTicks(c.beginTime);
        ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok) << c.what;
        EXPECT_EQ(p.settleTime.GetTicks(), c.lastFrame) << c.what;
        EXPECT_EQ(p.endTime.GetTicks(), c.lastFrame) << c.what;
    }
}

// The search goes on while the spring still swings, although neighbouring
// samples at the flat top of the cosine round alike.
TEST(Oscillation, SlowSpringsSettleOnlyOnceTheEnvelopeHasDiedAway) {
    struct Case {
        const char* what;
        double mass;
        double springConstant;
        double damping;
        float extraDeflection;
        int fps;
    };
    const Case cases[] = {
        {"1 kg on 1 N/m, damping 0.05, at 30 fps", 1, 1, 0.05, 1, 30},
        {"the same at 100 fps", 1, 1, 0.05, 1, 100},
        {"the worked example at 100 fps", 1, 100, 2, 0, 100},
        {"the worked example at 12 fps", 1, 100, 2, 0, 12},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.massKg = c.mass;
        p.springConstant = c.springConstant;
        p.damping = c.damping;
        p.extraDeflection = c.extraDeflection;
        p.framesPerSecond = c.fps;
        ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok) << c.what;
        // By the settle time the envelope of the release from rest has fallen
        // to 1 % of the amplitude.
        const double lift = std::sqrt(c.springConstant / c.mass) / p.dampedAngularFrequency;
        const double envelope = lift * std::exp(-p.decayRate * p.settleTime.Seconds());
        EXPECT_LE(envelope, 0.01) << c.what;
    }
    // The slow spring swings 0.158 Hz: it settles after 185 s, not after
    // four periods with half its amplitude left.
    ParameterSet slow = WorkedExample();
    slow.springConstant = 1;
    slow.damping = 0.05;
    slow.extraDeflection = 1;
    slow.framesPerSecond = 30;
    ASSERT_EQ(AnalyseOscillation(slow, false), OscillationStatus::Ok);
    EXPECT_GT(slow.settleTime.Seconds(), 180.0);
}

TEST(Oscillation, NearCriticalDampingKeepsEveryFieldFinite) {
    ParameterSet p = WorkedExample();
    p.damping = 19.999999999;  // omega a few ten-thousandths: a period of hours
    ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok);
    EXPECT_GT(p.dampedAngularFrequency, 0);
    EXPECT_TRUE(std::isfinite(p.dampedAngularFrequency));
    EXPECT_EQ(p.halfPeriod.GetTicks() % 5400, 0);
    EXPECT_GT(p.halfPeriod.GetTicks(), 0);
    EXPECT_EQ(p.settleTime.GetTicks() % 5400, 0);
}

TEST(Oscillation, APeriodTooShortToAdvanceStopsTheSearch) {
    // A period below a millionth of a frame rounds to zero frames.
    ParameterSet p = WorkedExample();
    p.massKg = 1e-12;
    p.springConstant = 1e6;
    p.damping = 1e-9;
    ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok);
    EXPECT_EQ(p.halfPeriod.GetTicks(), 0);
    EXPECT_EQ(p.settleTime.GetTicks(), 0);
}

// Near critical damping one period outlasts the whole decay; the settle time
// then follows the envelope of the release from rest, which the sine lifts
// by omega0 / omega: ln(100 omega0 / omega) / decay rate, not whole periods.
TEST(Oscillation, NearCriticalDampingSettlesWithTheDecay) {
    struct Case {
        double damping;
        std::int32_t settleTime;
        bool byTheEnvelope;  // else by whole periods, as for any lighter damping
    };
    const Case cases[] = {
        {19.99999999, 205200, true},  // a period of 19869 s, once 10000 s of keys
        {19.9999, 140400, true},      // 1.04 s of motion, once 198.7 s of keys
        {18, 86400, true},           {15, 91800, true}, {10, 297000, false},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.damping = c.damping;
        ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok) << c.damping;
        EXPECT_EQ(p.settleTime.GetTicks(), c.settleTime) << c.damping;
        EXPECT_EQ(p.endTime, p.settleTime) << c.damping;
        const double t = p.settleTime.Seconds();
        const double lift = 10 / p.dampedAngularFrequency;  // omega0 is 10
        EXPECT_LE(lift * std::exp(-p.decayRate * t), 0.01) << c.damping;
        // By the envelope: the frame before was not yet settled.
        if (c.byTheEnvelope) {
            EXPECT_GT(lift * std::exp(-p.decayRate * (t - 0.04)), 0.01) << c.damping;
        }
    }
}

// A window that the latest time cuts while the spring still swings is told;
// one that has died away by then, or that the user ended, is not.
TEST(Oscillation, TellsWhenTheLatestTimeCutsASwingingSpring) {
    struct Case {
        const char* what;
        double springConstant;
        double damping;
        std::int32_t beginTime;
        std::int32_t endTimeBefore;
        bool stopAtEndtime;
        bool cut;
    };
    const Case cases[] = {
        {"the worked example", 100, 2, 0, 0, false, false},
        {"37 % of the amplitude left at 10000 s", 0.01, 0.0002, 0, 0, false, true},
        {"damping so weak the search gives up", 100, 1e-9, 0, 0, false, true},
        {"a damped search from the end of the range", 100, 2, 1349900000, 0, false, true},
        {"died away at 9210 s", 100, 0.001, 0, 0, false, false},
        {"undamped, two hours from the start", 100, 0, 0, 0, false, false},
        {"undamped, two hours past the range", 100, 0, 2801 * 135000, 0, false, true},
        {"a typed end time is the user's", 0.01, 0.0002, 0, 270000, true, false},
        {"a zero end time kept becomes the cut one", 0.01, 0.0002, 0, 0, true, true},
    };
    for (const Case& c : cases) {
        ParameterSet p = WorkedExample();
        p.springConstant = c.springConstant;
        p.damping = c.damping;
        p.beginTime = Time::FromTicks(c.beginTime);
        p.endTime = Time::FromTicks(c.endTimeBefore);
        bool cut = !c.cut;
        ASSERT_EQ(AnalyseOscillation(p, c.stopAtEndtime, &cut), OscillationStatus::Ok) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
    // Without the flag the analysis is the same.
    ParameterSet p = WorkedExample();
    p.springConstant = 0.01;
    p.damping = 0.0002;
    ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok);
    EXPECT_EQ(p.settleTime.GetTicks(), 1350000000);
}
