#include "testsupport/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace fixture {

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The child's side of a run with options, between fork and exec: only calls
// that are safe there.
[[noreturn]] void ExecWith(const RunOptions& options, const char* outFile, const char* errFile,
                           const char* program, char* const* argv) {
    const auto bytes = static_cast<rlim_t>(options.addressSpaceBytes);
    const rlimit space{bytes, bytes};
    const int out = open(outFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errFile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) ||
        (options.addressSpaceBytes != kNoLimit && setrlimit(RLIMIT_AS, &space) != 0))
        _exit(127);
    execve(program, argv, environ);
    _exit(127);
}

}  // namespace

std::string ReadWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch, const RunOptions& options) {
    ProgramResult result;
    const std::filesystem::path outFile = scratch / "stdout.txt";
    const std::filesystem::path errFile = scratch / "stderr.txt";
    const bool plain = options.workingDir.empty() && options.addressSpaceBytes == kNoLimit;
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
        // A working folder and a limit of its own need the child's side of
        // a fork; posix_spawn offers neither.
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
