// Runs a program of the build with an argument vector (no shell) and gives
// back its exit status and what it printed, for the tests of the
// command-line tools and the benchmarks that time them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace fixture {

struct ProgramResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's peak resident memory
};

inline constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// What a run may change about the program's surroundings; the defaults:
// here, this environment, no limits.
struct RunOptions {
    std::filesystem::path workingDir;
    std::string standardOutput;            // a file to write to instead of the scratch file
    std::string standardError;             // the same for standard error
    bool append = false;                   // the files above opened to append (`>>`), not emptied
    std::vector<std::string> environment;  // "NAME=value" set, or "NAME" removed
    std::uint64_t addressSpaceBytes = kNoLimit;
    std::uint64_t maxFileBytes = kNoLimit;  // the largest file the program may write
};

// The whole file, "" when it cannot be read.
std::string ReadWhole(const std::filesystem::path& file);

// Standard output and error go to files in `scratch`, so a chatty program
// cannot block on a full pipe; they are removed again afterwards.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch, const RunOptions& options = {});

}  // namespace fixture
