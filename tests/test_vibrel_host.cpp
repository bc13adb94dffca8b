// vibrel-host as a user runs it: a rig in a glTF file, the dialog answered
// from the command line, the results on disk, and every bad input refused
// with a message, status 2 and nothing written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "dynamics/keyframes.h"
#include "dynamics/static_relation.h"
#include "gltf_validator.h"
#include "host_fixture.h"
#include "rig/parameter_set.h"
#include "run_program.h"
#include "simhost/plugin/session.h"
#include "worked_example.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace host_fixture;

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
    EXPECT_EQ(keys[2].y, 18.493f);

    const json report = Report();
    EXPECT_EQ(report["result"], 1);
    EXPECT_EQ(report["menu"], "Vibrel");
    EXPECT_TRUE(report["messages"].empty());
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

    const fixture::GltfValidation v = fixture::ValidateGltf(dir / "out.gltf");
    EXPECT_EQ(v.errors, 0) << v.report;
    const json scene = json::parse(fixture::ReadWhole(dir / "out.gltf"));
    ASSERT_EQ(scene["animations"].size(), 1u);
    EXPECT_EQ(scene["animations"][0]["name"], "Vibrel");
    EXPECT_EQ(scene["animations"][0]["channels"].size(), 7u);
    EXPECT_EQ(scene["nodes"], RigDocument(1)["nodes"]);

    const std::string svg = fixture::ReadWhole(dir / "plot.svg");
    EXPECT_EQ(svg.rfind("<svg", 0) == 0 || svg.rfind("<?xml", 0) == 0, true);
    EXPECT_NE(svg.find("FMaster_1"), std::string::npos);
}

// The dialog derives the third quantity from the two typed last, as for a
// person: mass 2 kg and 9.80665 cm give 200 N/m.
TEST_F(VibrelHost, FieldsAreTypedInCommandLineOrder) {
    const fixture::ProgramResult r =
        Host({"run", Rig().string(), "--mass", "2", "--weight-deflection", "9.80665 cm",
              "--damping", "1", "--report", (dir / "report.json").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Report()["params"]["springConstant"].get<double>(),
              SpringConstantFormula(2.0, 9.80665f));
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
// messages on stderr, nothing written.
struct NotChangedCase {
    const char* name;
    int springs;
    std::vector<std::string> options;
    const char* message;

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
    ExpectNothingWritten();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostNotChanged,
    ::testing::Values(
        NotChangedCase{"Cancel", 1, {"--mass", "1", "--spring-constant", "100", "--cancel"}, ""},
        NotChangedCase{"NoRig", 0, {}, "Vibrel Error: Bonesetup not correct !"},
        NotChangedCase{"MissingParameters",
                       1,
                       {"--mass", "0", "--spring-constant", "0", "--weight-deflection", "0"},
                       "Vibrel Error: More spring parameters needed !"},
        NotChangedCase{"FrameRateTooLow", 1, {"--fps", "0.5"}, "Frame rate too low !"},
        NotChangedCase{"SpringListDisabled",
                       3,
                       {"--all-springs", "--spring", "FMaster_2"},
                       "the dialog did not take an answer"}),
    [](const auto& param) { return std::string(param.param.name); });

// Bad input: a message that names the problem, status 2, nothing written.
struct UnusableCase {
    const char* name;
    std::string modelText;  // written as the model, "" for none
    std::vector<std::string> options;
    const char* message;

    friend void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }
};

class HostUnusable : public VibrelHost, public ::testing::WithParamInterface<UnusableCase> {};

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
                     R"({"asset":{"version":"2.0"},"nodes":[{"name":"A"},{"name":"a"}]})",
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

// The progress bar is drawn only for a person watching: on a terminal.
TEST_F(VibrelHost, ProgressIsDrawnOnATerminalOnly) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    std::vector<std::string> args = {
        VIBREL_HOST_PATH,    "run", Rig().string(), "--registry", registry.string(), "--mass", "1",
        "--spring-constant", "100", "--damping",    "2"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Held open here until the child has its copy, so the terminal never
    // looks closed before the program starts.
    const int sideFd = open(side.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(sideFd, 0);
    posix_spawn_file_actions_adddup2(&actions, sideFd, STDERR_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(sideFd);
    std::string drawn;
    char buffer[4096];
    ssize_t got = 0;
    // The terminal reports an error once the program has closed its side.
    while ((got = read(terminal, buffer, sizeof buffer)) > 0)
        drawn.append(buffer, static_cast<std::size_t>(got));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(drawn.find("100%"), std::string::npos) << drawn;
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

TEST_F(VibrelHost, NoCommandIsAUsageError) {
    const fixture::ProgramResult r = Host({});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("run MODEL or info MODEL"), std::string::npos) << r.err;
}

}  // namespace
