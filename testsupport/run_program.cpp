#include "testsupport/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

extern char** environ;

namespace fixture {

namespace {

// This process's environment with `changes` applied.
std::vector<std::string> Environment(const std::vector<std::string>& changes) {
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

// A file the test named is opened as a shell's `>>` would when asked to.
int OpenFlags(const RunOptions& options, bool named) {
    return O_WRONLY | O_CREAT | (named && options.append ? O_APPEND : O_TRUNC);
}

bool SetLimit(int resource, std::uint64_t bytes) {
    const auto value = static_cast<rlim_t>(bytes);
    const rlimit limit{value, value};
    return bytes == kNoLimit || setrlimit(resource, &limit) == 0;
}

// The child's side of a run with a folder or limits of its own, between fork
// and exec: only calls that are safe there. A write past the file limit
// raises SIGXFSZ, whose action is the default, as after a shell's
// `ulimit -f`: the program itself must keep it from ending the run.
[[noreturn]] void ExecWith(const RunOptions& options, const char* outFile, const char* errFile,
                           const char* program, char* const* argv, char* const* envp) {
    const int out = open(outFile, OpenFlags(options, !options.standardOutput.empty()), 0644);
    const int err = open(errFile, OpenFlags(options, !options.standardError.empty()), 0644);
    if (options.maxFileBytes != kNoLimit)
        std::signal(SIGXFSZ, SIG_DFL);
    if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0 ||
        (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0) ||
        !SetLimit(RLIMIT_AS, options.addressSpaceBytes) ||
        !SetLimit(RLIMIT_FSIZE, options.maxFileBytes))
        _exit(127);
    execve(program, argv, envp);
    _exit(127);
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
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
    const std::filesystem::path out =
        options.standardOutput.empty() ? outFile : std::filesystem::path(options.standardOutput);
    const std::filesystem::path err =
        options.standardError.empty() ? errFile : std::filesystem::path(options.standardError);
    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argv0);
    std::vector<std::string> environment = Environment(options.environment);
    std::vector<char*> envp = Pointers(environment);

    // posix_spawn where it will do: a forked child of a large test process
    // would report the parent's memory as its own peak.
    const bool plain = options.workingDir.empty() && options.addressSpaceBytes == kNoLimit &&
                       options.maxFileBytes == kNoLimit;
    pid_t child = 0;
    int spawned = 0;
    if (plain) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         OpenFlags(options, !options.standardOutput.empty()), 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                         OpenFlags(options, !options.standardError.empty()), 0644);
        spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
    } else {
        child = fork();
        if (child == 0)
            ExecWith(options, out.c_str(), err.c_str(), program.c_str(), argv.data(), envp.data());
        spawned = child < 0 ? -1 : 0;
    }
    if (spawned != 0)
        return result;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakKilobytes = usage.ru_maxrss;
    if (options.standardOutput.empty())
        result.out = ReadWhole(outFile);
    if (options.standardError.empty())
        result.err = ReadWhole(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return result;
}

}  // namespace fixture
