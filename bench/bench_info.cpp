// `vibrel-host info` on a large .glb that vibrel-host wrote, against `cat`
// of the same file, interleaved in one run so that the machine's load
// cancels: the median of each, their spread, the ratio of the medians and
// the spread of the ratios of each pair, and info's peak resident memory
// over the file's size. `info` reads no buffer bytes; a run does, so the
// load of a run (the dialog cancelled) is measured beside it, the buffers
// read once. The .glb is the twelve-spring example baked over the undamped
// two-hour window; --small takes the one-spring example.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/host_runs.h"
#include "testsupport/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPairs = 11;
constexpr double kKiB = 1024.0;

// Wall seconds of one run; false when the program failed (1, a run the
// command declined, is what a cancelled dialog gives).
bool Timed(const std::string& program, const std::vector<std::string>& args,
           const fs::path& scratch, double& seconds, long& peakKilobytes) {
    fixture::RunOptions options;
    options.standardOutput = "/dev/null";
    const auto start = std::chrono::steady_clock::now();
    const fixture::ProgramResult result = fixture::RunProgram(program, args, scratch, options);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakKilobytes = result.peakKilobytes;
    const bool ok = result.status == 0 || (result.status == 1 && args[0] == "run");
    if (!ok)
        std::fprintf(stderr, "%s failed (%d): %s", program.c_str(), result.status,
                     result.err.c_str());
    return ok;
}

bool WriteGlb(const fs::path& scratch, const char* model, const fs::path& glb) {
    std::vector<std::string> args = bench::UndampedRun(
        model, {"--registry", (scratch / "registry.ini").string(), "--mass", "1"});
    args.insert(args.end(), {"-o", glb.string()});
    double seconds = 0;
    long peak = 0;
    return Timed(VIBREL_HOST_PATH, args, scratch, seconds, peak);
}

void PrintSpread(const char* what, const std::vector<double>& values, const char* unit,
                 double scale) {
    std::printf("%-24s median %8.3f %s  (from %.3f to %.3f)\n", what, bench::Median(values) * scale,
                unit, *std::min_element(values.begin(), values.end()) * scale,
                *std::max_element(values.begin(), values.end()) * scale);
}

}  // namespace

int main(int argc, char** argv) {
    const bool small = argc > 1 && std::strcmp(argv[1], "--small") == 0;
    const int pairs = small ? 3 : kPairs;
    const fs::path scratch =
        fs::temp_directory_path() / ("vibrel-bench-info-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    const fs::path glb = scratch / "out.glb";
    if (!WriteGlb(scratch, small ? "spring-1.gltf" : "spring-12.gltf", glb))
        return 1;
    const double fileBytes = static_cast<double>(fs::file_size(glb));

    const std::vector<std::string> info = {"info", glb.string()};
    const std::vector<std::string> load = {"run", glb.string(), "--registry",
                                           (scratch / "registry.ini").string(), "--cancel"};
    std::vector<double> cat, infos, infoRatio, infoMemory, loads, loadRatio, loadMemory;
    // Once each first, so that the file is in the page cache for all.
    double seconds = 0;
    long peak = 0;
    bool ok = Timed("/bin/cat", {glb.string()}, scratch, seconds, peak) &&
              Timed(VIBREL_HOST_PATH, info, scratch, seconds, peak);
    for (int i = 0; ok && i < pairs; ++i) {
        double catSeconds = 0, infoSeconds = 0, loadSeconds = 0;
        long infoPeak = 0, loadPeak = 0;
        ok = Timed("/bin/cat", {glb.string()}, scratch, catSeconds, peak) &&
             Timed(VIBREL_HOST_PATH, info, scratch, infoSeconds, infoPeak) &&
             Timed(VIBREL_HOST_PATH, load, scratch, loadSeconds, loadPeak);
        cat.push_back(catSeconds);
        infos.push_back(infoSeconds);
        infoRatio.push_back(infoSeconds / catSeconds);
        infoMemory.push_back(static_cast<double>(infoPeak) * kKiB / fileBytes);
        loads.push_back(loadSeconds);
        loadRatio.push_back(loadSeconds / catSeconds);
        loadMemory.push_back(static_cast<double>(loadPeak) * kKiB / fileBytes);
    }
    std::error_code ec;
    fs::remove_all(scratch, ec);
    if (!ok)
        return 1;
    std::printf("file: %.1f MB (%.0f bytes), %d interleaved pairs\n", fileBytes / 1e6, fileBytes,
                pairs);
    PrintSpread("cat", cat, "ms", 1000.0);
    PrintSpread("vibrel-host info", infos, "ms", 1000.0);
    std::printf("%-24s %8.2f x cat (ratio of medians)\n", "info / cat",
                bench::Median(infos) / bench::Median(cat));
    PrintSpread("info / cat, per pair", infoRatio, "x", 1.0);
    PrintSpread("info memory / file", infoMemory, "x", 1.0);
    PrintSpread("run load (cancelled)", loads, "ms", 1000.0);
    std::printf("%-24s %8.2f x cat (ratio of medians)\n", "run load / cat",
                bench::Median(loads) / bench::Median(cat));
    PrintSpread("run load / cat, per pair", loadRatio, "x", 1.0);
    PrintSpread("run load memory / file", loadMemory, "x", 1.0);
    return 0;
}
