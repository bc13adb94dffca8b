/*
 * Bakes a spring's decaying swing into keys on the bones of a simulated model and checks the
 * stored ticks and values. A test adds springs to a model, takes the worked example's parameters,
 * changes a few, calls Generate and reads the keys back with KeysOf. Expected values come from
 * fixed numbers, from the equation of motion integrated separately, or from a second bake. Times
 * are in ticks, 135000 to the second, so a frame at 25 fps is 5400 ticks. Model, project counters
 * and progress events belong to the session, so tests that bake several cases reset it before each
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/key_window.h"
#include "dynamics/keyframes.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"
#include "rig_fixture.h"
#include "spring_reference.h"
#include "worked_example.h"

namespace {

using simhost::Key;
using Kind = simhost::ProgressEvent::Kind;

// Copies the translation keys out, so the result stays usable after the model is gone or baked
// again. The bone must exist, because the result of Find is dereferenced unchecked; a bone without
// keys gives an empty vector.
std::vector<Key> KeysOf(const simhost::Model& model, const char* bone) {
    std::vector<Key> keys;
    model.Find(bone)->Translate().ForEachKey([&](const Key& k) { keys.push_back(k); });
    return keys;
}

class Keyframes : public fixture::HostTest {
protected:
    // One spring of five segments.
    static ParameterSet WorkedExample(simhost::Model& model) {
        // The fixture:: qualifier matters: the bare name would find this member itself and recurse
        // without end.
        return fixture::WorkedExample(model);
    }

    // Passes the two phase labels that the progress tests look for in the events. The bar pointer
    // goes in null and must be null after the run, so each bake in these tests also checks that no
    // bar is left behind.
    int Generate(const ParameterSet& p) {
        HProgressBar* bar = nullptr;
        const int result = GenerateKeyframes(p, bar, {"Create Channels", "Create Keyframes"});
        EXPECT_EQ(bar, nullptr);
        return result;
    }
};

}  // namespace

TEST_F(Keyframes, WorkedExample) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ASSERT_EQ(Generate(WorkedExample(model)), 1);

    // With five segments there are four steps between the ends, and segment j moves by j / 4 of
    // the displacement. FS_0005 (j = 4) therefore matches the moving end, and FS_0003 (j = 2)
    // moves half as far: 9.807 becomes 4.9035.
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    const std::vector<Key> seg4 = KeysOf(model, "FS_0005_1");
    const std::vector<Key> seg2 = KeysOf(model, "FS_0003_1");
    ASSERT_EQ(upper.size(), 159u);
    ASSERT_EQ(seg4.size(), 159u);
    // Each key holds the position: begin y 0 plus d(i), the segments their
    // share of it, all in single precision.
    struct Row {
        std::int32_t tick;
        float upperY, segment4Y, segment2Y;
    };
    // The spring is released from rest: it leaves 9.807 slowly, with no jump.
    const Row rows[] = {
        {0, 9.807f, 9.807f, 4.9035f},     {5400, 9.053f, 9.053f, 4.5265f},
        {10800, 6.983f, 6.983f, 3.4915f}, {16200, 4.013f, 4.013f, 2.0065f},
        {21600, 0.663f, 0.663f, 0.3315f}, {27000, -2.531f, -2.531f, -1.2655f},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(upper[i].tick, rows[i].tick) << i;
        EXPECT_EQ(upper[i].y, rows[i].upperY) << i;
        EXPECT_EQ(seg4[i].y, rows[i].segment4Y) << i;
        EXPECT_EQ(seg2[i].y, rows[i].segment2Y) << i;
        EXPECT_EQ(upper[i].x, 0.0f);
        EXPECT_EQ(upper[i].z, 0.0f);
    }
    // The last frame holds d(158) = 0.018: the spring has come back to rest.
    EXPECT_EQ(upper.back().y, 0.018f);
    EXPECT_EQ(upper.back().tick, 158 * 5400);

    // Segment 0 has a share of 0 / 4, so it stays at zero in each frame, next to the attachment
    // that does not move.
    for (const Key& k : KeysOf(model, "FS_0001_1"))
        EXPECT_EQ(k.y, 0.0f);
    const std::vector<Key> lower = KeysOf(model, "FAttach_u_1");
    // The still end gets one key at the begin tick instead of one per frame.
    ASSERT_EQ(lower.size(), 1u);
    EXPECT_EQ(lower[0].tick, 0);
    EXPECT_EQ(lower[0].Value(), Vector{});
    // Master and dummy get no keys.
    EXPECT_EQ(model.Find("FMaster_1")->Translate().KeyCount(), 0u);
    EXPECT_EQ(model.Find("FSDummy_1")->Translate().KeyCount(), 0u);
    // A whole run refreshes the views and the trees once, not once per bone or frame.
    EXPECT_EQ(project().updateAllViewsCalls, 1u);
    EXPECT_EQ(project().refreshAllTreesCalls, 1u);
}

// The keys are the spring m x'' + b x' + k x = 0 let go from rest at the
// amplitude, at every damping ratio up to critical: checked against the
// equation integrated step by step, to the keys' three-decimal rounding.
TEST_F(Keyframes, FollowTheSpringReleasedFromRest) {
    const double ratios[] = {0.01, 0.1, 0.3, 0.5, 0.7, 0.9, 0.99};
    // At 24 fps a frame is 5625 ticks and at 100 fps 1350, so the two-second window gives 49 and
    // 201 keys, counting both ends.
    for (const int fps : {24, 100}) {
        for (const double zeta : ratios) {
            simhost::Model& model = NewModel();
            fixture::AddSpring(model, 1);
            ParameterSet p = WorkedExample(model);
            p.massKg = 1;
            p.springConstant = 100;
            p.damping = 2 * zeta * 10;  // zeta times the critical 2 sqrt(k m)
            p.extraDeflection = 5;
            // Without the weight's static deflection the swing is centred on zero, so the keys can
            // be compared directly with the reference displacement.
            p.considerWeightDeflection = 0;
            p.framesPerSecond = fps;
            p.endTime = Time::FromTicks(2 * 135000);
            // Has to come before the bake: mass, spring constant and damping were just changed,
            // and the decay rate and damped frequency must be worked out from them again.
            ASSERT_EQ(AnalyseOscillation(p, true), OscillationStatus::Ok) << zeta;
            Generate(p);

            const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
            ASSERT_EQ(upper.size(), static_cast<std::size_t>(2 * fps + 1)) << zeta;
            // With a mass of 1, damping / 2 is the decay rate b / 2m and 100 is k / m. For zeta
            // 0.1 the damping is 2 and the decay rate 1.
            const reference::Spring spring{p.damping / 2, 100};
            reference::State s{5, 0};
            for (std::size_t i = 0; i < upper.size(); ++i) {
                // 0.0005 is half a unit in the third decimal, the most that rounding can move a
                // key. The extra 1e-5 leaves room for single precision and the integration's own
                // error.
                EXPECT_NEAR(upper[i].y, s.x, 0.0005 + 1e-5)
                    << "zeta " << zeta << " fps " << fps << " frame " << i;
                // Advancing after the comparison keeps s at time i / fps when key i is checked,
                // starting with the release itself at key 0.
                s = spring.Advance(s, 1.0 / fps, 100);
            }
        }
    }
}

// The keys run until the spring released from rest has settled, at every
// damping ratio: from the last key on, the equation integrated step by step
// stays within 1 % of the amplitude, also close to critical damping, where
// the sine of the release lifts the swing far above A e^(-decay t).
TEST_F(Keyframes, KeysEndOnceTheReleasedSpringHasSettled) {
    for (const double zeta : {0.1, 0.7, 0.99, 0.999999}) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = WorkedExample(model);
        p.massKg = 1;
        p.springConstant = 100;
        p.damping = 2 * zeta * 10;  // zeta times the critical 2 sqrt(k m)
        p.endTime = Time::FromTicks(0);
        ASSERT_EQ(AnalyseOscillation(p, false), OscillationStatus::Ok) << zeta;
        Generate(p);

        const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
        ASSERT_FALSE(upper.empty());
        // No extra deflection is set here, so the weight's deflection is the amplitude of the
        // release.
        const double amplitude = p.weightDeflection;
        const reference::Spring spring{p.damping / 2, 100};
        reference::State s{amplitude, 0};
        for (std::size_t i = 0; i < upper.size(); ++i) {
            ASSERT_NEAR(upper[i].y, s.x, 0.0005 + 1e-5) << "zeta " << zeta << " frame " << i;
            // The step after the last key is left out, so s still stands at that key when the loop
            // below starts and the last key is included in the settling check.
            if (i + 1 < upper.size())
                s = spring.Advance(s, 0.04, 100);
        }
        // The last key and every frame of the next ten seconds.
        double largest = 0;
        // 251 samples 0.04 s apart cover the last key and the ten seconds after it. The largest
        // magnitude is kept because a swing may pass through zero at the last key and rise again
        // later.
        for (int i = 0; i <= 250; ++i) {
            largest = std::max(largest, std::fabs(s.x));
            s = spring.Advance(s, 0.04, 100);
        }
        EXPECT_LE(largest, 0.01 * amplitude)
            << "zeta " << zeta << ": keys end at " << upper.size() - 1 << " frames with "
            << 100 * largest / amplitude << " % of the amplitude left";
    }
}

TEST_F(Keyframes, WorkedExampleProgress) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ASSERT_EQ(Generate(WorkedExample(model)), 1);

    const auto& events = simhost::CurrentProgressBar().Events();
    using E = simhost::ProgressEvent;
    // Equal reports in a row are stored as one event with a repeat count. The five segments report
    // 0 to 80 in steps of 20. Frame i then reports i * 100 / 158 cut to a whole number: frame 1
    // gives 0.63 and so 0, frame 3 gives 1.9 and so 1, frame 4 gives 2.5 and so 2.
    const std::vector<E> head = {
        {Kind::Initialize, ""},
        {Kind::Message1, ""},
        {Kind::Message2, ""},
        {Kind::Message1, "Create Channels"},
        {Kind::Message2, "FMaster_1"},
        {Kind::Progress, "", 0},
        {Kind::Progress, "", 20},
        {Kind::Progress, "", 40},
        {Kind::Progress, "", 60},
        {Kind::Progress, "", 80},
        {Kind::Message1, "Create Keyframes"},
        {Kind::Progress, "", 0, 2},  // frames 0 and 1
        {Kind::Progress, "", 1, 2},  // frames 2 and 3
        {Kind::Progress, "", 2, 1},  // frame 4
    };
    ASSERT_GT(events.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(events[i], head[i]) << i;
    ASSERT_GE(events.size(), 2u);
    // Only frame 158 reaches 100, since frame 157 gives 99.4 and is cut to 99; hence a repeat
    // count of 1. Closing the bar must be the last event.
    EXPECT_EQ(events[events.size() - 2], (E{Kind::Progress, "", 100, 1}));
    EXPECT_EQ(events.back().kind, Kind::Uninitialize);
}

TEST_F(Keyframes, WithoutProgressBarTheSameKeys) {
    // Models of their own, so that they outlive the session.
    simhost::Model with("with");
    fixture::AddSpring(with, 1);
    Generate(WorkedExample(with));

    simhost::ResetSession();
    simhost::SetProgressBarAvailable(false);
    simhost::Model without("without");
    fixture::AddSpring(without, 1);
    Generate(WorkedExample(without));
    // Shows that the second bake really ran without a bar; otherwise the comparison below would
    // prove nothing.
    EXPECT_TRUE(simhost::CurrentProgressBar().Events().empty());

    // The moving end, the still end and the first, middle and last segments stand for the
    // differing shares of the motion.
    for (const char* bone : {"FAttach_o_1", "FAttach_u_1", "FS_0001_1", "FS_0003_1", "FS_0005_1"}) {
        const auto a = KeysOf(with, bone);
        const auto b = KeysOf(without, bone);
        ASSERT_EQ(a.size(), b.size()) << bone;
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].tick, b[i].tick);
            EXPECT_EQ(a[i].Value(), b[i].Value());
        }
    }
}

TEST_F(Keyframes, TheWindowDecidesTheFrames) {
    // Begin, end and settle are in ticks. The ticks listed in firstTicks are only the leading
    // ones, while frames is the full key count.
    struct Case {
        const char* what;
        int fps;
        std::int32_t begin, end, settle;
        std::size_t frames;
        std::vector<std::int32_t> firstTicks;
    };
    // At 30 fps a frame is 4500 ticks, so 47250 ticks are 10.5 frames and the keys are frames 0 to
    // 10, eleven in all. At 24 fps, 20000 ticks are 3.6 frames of 5625, giving four keys counted
    // from the begin tick itself, not from a whole frame on the time line.
    const Case cases[] = {
        {"fractional frame count 10.5", 30, 135000, 182250, 0, 11, {135000, 139500, 144000}},
        {"begin between frames", 24, 10000, 30000, 0, 4, {10000, 15625, 21250, 26875}},
        {"end before begin ends at the settle time", 25, 0, -5400, 10800, 3, {0, 5400, 10800}},
        {"end equal to begin writes one frame", 25, 27000, 27000, 0, 1, {27000}},
    };
    for (const Case& c : cases) {
        // The reset ends the life of models made by NewModel, so no reference to an earlier case's
        // model may be used past this point.
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = WorkedExample(model);
        p.framesPerSecond = c.fps;
        p.beginTime = Time::FromTicks(c.begin);
        p.endTime = Time::FromTicks(c.end);
        p.settleTime = Time::FromTicks(c.settle);
        Generate(p);
        const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
        ASSERT_EQ(upper.size(), c.frames) << c.what;
        // A host's key budget counts the same frames.
        EXPECT_EQ(KeyWindowFrames(c.fps, KeyWindowOf(c.fps, p.beginTime, p.endTime, p.settleTime)),
                  static_cast<double>(c.frames))
            << c.what;
        for (std::size_t i = 0; i < c.firstTicks.size(); ++i)
            EXPECT_EQ(upper[i].tick, c.firstTicks[i]) << c.what << " frame " << i;
    }
}

TEST_F(Keyframes, SingleFrameReportsFullProgress) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    // With begin equal to end the frame count is zero, so a percentage of it would divide by zero;
    // the one frame has to report 100 instead.
    p.endTime = p.beginTime;
    Generate(p);
    const auto& events = simhost::CurrentProgressBar().Events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], (simhost::ProgressEvent{Kind::Progress, "", 100}));
}

// Both the end and the settle time lie before the begin: (27000 - 54000) / 5400 is -5 frames, so
// no frame is written. The begin key is left, holding the static 3.5 without the release's 2.0,
// and the window count still has to say 1.
TEST_F(Keyframes, NegativeFrameCountWritesOnlyTheBeginKeys) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    p.beginTime = Time::FromTicks(54000);
    p.endTime = Time::FromTicks(0);
    p.settleTime = Time::FromTicks(27000);
    p.extraDeflection = 2.0f;  // with the static pre-deflection at the begin tick
    p.weightDeflection = 3.5f;
    Generate(p);
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 1u);
    EXPECT_EQ(KeyWindowFrames(p.framesPerSecond,
                              KeyWindowOf(p.framesPerSecond, p.beginTime, p.endTime, p.settleTime)),
              1.0);
    EXPECT_EQ(upper[0].tick, 54000);
    EXPECT_EQ(upper[0].y, 3.5f);
    EXPECT_EQ(KeysOf(model, "FS_0005_1")[0].y, 3.5f);
}

// The weight's deflection W is added as a fixed offset only when it is considered and there is an
// extra deflection to release. With both, the begin key is 3.5 + 2 = 5.5, or 1.375 a step. With no
// extra deflection W is itself the amplitude, so adding it as an offset too would count it twice.
TEST_F(Keyframes, StaticPreDeflection) {
    struct Case {
        const char* what;
        float extra;
        int consider;
        int attachTop;
        float movingBegin;    // the moving attach bone's key at the begin tick
        float segmentJBegin;  // per index step of the segments' begin keys
    };
    // W = 3.5 over L = 4 segments steps is 0.875 a step; d(0) = 2 is 0.5.
    const Case cases[] = {
        {"applied at the top", 2.0f, 1, 1, 5.5f, 1.375f},
        {"applied at the bottom", 2.0f, 1, 0, 5.5f, 1.375f},
        {"not considered", 2.0f, 0, 1, 2.0f, 0.5f},
        {"no extra deflection: never applied", 0.0f, 1, 1, 3.5f, 0.875f},
    };
    for (const Case& c : cases) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = WorkedExample(model);
        p.weightDeflection = 3.5f;
        p.extraDeflection = c.extra;
        p.considerWeightDeflection = c.consider;
        p.attachTop = c.attachTop;
        Generate(p);
        const char* moving = c.attachTop ? "FAttach_o_1" : "FAttach_u_1";
        const char* still = c.attachTop ? "FAttach_u_1" : "FAttach_o_1";
        EXPECT_EQ(KeysOf(model, moving)[0].y, c.movingBegin) << c.what;
        EXPECT_EQ(KeysOf(model, still).size(), 1u) << c.what;
        EXPECT_EQ(KeysOf(model, still)[0].y, 0.0f) << c.what;
        const char* segments[] = {"FS_0001_1", "FS_0002_1", "FS_0003_1", "FS_0004_1", "FS_0005_1"};
        for (int j = 0; j < 5; ++j) {
            // The share counts from the still end: at the top attachment segment 4 moves fully, at
            // the bottom one segment 0 does.
            const int factor = c.attachTop ? j : 4 - j;
            EXPECT_EQ(KeysOf(model, segments[j])[0].y, static_cast<float>(factor) * c.segmentJBegin)
                << c.what << " segment " << j;
        }
    }
}

TEST_F(Keyframes, FramesStartFromTheStaticPreDeflection) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    p.weightDeflection = 3.5f;
    p.extraDeflection = 2.0f;
    Generate(p);
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    const std::vector<Key> seg2 = KeysOf(model, "FS_0003_1");
    ASSERT_EQ(upper.size(), 159u);
    const double step = 1.0 / 25;
    for (std::size_t i = 0; i < upper.size(); ++i) {
        const double fi = static_cast<double>(i);
        // The arguments end with decay * t and frequency * t at t = i / 25. The products keep this
        // order because the checks below ask for exact equality, and another order could round
        // differently.
        const double d =
            ReleasedDisplacement(2.0, p.decayRate, p.dampedAngularFrequency,
                                 fi * p.decayRate * step, fi * p.dampedAngularFrequency * step);
        // base + d(i), with base = 3.5 (the pre-deflection), not the last key.
        EXPECT_EQ(upper[i].y, static_cast<float>(3.5 + d)) << i;
        // Segment 2: 2 x (3.5 / 4) + 2 x share(i).
        const float base2 = static_cast<float>(2.0 * static_cast<float>(3.5 / 4));
        // The share d / 4 is rounded to float first, then multiplied by the segment's index in
        // double, added to the base and rounded again. Multiplying before the first rounding could
        // change the last bit and fail the exact comparison.
        EXPECT_EQ(seg2[i].y, static_cast<float>(base2 + 2.0 * static_cast<float>(d / 4))) << i;
    }
    // The motion settles around the offset, not around zero, to within 1 % of the released
    // amplitude of 2.
    EXPECT_NEAR(upper.back().y, 3.5, 0.01 * 2.0);
}

// attachTop only chooses which end moves; the direction comes from the sign of the deflection,
// which is why the test negates it. Frame 3 is then -4.013, the negative of the top attachment's
// 4.013.
TEST_F(Keyframes, BottomAttachmentMirrorsTop) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    p.attachTop = 0;
    p.weightDeflection = -9.80665f;
    Generate(p);
    const std::vector<Key> lower = KeysOf(model, "FAttach_u_1");
    ASSERT_EQ(lower.size(), 159u);
    EXPECT_EQ(lower[3].y, -4.013f);
    const std::vector<Key> seg0 = KeysOf(model, "FS_0001_1");
    // Segment 0 now has the full share. It is compared with a tolerance because its value is four
    // times a quarter that was already rounded to float.
    for (std::size_t i = 0; i < lower.size(); ++i)
        EXPECT_NEAR(seg0[i].y, lower[i].y, 1e-4);
    EXPECT_EQ(KeysOf(model, "FAttach_o_1").size(), 1u);
    for (const Key& k : KeysOf(model, "FS_0005_1"))
        EXPECT_EQ(k.y, 0.0f);
}

// The released spring follows A e^(-ct) (cos wt + (c / w) sin wt), and with decay c and frequency
// w both zero the quotient is 0 / 0. The motion must then stay at A: begin value 4 plus 1.5 gives
// 5.5 in each of the frames 0 to 3.
TEST_F(Keyframes, UndampedUnrotatingMotionHoldsTheAmplitude) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    model.Find("FAttach_o_1")->Translate().StoreValue(Time(), {0, 4.0f, 0}, 0);
    ParameterSet p = WorkedExample(model);
    p.decayRate = 0;
    p.dampedAngularFrequency = 0;
    p.weightDeflection = 1.5f;
    p.endTime = Time::FromTicks(3 * 5400);
    Generate(p);
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 4u);
    // Every frame stands at begin + A, never climbing.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(upper[i].y, 5.5f) << i;
}

TEST_F(Keyframes, BeginValuesAreKeptInXAndZAndAddedToInY) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    // This value is in the channel before the bake. The run reads it as the rest position: y
    // becomes 2 + 9.807 = 11.807, while x and z are carried into each key unchanged.
    model.Find("FAttach_o_1")->Translate().StoreValue(Time(), {1.5f, 2.0f, -3.0f}, 0);
    ParameterSet p = WorkedExample(model);
    p.endTime = Time::FromTicks(5400);
    Generate(p);
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 2u);
    EXPECT_EQ(upper[0].Value(), (Vector{1.5f, static_cast<float>(2.0 + 9.807), -3.0f}));
    EXPECT_EQ(upper[1].x, 1.5f);
    EXPECT_EQ(upper[1].z, -3.0f);
}

// Covers the small rigs, where the number of steps between segments is -1, 0 or 1. The attachments
// must get their keys in any case, even with no segment between them.
TEST_F(Keyframes, SegmentCounts) {
    struct Case {
        int segments;
        std::size_t channelProgressCalls;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}}) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1, {.segments = c.segments});
        ParameterSet p = WorkedExample(model);
        p.extraDeflection = 2.0f;  // exercises the static share too
        Generate(p);
        EXPECT_EQ(KeysOf(model, "FAttach_o_1").size(), 159u) << c.segments;
        EXPECT_EQ(KeysOf(model, "FAttach_u_1").size(), 1u) << c.segments;
        if (c.segments == 1) {
            // The lone segment keeps its place: no division by zero.
            for (const Key& k : KeysOf(model, "FS_0001_1"))
                EXPECT_EQ(k.y, 0.0f);
        }
        if (c.segments == 2) {
            const auto top = KeysOf(model, "FS_0002_1");
            const auto attach = KeysOf(model, "FAttach_o_1");
            // The same motion, up to single-precision rounding of the share.
            EXPECT_NEAR(top.back().y, attach.back().y, 1e-5 * std::fabs(attach.back().y));
        }
        // Progress reports before the "Create Keyframes" message belong to the channel phase, one
        // per segment. The repeat counts are added up because equal reports in a row are merged
        // into one event.
        std::size_t channelPhase = 0;
        for (const auto& e : simhost::CurrentProgressBar().Events()) {
            if (e.kind == Kind::Message1 && e.text == "Create Keyframes")
                break;
            if (e.kind == Kind::Progress)
                channelPhase += static_cast<std::size_t>(e.repeat);
        }
        EXPECT_EQ(channelPhase, c.channelProgressCalls) << c.segments;
    }
}

// Springs are looked up by rising number until one is missing. With 1, 2 and 4 present, the search
// ends at 3 and spring 4 stays without keys.
TEST_F(Keyframes, AllSpringsStopAtTheFirstGap) {
    simhost::Model& model = NewModel();
    for (unsigned n : {1u, 2u, 4u})
        fixture::AddSpring(model, n);
    ParameterSet p = WorkedExample(model);
    p.multipleSprings = 1;
    p.allSpringsSame = 1;
    Generate(p);
    EXPECT_EQ(KeysOf(model, "FAttach_o_1").size(), 159u);
    EXPECT_EQ(KeysOf(model, "FAttach_o_2").size(), 159u);
    EXPECT_EQ(model.Find("FAttach_o_4")->Translate().KeyCount(), 0u);
    // Empty texts are skipped because the bar's message lines are cleared with them at the start;
    // what is left names the masters in the order they were baked.
    std::vector<std::string> names;
    for (const auto& e : simhost::CurrentProgressBar().Events())
        if (e.kind == Kind::Message2 && !e.text.empty())
            names.push_back(e.text);
    EXPECT_EQ(names, (std::vector<std::string>{"FMaster_1", "FMaster_2"}));
}

// The springs of one run share the released spring's series: each one's
// keys are bit for bit those of a run of that spring alone, whatever its
// segments and begin values, and also when the series ends early because a
// frame would not be finite.
TEST_F(Keyframes, EverySpringMovesAsItWouldAlone) {
    // The segment counts and begin heights differ, so anything carried over from one spring to the
    // next would show up as a changed key.
    const fixture::SpringShape shapes[] = {
        {.segments = 5}, {.segments = 2, .lowerY = -3, .upperY = 7}, {.segments = 9, .upperY = 80}};
    struct Case {
        double decayRate;
        int attachTop;
        int followMaster;  // each master lifted its own way
    };
    // The decay of -1000 makes the motion grow until a frame is no longer finite, which cuts the
    // shared series short. The last two cases move the masters, once for each attachment.
    const Case cases[] = {{1.0, 1, 0}, {0.3, 0, 0}, {-1000, 1, 0}, {1.0, 1, 1}, {1.0, 0, 1}};
    // Collects the keys of all bones whose name ends in the spring's number, master and dummy
    // included, in the model's bone order. That order lets two bakes be compared by index.
    auto springKeys = [](const simhost::Model& model, unsigned n) {
        std::vector<std::vector<Key>> keys;
        for (const auto& bone : model.Bones())
            if (bone->Name().ends_with("_" + std::to_string(n)))
                keys.push_back(KeysOf(model, bone->Name().c_str()));
        return keys;
    };
    for (const Case& c : cases) {
        auto build = [&](simhost::Model& model) {
            for (unsigned k = 1; k <= 3; ++k) {
                fixture::AddSpring(model, k, shapes[k - 1]);
                if (c.followMaster == 0)
                    continue;
                // Lifted by k cm over k fifths of a second, then still.
                simhost::VectorChannel& master =
                    model.Find(("FMaster_" + std::to_string(k)).c_str())->Translate();
                // Spring 2, for example, is lifted by 2 between tick 0 and tick 54000, which is
                // 0.4 s. A different lift for each master makes the offsets differ between
                // springs.
                master.StoreValue(Time::FromTicks(0), {0, 0, 0}, 0);
                master.StoreValue(Time::FromTicks(static_cast<std::int32_t>(27000 * k)),
                                  {0, static_cast<float>(k), 0}, 0);
            }
        };
        // A fresh model of the three springs, baked with the case's settings:
        // spring `n` alone, or every spring where `n` is 0.
        auto bake = [&](unsigned n) -> simhost::Model& {
            // Each bake ends the previous model, so the returned reference is good only until the
            // next call. The single bakes are therefore copied out by springKeys at once, and the
            // bake of all three comes last.
            simhost::ResetSession();
            simhost::Model& model = NewModel();
            build(model);
            ParameterSet p = WorkedExample(model);
            p.decayRate = c.decayRate;
            p.attachTop = c.attachTop;
            p.followMaster = c.followMaster;
            p.extraDeflection = c.followMaster != 0 ? 3.0f : 0.0f;
            p.multipleSprings = 1;
            p.allSpringsSame = n == 0 ? 1 : 0;
            if (n != 0)
                p.selectedMaster = model.FindBone(("FMaster_" + std::to_string(n)).c_str());
            Generate(p);
            return model;
        };
        std::vector<std::vector<std::vector<Key>>> alone;
        for (unsigned n = 1; n <= 3; ++n)
            alone.push_back(springKeys(bake(n), n));
        const simhost::Model& model = bake(0);
        for (unsigned n = 1; n <= 3; ++n) {
            const auto together = springKeys(model, n);
            ASSERT_EQ(together.size(), alone[n - 1].size());
            for (std::size_t b = 0; b < together.size(); ++b) {
                ASSERT_EQ(together[b].size(), alone[n - 1][b].size()) << "spring " << n;
                for (std::size_t i = 0; i < together[b].size(); ++i) {
                    const Key& x = together[b][i];
                    const Key& y = alone[n - 1][b][i];
                    // Comparing the bits is stricter than ==, which treats 0.0 and -0.0 as equal,
                    // and it would also accept two identical NaNs.
                    EXPECT_TRUE(x.tick == y.tick && std::bit_cast<std::uint32_t>(x.y) ==
                                                        std::bit_cast<std::uint32_t>(y.y))
                        << "decay " << c.decayRate << " spring " << n << " bone " << b << " key "
                        << i;
                }
            }
        }
    }
}

// With allSpringsSame off only the selected master's spring gets keys, whether or not multiple
// springs are allowed; the other spring must stay untouched.
TEST_F(Keyframes, OneSpringWhenNotAllTheSame) {
    for (int multiple : {0, 1}) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        fixture::AddSpring(model, 2);
        ParameterSet p = WorkedExample(model);
        p.multipleSprings = multiple;
        p.allSpringsSame = 0;
        p.selectedMaster = model.FindBone(multiple ? "FMaster_2" : "FMaster_1");
        Generate(p);
        EXPECT_EQ(KeysOf(model, "FAttach_o_1").size(), multiple ? 0u : 159u);
        EXPECT_EQ(KeysOf(model, "FAttach_o_2").size(), multiple ? 159u : 0u);
    }
}

// A missing attachment or dummy skips that spring alone and the run goes on to spring 3, unlike a
// missing master number, which ends the search.
TEST_F(Keyframes, ASpringWithMissingCompanionsIsSkipped) {
    const fixture::SpringShape broken[] = {
        {.withLower = false}, {.withUpper = false}, {.withDummy = false}};
    for (const fixture::SpringShape& spec : broken) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        fixture::AddSpring(model, 2, spec);
        fixture::AddSpring(model, 3);
        ParameterSet p = WorkedExample(model);
        p.multipleSprings = 1;
        p.allSpringsSame = 1;
        Generate(p);
        EXPECT_EQ(KeysOf(model, "FAttach_o_1").size(), 159u);
        EXPECT_EQ(KeysOf(model, "FAttach_o_3").size(), 159u);
        // Summed over each bone of spring 2, so a bake that stopped halfway and left some keys
        // behind would be noticed.
        std::size_t spring2Keys = 0;
        for (const auto& bone : model.Bones())
            if (bone->Name().ends_with("_2"))
                spring2Keys += bone->Translate().KeyCount();
        EXPECT_EQ(spring2Keys, 0u);
    }
}

TEST_F(Keyframes, FramesBeyondTheTickRangeAreLeftOut) {
    // The end frame is a float: near the top of the range it can round up so
    // far that the last frame's tick would pass the largest Time.
    struct Case {
        int fps;
        std::int32_t begin;
        std::size_t framesKept;  // of frameCount + 1
    };
    // At 12 fps a frame is 11250 ticks and 483647 ticks remain up to the largest Time, which is
    // 42.99 frames. If the end frame rounds up to 43, its tick would be 2147483750, 103 too many,
    // so frames 0 to 42 are kept: 43 keys.
    const Case cases[] = {{12, 2147000000, 43}, {24, 2147000000, 86}, {71, 2147400000, 44}};
    for (const Case& c : cases) {
        simhost::ResetSession();
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1, {.segments = 2});
        ParameterSet p = WorkedExample(model);
        p.framesPerSecond = c.fps;
        p.beginTime = Time::FromTicks(c.begin);
        p.endTime = Time::FromTicks(std::numeric_limits<std::int32_t>::max());
        Generate(p);
        const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
        ASSERT_EQ(upper.size(), c.framesKept) << c.fps;
        EXPECT_EQ(KeyWindowFrames(c.fps, KeyWindowOf(c.fps, p.beginTime, p.endTime, p.settleTime)),
                  static_cast<double>(c.framesKept))
            << c.fps;
        // Strictly rising ticks show that none has wrapped around to a negative number.
        for (std::size_t i = 1; i < upper.size(); ++i)
            ASSERT_GT(upper[i].tick, upper[i - 1].tick);
        // The last key must lie less than one frame from the largest Time, so no frame that still
        // fits has been dropped.
        EXPECT_GT(upper.back().tick, 2147483647 - 135000 / c.fps) << c.fps;
    }
}

TEST_F(Keyframes, NothingNonFiniteIsStored) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    // The growth factor reaches e^120 at frame 3 (0.12 s), beyond the largest float of about
    // e^88.7, long before exp overflows in double near e^709. Finiteness therefore has to hold for
    // the float that is stored, not just for the double.
    p.decayRate = -1000;  // grows without bound: exp overflows within a second
    p.endTime = Time::FromTicks(135000 * 5);
    Generate(p);
    std::size_t keys = 0;
    for (const auto& bone : model.Bones())
        bone->Translate().ForEachKey([&](const Key& k) {
            ++keys;
            EXPECT_TRUE(std::isfinite(k.x) && std::isfinite(k.y) && std::isfinite(k.z));
        });
    // Without this the test would also pass if nothing at all had been written.
    EXPECT_GT(keys, 0u);
}

// A rate of zero has no frame length, so not even the begin keys are written, yet the run still
// returns 1.
TEST_F(Keyframes, ZeroFrameRateWritesNothing) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    p.framesPerSecond = 0;
    EXPECT_EQ(Generate(p), 1);
    for (const auto& bone : model.Bones())
        EXPECT_EQ(bone->Translate().KeyCount(), 0u);
}

// The first run's key at the begin tick is read as the rest position of the second, so the
// deflection adds up: 9.807 + 9.807 = 19.614. The count stays at 159 because the new keys replace
// those at the same ticks.
TEST_F(Keyframes, ASecondRunStartsFromTheFirstRunsBeginKey) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    ParameterSet p = WorkedExample(model);
    Generate(p);
    Generate(p);
    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 159u);
    // The stored float is widened before the double 9.807 is added, and the sum is rounded once,
    // which the exact comparison relies on.
    EXPECT_EQ(upper[0].y, static_cast<float>(static_cast<double>(9.807f) + 9.807));
}
