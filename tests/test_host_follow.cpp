// vibrel-host on a rig whose master the input animates: the motion comes in
// as keys only for a run that follows the master, the spring answers it,
// and the output plays the whole motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "carrier_reference.h"
#include "host_fixture.h"

namespace {

using namespace host_fixture;
using animation_fixture::AddTranslation;
using animation_fixture::Sampler;

class FollowMaster : public VibrelHost {
protected:
    // The one-spring rig with FMaster_1 lifted 10 cm in 0.4 s from rest.
    fs::path LiftedRig(const std::string& name = "lifted.gltf") {
        json doc = RigDocument(1);
        std::vector<unsigned char> bin;
        AddTranslation(doc, bin, "lift.bin", 0, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
        animation_fixture::WriteBin(dir / "lift.bin", bin);
        return Write(name, doc.dump(2));
    }

    std::vector<std::string> Worked(const fs::path& rig, const char* follow) {
        return WithOutputs({"run", rig.string(), "--mass", "1", "--spring-constant", "100",
                            "--damping", "2", "--attach", "top", "--follow-master", follow});
    }

    static std::vector<CsvKey> Of(const std::vector<CsvKey>& keys, const std::string& bone) {
        std::vector<CsvKey> of;
        for (const CsvKey& k : keys)
            if (k.bone == bone)
                of.push_back(k);
        return of;
    }
};

}  // namespace

TEST_F(FollowMaster, TheSpringAnswersTheLiftedMaster) {
    const fixture::ProgramResult r = Host(Worked(LiftedRig(), "on"));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CsvKey> keys = ReadKeys(dir / "keys.csv");
    const std::vector<CsvKey> upper = Of(keys, "FAttach_o_1");
    ASSERT_EQ(upper.size(), 169u);
    EXPECT_EQ(upper.back().tick, 168 * 5400);
    const float first[] = {0.0f,    -0.936f, -1.657f, -2.072f, -2.141f,
                           -1.879f, -1.352f, -0.661f, 0.077f,  0.747f};
    for (std::size_t i = 0; i < std::size(first); ++i)
        EXPECT_EQ(upper[i].y, first[i]) << "frame " << i;
    // The results hold only what the run made: the input's own animation
    // moves the master, so no key of the run moves it again.
    EXPECT_TRUE(Of(keys, "FMaster_1").empty());

    const json report = Report();
    EXPECT_EQ(report["params"]["followMaster"], 1);
    EXPECT_EQ(report["params"]["endTime"], 907200);
    EXPECT_FALSE(report["keys"].contains("FMaster_1"));

    // The output keeps the input's animation, and its own moves only the
    // spring's bones.
    std::ifstream in(dir / "out.gltf");
    const json out = json::parse(in);
    ASSERT_EQ(out["animations"].size(), 2u);
    EXPECT_EQ(out["animations"][0]["name"], "Lift");
    EXPECT_EQ(out["animations"][1]["name"], "Vibrel");
    for (const json& channel : out["animations"][1]["channels"])
        EXPECT_NE(channel["target"]["node"], 0);

    // The plot shows the master's lift beside the spring's answer to it.
    const std::string plot = fixture::ReadWhole(dir / "plot.svg");
    EXPECT_NE(plot.find(">FMaster_1<"), std::string::npos);
    EXPECT_NE(plot.find(">FMaster_1 (master)<"), std::string::npos);

    // The box is stored: the next run follows without being told.
    const fixture::ProgramResult again =
        Host({"run", (dir / "lifted.gltf").string(), "--keys", (dir / "again.csv").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fixture::ReadWhole(dir / "again.csv"), fixture::ReadWhole(dir / "keys.csv"));
}

// Off, the input's animation plays no part: the keys are those of the same
// rig without one, and the master gets none.
TEST_F(FollowMaster, OffTheInputsMotionIsLeftAlone) {
    ASSERT_EQ(Host(Worked(Rig(1, "still.gltf"), "off")).status, 0);
    const std::string still = fixture::ReadWhole(dir / "keys.csv");
    const fixture::ProgramResult r = Host(Worked(LiftedRig(), "off"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fixture::ReadWhole(dir / "keys.csv"), still);
    EXPECT_EQ(Report()["params"]["followMaster"], 0);
}

// An animation that cannot be read is told by name when the run follows
// the master, and nothing is written; a run that does not follow never
// reads it.
TEST_F(FollowMaster, ABrokenAnimationStopsOnlyAFollowingRun) {
    json doc = RigDocument(1);
    std::vector<unsigned char> bin;
    AddTranslation(doc, bin, "lift.bin", 0, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
    doc["accessors"][1]["count"] = 7;  // more values than the buffer holds
    animation_fixture::WriteBin(dir / "lift.bin", bin);
    const fs::path rig = Write("broken.gltf", doc.dump(2));

    fixture::ProgramResult r = Host(Worked(rig, "on"));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("broken.gltf: animation \"Lift\": accessor 1 reaches beyond its buffer; "
                         "nothing written"),
              std::string::npos)
        << r.err;
    ExpectNothingWritten();

    r = Host(Worked(rig, "off"));
    EXPECT_EQ(r.status, 0) << r.err;

    // Nor does one that unchecks the box a run before it stored checked.
    ASSERT_EQ(Host(Worked(LiftedRig(), "on")).status, 0);
    r = Host(Worked(rig, "off"));
    EXPECT_EQ(r.status, 0) << r.err;
    // It is read where the box is checked at "Calculate", though it is not at OK.
    std::vector<std::string> args = Worked(rig, "on");
    args.insert(args.end(), {"--calculate", "--follow-master", "off"});
    EXPECT_EQ(Host(args).status, 2);
}

TEST_F(FollowMaster, InfoNamesTheAnimatedBones) {
    const fixture::ProgramResult r = Host({"info", LiftedRig().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("animated bones: 1\n  FMaster_1: translation\n"), std::string::npos)
        << r.out;
    const fixture::ProgramResult plain = Host({"info", Rig().string()});
    EXPECT_EQ(plain.out.find("animated"), std::string::npos) << plain.out;
}

// The key limit counts the longer window before a key is made: the spring's
// 169 frames on its moving end and five segments, and the fixed end's key.
TEST_F(FollowMaster, TheKeyLimitCountsTheWindowThatFollows) {
    std::vector<std::string> args = Worked(LiftedRig(), "on");
    args.insert(args.end(), {"--max-keys", "1014"});
    const fixture::ProgramResult r = Host(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the run would store 1015 keys, more than the limit of 1014"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ExpectOnlyTheReport()["foreseenKeys"], 1015);
}

namespace {

using Spoil = void (*)(json& doc, std::vector<unsigned char>& bin);

// Animations that no run may take as they stand, and one on the spring's
// own bone that the run must leave out of its keys. Each spoils the lifted
// rig; a refusal names the animation and writes nothing.
struct Hostile {
    const char* what;
    Spoil spoil;
    std::vector<std::string> args;
    std::uint64_t addressSpace;
    int status;
    const char* message;  // after the file's name; none for a run that succeeds
};

constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

void LiftOf(json& doc, std::vector<unsigned char>& bin, const Sampler& sampler) {
    AddTranslation(doc, bin, "lift.bin", 0, sampler);
}

}  // namespace

TEST_F(FollowMaster, HostileAnimationsAreRefusedByNameOrLeftOut) {
    const Hostile cases[] = {
        // 2 KB: one spline of two keys over 15900 s, with steep tangents,
        // shared by eleven channels.
        {"a memory bomb",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b,
                    {{0, 15900},
                     {0, 0, 0, 0, 0, 0, 0, 1000, 0, 0, -1000, 0, 0, 100, 0, 0, 0, 0},
                     "CUBICSPLINE"});
             json& channels = d["animations"][0]["channels"];
             for (int node = 0; node < 11; ++node)
                 channels.push_back(
                     {{"sampler", 0}, {"target", {{"node", node % 9}, {"path", "translation"}}}});
         },
         {"--fps", "1000", "--max-keys", "1000"},
         kGigabyte,
         2,
         "the masters' motion in the input's animations needs more keys than the limit of 1000 "
         "(--max-keys)"},
        {"a component type as text",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             d["accessors"][0]["componentType"] = "5126";
         },
         {},
         fixture::kNoLimit,
         2,
         "animation \"Lift\": accessor 0 is not of SCALAR floats"},
        {"a type as a number",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             d["accessors"][1]["type"] = 3;
         },
         {},
         fixture::kNoLimit,
         2,
         "animation \"Lift\": accessor 1 is not of VEC3 floats"},
        {"an interpolation as a number",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             d["animations"][0]["samplers"][0]["interpolation"] = 5;
         },
         {},
         fixture::kNoLimit,
         2,
         "animation \"Lift\": a sampler's interpolation 5 is not a name"},
        {"a component type past every int",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             d["accessors"][0]["componentType"] = 1e99;
         },
         {},
         fixture::kNoLimit,
         2,
         "animation \"Lift\": accessor 0 is not of SCALAR floats"},
        {"3e38 m, infinite in centimetres",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 3e38f, 0}});
         },
         {},
         fixture::kNoLimit,
         2,
         "animation \"Lift\": the motion of \"FMaster_1\" is too large for the channels (it is "
         "not finite in centimetres)"},
        // Off the frames, 10 cm: none of it may reach the bake.
        {"an animation of the spring's own bone",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             AddTranslation(d, b, "lift.bin", 2, {{0.0123f, 0.417f}, {0, 0.5f, 0, 0, 0.6f, 0}},
                            "Stray");
         },
         {},
         fixture::kNoLimit,
         0,
         nullptr},
        // Nor is one read that could not be: it moves no master.
        {"a broken animation of the spring's own bone",
         [](json& d, std::vector<unsigned char>& b) {
             LiftOf(d, b, {{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
             AddTranslation(d, b, "lift.bin", 2, {{0.0123f, 0.417f}, {0, 0.5f, 0, 0, 0.6f, 0}},
                            "Stray");
             d["accessors"][3]["count"] = 7;
         },
         {},
         fixture::kNoLimit,
         0,
         nullptr},
    };
    ASSERT_EQ(Host(Worked(LiftedRig(), "on")).status, 0);
    const std::string plainKeys = fixture::ReadWhole(dir / "keys.csv");
    for (const Hostile& c : cases) {
        for (const std::string& file : Outputs())
            fs::remove(file);
        json doc = RigDocument(1);
        std::vector<unsigned char> bin;
        c.spoil(doc, bin);
        animation_fixture::WriteBin(dir / "lift.bin", bin);
        const fs::path rig = Write("lifted.gltf", doc.dump());
        std::vector<std::string> args = Worked(rig, "on");
        args.insert(args.end(), c.args.begin(), c.args.end());
        fixture::RunOptions options;
#if !defined(__SANITIZE_ADDRESS__)
        // The sanitizer reserves more address space than the limit: there the
        // case runs without one, and still must be refused.
        options.addressSpaceBytes = c.addressSpace;
#endif
        const fixture::ProgramResult r = Host(args, options);
        EXPECT_EQ(r.status, c.status) << c.what << "\n" << r.err;
        if (c.message == nullptr) {
            EXPECT_EQ(fixture::ReadWhole(dir / "keys.csv"), plainKeys) << c.what;
            continue;
        }
        EXPECT_NE(r.err.find(std::string("lifted.gltf: ") + c.message + "; nothing written"),
                  std::string::npos)
            << c.what << "\n"
            << r.err;
        ExpectNothingWritten();
    }
}

namespace {

// A scene whose master moves, and the path its spring answers: the
// master's world position along its y axis at the begin time, in cm.
struct Carrier {
    const char* what;
    std::function<void(json& doc, std::vector<unsigned char>& bin)> build;
    std::function<double(double)> u;
    std::function<double(double)> du;
    std::vector<reference::Jump> jumps;
    const char* fps;
    const char* attach;
    bool betweenFrames;  // bound: 1 % of the peak answer, else the keys' rounding
    const char* turnWarning;
};

constexpr double kPi = 3.14159265358979323846;
constexpr float kHalfTurnSine = 0.70710678f;  // sin 45°: a quaternion of 90° about z

// FMaster_1 put under a new root "Torso" (node 9), which the scene shows.
void UnderTorso(json& doc) {
    doc["nodes"].push_back({{"name", "Torso"}, {"children", {0}}});
    doc["scenes"][0]["nodes"] = {9};
}

// 30 keys a second of a 5 cm, 2 Hz sine over 1 s, straight between them.
Sampler ThirtyHertz() {
    Sampler s;
    for (int k = 0; k <= 30; ++k) {
        s.times.push_back(static_cast<float>(k) / 30);
        s.values.insert(s.values.end(),
                        {0, static_cast<float>(0.05 * std::sin(4 * kPi * k / 30)), 0});
    }
    return s;
}

double ThirtyHertzAt(double t, bool speed) {
    static const Sampler s = ThirtyHertz();
    if (t >= s.times.back())
        return 0;
    std::size_t k = 0;
    while (t >= s.times[k + 1])
        ++k;
    const double t0 = s.times[k], t1 = s.times[k + 1];
    const double y0 = s.values[3 * k + 1] * 100.0, y1 = s.values[3 * k + 4] * 100.0;
    return speed ? (y1 - y0) / (t1 - t0) : y0 + (y1 - y0) * (t - t0) / (t1 - t0);
}

// A 5 cm, 1 Hz sine as a cubic spline through its quarter periods, with
// the sine's own slopes as tangents; the spline's value and speed in cm.
Sampler SplineSine() {
    Sampler s{{}, {}, "CUBICSPLINE"};
    for (int k = 0; k <= 4; ++k) {
        const double t = k / 4.0;
        const auto slope = static_cast<float>(0.05 * 2 * kPi * std::cos(2 * kPi * t));
        s.times.push_back(static_cast<float>(t));
        s.values.insert(
            s.values.end(),
            {0, slope, 0, 0, static_cast<float>(0.05 * std::sin(2 * kPi * t)), 0, 0, slope, 0});
    }
    return s;
}

double SplineSineAt(double t, bool speed) {
    static const Sampler s = SplineSine();
    if (t >= s.times.back())
        return speed ? 0 : s.values[9 * 4 + 4] * 100.0;
    std::size_t k = static_cast<std::size_t>(t * 4);
    const double t0 = s.times[k], span = s.times[k + 1] - t0;
    const double u = (t - t0) / span;
    const double p0 = s.values[9 * k + 4] * 100.0, m0 = s.values[9 * k + 7] * 100.0;
    const double p1 = s.values[9 * (k + 1) + 4] * 100.0, m1 = s.values[9 * (k + 1) + 1] * 100.0;
    if (speed)
        return ((6 * u * u - 6 * u) * p0 + span * (3 * u * u - 4 * u + 1) * m0 +
                (-6 * u * u + 6 * u) * p1 + span * (3 * u * u - 2 * u) * m1) /
               span;
    return (2 * u * u * u - 3 * u * u + 1) * p0 + span * (u * u * u - 2 * u * u + u) * m0 +
           (-2 * u * u * u + 3 * u * u) * p1 + span * (u * u * u - u * u) * m1;
}

double LiftAt(double t) {
    return 10 * std::min(t / 0.4, 1.0);
}
double LiftSpeed(double t) {
    return t < 0.4 ? 25 : 0;
}

std::vector<Carrier> Carriers() {
    const Sampler lift{{0, 0.4f}, {0, 0, 0, 0, 0.1f, 0}};
    const auto torsoLift = [lift](json& d, std::vector<unsigned char>& b) {
        UnderTorso(d);
        AddTranslation(d, b, "move.bin", 9, lift, "Torso");
    };
    // 30 cm out on a torso that turns 90 degrees about z in 0.5 s.
    const auto torsoTurn = [](json& d, std::vector<unsigned char>& b) {
        UnderTorso(d);
        d["nodes"][0]["translation"] = {0.3, 0, 0};
        animation_fixture::AddAnimation(
            d, b, "move.bin", 9, {{0, 0.5f}, {0, 0, 0, 1, 0, 0, kHalfTurnSine, kHalfTurnSine}},
            "Turn", "rotation");
    };
    const auto turnAngle = [](double t) { return kPi / 2 * std::min(t / 0.5, 1.0); };
    return {
        {"a parent translated", torsoLift, LiftAt, LiftSpeed, {}, "25", "top", false, nullptr},
        {"a parent translated, attached at the bottom",
         torsoLift,
         LiftAt,
         LiftSpeed,
         {},
         "25",
         "bottom",
         false,
         nullptr},
        {"a parent turned",
         torsoTurn,
         [turnAngle](double t) { return 30 * std::sin(turnAngle(t)); },
         [turnAngle](double t) { return t < 0.5 ? 30 * std::cos(turnAngle(t)) * kPi : 0; },
         {},
         "25",
         "top",
         true,
         "FMaster_1: the spring's axis turns by up to 90.0 degrees"},
        // Turned 90 degrees about z at rest, its spring lies along world -x:
        // a lift along world y is across it.
        {"a turned master",
         [lift](json& d, std::vector<unsigned char>& b) {
             d["nodes"][0]["rotation"] = {0, 0, kHalfTurnSine, kHalfTurnSine};
             AddTranslation(d, b, "move.bin", 0, lift);
         },
         [](double) { return 0.0; },
         [](double) { return 0.0; },
         {},
         "25",
         "top",
         false,
         nullptr},
        {"30 Hz keys at 24 fps",
         [](json& d, std::vector<unsigned char>& b) {
             AddTranslation(d, b, "move.bin", 0, ThirtyHertz());
         },
         [](double t) { return ThirtyHertzAt(t, false); },
         [](double t) { return ThirtyHertzAt(t, true); },
         {},
         "24",
         "top",
         true,
         nullptr},
        {"30 Hz keys at 25 fps",
         [](json& d, std::vector<unsigned char>& b) {
             AddTranslation(d, b, "move.bin", 0, ThirtyHertz());
         },
         [](double t) { return ThirtyHertzAt(t, false); },
         [](double t) { return ThirtyHertzAt(t, true); },
         {},
         "25",
         "top",
         true,
         nullptr},
        // 10 cm up at once at 0.21 s, between frames 5 and 6.
        {"a STEP lift",
         [](json& d, std::vector<unsigned char>& b) {
             AddTranslation(d, b, "move.bin", 0, {{0, 0.21f}, {0, 0, 0, 0, 0.1f, 0}, "STEP"});
         },
         [](double t) { return t >= 28350 / 135000.0 ? 10.0 : 0.0; },
         [](double) { return 0.0; },
         {{28350 / 135000.0, 10}},
         "25",
         "top",
         true,
         nullptr},
        {"a CUBICSPLINE sine, attached at the bottom",
         [](json& d, std::vector<unsigned char>& b) {
             AddTranslation(d, b, "move.bin", 0, SplineSine());
         },
         [](double t) { return SplineSineAt(t, false); },
         [](double t) { return SplineSineAt(t, true); },
         {},
         "25",
         "bottom",
         true,
         nullptr},
    };
}

}  // namespace

// Each master's own world path drives its spring, against an independent
// integration of m x'' + b x' + k x = -m u'' of that path (1 kg, 100 N/m,
// 2 kg/s): through parents, along the master's own axis, between frames.
TEST_F(FollowMaster, TheSpringAnswersItsMastersWorldPath) {
    const reference::PathSpring spring{1.0, 100.0};
    for (const Carrier& c : Carriers()) {
        json doc = RigDocument(1);
        std::vector<unsigned char> bin;
        c.build(doc, bin);
        animation_fixture::WriteBin(dir / "move.bin", bin);
        const fs::path rig = Write("carried.gltf", doc.dump());
        const fixture::ProgramResult r = Host(WithOutputs(
            {"run", rig.string(), "--mass", "1", "--spring-constant", "100", "--damping", "2",
             "--attach", c.attach, "--fps", c.fps, "--follow-master", "on"}));
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        if (c.turnWarning != nullptr) {
            EXPECT_NE(r.err.find(std::string("warning: ") + c.turnWarning), std::string::npos)
                << c.what << "\n"
                << r.err;
            // The report gives it as data: the spring, and the angle.
            const json warnings = Report()["warnings"];
            ASSERT_EQ(warnings.size(), 1u) << c.what;
            EXPECT_EQ(warnings[0]["spring"], "FMaster_1") << c.what;
            EXPECT_NEAR(warnings[0]["turnDegrees"].get<double>(), 90, 1e-3) << c.what;
            EXPECT_EQ(warnings[0]["id"], "axisTurnsWhileFollowing") << c.what;
            EXPECT_EQ(warnings[0]["severity"], "warning") << c.what;
        } else
            EXPECT_EQ(r.err.find("axis turns"), std::string::npos) << c.what << "\n" << r.err;

        const std::vector<CsvKey> keys =
            Of(ReadKeys(dir / "keys.csv"),
               std::string(c.attach) == "top" ? "FAttach_o_1" : "FAttach_u_1");
        ASSERT_GT(keys.size(), 100u) << c.what;
        std::vector<double> times;
        for (const CsvKey& k : keys)
            times.push_back(k.tick / 135000.0);
        const std::vector<double> x = spring.Follow(c.u, c.du, c.jumps, times, 1e-4);
        double peak = 0;
        for (const double v : x)
            peak = std::max(peak, std::fabs(v));
        const double bound = c.betweenFrames ? 0.01 * peak : 0.002;
        double worst = 0;
        std::size_t at = 0;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (std::fabs(keys[i].y - x[i]) > worst) {
                worst = std::fabs(keys[i].y - x[i]);
                at = i;
            }
        EXPECT_LE(worst, bound) << c.what << ": key " << at << " at tick " << keys[at].tick
                                << " is " << keys[at].y << ", the equation gives " << x[at]
                                << " (peak " << peak << ")";
    }
}
