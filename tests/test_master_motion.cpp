// A spring that follows its master: the keys against the carried spring's
// equation integrated on its own, at two frame rates; the same motion at
// any rate; a still master; and how long the window runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "dynamics/keyframes.h"
#include "dynamics/master_motion.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"
#include "master_path.h"
#include "rig_fixture.h"
#include "spring_reference.h"
#include "worked_example.h"

namespace {

using simhost::Key;

using master_path::At;
using master_path::FrameSeconds;
using master_path::KeysOf;
using master_path::kRounding;
using master_path::kTicks;
using master_path::PathOf;

// Keys the master's y at the given instants; the host runs straight between.
void KeyMaster(simhost::Model& model, const std::vector<std::pair<double, float>>& keys,
               const char* master = "FMaster_1") {
    for (const auto& [seconds, y] : keys)
        model.Find(master)->Translate().StoreValue(At(seconds), {0, y, 0}, 0);
}

class MasterMotion : public fixture::HostTest {
protected:
    // 1 kg on 100 N/m with damping 2 that follows its master, the window
    // `seconds` long, at `fps`; the rates from the analysis.
    ParameterSet Following(simhost::Model& model, int fps, double seconds, double begin = 0) {
        ParameterSet p = fixture::WorkedExample(model);
        p.massKg = 1;
        p.springConstant = 100;
        p.damping = 2;
        p.weightDeflection = 9.80665f;
        p.framesPerSecond = fps;
        p.followMaster = 1;
        p.beginTime = At(begin);
        p.endTime = At(begin + seconds);
        EXPECT_EQ(AnalyseOscillation(p, true), OscillationStatus::Ok);
        return p;
    }

    static void Generate(const ParameterSet& p) {
        HProgressBar* bar = nullptr;
        GenerateKeyframes(p, bar);
    }
};

// The master's path as its channel answers it: straight between the keys.
// Keys the master's y at the given ticks.
void KeyMasterTicks(simhost::Model& m, const std::vector<std::pair<std::int32_t, float>>& keys) {
    for (const auto& [tick, y] : keys)
        m.Find("FMaster_1")->Translate().StoreValue(Time::FromTicks(tick), {0, y, 0}, 0);
}

// The master keyed every `ticks` over [0, seconds] with y = f(t).
void KeyMasterEvery(simhost::Model& m, std::int32_t ticks, double seconds,
                    const std::function<double(double)>& f) {
    for (std::int32_t k = 0; k <= static_cast<std::int32_t>(seconds * kTicks); k += ticks)
        KeyMasterTicks(m, {{k, static_cast<float>(f(k / kTicks))}});
}

struct MasterShape {
    const char* name;
    std::function<void(simhost::Model&)> key;
    double begin;  // seconds
    // The bound as a part of the peak answer; 0 holds the keys to their rounding.
    double peakShare;
};

constexpr double kPi = 3.14159265358979323846;

// A lift over 0.4 s; a shake keyed every 1/60 s, begun while the master
// already moves; a 5 cm jolt in a millisecond; 30 Hz keys, off the frames of
// 24 and 25 fps; a held value that jumps 10 cm at 0.4 s, two keys a tick
// apart; a sine keyed every 45 ticks, a smooth curve as near as the keys
// come, whose answer may lean on the straight pieces only a little.
const MasterShape kShapes[] = {
    {"ramp",
     [](simhost::Model& m) {
         KeyMaster(m, {{0, 0}, {0.4, 10}});
     },
     0, 0},
    {"sine",
     [](simhost::Model& m) {
         for (int k = 0; k <= 120; ++k)
             KeyMaster(m,
                       {{k / 60.0, static_cast<float>(3 * std::sin(2 * 3.14159265 * k / 40.0))}});
     },
     0.25, 0},
    {"step",
     [](simhost::Model& m) {
         KeyMaster(m, {{0.5, 0}, {0.501, 5}});
     },
     0, 0},
    {"30 Hz keys",
     [](simhost::Model& m) {
         KeyMasterEvery(m, 4500, 1.0, [](double t) {
             return 4 * std::sin(2 * kPi * 1.5 * t) + 1.5 * std::sin(2 * kPi * 4 * t);
         });
     },
     0, 0},
    {"STEP jump",
     [](simhost::Model& m) {
         KeyMasterTicks(m, {{53999, 0}, {54000, 10}});
     },
     0, 0},
    {"dense sine",
     [](simhost::Model& m) {
         KeyMasterEvery(m, 45, 1.2, [](double t) { return 3 * std::sin(2 * kPi * t / 0.4); });
     },
     0, 0.01},
};

struct Attachment {
    int top;
    float extra;         // signed, as OK leaves it
    int considerWeight;  // with an extra deflection: the sag is keyed first
};

}  // namespace

