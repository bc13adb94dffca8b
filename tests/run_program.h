// Runs a program of the build with an argument vector (no shell) and gives
// back its exit status and what it printed, for tests of command-line tools.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Where and under what limit the program runs; the defaults: here, none.
struct RunOptions {
    std::filesystem::path workingDir;
    rlim_t addressSpaceBytes = RLIM_INFINITY;
};

// The child's side of a run with options, between fork and exec: only calls
// that are safe there.
[[noreturn]] inline void ExecWith(const RunOptions& options, const char* outFile,
                                  const char* errFile, const char* program, char* const* argv) {
    const rlimit space{options.addressSpaceBytes, options.addressSpaceBytes};
    const int out = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) ||
        (options.addressSpaceBytes != RLIM_INFINITY && setrlimit(RLIMIT_AS, &space) != 0))
        _exit(127);
    execve(program, argv, environ);
    _exit(127);
}

// Standard output and error go to files in `scratch`, so a chatty program
// cannot block on a full pipe.
inline ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                                const std::filesystem::path& scratch,
                                const RunOptions& options = {}) {
    ProgramResult result;
    const std::filesystem::path outFile = scratch / "stdout.txt";
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const bool plain = options.workingDir.empty() && options.addressSpaceBytes == RLIM_INFINITY;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv0)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    int spawned = 0;
    if (plain) {
        spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    } else {
        child = fork();
        if (child == 0)
            ExecWith(options, outFile.c_str(), errFile.c_str(), program.c_str(), argv.data());
        spawned = child < 0 ? -1 : 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    result.out = ReadWhole(outFile);
    result.err = ReadWhole(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

}  // namespace fixture
