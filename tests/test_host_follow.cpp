// vibrel-host on a rig whose master the input animates: the motion comes in
// as keys only for a run that follows the master, the spring answers it,
// and the output plays the whole motion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "animation_fixture.h"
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

    // The one-spring rig with FMaster_1 moved 10 cm sideways (x) and 5 cm
    // across (z) in 0.4 s from rest, and 4 cm up as it goes when `lift`.
    fs::path SwayedRig(bool lift = false) {
        json doc = RigDocument(1);
        std::vector<unsigned char> bin;
        AddTranslation(doc, bin, "sway.bin", 0,
                       {{0, 0.4f}, {0, 0, 0, 0.1f, lift ? 0.04f : 0.0f, 0.05f}});
        animation_fixture::WriteBin(dir / "sway.bin", bin);
        return Write("swayed.gltf", doc.dump(2));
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
    // The master keeps the input's motion, in centimetres from its rest.
    const std::vector<CsvKey> master = Of(keys, "FMaster_1");
    ASSERT_EQ(master.size(), 2u);
    EXPECT_EQ(master[1].tick, 54000);
    EXPECT_EQ(master[1].y, 10.0f);

    const json report = Report();
    EXPECT_EQ(report["params"]["followMaster"], 1);
    EXPECT_EQ(report["params"]["endTime"], 907200);
    EXPECT_EQ(report["keys"]["FMaster_1"], 2);

    // The output keeps the input's animation and plays the master in its own.
    std::ifstream in(dir / "out.gltf");
    const json out = json::parse(in);
    ASSERT_EQ(out["animations"].size(), 2u);
    EXPECT_EQ(out["animations"][0]["name"], "Lift");
    EXPECT_EQ(out["animations"][1]["name"], "Vibrel");
    bool masterPlayed = false;
    for (const json& channel : out["animations"][1]["channels"])
        masterPlayed = masterPlayed || channel["target"]["node"] == 0;
    EXPECT_TRUE(masterPlayed);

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

// Moved across its axis, the spring sways with its own stiffness: the keys'
// x and z, the report, the stored setting and the plot; the next run keeps
// the stiffness without being told.
TEST_F(FollowMaster, TheSpringSwaysWithTheMasterMovedAcross) {
    std::vector<std::string> args = Worked(SwayedRig(), "on");
    args.insert(args.end(),
                {"--sideways-stiffness", "50", "--key-arrays", (dir / "keys.bin").string()});
    const fixture::ProgramResult r = Host(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<CsvKey> upper = Of(ReadKeys(dir / "keys.csv"), "FAttach_o_1");
    ASSERT_GE(upper.size(), 10u);
    // 50 N/m on 1 kg with damping 2, 25 cm/s sideways and 12.5 cm/s across
    // until 0.4 s (frame 10), then the master stands.
    const float x[] = {0.0f,    -0.948f, -1.751f, -2.359f, -2.739f, -2.881f,
                       -2.793f, -2.497f, -2.034f, -1.451f, -0.802f, 0.807f};
    const float z[] = {0.0f,    -0.474f, -0.876f, -1.179f, -1.37f,  -1.441f,
                       -1.396f, -1.249f, -1.017f, -0.725f, -0.401f, 0.403f};
    for (std::size_t i = 0; i < std::size(x); ++i) {
        EXPECT_EQ(upper[i].x, x[i]) << "frame " << i;
        EXPECT_EQ(upper[i].z, z[i]) << "frame " << i;
    }
    EXPECT_EQ(upper.size(), 159u);
    for (const CsvKey& k : upper)
        EXPECT_EQ(k.y, 0.0f) << k.tick;

    const json report = Report();
    EXPECT_EQ(report["params"]["sidewaysStiffness"], 50.0);
    EXPECT_EQ(report["params"]["sidewaysHalfPeriod"], 11 * 5400);
    EXPECT_NE(fixture::ReadWhole(registry).find("Seitensteifigkeit"), std::string::npos);
    const std::string plot = fixture::ReadWhole(dir / "plot.svg");
    EXPECT_NE(plot.find("<polyline class=\"sway\""), std::string::npos);
    EXPECT_NE(plot.find("x, across (dashed)"), std::string::npos);
    // The key arrays hold the same x.
    const std::string arrays = fixture::ReadWhole(dir / "keys.bin");
    float second = 0;
    const std::string name = "FAttach_o_1";
    const std::size_t at = arrays.find(name);
    ASSERT_NE(at, std::string::npos);
    const std::size_t count = at + name.size();
    std::uint32_t n = 0;
    std::memcpy(&n, arrays.data() + count, 4);
    ASSERT_EQ(n, upper.size());
    std::memcpy(&second, arrays.data() + count + 4 + 4 * n + 4, 4);
    EXPECT_EQ(second, x[1]);

    const fixture::ProgramResult again =
        Host({"run", (dir / "swayed.gltf").string(), "--keys", (dir / "again.csv").string()});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(fixture::ReadWhole(dir / "again.csv"), fixture::ReadWhole(dir / "keys.csv"));
}

// A sideways stiffness of 0 sways nothing: every output byte for byte that
// of a run that never names it, on a master moved in all three axes.
TEST_F(FollowMaster, NoSidewaysStiffnessChangesNoOutput) {
    const fs::path rig = SwayedRig(true);
    std::vector<std::string> without = Worked(rig, "on");
    without.insert(without.end(), {"--key-arrays", (dir / "keys.bin").string()});
    ASSERT_EQ(Host(without).status, 0);
    std::vector<std::string> files;
    for (const std::string& file : Outputs())
        files.push_back(fixture::ReadWhole(file));
    files.push_back(fixture::ReadWhole(dir / "keys.bin"));
    fs::remove(registry);
    std::vector<std::string> with = without;
    with.insert(with.end(), {"--sideways-stiffness", "0"});
    ASSERT_EQ(Host(with).status, 0);
    std::vector<std::string> again;
    for (const std::string& file : Outputs())
        again.push_back(fixture::ReadWhole(file));
    again.push_back(fixture::ReadWhole(dir / "keys.bin"));
    ASSERT_EQ(again.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_TRUE(again[i] == files[i]) << "output " << i;
    EXPECT_EQ(fixture::ReadWhole(dir / "plot.svg").find("sway"), std::string::npos);
}
