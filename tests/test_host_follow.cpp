// vibrel-host on a rig whose master the input animates: the motion comes in
// as keys only for a run that follows the master, the spring answers it,
// and the output plays the whole motion.
#include <gtest/gtest.h>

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
