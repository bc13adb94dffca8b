// Runs a program of the build with an argument vector (no shell) and gives
// back its exit status and what it printed, for tests of command-line tools.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace fixture {

struct ProgramResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's peak resident memory
};

inline std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a run may change about the program's surroundings.
struct RunOptions {
    std::string standardOutput;            // a file to write to instead of the scratch file
    std::vector<std::string> environment;  // "NAME=value" set, or "NAME" removed
    rlim_t maxFileBytes = RLIM_INFINITY;   // the largest file the program may write
};

inline std::vector<std::string> Environment(const std::vector<std::string>& changes) {
    const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        bool changed = false;
        for (const std::string& change : changes)
            changed = changed || nameOf(change) == nameOf(text);
        if (!changed)
            result.push_back(text);
    }
    for (const std::string& change : changes)
        if (change.find('=') != std::string::npos)
            result.push_back(change);
    return result;
}

// Standard output and error go to files in `scratch`, so a chatty program
// cannot block on a full pipe.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& scratch,
                                const RunOptions& options = {}) {
    ProgramResult result;
    const std::filesystem::path outFile = scratch / "stdout.txt";
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const std::filesystem::path out =
        options.standardOutput.empty() ? outFile : std::filesystem::path(options.standardOutput);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = Environment(options.environment);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // The limit is inherited; a write past it then fails instead of
    // killing the program.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    if (options.maxFileBytes != RLIM_INFINITY) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = options.maxFileBytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    setrlimit(RLIMIT_FSIZE, &saved);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    if (options.standardOutput.empty())
        result.out = ReadWhole(outFile);
    result.err = ReadWhole(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

}  // namespace fixture