// Every key of the moving attach bone is the answer of the carried spring's
// equation to the master's whole path, as its channel gives it between the
// frames too: for each master, both ends, with and without an extra
// deflection, at 24, 25 and 100 frames per second.
TEST_F(MasterMotion, KeysAnswerTheMastersWholePath) {
    const Attachment attachments[] = {{1, 0, 1}, {0, 0, 1}, {1, 3, 0}, {0, -2.5f, 1}};
    for (const MasterShape& shape : kShapes) {
        for (const Attachment& a : attachments) {
            for (const int fps : {24, 25, 100}) {
                simhost::Model& model = NewModel();
                fixture::AddSpring(model, 1);
                shape.key(model);
                ParameterSet p = Following(model, fps, 1.5, shape.begin);
                p.attachTop = a.top;
                p.extraDeflection = a.extra;
                p.considerWeightDeflection = a.considerWeight;
                // OK signs the sag the way the model hangs.
                p.weightDeflection = a.top != 0 ? -9.80665f : 9.80665f;
                Generate(p);

                const char* movingName = a.top != 0 ? "FAttach_o_1" : "FAttach_u_1";
                const std::vector<Key> moving = KeysOf(model, movingName);
                const std::size_t frames = static_cast<std::size_t>(1.5 * fps) + 1;
                ASSERT_EQ(moving.size(), frames) << shape.name;
                const double sag = a.extra != 0 && a.considerWeight != 0 ? p.weightDeflection : 0;
                const reference::PathSpring spring{1.0, 100.0};
                const std::vector<double> x =
                    spring.Follow(PathOf(model), FrameSeconds(p, frames), a.extra, 1e-4);
                ASSERT_EQ(x.size(), frames);
                double peak = 0;
                for (const double xi : x)
                    peak = std::max(peak, std::fabs(xi));
                const double bound = shape.peakShare > 0 ? shape.peakShare * peak : kRounding;
                double worst = 0;
                std::size_t worstFrame = 0;
                for (std::size_t i = 0; i < frames; ++i) {
                    const double off = std::fabs(moving[i].y - sag - x[i]);
                    if (off > worst) {
                        worst = off;
                        worstFrame = i;
                    }
                }
                EXPECT_LE(worst, bound)
                    << shape.name << " top " << a.top << " extra " << a.extra << " fps " << fps
                    << ": frame " << worstFrame << " keyed " << moving[worstFrame].y - sag
                    << " against " << x[worstFrame] << ", " << 100 * worst / peak
                    << " % of the peak " << peak;
            }
        }
    }
}

// A master keyed straight between instants that both rates have as frames
// gives both the same spring there: the motion does not depend on the rate.
TEST_F(MasterMotion, TheFrameRateOnlySamplesTheMotion) {
    std::vector<std::vector<Key>> keys;
    for (const int fps : {25, 100}) {
        simhost::Model& model = NewModel(fps == 25 ? "Slow" : "Fast");
        fixture::AddSpring(model, 1);
        KeyMaster(model, {{0, 0}, {0.2, 4}, {0.6, -3}, {0.64, 6}, {1.0, 6}});
        Generate(Following(model, fps, 3));
        keys.push_back(KeysOf(model, "FAttach_o_1"));
    }
    ASSERT_EQ(keys[0].size(), 76u);
    ASSERT_EQ(keys[1].size(), 301u);
    for (std::size_t i = 0; i < keys[0].size(); ++i) {
        ASSERT_EQ(keys[0][i].tick, keys[1][4 * i].tick);
        // Each rate rounds the same motion to three decimals.
        EXPECT_NEAR(keys[0][i].y, keys[1][4 * i].y, 0.001 + 1e-5) << "frame " << i;
    }
}

