// The spring's sway across its axis: the keys' x and z against the carried
// spring's equation integrated on its own, with the sideways stiffness, for
// swinging and creeping sways at both ends and two frame rates; the coil
// leaning as a whole; the window holding the sway until it settles; and a
// sideways stiffness of 0 leaving every key as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dynamics/keyframes.h"
#include "dynamics/master_motion.h"
#include "dynamics/numeric.h"
#include "dynamics/oscillation.h"
#include "master_path.h"
#include "rig/naming.h"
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

// A key of the master: when, and where it stands.
struct MasterKey {
    double seconds;
    Vector at;
};

void KeyMaster(simhost::Model& model, const std::vector<MasterKey>& keys) {
    for (const MasterKey& k : keys)
        model.Find("FMaster_1")->Translate().StoreValue(At(k.seconds), k.at, 0);
}

class Sway : public fixture::HostTest {
protected:
    // 1 kg on 100 N/m with damping 2 that follows its master and sways with
    // `sideways` N/m, the window `seconds` long at `fps`.
    ParameterSet Swaying(simhost::Model& model, double sideways, int fps, double seconds) {
        ParameterSet p = fixture::WorkedExample(model);
        p.massKg = 1;
        p.springConstant = 100;
        p.damping = 2;
        p.weightDeflection = -9.80665f;
        p.extraDeflection = 0;
        p.framesPerSecond = fps;
        p.followMaster = 1;
        p.sidewaysStiffness = sideways;
        p.beginTime = At(0);
        p.endTime = At(seconds);
        EXPECT_EQ(AnalyseOscillation(p, true), OscillationStatus::Ok);
        return p;
    }

    static void Generate(const ParameterSet& p) {
        HProgressBar* bar = nullptr;
        GenerateKeyframes(p, bar);
    }
};

struct SwayCase {
    const char* what;
    std::vector<MasterKey> master;
    double sideways;  // N/m
};

// 10 cm sideways in 0.4 s; a diagonal move in all three axes that comes
// back; a creeping sway (critically damped, overdamped) and a stiff one.
const SwayCase kSwayCases[] = {
    {"sideways only", {{0, {0, 0, 0}}, {0.4, {10, 0, 0}}}, 50},
    {"diagonal", {{0, {0, 0, 0}}, {0.3, {6, 4, -5}}, {0.9, {-2, 0, 3}}}, 50},
    {"critically damped", {{0, {0, 0, 0}}, {0.25, {0, 0, 8}}, {0.5, {-4, 0, 8}}}, 1},
    {"overdamped", {{0, {0, 0, 0}}, {0.4, {10, 2, 5}}}, 0.36},
    {"stiff", {{0.1, {0, 0, 0}}, {0.14, {3, 0, -3}}}, 4000},
};

}  // namespace

// Each axis of the moving attach bone answers its own component of the
// master's path: along the axis with the spring constant, across it with
// the sideways stiffness, each against the equation integrated on its own.
TEST_F(Sway, EachAxisAnswersTheMastersPathAlongIt) {
    for (const SwayCase& c : kSwayCases) {
        for (const int top : {1, 0}) {
            for (const int fps : {24, 100}) {
                simhost::Model& model = NewModel();
                fixture::AddSpring(model, 1);
                KeyMaster(model, c.master);
                ParameterSet p = Swaying(model, c.sideways, fps, 2);
                p.attachTop = top;
                Generate(p);

                const std::vector<Key> moving =
                    KeysOf(model, top != 0 ? "FAttach_o_1" : "FAttach_u_1");
                const std::size_t frames = static_cast<std::size_t>(2 * fps) + 1;
                ASSERT_EQ(moving.size(), frames) << c.what;
                const double delta = 1.0;  // damping 2 on 1 kg
                for (int axis = 0; axis < 3; ++axis) {
                    const double stiffness = axis == 1 ? 100.0 : c.sideways;
                    const reference::PathSpring spring{delta, stiffness};
                    const std::vector<double> x =
                        spring.Follow(PathOf(model, axis), FrameSeconds(p, frames), 0, 1e-4);
                    const float begin = master_path::Component(moving[0], axis);
                    double worst = 0;
                    std::size_t worstFrame = 0;
                    for (std::size_t i = 0; i < frames; ++i) {
                        const double off =
                            std::fabs(master_path::Component(moving[i], axis) - begin - x[i]);
                        if (off > worst) {
                            worst = off;
                            worstFrame = i;
                        }
                    }
                    EXPECT_LE(worst, kRounding)
                        << c.what << " top " << top << " fps " << fps << " axis " << axis
                        << ": frame " << worstFrame << " keyed "
                        << master_path::Component(moving[worstFrame], axis) - begin << " against "
                        << x[worstFrame];
                }
            }
        }
    }
}

