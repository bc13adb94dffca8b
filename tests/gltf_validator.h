// Runs the Khronos glTF validator (tests/gltf-validator, a Node.js script)
// on a written file, so every test that writes glTF can check its output.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <string_view>

extern char** environ;

namespace fixture {

struct GltfValidation {
    int errors = -1;  // -1 when the validator did not run
    int warnings = -1;
    std::string report;  // what the validator printed
};

// Starts `node` with an argument vector (no shell), so any file name is safe.
inline GltfValidation ValidateGltf(const std::filesystem::path& file) {
    GltfValidation result;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        result.report = "cannot make a pipe for the validator";
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    std::string node = "node";
    std::string script = VIBREL_GLTF_VALIDATOR;
    std::string path = file.string();
    char* argv[] = {node.data(), script.data(), path.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "node", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        result.report = "cannot start node for the glTF validator";
        return result;
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        result.report.append(buffer, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);

    static const std::regex kSummary(R"(: (\d+) errors, (\d+) warnings)");
    std::smatch match;
    if (std::regex_search(result.report, match, kSummary)) {
        result.errors = std::stoi(match[1].str());
        result.warnings = std::stoi(match[2].str());
    }
    return result;
}

// Why the validator cannot run on this machine, with how to install it; ""
// when it can: node on the PATH and the validator's package installed.
inline std::string GltfValidatorMissing() {
    namespace fs = std::filesystem;
    const std::string install =
        "; run `bash scripts/setup.sh --tests` once (it installs node, npm and the "
        "validator's package in tests/gltf-validator)";
    bool node = false;
    const char* path = std::getenv("PATH");
    for (std::string_view rest = path != nullptr ? path : ""; !node && !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const fs::path folder(std::string(rest.substr(0, colon)));
        node = !folder.empty() && access((folder / "node").c_str(), X_OK) == 0;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (!node)
        return "the glTF validator needs node, which is not on the PATH" + install;
    const fs::path package =
        fs::path(VIBREL_GLTF_VALIDATOR).parent_path() / "node_modules" / "gltf-validator";
    std::error_code ec;
    if (!fs::is_directory(package, ec))
        return "the glTF validator is not installed (no " + package.string() + ")" + install;
    return {};
}

// The file passes the validator with no errors, and no warnings unless
// `warningsAllowed`. Where the validator cannot run, the test is marked
// skipped with the reason and goes on with its other checks.
inline void ExpectValidGltf(const std::filesystem::path& file, bool warningsAllowed = true) {
    if (const std::string missing = GltfValidatorMissing(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const GltfValidation result = ValidateGltf(file);
    EXPECT_EQ(result.errors, 0) << result.report;
    if (!warningsAllowed) {
        EXPECT_EQ(result.warnings, 0) << result.report;
    }
}

}  // namespace fixture