// A master that stays where it is adds exactly nothing: the keys are the
// free spring's let go from the same extra deflection, to the bit; without
// one, a following spring stays where it hangs.
TEST_F(MasterMotion, AStillMasterLeavesTheFreeMotion) {
    struct Case {
        float extra;
        bool keyed;  // a master keyed at rest rather than never keyed
    };
    for (const Case c : {Case{3, false}, Case{-1.5f, true}, Case{0, true}}) {
        std::vector<std::vector<Key>> keys;
        for (const int follow : {1, 0}) {
            simhost::Model& model = NewModel(follow != 0 ? "Following" : "Free");
            fixture::AddSpring(model, 1);
            if (c.keyed)
                KeyMaster(model, {{0, 7}, {1, 7}});
            ParameterSet p = Following(model, 25, 2);
            p.followMaster = follow;
            p.extraDeflection = c.extra;
            p.considerWeightDeflection = 0;
            Generate(p);
            keys.push_back(KeysOf(model, "FAttach_o_1"));
        }
        ASSERT_EQ(keys[0].size(), keys[1].size());
        for (std::size_t i = 0; i < keys[0].size(); ++i) {
            if (c.extra != 0)
                EXPECT_EQ(keys[0][i].y, keys[1][i].y) << "extra " << c.extra << " frame " << i;
            else
                EXPECT_EQ(keys[0][i].y, 0.0f) << "frame " << i;
        }
    }
}

// Every spring of an all-springs run answers its own master.
TEST_F(MasterMotion, EachSpringFollowsItsOwnMaster) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    fixture::AddSpring(model, 2);
    KeyMaster(model, {{0, 0}, {0.4, 10}}, "FMaster_2");
    ParameterSet p = Following(model, 25, 2);
    p.multipleSprings = 1;
    p.allSpringsSame = 1;
    Generate(p);
    for (const Key& k : KeysOf(model, "FAttach_o_1"))
        EXPECT_EQ(k.y, 0.0f);
    const std::vector<Key> second = KeysOf(model, "FAttach_o_2");
    ASSERT_EQ(second.size(), 51u);
    // Lifted, the spring first lags below its master.
    EXPECT_EQ(second[0].y, 0.0f);
    EXPECT_LT(second[1].y, 0.0f);
}

// 10 cm lifted in 0.4 s from rest, 1 kg on 100 N/m, damping 2, 25 frames
// per second: the first ten keys, and the window that the lift extends.
TEST_F(MasterMotion, WorkedExample) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    KeyMaster(model, {{0, 0}, {0.4, 10}});
    ParameterSet p = Following(model, 25, 0);
    p.endTime = Time::FromTicks(0);
    p.extraDeflection = 0;
    const double followSeconds = LastMasterMoveSeconds(p, {p.selectedMaster});
    EXPECT_EQ(followSeconds, 0.4);
    bool cut = true;
    ASSERT_EQ(AnalyseOscillation(p, false, &cut, followSeconds), OscillationStatus::Ok);
    EXPECT_FALSE(cut);
    // 0.4 s after the free spring's 6.3148388 s, up to a whole frame.
    EXPECT_EQ(p.settleTime.GetTicks(), 907200);
    EXPECT_EQ(p.endTime.GetTicks(), 907200);
    Generate(p);

    const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 169u);
    EXPECT_EQ(upper.back().tick, 168 * 5400);
    // Lifted at 25 cm/s, the spring lags below its master, swings back up
    // past it once the lift is done at frame 10, and settles with it.
    const float first[] = {0.0f,    -0.936f, -1.657f, -2.072f, -2.141f,
                           -1.879f, -1.352f, -0.661f, 0.077f,  0.747f};
    for (std::size_t i = 0; i < std::size(first); ++i) {
        EXPECT_EQ(upper[i].tick, static_cast<std::int32_t>(i * 5400)) << i;
        EXPECT_EQ(upper[i].y, first[i]) << "frame " << i;
    }
}

