// The rigs, runs and checks that the tests of vibrel-host share: a rig as
// the naming convention asks, a folder of each test's own with its own
// settings file, and the program run with an argument vector.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/run_program.h"

namespace host_fixture {

namespace fs = std::filesystem;
using nlohmann::json;

// A rig as the naming convention asks: per spring a master, the two attach
// bones (upper at `height` cm), the dummy and its segments spaced from the
// lower to the upper attach bone. Lengths in the file are metres.
inline json RigDocument(int springs, int segments = 5, double heightCm = 50.0) {
    json nodes = json::array();
    json roots = json::array();
    for (int n = 1; n <= springs; ++n) {
        const std::string s = "_" + std::to_string(n);
        const int master = static_cast<int>(nodes.size());
        roots.push_back(master);
        nodes.push_back({{"name", "FMaster" + s},
                         {"translation", {0.3 * (n - 1), 0.0, 0.0}},
                         {"children", {master + 1, master + 2, master + 3}}});
        nodes.push_back({{"name", "FAttach_u" + s}});
        nodes.push_back({{"name", "FAttach_o" + s}, {"translation", {0.0, heightCm / 100, 0.0}}});
        json dummy = {{"name", "FSDummy" + s}, {"children", json::array()}};
        const int dummyIndex = master + 3;
        nodes.push_back(dummy);
        for (int k = 1; k <= segments; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "FS_%04d%s", k, s.c_str());
            nodes[static_cast<std::size_t>(dummyIndex)]["children"].push_back(
                static_cast<int>(nodes.size()));
            nodes.push_back(
                {{"name", name},
                 {"translation", {0.0, heightCm / 100 * (k - 1) / (segments - 1), 0.0}}});
        }
    }
    return {{"asset", {{"version", "2.0"}, {"generator", "test_vibrel_host"}}},
            {"scene", 0},
            {"scenes", {{{"nodes", roots}}}},
            {"nodes", nodes}};
}

inline float ReadFloat(const std::string& text) {
    float value = 0.0f;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct CsvKey {
    std::string bone;
    int tick;
    float x, y, z;
};

inline std::vector<CsvKey> ReadKeys(const fs::path& file, std::string* header = nullptr) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (header)
        *header = line;
    std::vector<CsvKey> keys;
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string cell[5];
        for (std::string& c : cell)
            std::getline(row, c, ',');
        keys.push_back({cell[0], std::stoi(cell[1]), ReadFloat(cell[2]), ReadFloat(cell[3]),
                        ReadFloat(cell[4])});
    }
    return keys;
}

class VibrelHost : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs of the suite on one machine apart.
        dir = fs::temp_directory_path() /
              ("vibrel-host-" + std::to_string(getpid()) + "-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        registry = dir / "registry.ini";
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    }
    fs::path Rig(int springs = 1, const std::string& name = "rig.gltf") {
        return Write(name, RigDocument(springs).dump(2));
    }

    // Runs the host with a registry of the test's own, also where options
    // such as --plugin come before the command: a run must never read or
    // save the settings of the account the tests run under.
    fixture::ProgramResult Host(std::vector<std::string> args,
                                const fixture::RunOptions& options = {}) {
        if (std::find(args.begin(), args.end(), "run") != args.end()) {
            args.push_back("--registry");
            args.push_back(registry.string());
        }
        // The plug-in speaks the locale's language: English, unless the test
        // sets a locale of its own.
        fixture::RunOptions run = options;
        for (const std::string name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const bool set = std::any_of(options.environment.begin(), options.environment.end(),
                                         [&](const std::string& change) {
                                             return change.substr(0, change.find('=')) == name;
                                         });
            if (!set)
                run.environment.push_back(name);
        }
        return fixture::RunProgram(VIBREL_HOST_PATH, args, dir, run);
    }

    std::vector<std::string> Outputs() const {
        return {(dir / "out.gltf").string(), (dir / "keys.csv").string(),
                (dir / "report.json").string(), (dir / "plot.svg").string()};
    }
    std::vector<std::string> WithOutputs(std::vector<std::string> args) const {
        const std::vector<std::string> out = Outputs();
        for (const auto& [option, file] : std::vector<std::pair<std::string, std::string>>{
                 {"-o", out[0]}, {"--keys", out[1]}, {"--report", out[2]}, {"--plot", out[3]}}) {
            if (std::find(args.begin(), args.end(), option) != args.end())
                continue;  // the test's own
            args.push_back(option);
            args.push_back(file);
        }
        return args;
    }
    void ExpectNothingWritten() const {
        for (const std::string& file : Outputs())
            EXPECT_FALSE(fs::exists(file)) << file;
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    // A run that the plug-in, the dialog or the key limit refused: nothing
    // written but the report, which tells why. Returns the report.
    json ExpectOnlyTheReport() const {
        const fs::path report = dir / "report.json";
        for (const std::string& file : Outputs()) {
            if (file != report.string()) {
                EXPECT_FALSE(fs::exists(file)) << file;
            }
        }
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
        EXPECT_TRUE(fs::exists(report));
        return fs::exists(report) ? Report() : json::object();
    }
    json Report() const {
        std::ifstream in(dir / "report.json");
        return json::parse(in);
    }

    fs::path dir;
    fs::path registry;
};

}  // namespace host_fixture