// The coil leans as a whole: each segment moves across by the same part of
// the moving end's sway as along the axis, the far one not at all.
TEST_F(Sway, TheSegmentsSwayByTheirShare) {
    for (const int top : {1, 0}) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        KeyMaster(model, {{0, {0, 0, 0}}, {0.4, {10, 4, -5}}});
        ParameterSet p = Swaying(model, 50, 25, 1);
        p.attachTop = top;
        Generate(p);

        const std::vector<Key> moving = KeysOf(model, top != 0 ? "FAttach_o_1" : "FAttach_u_1");
        const int last = 4;  // five segments
        for (int j = 0; j <= last; ++j) {
            const std::string name = rig_naming::SegmentName(j + 1, "_1");
            const std::vector<Key> segment = KeysOf(model, name.c_str());
            ASSERT_EQ(segment.size(), moving.size()) << name;
            const int factor = top != 0 ? j : last - j;
            for (std::size_t i = 0; i < moving.size(); ++i) {
                const double part = static_cast<double>(factor) / last;
                const double dx = moving[i].x - moving[0].x;
                const double dz = moving[i].z - moving[0].z;
                // The share is a float, and so is every position.
                EXPECT_NEAR(segment[i].x - segment[0].x, part * dx, 2e-6) << name << " frame " << i;
                EXPECT_NEAR(segment[i].z - segment[0].z, part * dz, 2e-6) << name << " frame " << i;
            }
        }
    }
}

// Unchecked "Stop at endtime", the keys run until the sway has settled after
// the master's last move across the axis, swinging or creeping: from the
// last key on the equation stays within 1 % of the sway's peak, and the
// window is no longer than it needs a frame for it.
TEST_F(Sway, TheKeysRunUntilTheSwayHasSettled) {
    for (const double sideways : {50.0, 2.0, 1.0, 0.5}) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        KeyMaster(model, {{0, {0, 0, 0}}, {1.6, {10, 0, 0}}});
        ParameterSet p = Swaying(model, sideways, 25, 0);
        p.endTime = Time{};
        const std::vector<HBone*> masters{p.selectedMaster};
        EXPECT_EQ(LastMasterMoveSeconds(p, masters), 0.0);
        const double swaySeconds = LastSidewaysMoveSeconds(p, masters);
        EXPECT_EQ(swaySeconds, 1.6);
        bool cut = true;
        ASSERT_EQ(AnalyseOscillation(p, false, &cut, 0, swaySeconds), OscillationStatus::Ok);
        EXPECT_FALSE(cut);
        Generate(p);

        const std::vector<Key> upper = KeysOf(model, "FAttach_o_1");
        const std::size_t frames = upper.size() + 2500;
        const reference::PathSpring spring{1.0, sideways};
        const std::vector<double> x =
            spring.Follow(PathOf(model, 0), FrameSeconds(p, frames), 0, 1e-3);
        double peak = 0;
        for (std::size_t i = 0; i < upper.size(); ++i) {
            ASSERT_NEAR(upper[i].x, x[i], kRounding) << sideways << " frame " << i;
            peak = std::max(peak, std::fabs(x[i]));
        }
        double after = 0;
        for (std::size_t i = upper.size() - 1; i < frames; ++i)
            after = std::max(after, std::fabs(x[i]));
        EXPECT_LE(after, 0.01 * peak) << sideways << ": keys end at frame " << upper.size() - 1;
        // Far longer than the spring along its axis needs, and not without end.
        EXPECT_GT(upper.size(), 160u) << sideways;
        EXPECT_LT(upper.size(), 25u * 200) << sideways;
    }
}