// Near critical damping too, the keys run until the answer to the last move
// has settled: from the last key on, the equation driven by the master's
// path stays within 1 % of the peak answer.
TEST_F(MasterMotion, TheKeysEndOnceTheAnswerToTheLastMoveHasSettled) {
    for (const double zeta : {0.1, 0.99, 0.999999}) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        KeyMaster(model, {{0, 0}, {0.4, 10}});
        ParameterSet p = Following(model, 25, 0);
        p.damping = 2 * zeta * 10;  // zeta times the critical 2 sqrt(k m)
        p.endTime = Time::FromTicks(0);
        const double followSeconds = LastMasterMoveSeconds(p, {p.selectedMaster});
        ASSERT_EQ(AnalyseOscillation(p, false, nullptr, followSeconds), OscillationStatus::Ok);
        Generate(p);

        const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
        // The keys and ten seconds more of the equation.
        const std::size_t frames = upper.size() + 250;
        const reference::PathSpring spring{p.decayRate, 100.0};
        const std::vector<double> x =
            spring.Follow(PathOf(model), FrameSeconds(p, frames), 0, 1e-4);
        double peak = 0;
        for (std::size_t i = 0; i < upper.size(); ++i) {
            ASSERT_NEAR(upper[i].y, x[i], kRounding) << "zeta " << zeta << " frame " << i;
            peak = std::max(peak, std::fabs(x[i]));
        }
        double after = 0;
        for (std::size_t i = upper.size() - 1; i < frames; ++i)
            after = std::max(after, std::fabs(x[i]));
        EXPECT_LE(after, 0.01 * peak)
            << "zeta " << zeta << ": keys end at frame " << upper.size() - 1 << " with "
            << 100 * after / peak << " % of the peak " << peak << " to come";
    }
}

// The last move counts frames of the window, whichever master moves last;
// a master keyed before the begin time has stopped by then.
TEST_F(MasterMotion, TheLastMoveIsTheLastFrameThatChangesAtThreeDecimals) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    fixture::AddSpring(model, 2);
    KeyMaster(model, {{0, 0}, {0.4, 10}});
    // 0.0004 cm more after 1.2 s shows at three decimals no more.
    KeyMaster(model, {{0, 0}, {1.0, 2}, {1.2, 2.0004f}}, "FMaster_2");
    ParameterSet p = Following(model, 25, 2);
    HBone* first = model.FindBone("FMaster_1");
    HBone* second = model.FindBone("FMaster_2");
    EXPECT_EQ(LastMasterMoveSeconds(p, {first}), 0.4);
    EXPECT_EQ(LastMasterMoveSeconds(p, {first, second, nullptr}), 1.0);
    EXPECT_EQ(LastMasterMoveSeconds(p, {}), 0.0);
    p.beginTime = At(2);
    EXPECT_EQ(LastMasterMoveSeconds(p, {first, second}), 0.0);
}

// How the window answers a late move: unchecked the keys run until the
// spring settles after it; a typed end time stands; never past 10000 s,
// and a window cut there while the spring still swings says so.
TEST_F(MasterMotion, TheWindowHoldsTheAnswerToTheLastMove) {
    struct Case {
        const char* what;
        bool stopAtEndtime;
        std::int32_t endBefore;
        double followSeconds;
        std::int32_t settle;
        std::int32_t end;
        bool cut;
    };
    const Case cases[] = {
        {"unchecked", false, 270000, 2.0, 1123200, 1123200, false},
        {"checked keeps the typed end", true, 270000, 2.0, 1123200, 270000, false},
        {"checked without an end", true, 0, 2.0, 1123200, 1123200, false},
        {"moves until the limit", false, 0, 9998.0, 1350000000, 1350000000, true},
        {"no move is the free window", false, 0, 0.0, 853200, 853200, false},
    };
    for (const Case& c : cases) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = Following(model, 25, 0);
        p.endTime = Time::FromTicks(c.endBefore);
        bool cut = !c.cut;
        ASSERT_EQ(AnalyseOscillation(p, c.stopAtEndtime, &cut, c.followSeconds),
                  OscillationStatus::Ok);
        EXPECT_EQ(p.settleTime.GetTicks(), c.settle) << c.what;
        EXPECT_EQ(p.endTime.GetTicks(), c.end) << c.what;
        EXPECT_EQ(cut, c.cut) << c.what;
    }
}

