// Runs a program of the build with an argument vector (no shell) and gives
// back its exit status and what it printed, for the tests of the
// command-line tools and the benchmarks that time them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace fixture {

struct ProgramResult {
    int status = -1;  // exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
    long peakKilobytes = 0;  // the child's peak resident memory
};

// The whole file, "" when it cannot be read.
std::string ReadWhole(const std::filesystem::path& file);

// Standard output and error go to files in `scratch`, so a chatty program
// cannot block on a full pipe; they are removed again afterwards.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& scratch);

}  // namespace fixture