// A sideways stiffness of 0, or no following, sways nothing: every key of
// every bone is the one a run without the setting makes, to the bit.
TEST_F(Sway, NoStiffnessOrNoFollowingLeavesEveryKey) {
    struct Case {
        const char* what;
        double sideways;
        int follow;
    };
    for (const Case c : {Case{"stiffness 0", 0, 1}, Case{"not following", 50, 0}}) {
        std::vector<std::vector<Key>> runs;
        for (const bool withSetting : {false, true}) {
            simhost::Model& model = NewModel(withSetting ? "With" : "Without");
            fixture::AddSpring(model, 1);
            KeyMaster(model, {{0, {0, 0, 0}}, {0.4, {10, 3, -5}}});
            ParameterSet p = Swaying(model, 0, 25, 2);
            p.followMaster = c.follow;
            if (withSetting)
                p.sidewaysStiffness = c.sideways;
            EXPECT_EQ(LastSidewaysMoveSeconds(p, {p.selectedMaster}), 0.0) << c.what;
            Generate(p);
            std::vector<Key> keys;
            for (const std::string& bone :
                 {std::string("FAttach_o_1"), std::string("FAttach_u_1"),
                  rig_naming::SegmentName(1, "_1"), rig_naming::SegmentName(5, "_1")})
                for (const Key& k : KeysOf(model, bone.c_str()))
                    keys.push_back(k);
            runs.push_back(keys);
        }
        ASSERT_EQ(runs[0].size(), runs[1].size()) << c.what;
        for (std::size_t i = 0; i < runs[0].size(); ++i) {
            EXPECT_EQ(runs[0][i].tick, runs[1][i].tick) << c.what << " " << i;
            EXPECT_EQ(runs[0][i].x, runs[1][i].x) << c.what << " " << i;
            EXPECT_EQ(runs[0][i].y, runs[1][i].y) << c.what << " " << i;
            EXPECT_EQ(runs[0][i].z, runs[1][i].z) << c.what << " " << i;
            EXPECT_EQ(runs[0][i].x, 0.0f) << c.what << " " << i;
        }
    }
}

// The sideways half period in whole frames beside the axial one: 0 where the
// sway creeps back or there is none.
TEST_F(Sway, TheAnalysisGivesTheSidewaysHalfPeriod) {
    struct Case {
        double sideways;
        int follow;
        std::int32_t halfPeriod;  // ticks at 25 fps
    };
    // 50 N/m on 1 kg with delta 1: omega 7, half period 0.4488 s, 11 frames.
    const Case cases[] = {{50, 1, 11 * 5400}, {1, 1, 0}, {0.5, 1, 0}, {0, 1, 0}, {50, 0, 0}};
    for (const Case& c : cases) {
        simhost::Model& model = NewModel();
        fixture::AddSpring(model, 1);
        ParameterSet p = Swaying(model, c.sideways, 25, 1);
        p.followMaster = c.follow;
        ASSERT_EQ(AnalyseOscillation(p, true), OscillationStatus::Ok);
        EXPECT_EQ(p.sidewaysHalfPeriod.GetTicks(), c.halfPeriod) << c.sideways;
        EXPECT_EQ(p.halfPeriod.GetTicks(), 7 * 5400) << c.sideways;
    }
}

// A creeping free step is the overdamped spring's own motion, even where
// its two rates lie far apart.
TEST(SwayStep, ACreepingStepIsTheEquationsOwnMotion) {
    for (const double omega0Squared : {1.0, 0.99, 0.36, 0.0001}) {
        ParameterSet p;
        p.massKg = 1;
        p.damping = 2;
        p.followMaster = 1;
        p.sidewaysStiffness = omega0Squared;
        const Oscillator o = Oscillator::Across(p);
        EXPECT_FALSE(o.swings) << omega0Squared;
        const reference::Spring spring{1.0, omega0Squared};
        for (const double dt : {0.01, 0.04, 2.0}) {
            const FreeStep step(o, dt);
            double x = 2;
            double v = -3;
            reference::State s{2, -3};
            for (int i = 0; i < 20; ++i) {
                step.Apply(x, v);
                s = spring.Advance(s, dt, 400);
                EXPECT_NEAR(x, s.x, 1e-9) << omega0Squared << " dt " << dt << " step " << i;
                EXPECT_NEAR(v, s.v, 1e-9) << omega0Squared << " dt " << dt << " step " << i;
            }
        }
    }
}

// A sway that creeps back too slowly to settle before 10000 s ends the keys
// there, with the warning, as the motion along the axis does.
TEST_F(Sway, ASwayThatOutlastsTheLimitIsCutThere) {
    simhost::Model& model = NewModel();
    fixture::AddSpring(model, 1);
    KeyMaster(model, {{0, {0, 0, 0}}, {0.4, {10, 0, 0}}});
    ParameterSet p = Swaying(model, 1e-6, 25, 0);
    p.endTime = Time{};
    const double swaySeconds = LastSidewaysMoveSeconds(p, {p.selectedMaster});
    bool cut = false;
    ASSERT_EQ(AnalyseOscillation(p, false, &cut, 0, swaySeconds), OscillationStatus::Ok);
    EXPECT_TRUE(cut);
    EXPECT_EQ(p.endTime.GetTicks(), 1350000000);
    // Without the sway the same master leaves the free spring's window.
    p.sidewaysStiffness = 0;
    ASSERT_EQ(AnalyseOscillation(p, false, &cut, 0, LastSidewaysMoveSeconds(p, {p.selectedMaster})),
              OscillationStatus::Ok);
    EXPECT_FALSE(cut);
    EXPECT_EQ(p.endTime.GetTicks(), 853200);
}