// A slow lift that ends 3 s before the limit, less than the spring needs to
// settle: the analysis finds it from the master itself and cuts the keys at
// 10000 s with the warning.
TEST_F(MasterMotion, AMasterMovingUntilTheLimitCutsTheKeysThere) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    KeyMaster(model, {{0, 0}, {9997, 100}});
    ParameterSet p = Following(model, 25, 0);
    const double followSeconds = LastMasterMoveSeconds(p, {p.selectedMaster});
    EXPECT_GT(followSeconds, 9996.0);
    EXPECT_LE(followSeconds, 9997.0);
    bool cut = false;
    ASSERT_EQ(AnalyseOscillation(p, false, &cut, followSeconds), OscillationStatus::Ok);
    EXPECT_TRUE(cut);
    EXPECT_EQ(p.endTime.GetTicks(), 1350000000);
}

namespace {

// A channel that counts its reads, to see what a frame's path costs; it
// tells the time of its last key only when `tellsSteady`, as a host may not.
class CountingChannel final : public HVectorProperty {
public:
    explicit CountingChannel(const std::vector<std::pair<std::int32_t, float>>& keys,
                             bool tellsSteady = false)
        : tellsSteady_(tellsSteady) {
        for (const auto& [tick, y] : keys)
            keys_.StoreValue(Time::FromTicks(tick), {0, y, 0}, 0);
    }
    Vector GetValue() const override { return keys_.GetValue(); }
    Vector GetValue(Time time) const override {
        ++reads;
        return keys_.GetValue(time);
    }
    void StoreValue(Time time, const Vector& value, int reserved) override {
        keys_.StoreValue(time, value, reserved);
    }
    int GetSteadyFrom(Time& from) const override {
        return tellsSteady_ ? keys_.GetSteadyFrom(from) : 0;
    }
    mutable long reads = 0;

private:
    bool tellsSteady_;
    simhost::VectorChannel keys_;
};

// A master bone that is nothing but its translate channel.
class ChannelBone final : public HBone, public HTransformProperty {
public:
    explicit ChannelBone(CountingChannel& channel) : channel_(channel) {}
    const char* GetName() const override { return "FMaster_1"; }
    int IsCache() const override { return 0; }
    HBone* GetChildBone() override { return nullptr; }
    HBone* GetSiblingBone() override { return nullptr; }
    HBoneCache* GetBoneCache() override { return nullptr; }
    HTransformProperty* GetTransform() override { return this; }
    HVectorProperty* GetTranslate() override { return &channel_; }

private:
    CountingChannel& channel_;
};

std::vector<std::pair<std::int32_t, float>> Keys(
    const std::vector<std::pair<double, float>>& seconds) {
    std::vector<std::pair<std::int32_t, float>> keys;
    for (const auto& [t, y] : seconds)
        keys.emplace_back(At(t).GetTicks(), y);
    return keys;
}

}  // namespace

