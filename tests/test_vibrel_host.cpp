// vibrel-host as a user runs it: a rig in a glTF file, the dialog answered
// from the command line, the results on disk, and every bad input refused
// with a message, status 2 and nothing written.
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "dynamics/keyframes.h"
#include "dynamics/static_relation.h"
#include "gltf_validator.h"
#include "host_fixture.h"
#include "resources/resource.h"
#include "rig/parameter_set.h"
#include "simhost/plugin/session.h"
#include "testsupport/run_program.h"
#include "vibrel_version.h"
#include "worked_example.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace host_fixture;

// `levels` nodes, each the only child of the one before, named n0, n1, ...
json ChainDocument(int levels) {
    json nodes = json::array();
    for (int i = 0; i < levels; ++i) {
        nodes.push_back({{"name", "n" + std::to_string(i)}});
        if (i + 1 < levels)
            nodes.back()["children"] = {i + 1};
    }
    return {{"asset", {{"version", "2.0"}}}, {"nodes", nodes}};
}

TEST_F(VibrelHost, BakesTheWorkedExampleAndWritesEveryResult) {
    const fs::path rig = Rig();
    const std::string before = fixture::ReadWhole(rig);
    const fixture::ProgramResult r =
        Host(WithOutputs({"run", rig.string(), "--spring-constant", "100", "--mass", "1",
                          "--damping", "2", "--attach", "top"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no message box, no progress drawn off a terminal
    EXPECT_EQ(fixture::ReadWhole(rig), before);

    // The keys are the generator's worked example, to the bit.
    simhost::ResetSession();
    simhost::Model& twin = simhost::CurrentProject().AddModel("Twin");
    simhost::Bone& master = twin.AddBone("FMaster_1");
    twin.AddBone("FAttach_u_1", &master);
    twin.AddBone("FAttach_o_1", &master);
    simhost::Bone& dummy = twin.AddBone("FSDummy_1", &master);
    for (int k = 1; k <= 5; ++k)
        twin.AddBone("FS_000" + std::to_string(k) + "_1", &dummy);
    HProgressBar* bar = nullptr;
    ASSERT_EQ(GenerateKeyframes(fixture::WorkedExample(twin), bar), 1);

    std::string header;
    const std::vector<CsvKey> keys = ReadKeys(dir / "keys.csv", &header);
    EXPECT_EQ(header, "bone,tick,x,y,z");
    std::vector<CsvKey> want;
    for (const auto& bone : twin.Bones())
        bone->Translate().ForEachKey([&](const simhost::Key& k) {
            want.push_back({bone->Name(), k.tick, k.x, k.y, k.z});
        });
    // One key per frame for the moving bone and the segments; the fixed
    // attach bone is keyed once, at its place.
    ASSERT_EQ(keys.size(), want.size());
    ASSERT_EQ(keys.size(), 6u * 159u + 1u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].bone, want[i].bone) << i;
        EXPECT_EQ(keys[i].tick, want[i].tick) << i;
        EXPECT_EQ(keys[i].y, want[i].y) << i;
        EXPECT_EQ(keys[i].x, 0.0f);
    }
    EXPECT_EQ(keys[0].bone, "FAttach_u_1");
    EXPECT_EQ(keys[1].bone, "FAttach_o_1");
    EXPECT_EQ(keys[2].y, 9.053f);

    const json report = Report();
    EXPECT_EQ(report["result"], 1);
    EXPECT_EQ(report["menu"], "Vibrel");
    EXPECT_TRUE(report["messages"].empty());
    EXPECT_TRUE(report.at("warnings").empty());
    EXPECT_EQ(report["params"]["massKg"].get<double>(), 1.0);
    EXPECT_EQ(report["params"]["springConstant"].get<double>(), 100.0);
    EXPECT_EQ(report["params"]["damping"].get<double>(), 2.0);
    EXPECT_EQ(report["params"]["dampedAngularFrequency"].get<double>(), std::sqrt(99.0));
    EXPECT_EQ(report["params"]["settleTime"], 853200);
    EXPECT_EQ(report["params"]["attachTop"], 1);
    EXPECT_EQ(report["params"]["selectedMaster"], "FMaster_1");
    EXPECT_EQ(report["params"]["model"], "rig");
    EXPECT_EQ(static_cast<float>(report["params"]["weightDeflection"].get<double>()), 9.80665f);
    std::map<std::string, int> perBone;
    for (const CsvKey& k : keys)
        ++perBone[k.bone];
    ASSERT_EQ(report["keys"].size(), perBone.size());
    for (const auto& [bone, count] : perBone)
        EXPECT_EQ(report["keys"][bone], count) << bone;

    fixture::ExpectValidGltf(dir / "out.gltf");
    const json scene = json::parse(fixture::ReadWhole(dir / "out.gltf"));
    ASSERT_EQ(scene["animations"].size(), 1u);
    EXPECT_EQ(scene["animations"][0]["name"], "Vibrel");
    EXPECT_EQ(scene["animations"][0]["channels"].size(), 7u);
    EXPECT_EQ(scene["nodes"], RigDocument(1)["nodes"]);

    const std::string svg = fixture::ReadWhole(dir / "plot.svg");
    EXPECT_EQ(svg.rfind("<svg", 0) == 0 || svg.rfind("<?xml", 0) == 0, true);
    EXPECT_NE(svg.find("FMaster_1"), std::string::npos);
}

// The summary's times are those of the keys as written: the first and the
// last, whatever the end time typed; an undamped spring never settles.
TEST_F(VibrelHost, TheSummaryTellsTheTimesOfTheKeysWritten) {
    const struct {
        const char* name;
        std::vector<std::string> options;
        bool settles;
    } cases[] = {
        {"damped", {"--damping", "2"}, true},
        {"begun late, end before the begin",
         {"--damping", "2", "--begin", "100", "--stop-at-end", "--end", "50"},
         true},
        {"undamped, stopped at the end",
         {"--damping", "0", "--stop-at-end", "--end", "100"},
         false},
        {"undamped", {"--damping", "0"}, false},
    };
    const fs::path rig = Rig();
    for (const auto& c : cases) {
        std::vector<std::string> args = {"run",
                                         rig.string(),
                                         "--mass",
                                         "1",
                                         "--spring-constant",
                                         "100",
                                         "--keys",
                                         (dir / "keys.csv").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const fixture::ProgramResult r = Host(args);
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const std::vector<CsvKey> keys = ReadKeys(dir / "keys.csv");
        ASSERT_FALSE(keys.empty()) << c.name;
        int first = keys[0].tick;
        int last = keys[0].tick;
        for (const CsvKey& k : keys) {
            first = std::min(first, k.tick);
            last = std::max(last, k.tick);
        }
        char times[96];
        if (first == 0)
            std::snprintf(times, sizeof times, "keys end at %.6g s\n", last / 135000.0);
        else
            std::snprintf(times, sizeof times, "keys from %.6g s to %.6g s\n", first / 135000.0,
                          last / 135000.0);
        EXPECT_NE(r.out.find(times), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("settles at") != std::string::npos, c.settles) << c.name << "\n"
                                                                            << r.out;
        EXPECT_EQ(r.out.find("does not settle (no damping)") != std::string::npos, !c.settles)
            << c.name << "\n"
            << r.out;
    }
}

// The dialog derives the third quantity from the two typed last, as for a
// person: mass 2 kg and 9.80665 cm give 200 N/m.
// Keys hold the position, so the motion is the same at every frame rate: the
// same peak, and at the end within 1 % of the amplitude of where it started.
TEST_F(VibrelHost, TheBounceIsTheSameAtEveryFrameRate) {
    const fs::path rig = Rig();
    const double amplitude = 9.807;  // the weight deflection of 1 kg on 100 N/m
    for (const char* fps : {"12", "25", "50", "100"}) {
        fs::remove(dir / "keys.csv");
        const fixture::ProgramResult r =
            Host({"run", rig.string(), "--spring-constant", "100", "--mass", "1", "--damping", "2",
                  "--attach", "top", "--fps", fps, "--keys", (dir / "keys.csv").string()});
        ASSERT_EQ(r.status, 0) << fps << r.err;
        double peak = 0;
        double last = 0;
        float base = 0;  // the upper attach bone's begin y
        for (const CsvKey& k : ReadKeys(dir / "keys.csv")) {
            if (k.bone != "FAttach_o_1")
                continue;
            if (k.tick == 0)
                base = k.y - static_cast<float>(amplitude);
            peak = std::max(peak, std::fabs(static_cast<double>(k.y) - base));
            last = static_cast<double>(k.y) - base;
        }
        EXPECT_NEAR(peak, amplitude, 5e-4) << fps;
        EXPECT_LE(std::fabs(last), 0.01 * amplitude) << fps;
    }
}

// The dialog tells a person again at each field left and at OK; the command
// line typed its answer once, so stderr has each message once.
TEST_F(VibrelHost, EachMessageIsPrintedOnce) {
    const fs::path rig = Rig();
    struct Case {
        std::vector<std::string> fields;
        const char* message;
    };
    const Case cases[] = {
        {{"--mass", "-1"}, "Vibrel: Please enter a number from 0 to 1000000.\n"},
        {{"--weight-deflection", "30", "--mass", "1"},
         "Vibrel Warning: Weight deflection too large !\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"run", rig.string()};
        args.insert(args.end(), c.fields.begin(), c.fields.end());
        const fixture::ProgramResult r = Host(args);
        std::size_t count = 0;
        for (std::size_t at = r.err.find(c.message); at != std::string::npos;
             at = r.err.find(c.message, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << r.err;
    }
}

TEST_F(VibrelHost, FieldsAreTypedInCommandLineOrder) {
    const fixture::ProgramResult r =
        Host({"run", Rig().string(), "--mass", "2", "--weight-deflection", "9.80665 cm",
              "--damping", "1", "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report()["params"]["springConstant"].get<double>(),
              SpringConstantFormula(2.0, 9.80665f));
}

// In imperial units 1 lb on a spring of 1 lbf/ft hangs one foot down: the
// mass's pound is the pound of the pound-force.
TEST_F(VibrelHost, APoundHangsAFootDownAPoundPerFootSpring) {
    const fixture::ProgramResult r =
        Host({"run", Rig().string(), "--units", "4", "--mass", "1", "--spring-constant", "1",
              "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const json params = Report().at("params");
    EXPECT_EQ(params.at("massKg").get<double>(), 0.45359237);
    EXPECT_EQ(std::fabs(params.at("weightDeflection").get<float>()), 30.48f);
}

TEST_F(VibrelHost, StoredSettingsFillTheFieldsNotGiven) {
    ASSERT_EQ(Host({"run", Rig().string(), "--spring-constant", "100", "--mass", "1", "--damping",
                    "2", "--attach", "top"})
                  .status,
              0);
    const fixture::ProgramResult r =
        Host({"run", Rig().string(), "--keys", (dir / "keys.csv").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadKeys(dir / "keys.csv").size(), 6u * 159u + 1u);
}

TEST_F(VibrelHost, OneSpringOrAllOfThem) {
    const fs::path rig = Rig(3);
    fixture::ProgramResult r =
        Host({"run", rig.string(), "--mass", "1", "--spring-constant", "100", "--damping", "2",
              "--spring", "fmaster_2", "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    json keys = Report()["keys"];
    EXPECT_TRUE(keys.contains("FAttach_u_2"));
    EXPECT_FALSE(keys.contains("FAttach_u_1"));
    EXPECT_EQ(Report()["params"]["selectedMaster"], "FMaster_2");

    r = Host({"run", rig.string(), "--all-springs", "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    keys = Report()["keys"];
    for (const char* bone : {"FAttach_u_1", "FAttach_u_2", "FAttach_u_3"})
        EXPECT_TRUE(keys.contains(bone)) << bone;
}

// Runs that end with the command returning 0: status 1, the plug-in's
// messages on stderr, nothing written but the report, which tells why: the
// plug-in's message by its id, or vibrel-host's line.
struct NotChangedCase {
    const char* name;
    int springs;
    std::vector<std::string> options;
    const char* message;
    int messageId = 0;  // 0: no message of the plug-in, a line of vibrel-host

    friend void PrintTo(const NotChangedCase& c, std::ostream* os) { *os << c.name; }
};

class HostNotChanged : public VibrelHost, public ::testing::WithParamInterface<NotChangedCase> {};

TEST_P(HostNotChanged, WritesNothing) {
    const NotChangedCase& c = GetParam();
    const fs::path model =
        c.springs > 0
            ? Rig(c.springs)
            : Write("plain.gltf", R"({"asset":{"version":"2.0"},"nodes":[{"name":"a"}]})");
    std::vector<std::string> args = {"run", model.string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const fixture::ProgramResult r = Host(WithOutputs(args));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("control "), std::string::npos) << "the options' words: " << r.err;
    const json report = ExpectOnlyTheReport();
    if (c.messageId != 0) {
        EXPECT_EQ(report["result"], 0);
        EXPECT_EQ(report["keys"], json::object());
        ASSERT_FALSE(report["messages"].empty()) << report.dump();
        EXPECT_EQ(report["messages"][0]["id"], c.messageId);
        EXPECT_EQ(report["messages"][0]["severity"], "error");
        EXPECT_EQ(report["problems"], json::array());
    } else {
        const json& problems = report["problems"];
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const json& line) {
            return ("vibrel-host: " + line.get<std::string>()).find(c.message) != std::string::npos;
        })) << report.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNotChanged,
    ::testing::Values(
        NotChangedCase{"Cancel",
                       1,
                       {"--mass", "1", "--spring-constant", "100", "--cancel"},
                       "vibrel-host: the dialog was cancelled; nothing written but the report"},
        NotChangedCase{
            "NoRig", 0, {}, "Vibrel Error: Bonesetup not correct !", IDS_BONESETUP_NOT_CORRECT},
        NotChangedCase{"MissingParameters",
                       1,
                       {"--mass", "0", "--spring-constant", "0", "--weight-deflection", "0"},
                       "Vibrel Error: More spring parameters needed !",
                       IDS_MORE_PARAMETERS_NEEDED},
        NotChangedCase{"SpringListDisabled",
                       3,
                       {"--all-springs", "--spring", "FMaster_2"},
                       "vibrel-host: --spring: a spring can be picked only on a rig of several "
                       "springs, without --all-springs"},
        NotChangedCase{"EndWithoutStopAtEnd",
                       1,
                       {"--mass", "1", "--spring-constant", "100", "--end", "250"},
                       "vibrel-host: --end: the end time can be typed only with --stop-at-end"}),
    [](const auto& param) { return std::string(param.param.name); });

// Bad input: a message that names the problem, status 2, nothing written.
struct UnusableCase {
    const char* name;
    std::string modelText;  // written as the model, "" for none
    std::vector<std::string> options;
    const char* message;
    // Refused for its size: the report alone is written, with the keys
    // the run would store.
    bool sizeRefused = false;

    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class HostUnusable : public VibrelHost, public ::testing::WithParamInterface<UnusableCase> {};

// N of "the run would store N keys" on stderr; 0 when it is not there.
std::size_t ForeseenKeys(const std::string& err) {
    const std::string before = "the run would store ";
    const std::size_t at = err.find(before);
    std::size_t keys = 0;
    if (at != std::string::npos)
        std::from_chars(err.data() + at + before.size(), err.data() + err.size(), keys);
    return keys;
}

TEST_P(HostUnusable, RefusesWithAMessage) {
    const UnusableCase& c = GetParam();
    const fs::path model = dir / "model.gltf";
    if (!c.modelText.empty())
        Write("model.gltf", c.modelText);
    std::vector<std::string> args = {"run", model.string()};
    for (const std::string& o : c.options)
        args.push_back(o == "@missing" ? (dir / "no" / "out.gltf").string()
                       : o == "@model" ? model.string()
                                       : o);
    const fixture::ProgramResult r = Host(WithOutputs(args));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    if (c.sizeRefused)
        EXPECT_EQ(ExpectOnlyTheReport()["foreseenKeys"], ForeseenKeys(r.err)) << r.err;
    else
        ExpectNothingWritten();
    if (!c.modelText.empty()) {
        EXPECT_EQ(fixture::ReadWhole(model), c.modelText);
    }
}

const std::string kRig = RigDocument(1).dump();

INSTANTIATE_TEST_SUITE_P(
    Cases, HostUnusable,
    ::testing::Values(
        UnusableCase{"MissingFile", "", {}, "model.gltf"},
        UnusableCase{"NotGltf", "solid cube\nendsolid\n", {}, "model.gltf"},
        UnusableCase{"DuplicateNames",
                     R"({"asset":{"version":"2.0"},"nodes":[{"name":"FS_0001_1"},)"
                     R"({"name":"fs_0001_1"}]})",
                     {},
                     "model.gltf"},
        UnusableCase{"Cycle",
                     R"({"asset":{"version":"2.0"},"nodes":[{"name":"a","children":[1]},)"
                     R"({"name":"b","children":[0]}]})",
                     {},
                     "model.gltf"},
        UnusableCase{"NonFinitePosition",
                     R"({"asset":{"version":"2.0"},"nodes":[{"name":"a","translation":)"
                     R"([0,1e39,0]}]})",
                     {},
                     "model.gltf"},
        UnusableCase{"MassNotANumber", kRig, {"--mass", "heavy"}, "--mass \"heavy\""},
        UnusableCase{"TimeNotATime", kRig, {"--end", "1:2:3:4:5"}, "--end"},
        UnusableCase{"AttachSideUnknown", kRig, {"--attach", "left"}, "--attach"},
        UnusableCase{"UnitsOutOfRange", kRig, {"--units", "9"}, "--units"},
        UnusableCase{"FpsNotANumber", kRig, {"--fps", "fast"}, "--fps"},
        UnusableCase{"FpsBelowOne", kRig, {"--fps", "0.5"}, "--fps 0.5: the frame rate must be"},
        UnusableCase{"FpsAboveAThousand", kRig, {"--fps", "1000.5"}, "from 1 to 1000 frames"},
        UnusableCase{"FpsBeyondAnInt", kRig, {"--fps", "2147483648"}, "from 1 to 1000 frames"},
        UnusableCase{"FpsNotANumberAtAll", kRig, {"--fps", "nan"}, "from 1 to 1000 frames"},
        UnusableCase{"FpsInfinite", kRig, {"--fps", "inf"}, "from 1 to 1000 frames"},
        UnusableCase{"MaxKeysZero", kRig, {"--max-keys", "0"}, "--max-keys"},
        UnusableCase{
            "MoreKeysThanTheLimit",
            kRig,
            {"--mass", "1", "--spring-constant", "100", "--damping", "2", "--max-keys", "100"},
            "keys, more than the limit of 100 (--max-keys); nothing written but the report",
            true},
        UnusableCase{"TreeTooDeep", ChainDocument(1001).dump(), {}, "1001 levels deep"},
        UnusableCase{"UnknownOption", kRig, {"--colour", "red"}, "--colour"},
        UnusableCase{"OutputInMissingFolder", kRig, {"-o", "@missing"}, "does not exist"},
        UnusableCase{"OutputIsTheModel", kRig, {"-o", "@model"}, "never overwritten"},
        UnusableCase{"UnknownSpring", kRig, {"--spring", "FMaster_7"}, "no such spring"},
        UnusableCase{"PluginMissing",
                     kRig,
                     {"--plugin", "/nonexistent/Vibrel.hxt"},
                     "cannot load the plug-in"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(VibrelHost, HugeModelIsRefusedBeforeReading) {
    const fs::path model = dir / "huge.glb";
    std::ofstream(model).put('g');
    fs::resize_file(model, 300u * 1024u * 1024u);  // sparse: takes no room
    const fixture::ProgramResult r = Host(WithOutputs({"run", model.string()}));
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("huge.glb"), std::string::npos) << r.err;
    fs::remove(model);
    ExpectNothingWritten();
}

TEST_F(VibrelHost, InfoListsBonesSpringsAndTheRigCheck) {
    fixture::ProgramResult r = Host({"info", Rig(3).string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* text :
         {"27 bones", "FSDummy_2", "springs: 3", "FMaster_3: 5 segments", "rig check: passed"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;

    r = Host(
        {"info",
         Write("plain.gltf", R"({"asset":{"version":"2.0"},"nodes":[{"name":"a"}]})").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("rig check: failed (Bonesetup not correct !)"), std::string::npos)
        << r.out;
}

// A run that does not end with exit 0 leaves the settings file byte for
// byte as it was, and says so once when the plug-in had stored something.
struct FailedRunCase {
    const char* name;
    std::vector<std::string> args;
    int status;
    bool stored;  // the plug-in stored something before the run failed
};

TEST_F(VibrelHost, AFailedRunLeavesTheSettingsFileAsItWas) {
    const FailedRunCase cases[] = {
        {"overdamped", {"--spring-constant", "0.001"}, 1, true},
        {"damping above the limit", {"--damping", "25"}, 1, true},
        {"out of range", {"--mass", "5e6"}, 1, false},
        {"cancelled", {"--mass", "3", "--cancel"}, 1, false},
        {"more keys than the limit", {"--mass", "3", "--max-keys", "10"}, 2, true},
    };
    const std::string rig = Rig(1).string();
    const std::string line = "vibrel-host: the run did not succeed, so " + registry.string() +
                             " keeps the settings it had before\n";
    for (const FailedRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(registry);
        ASSERT_EQ(Host(WithOutputs({"run", rig, "--mass", "1", "--spring-constant", "100",
                                    "--damping", "2"}))
                      .status,
                  0);
        const std::string before = fixture::ReadWhole(registry);
        std::vector<std::string> args = {"run", rig};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fixture::ProgramResult r = Host(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(fixture::ReadWhole(registry), before);
        const std::size_t told = r.err.find(line);
        EXPECT_EQ(told != std::string::npos, c.stored) << r.err;
        if (told != std::string::npos) {
            EXPECT_EQ(r.err.find(line, told + 1), std::string::npos) << r.err;
        }
        // And the next run starts where the last good one ended.
        const fixture::ProgramResult next = Host({"run", rig, "--report", "-"});
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_NE(next.out.find("\"springConstant\": 100"), std::string::npos) << next.out;
    }

    // With no settings file before, a failed run leaves none.
    fs::remove(registry);
    const fixture::ProgramResult r =
        Host({"run", rig, "--mass", "1", "--spring-constant", "0.001"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(registry));
    EXPECT_NE(r.err.find("so " + registry.string() + ", which it made, is removed"),
              std::string::npos)
        << r.err;
}

// After each refusal, one line in the options' words on what to change.
struct HintCase {
    const char* name;
    std::vector<std::string> args;
    std::string hint;
};

TEST_F(VibrelHost, ARefusalIsFollowedByWhatToChange) {
    const HintCase cases[] = {
        {"range",
         {"--spring-constant", "5e6"},
         "vibrel-host: --spring-constant 5e6: Please enter a number from 0 to 1000000.\n"},
        {"a length that does not read as one",
         {"--weight-deflection", "1e30 cm"},
         "vibrel-host: --weight-deflection \"1e30 cm\": "},
        {"overdamped",
         {"--mass", "1", "--spring-constant", "100", "--damping", "20"},
         "vibrel-host: --damping: give less than 20 kg/s, 2·√(k·m) for 1 kg on 100 N/m, for the "
         "spring to swing\n"},
        {"overdamped, another spring",
         {"--mass", "4", "--spring-constant", "25", "--damping", "30"},
         "vibrel-host: --damping: give less than 20 kg/s, 2·√(k·m) for 4 kg on 25 N/m, for the "
         "spring to swing\n"},
        {"one quantity given",
         {"--mass", "1", "--weight-deflection", "0", "--spring-constant", "0"},
         "vibrel-host: give --weight-deflection or --spring-constant as well: two of mass, "
         "weight deflection and spring constant give the third\n"},
        {"none given",
         {"--mass", "0", "--weight-deflection", "0", "--spring-constant", "0"},
         "vibrel-host: give two of --mass, --weight-deflection and --spring-constant: the dialog "
         "derives the third\n"},
    };
    const std::string rig = Rig(1).string();
    for (const HintCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(registry);
        std::vector<std::string> args = {"run", rig, "--damping", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const fixture::ProgramResult r = Host(WithOutputs(args));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.hint), std::string::npos) << r.err;
    }
}

// The refusals are told apart by their string ids: in German the same hint
// follows, and the report names the message by the same id and severity,
// with the text as the plug-in showed it.
TEST_F(VibrelHost, RefusalsAreKnownByTheirIdsInEveryLanguage) {
    const struct {
        const char* language;
        const char* text;
    } cases[] = {
        {"en", "Damping too large for an oscillation !"},
        {"de", "D\u00e4mpfung zu gro\u00df f\u00fcr eine Schwingung !"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        fs::remove(registry);
        const fixture::ProgramResult r =
            Host(WithOutputs({"--language", c.language, "run", Rig(1).string(), "--mass", "1",
                              "--spring-constant", "100", "--damping", "20"}));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("vibrel-host: --damping: give less than 20 kg/s"), std::string::npos)
            << r.err;
        const json report = ExpectOnlyTheReport();
        ASSERT_EQ(report["messages"].size(), 1u) << report.dump();
        EXPECT_EQ(report["messages"][0]["id"], IDS_OVERDAMPED);
        EXPECT_EQ(report["messages"][0]["severity"], "error");
        EXPECT_EQ(report["messages"][0]["text"], c.text);
        fs::remove(dir / "report.json");
    }
}

TEST_F(VibrelHost, ABonesetupRefusalNamesTheFirstMissingBone) {
    const struct {
        const char* name;
        std::vector<std::string> bones;
        const char* missing;
    } cases[] = {
        {"no master", {"a", "b", "c", "d", "e", "f"}, "FMaster_1"},
        {"no upper attach bone",
         {"FMaster_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "FS_0002_1", "x"},
         "FAttach_o_1"},
        {"no second segment",
         {"FMaster_1", "FAttach_o_1", "FAttach_u_1", "FSDummy_1", "FS_0001_1", "x"},
         "FS_0002_1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json nodes = nlohmann::json::array();
        for (const std::string& bone : c.bones)
            nodes.push_back({{"name", bone}});
        nlohmann::json doc = {{"asset", {{"version", "2.0"}}}, {"nodes", nodes}};
        const fs::path model = Write("bad.gltf", doc.dump());
        const fixture::ProgramResult r = Host(WithOutputs({"run", model.string()}));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Vibrel Error: Bonesetup not correct !\nvibrel-host: the rig lacks " +
                             std::string(c.missing) + " ("),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("; see vibrel-host info " + model.string() + "\n"), std::string::npos)
            << r.err;
    }
}

// The plug-in speaks the locale's language, German with its library in
// lang/de/ beside it, unless --language chooses.
struct LanguageCase {
    std::vector<std::string> environment;
    std::vector<std::string> options;
    const char* menu;
};

TEST_F(VibrelHost, TheLocaleOrLanguageChoosesThePluginsLanguage) {
    const LanguageCase cases[] = {
        {{"LANG=de_DE.UTF-8"}, {}, "Vibrel (Feder)"},
        {{"LANG=de"}, {}, "Vibrel (Feder)"},
        {{"LANG=C.UTF-8"}, {}, "Vibrel"},
        {{}, {}, "Vibrel"},
        // LC_ALL over LC_MESSAGES over LANG; an empty one does not count.
        {{"LC_ALL=C", "LANG=de_DE.UTF-8"}, {}, "Vibrel"},
        {{"LC_ALL=", "LC_MESSAGES=de_CH.UTF-8", "LANG=en_GB.UTF-8"}, {}, "Vibrel (Feder)"},
        {{"LC_MESSAGES=en_US.UTF-8", "LANG=de_DE.UTF-8"}, {}, "Vibrel"},
        {{"LANG=deu"}, {}, "Vibrel"},
        {{"LANG=de_DE.UTF-8"}, {"--language", "en"}, "Vibrel"},
        {{"LANG=C"}, {"--language", "de"}, "Vibrel (Feder)"},
    };
    const std::string rig = Rig(1).string();
    for (const LanguageCase& c : cases) {
        fixture::RunOptions options;
        options.environment = c.environment;
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"info", rig});
        const fixture::ProgramResult r = Host(args, options);
        const std::string said = std::string("rig check: passed (menu \"") + c.menu + "\")";
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(said), std::string::npos)
            << ::testing::PrintToString(c.environment) << " " << ::testing::PrintToString(c.options)
            << "\n"
            << r.out;
    }
}

TEST_F(VibrelHost, GermanWithoutItsLibrary) {
    // A plug-in of its own, with no lang/de/ beside it, and a Vibrel.lng
    // beside it that English leaves out of the way.
    fs::create_directories(dir / "alone");
    const fs::path plugin = dir / "alone" / "Vibrel.hxt";
    fs::copy_file(fs::path(VIBREL_HOST_PATH).parent_path() / "Vibrel.hxt", plugin);
    const std::string rig = Rig(1).string();

    fixture::ProgramResult r = Host({"--language", "de", "--plugin", plugin.string(), "info", rig});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(
        r.err.find("--language de: the German library " +
                   (fs::canonical(dir / "alone") / "lang/de/Vibrel.lng").string() + " is missing"),
        std::string::npos)
        << r.err;

    fixture::RunOptions german;
    german.environment = {"LANG=de_DE.UTF-8"};
    r = Host({"--plugin", plugin.string(), "info", rig}, german);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("(menu \"Vibrel\")"), std::string::npos) << r.out;

    fs::copy_file(fs::path(VIBREL_HOST_PATH).parent_path() / "lang/de/Vibrel.lng",
                  dir / "alone" / "Vibrel.lng");
    r = Host({"--language", "en", "--plugin", plugin.string(), "info", rig}, german);
    EXPECT_NE(r.out.find("(menu \"Vibrel\")"), std::string::npos) << r.out;

    r = Host({"--language", "fr", "info", rig});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--language"), std::string::npos) << r.err;
}

// Where the last loaded segment of the ELF library `file` ends.
std::uint64_t LoadedBytes(const fs::path& file) {
    const std::string bytes = fixture::ReadWhole(file);
    Elf64_Ehdr header{};
    std::memcpy(&header, bytes.data(), sizeof header);
    std::uint64_t end = 0;
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_LOAD)
            end = std::max<std::uint64_t>(end, segment.p_offset + segment.p_filesz);
    }
    return end;
}

// A German library cut to half its size (a copy that stopped half-way) is
// never handed to the loader, which would die inside it: runs go on in
// English and say once why.
TEST_F(VibrelHost, ADamagedGermanLibraryGivesEnglishWithALine) {
    fs::create_directories(dir / "alone/lang/de");
    const fs::path plugin = dir / "alone" / "Vibrel.hxt";
    const fs::path bin = fs::path(VIBREL_HOST_PATH).parent_path();
    fs::copy_file(bin / "Vibrel.hxt", plugin);
    const fs::path library = dir / "alone/lang/de/Vibrel.lng";
    fs::copy_file(bin / "lang/de/Vibrel.lng", library);
    // Half of what the loader maps, as a stripped library cut to half its
    // size would be; the build's own carries its debugging sections after.
    fs::resize_file(library, LoadedBytes(library) / 2);
    const std::string shown = (fs::canonical(dir / "alone") / "lang/de/Vibrel.lng").string();

    fixture::RunOptions german;
    german.environment = {"LANG=de_DE.UTF-8"};
    const std::string rig = Rig(1).string();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--plugin", plugin.string(), "info", rig},
          std::vector<std::string>{"--plugin", plugin.string(), "run", rig, "--mass", "1",
                                   "--spring-constant", "100"}}) {
        const fixture::ProgramResult r = Host(args, german);
        EXPECT_EQ(r.status, 0) << args[2] << "\n" << r.err;
        EXPECT_EQ(r.err.find("vibrel-host: the German library " + shown + " is damaged ("), 0u)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find("); English is used\n"), std::string::npos) << r.err;
    }
    const fixture::ProgramResult asked =
        Host({"--language", "de", "--plugin", plugin.string(), "info", rig});
    EXPECT_EQ(asked.status, 2);
    EXPECT_NE(asked.err.find("--language de: the German library " + shown + " is damaged: "),
              std::string::npos)
        << asked.err;
}

// The progress bar is drawn only for a person watching: on a terminal.
// What vibrel-host draws on a terminal as its standard error while it runs
// `args`; its exit status in `status`.
std::string DrawnOnATerminal(std::vector<std::string> args, int& status) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    EXPECT_EQ(grantpt(terminal), 0);
    EXPECT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    args.insert(args.begin(), VIBREL_HOST_PATH);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Held open here until the child has its copy, so the terminal never
    // looks closed before the program starts.
    const int sideFd = open(side.c_str(), O_RDWR | O_NOCTTY);
    EXPECT_GE(sideFd, 0);
    posix_spawn_file_actions_adddup2(&actions, sideFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    EXPECT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(sideFd);
    std::string drawn;
    char buffer[4096];
    ssize_t got = 0;
    // The terminal reports an error once the program has closed its side.
    while ((got = read(terminal, buffer, sizeof buffer)) > 0)
        drawn.append(buffer, static_cast<std::size_t>(got));
    status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    return drawn;
}

TEST_F(VibrelHost, ProgressIsDrawnOnATerminalOnly) {
    int status = 0;
    const std::string drawn =
        DrawnOnATerminal({"run", Rig().string(), "--registry", registry.string(), "--mass", "1",
                          "--spring-constant", "100", "--damping", "2"},
                         status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(drawn.find("100%"), std::string::npos) << drawn;
}

// One bar for the whole run: from 0 % once to 100 % once, never back, with
// the spring being baked named.
TEST_F(VibrelHost, OneProgressBarForTheWholeRun) {
    int status = 0;
    const std::string drawn =
        DrawnOnATerminal({"run", Rig(3).string(), "--registry", registry.string(), "--all-springs",
                          "--mass", "1", "--spring-constant", "100", "--damping", "2"},
                         status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::vector<int> percents;
    std::vector<std::string> springs;
    std::istringstream lines(drawn);
    std::string line;
    while (std::getline(lines, line, '\r')) {
        const std::size_t close = line.find("] ");
        if (close == std::string::npos)
            continue;
        percents.push_back(std::stoi(line.substr(close + 2)));
        const std::size_t master = line.find("FMaster_");
        if (master != std::string::npos &&
            (springs.empty() || springs.back() != line.substr(master, 9)))
            springs.push_back(line.substr(master, 9));
    }
    ASSERT_FALSE(percents.empty()) << drawn;
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << drawn;
    EXPECT_EQ(percents.front(), 0);
    EXPECT_EQ(percents.back(), 100);
    EXPECT_EQ(std::count(percents.begin(), percents.end(), 100), 1) << drawn;
    EXPECT_EQ(springs, (std::vector<std::string>{"FMaster_1", "FMaster_2", "FMaster_3"}));
}

TEST_F(VibrelHost, HelpExplainsEveryOption) {
    const std::vector<std::vector<std::string>> asks = {{"--help"}, {"run", "--help"}};
    for (const std::vector<std::string>& ask : asks) {
        const fixture::ProgramResult r = Host(ask);
        EXPECT_EQ(r.status, 0);
        for (const char* option : {"--mass",
                                   "--weight-deflection",
                                   "--spring-constant",
                                   "--damping",
                                   "--extra-deflection",
                                   "--begin",
                                   "--end",
                                   "--attach",
                                   "--consider-weight-deflection",
                                   "--stop-at-end",
                                   "--all-springs",
                                   "--spring",
                                   "--calculate",
                                   "--cancel",
                                   "--fps",
                                   "--max-keys",
                                   "--time-mode",
                                   "--units",
                                   "--registry",
                                   "--keys",
                                   "--report",
                                   "--plot",
                                   "Examples:"})
            EXPECT_NE(r.out.find(option), std::string::npos) << ask.size() << " " << option;
    }
}

TEST_F(VibrelHost, VersionIsTheBuildsOwn) {
    // Alone or after the plug-in option, and whatever the command line holds
    // after it: the version is all that happens.
    const std::vector<std::vector<std::string>> asks = {
        {"--version"}, {"--plugin", "none.hxt", "--version"}, {"--version", "run", "missing.gltf"}};
    for (const std::vector<std::string>& ask : asks) {
        const fixture::ProgramResult r = Host(ask);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, std::string("vibrel-host ") + kVibrelVersion + "\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(VibrelHost, NoCommandIsAUsageError) {
    const fixture::ProgramResult r = Host({});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run MODEL or info MODEL"), std::string::npos) << r.err;
}

// The keys a run stores, from its report.
std::size_t ReportedKeys(const json& report) {
    std::size_t keys = 0;
    for (const auto& [bone, count] : report["keys"].items())
        keys += count.get<std::size_t>();
    return keys;
}

// The budget foresees a run's keys exactly: a limit of that many lets it
// through, one fewer refuses it, naming both figures.
TEST_F(VibrelHost, KeyLimitAdmitsARunOfExactlyItsSize) {
    const std::vector<std::string> run = {"run",
                                          Rig(2).string(),
                                          "--all-springs",
                                          "--mass",
                                          "1",
                                          "--spring-constant",
                                          "100",
                                          "--damping",
                                          "2",
                                          "--report",
                                          (dir / "report.json").string()};
    ASSERT_EQ(Host(run).status, 0);
    const std::size_t keys = ReportedKeys(Report());
    fs::remove(dir / "report.json");

    std::vector<std::string> args = run;
    args.insert(args.end(), {"--max-keys", std::to_string(keys)});
    fixture::ProgramResult r = Host(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReportedKeys(Report()), keys);
    fs::remove(dir / "report.json");

    args = WithOutputs(run);
    args.insert(args.end(), {"--max-keys", std::to_string(keys - 1)});
    r = Host(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("the run would store " + std::to_string(keys) +
                         " keys, more than the limit of " + std::to_string(keys - 1)),
              std::string::npos)
        << r.err;
    const json refused = ExpectOnlyTheReport();
    EXPECT_EQ(refused["foreseenKeys"], keys);
    EXPECT_EQ(refused["keys"], json::object());
}

// Under a 2 GB address space. An undamped two-hour window on ten springs of
// fifty segments at 50 fps wants about 180 million keys: the default limit
// refuses it at once. With the limit lifted, 200 million keys on a rig of
// over 5000 bones run out of memory: the run ends with a message, and what
// is torn down after it (the scene's nodes among it) finds room, no abort.
TEST_F(VibrelHost, RunTooLargeForTheAddressSpaceEndsWithAMessage) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit";
#endif
    fixture::RunOptions limited;
    limited.addressSpaceBytes = std::uint64_t{2} << 30;
    const fs::path rig = Write("big.gltf", RigDocument(10, 50).dump());
    fixture::ProgramResult r =
        Host(WithOutputs({"run", rig.string(), "--all-springs", "--fps", "50", "--mass", "1",
                          "--spring-constant", "100", "--damping", "0"}),
             limited);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("keys, more than the limit of"), std::string::npos) << r.err;
    EXPECT_EQ(ExpectOnlyTheReport()["foreseenKeys"], ForeseenKeys(r.err)) << r.err;
    fs::remove(dir / "report.json");

    const fs::path many = Write("many.gltf", RigDocument(50, 100).dump());
    r = Host(WithOutputs({"run", many.string(), "--all-springs", "--fps", "50", "--mass", "1",
                          "--spring-constant", "100", "--damping", "0", "--stop-at-end", "--end",
                          "40000", "--max-keys", "1000000000"}),
             limited);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("vibrel-host: out of memory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("terminate"), std::string::npos) << r.err;
    // With the keys given back there is room for the report.
    EXPECT_EQ(ExpectOnlyTheReport()["keys"], json::object());
}

// A spring still swinging when the keys must end at 10000 s is told so, as
// a warning: the run goes on. One that has died away by then is not.
TEST_F(VibrelHost, TellsWhenTheKeysEndOnASwingingSpring) {
    const std::string text = "Motion still swinging at 10000 s: the keys end there !";
    struct Case {
        const char* springConstant;
        const char* damping;
        bool told;
    };
    const Case cases[] = {
        {"0.01", "0.0002", true},  // 37 % of the swing left at 10000 s
        {"100", "0.001", false},   // settled at 9210 s
    };
    for (const Case& c : cases) {
        const fixture::ProgramResult r =
            Host({"run", Rig().string(), "--mass", "1", "--spring-constant", c.springConstant,
                  "--damping", c.damping, "--extra-deflection", "10", "--report",
                  (dir / "report.json").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("Vibrel Warning: " + text + "\n") != std::string::npos, c.told)
            << r.err;
        bool inReport = false;
        const json report = Report();
        for (const json& m : report.at("messages"))
            inReport = inReport || (m.at("caption") == "Vibrel Warning" && m.at("text") == text);
        EXPECT_EQ(inReport, c.told) << c.springConstant;
    }
}

// A 40 kHz-ish spring at 25 fps: keys a frame apart alias its swing.
TEST_F(VibrelHost, WarnsWhenTheFrameRateCannotShowTheSwing) {
    const fixture::ProgramResult r =
        Host({"run", Rig().string(), "--mass", "0.001", "--spring-constant", "100000", "--damping",
              "0.2", "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("vibrel-host: warning: the spring swings every "), std::string::npos)
        << r.err;
    const json report = Report();
    ASSERT_EQ(report.at("warnings").size(), 1u);
    const json& w = report["warnings"][0];
    const double period =
        2.0 * std::numbers::pi / report["params"]["dampedAngularFrequency"].get<double>();
    EXPECT_EQ(w["periodSeconds"].get<double>(), period);
    EXPECT_EQ(w["framesPerSwing"].get<double>(), period * 25.0);
    EXPECT_LT(w["framesPerSwing"].get<double>(), 2.0);
    EXPECT_EQ(w["text"].get<std::string>().find("frames at 25 fps") != std::string::npos, true);
}

// The help names example rigs that are there: from the build tree the
// source tree's; the man page's, from the build tree too, the package's.
TEST_F(VibrelHost, TheHelpNamesExamplesItCanFind) {
    const auto folderOf = [](const std::string& help) {
        const std::string intro = "The example rigs are in ";
        const std::size_t at = help.find(intro);
        const std::size_t end = help.find("; ", at);
        return at == std::string::npos ? std::string()
                                       : help.substr(at + intro.size(), end - at - intro.size());
    };
    const std::string here = folderOf(Host({"--help"}).out);
    EXPECT_TRUE(fs::equivalent(here, VIBREL_EXAMPLES_DIR)) << here;
    EXPECT_TRUE(fs::exists(fs::path(here) / "spring-1.gltf")) << here;

    fixture::RunOptions named;
    named.environment = {"VIBREL_EXAMPLES_DIR=/usr/share/doc/vibrel/examples"};
    EXPECT_EQ(folderOf(Host({"--help"}, named).out), "/usr/share/doc/vibrel/examples");
}

// The examples of --help as a newcomer types them, in a folder holding a
// copy of the examples and an empty out/.
TEST_F(VibrelHost, EveryHelpExampleRuns) {
    const std::string help = Host({"--help"}).out;
    // The examples name the installed example rigs; here, a copy stands in.
    const std::string intro = "The example rigs are in ";
    const std::size_t at = help.find(intro);
    ASSERT_NE(at, std::string::npos) << help;
    const std::size_t end = help.find("; ", at);
    const std::string folder = help.substr(at + intro.size(), end - at - intro.size());
    std::istringstream lines(help.substr(help.find("Examples:")));
    std::vector<std::vector<std::string>> examples;
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line.compare(start, 12, "vibrel-host ") != 0)
            continue;
        // Words apart by spaces, a double-quoted text as one word.
        std::vector<std::string> words;
        std::istringstream in(line.substr(start));
        std::string word;
        while (in >> std::quoted(word))
            words.push_back(word.rfind(folder, 0) == 0
                                ? (dir / "examples").string() + word.substr(folder.size())
                                : word);
        examples.emplace_back(words.begin() + 1, words.end());
    }
    ASSERT_EQ(examples.size(), 3u) << help;

    // An empty folder to stand in: the results go there.
    const fs::path work = dir / "work";
    fs::create_directories(work);
    fs::copy(VIBREL_EXAMPLES_DIR, dir / "examples", fs::copy_options::recursive);
    fixture::RunOptions there;
    there.workingDir = work;
    for (const std::vector<std::string>& example : examples) {
        const fixture::ProgramResult r = Host(example, there);
        EXPECT_EQ(r.status, 0) << example[0] << " " << example[1] << "\n" << r.err;
    }
    for (const char* result :
         {"spring-1.gltf", "keys.csv", "report.json", "bounce.svg", "spring-3.glb"})
        EXPECT_TRUE(fs::exists(work / result)) << result;
}

// A spring beside two armatures that share their bones' names (a metarig
// beside its generated rig), one of them moving the master: accepted, and
// the summary counts the bones the bake keyed, not the ones passed through.
TEST_F(VibrelHost, ASpringBesideTwoArmaturesOfOneNaming) {
    json document = RigDocument(1);
    json& nodes = document["nodes"];
    for (const char* armature : {"metarig", "rig"}) {
        document["scenes"][0]["nodes"].push_back(nodes.size());
        nodes.push_back({{"name", armature}, {"children", {nodes.size() + 1, nodes.size() + 2}}});
        nodes.push_back({{"name", "eye.L"}});
        nodes.push_back({{"name", "spine"}});
    }
    std::vector<unsigned char> bin;
    animation_fixture::AddTranslation(document, bin, "lift.bin", 0,
                                      {{0.0f, 0.4f}, {0, 0, 0, 0, 0.1f, 0}});
    animation_fixture::WriteBin(dir / "lift.bin", bin);
    const fs::path model = Write("scene.gltf", document.dump());

    const fixture::ProgramResult info = Host({"info", model.string()});
    EXPECT_EQ(info.status, 0) << info.err;
    const fixture::ProgramResult run =
        Host({"run", model.string(), "--mass", "1", "--spring-constant", "100", "--damping", "2",
              "--follow-master", "on", "--keys", (dir / "keys.csv").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t baked = 0;
    std::set<std::string> bones;
    for (const CsvKey& key : ReadKeys(dir / "keys.csv"))
        if (key.bone != "FMaster_1") {
            ++baked;
            bones.insert(key.bone);
        }
    ASSERT_EQ(bones.size(), 7u);
    EXPECT_NE(run.out.find("scene: " + std::to_string(baked) + " keys in 7 bones of 1 spring(s)"),
              std::string::npos)
        << run.out;
}

// The README's first bake, as a new account runs it: no config folder yet,
// so the first run makes it and the second starts from the first's
// settings, printing what the README shows.
TEST_F(VibrelHost, TheReadmesFirstBakePrintsWhatItShowsOnANewAccount) {
    std::ifstream in(fs::path(VIBREL_EXAMPLES_DIR).parent_path() / "README.md");
    std::string line;
    while (std::getline(in, line) && line != "## A first bake") {
    }
    std::vector<std::pair<std::string, std::string>> commands;  // command, what it prints
    bool inside = false;
    while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
        if (line == "```console" || (inside && line == "```")) {
            inside = !inside;
        } else if (inside && line.rfind("$ ", 0) == 0) {
            commands.emplace_back(line.substr(2), "");
        } else if (inside && !commands.empty()) {
            commands.back().second += line + "\n";
        }
    }
    ASSERT_GE(commands.size(), 4u);
    fs::create_directories(dir / "home");
    fixture::RunOptions account;
    account.environment = {"HOME=" + (dir / "home").string(),
                           "XDG_CONFIG_HOME",
                           "VIBREL_REGISTRY",
                           "LC_ALL",
                           "LC_MESSAGES",
                           "LANG"};
    account.workingDir = dir / "vibrel-examples";
    fs::copy(VIBREL_EXAMPLES_DIR, dir / "vibrel-examples", fs::copy_options::recursive);
    const fs::path bin = fs::path(VIBREL_HOST_PATH).parent_path();
    for (const auto& [command, shown] : commands) {
        std::istringstream words(command);
        std::string program;
        words >> program;
        if (program != "vibrel-host" && program != "vibrel-rig")
            continue;  // the copy and the cd, done above
        std::vector<std::string> args;
        for (std::string word; words >> word;)
            args.push_back(word);
        const fixture::ProgramResult r =
            fixture::RunProgram((bin / program).string(), args, dir, account);
        EXPECT_EQ(r.status, 0) << command << "\n" << r.err;
        EXPECT_EQ(r.err, "") << command;
        EXPECT_EQ(r.out, shown) << command;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "home/.config/vibrel/registry.ini"));
}

// info walks the tree level by level, however deep the import allows.
TEST_F(VibrelHost, InfoShowsADeepTreeLevelByLevel) {
    fixture::ProgramResult r =
        Host({"info", Write("deep.gltf", ChainDocument(1000).dump()).string()});
    EXPECT_EQ(r.status, 1);  // no rig
    EXPECT_NE(r.out.find("\n" + std::string(2 + 999 * 2, ' ') + "n999  ("), std::string::npos);

    r = Host({"info", Write("deeper.gltf", ChainDocument(1001).dump()).string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("deeper.gltf: node 1000 lies 1001 levels deep"), std::string::npos)
        << r.err;
}

}  // namespace