// Where the host tells a channel's last key, the scan for the last move
// ends there and finds what reading every frame to the limit finds.
TEST_F(MasterMotion, TheLastMoveIsTheSameWhereTheHostTellsTheLastKey) {
    struct Case {
        const char* what;
        std::vector<std::pair<double, float>> keys;
        double begin;
        double lastMove;
        long mostReads;  // where the host tells
    };
    const Case cases[] = {
        {"a lift", {{0, 0}, {0.4, 10}}, 0, 0.4, 13},
        {"a change below three decimals last", {{0, 0}, {1, 2}, {1.2, 2.0004f}}, 0, 1.0, 32},
        {"a late lift", {{9000, 0}, {9000.4, 10}}, 0, 9000.4, 225012},
        {"moving past the limit", {{0, 0}, {10005, 100}}, 0, 9999.96, 250001},
        {"keyed at rest", {{0, 7}, {3, 7}}, 0, 0, 77},
        {"never keyed", {}, 0, 0, 1},
        {"done before the begin", {{0, 0}, {1, 5}}, 2, 0, 1},
    };
    for (const Case& c : cases) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = Following(model, 25, 2, c.begin);
        double seconds[2];
        long reads[2];
        for (const bool tells : {false, true}) {
            CountingChannel channel(Keys(c.keys), tells);
            ChannelBone master(channel);
            seconds[tells] = LastMasterMoveSeconds(p, {&master});
            reads[tells] = channel.reads;
        }
        EXPECT_EQ(seconds[true], seconds[false]) << c.what;
        EXPECT_NEAR(seconds[true], c.lastMove, 1e-9) << c.what;
        EXPECT_LE(reads[true], c.mostReads) << c.what;
        // Untold, every frame to the limit is read.
        EXPECT_GT(reads[false], 249000) << c.what;
    }
}

// Past the master's last key a spring whose answer can no longer show is at
// rest: every frame rounds, added to any displacement, as the spring stepped
// on would, and the channel is not read again.
TEST(ForcedMotionAtRest, RoundsAsTheSpringSteppedOn) {
    struct Case {
        const char* what;
        Oscillator oscillator;
        bool rests;  // within the 1000 s
    };
    const Case cases[] = {
        {"swinging", {1, 100, std::sqrt(99.0), true}, true},
        {"near critical", {1, 1 + 1e-10, 1e-5, true}, true},
        {"critical", {1, 1, 0, false}, true},
        {"overdamped", {1, 0.96, 0.2, false}, true},
        {"undamped", {0, 100, 10, true}, false},
    };
    // Displacements the answer is added to: rounding edges and the smallest.
    const double displacements[] = {0,      0.0005,   -0.0005, 0.00049999999999999,
                                    1e-300, 0x1p-500, -12.3455};
    const std::int32_t lastKey = At(0.4).GetTicks();
    const FrameClock clock{25, 0.0f};
    for (const Case& c : cases) {
        CountingChannel stepped({{0, 0}, {lastKey, 10}});
        CountingChannel told({{0, 0}, {lastKey, 10}}, true);
        ForcedMotion on(c.oscillator, &stepped, clock);
        ForcedMotion resting(c.oscillator, &told, clock);
        double a = 0;
        double b = 0;
        for (int i = 0; i <= 25000; ++i) {
            a = on.Next();
            b = resting.Next();
            for (const double d : displacements)
                ASSERT_EQ(RoundToDecimals(d + a, 3), RoundToDecimals(d + b, 3))
                    << c.what << " frame " << i << " at " << d << ": " << a << " and " << b;
            if (i == 11)
                told.reads = 0;
        }
        EXPECT_EQ(told.reads, 0) << c.what;
        // Stepped on, a resting spring would have gone on through numbers
        // too small to matter.
        EXPECT_EQ(b == 0, c.rests) << c.what;
        EXPECT_EQ(a != 0, true) << c.what;
    }
}

// A master keyed while the spring follows it (by another spring of the
// run) moves the spring as it would where the host never told its last key.
TEST(ForcedMotionAtRest, AKeyAddedLaterIsFollowed) {
    const Oscillator swinging{1, 100, std::sqrt(99.0), true};
    const FrameClock clock{25, 0.0f};
    const std::int32_t lastKey = At(0.4).GetTicks();
    CountingChannel stepped({{0, 0}, {lastKey, 10}});
    CountingChannel told({{0, 0}, {lastKey, 10}}, true);
    ForcedMotion on(swinging, &stepped, clock);
    ForcedMotion resting(swinging, &told, clock);
    double after = 0;
    for (int i = 0; i <= 25100; ++i) {
        // At rest long since, the path is keyed on: it now runs down to -5 at
        // 1000.08 s, 15 cm from where the spring last saw it.
        if (i == 25000)
            for (CountingChannel* c : {&stepped, &told})
                c->StoreValue(At(1000.08), {0, -5, 0}, 0);
        const double a = on.Next();
        const double b = resting.Next();
        ASSERT_EQ(RoundToDecimals(a, 3), RoundToDecimals(b, 3)) << "frame " << i;
        if (i >= 25000)
            after = std::max(after, std::fabs(b));
    }
    EXPECT_GT(after, 1.0) << "the late key moved nothing";
}

// A frame's path is cut where it bends, each bend at its own tick, a jump
// over one tick included; a straight frame is one piece for two reads.
TEST(StraightPieces, EndWhereThePathBends) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, float>> keys;
        std::vector<std::int32_t> bends;  // ticks the pieces must end at
        int mostReads;
    };
    const Case cases[] = {
        {"straight", {{0, 0}, {5400, 10}}, {}, 2},
        {"straight beyond its keys", {{-900, 5}, {9000, -3}}, {}, 2},
        {"still", {}, {}, 2},
        {"one bend", {{0, 0}, {2000, 4}, {5400, 4}}, {2000}, 30},
        {"two bends", {{0, 0}, {1234, 3}, {4321, -1}, {5400, 0}}, {1234, 4321}, 100},
        {"a jump over a tick", {{2700, 0}, {2701, 10}}, {2700, 2701}, 60},
    };
    for (const Case& c : cases) {
        CountingChannel channel(c.keys);
        const PathPoint from{0, channel.GetValue(Time::FromTicks(0)).y};
        const PathPoint to{5400, channel.GetValue(Time::FromTicks(5400)).y};
        channel.reads = 0;
        std::vector<PathPoint> ends;
        AppendStraightPieces(&channel, from, to, ends);
        ASSERT_FALSE(ends.empty()) << c.what;
        EXPECT_EQ(ends.back().tick, 5400) << c.what;
        if (c.bends.empty()) {
            EXPECT_EQ(ends.size(), 1u) << c.what;
        }
        std::int64_t before = 0;
        for (const PathPoint& end : ends) {
            EXPECT_GT(end.tick, before) << c.what;
            EXPECT_EQ(end.y,
                      channel.GetValue(Time::FromTicks(static_cast<std::int32_t>(end.tick))).y)
                << c.what;
            before = end.tick;
        }
        for (const std::int32_t bend : c.bends)
            EXPECT_TRUE(std::any_of(ends.begin(), ends.end(),
                                    [bend](const PathPoint& p) { return p.tick == bend; }))
                << c.what << ": no piece ends at " << bend;
        channel.reads -= static_cast<long>(ends.size());  // the checks' own reads
        EXPECT_LE(channel.reads, c.mostReads) << c.what;
    }
}

// The free step is the damped spring's own motion over one frame; with no
// damped frequency left it takes the limit instead of dividing by zero.
TEST_F(MasterMotion, TheFreeStepIsTheSpringsOwnMotion) {
    const reference::Spring spring{1.0, 100.0};
    const FreeStep step(1.0, std::sqrt(99.0), 0.04);
    double x = 2;
    double v = -3;
    reference::State s{2, -3};
    for (int i = 0; i < 50; ++i) {
        step.Apply(x, v);
        s = spring.Advance(s, 0.04, 400);
        EXPECT_NEAR(x, s.x, 1e-9) << i;
        EXPECT_NEAR(v, s.v, 1e-8) << i;
    }
    // Critical damping, delta = w0 = 10: the limit is still the equation.
    const reference::Spring critical{10.0, 100.0};
    const FreeStep limit(10.0, 0.0, 0.01);
    x = 1;
    v = 0;
    s = {1, 0};
    for (int i = 0; i < 30; ++i) {
        limit.Apply(x, v);
        s = critical.Advance(s, 0.01, 100);
        EXPECT_NEAR(x, s.x, 1e-9) << i;
        EXPECT_TRUE(std::isfinite(v));
    }
}
