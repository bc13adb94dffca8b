// vibrel-host as whole processes on the twelve-spring example over the
// undamped two-hour window: the load alone (dialog cancelled), the command,
// and the command with each export; and twelve lifted springs followed and
// not. Reports wall time, keys per second and
// the child's peak resident memory. The Ratios benchmarks run each output
// and its reference in turn, round after round, and print the ratios of
// their medians: the machine's load then weighs on both alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "bench/host_runs.h"
#include "testsupport/run_program.h"

namespace fs = std::filesystem;

namespace {

double KeysIn(const std::string& summary) {
    static const std::regex kKeys(R"((\d+) keys in)");
    std::smatch match;
    return std::regex_search(summary, match, kKeys) ? std::stod(match[1].str()) : 0.0;
}

enum class Output { None, Cancel, Gltf, Glb };

void RunHost(benchmark::State& state, const char* model, Output output) {
    const fs::path scratch =
        fs::temp_directory_path() / ("vibrel-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    std::vector<std::string> args = bench::UndampedRun(
        model, {"--registry", (scratch / "registry.ini").string(), "--mass", "1"});
    if (output == Output::Cancel)
        args.push_back("--cancel");
    if (output == Output::Gltf || output == Output::Glb) {
        args.push_back("-o");
        args.push_back((scratch / (output == Output::Gltf ? "out.gltf" : "out.glb")).string());
    }
    fixture::ProgramResult last;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        last = fixture::RunProgram(VIBREL_HOST_PATH, args, scratch);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // 1 is a run the command declined, as the cancelled one does.
        if (last.status < 0 || last.status > 1) {
            state.SkipWithError("vibrel-host failed");
            break;
        }
        state.SetIterationTime(took.count());
    }
    const double keys = KeysIn(last.out);
    state.counters["keys"] = keys;
    state.counters["keys_per_s"] = benchmark::Counter(
        keys * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_MB"] = static_cast<double>(last.peakKilobytes) / 1024.0;  // KiB on Linux
    std::error_code ec;
    for (const char* name : {"out.gltf", "out.glb"})
        if (fs::exists(scratch / name))
            state.counters[std::string(name) + "_MB"] =
                static_cast<double>(fs::file_size(scratch / name, ec)) / (1024.0 * 1024.0);
    fs::remove_all(scratch, ec);
}

void Load(benchmark::State& state) {
    RunHost(state, "spring-12.gltf", Output::Cancel);
}
void Command(benchmark::State& state) {
    RunHost(state, "spring-12.gltf", Output::None);
}
void CommandAndGlb(benchmark::State& state) {
    RunHost(state, "spring-12.gltf", Output::Glb);
}
void CommandAndGltf(benchmark::State& state) {
    RunHost(state, "spring-12.gltf", Output::Gltf);
}
// A small run that keeps the benchmark working in the test suite.
void SmallCommandAndGlb(benchmark::State& state) {
    RunHost(state, "spring-1.gltf", Output::Glb);
}

// ---------------------------------------------------------------- ratios

fs::path Scratch(const fs::path& base) {
    const fs::path scratch = base / ("vibrel-bench-" + std::to_string(getpid()));
    fs::create_directories(scratch);
    return scratch;
}

// vibrel-host run with `args` in `scratch`; its wall time in seconds, or -1
// when it failed.
double TimedHost(const std::vector<std::string>& args, const fs::path& scratch) {
    const auto start = std::chrono::steady_clock::now();
    const fixture::ProgramResult result = fixture::RunProgram(VIBREL_HOST_PATH, args, scratch);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (result.status != 0) {
        std::fprintf(stderr, "vibrel-host failed: %s\n", result.err.c_str());
        return -1;
    }
    return took.count();
}

// A run of `model` over the undamped spring with `args`; its wall time in
// seconds, or -1 when it failed.
double TimedRun(const std::string& model, const fs::path& scratch, std::vector<std::string> args) {
    std::vector<std::string> all = bench::UndampedRun(model);
    all.insert(all.end(), args.begin(), args.end());
    return TimedHost(all, scratch);
}

// One variant's times, round by round, beside its reference's.
struct Series {
    std::string name;
    std::vector<double> seconds;
};

// Prints "name: median s [min-max], ratio of medians (per-round ratios
// min-max)" for each variant against the first, and sets the ratios as
// counters.
void ReportRatios(benchmark::State& state, const std::vector<Series>& series) {
    const Series& reference = series.front();
    const double referenceMedian = bench::Median(reference.seconds);
    for (const Series& s : series) {
        const double median = bench::Median(s.seconds);
        std::vector<double> perRound;
        for (std::size_t i = 0; i < s.seconds.size(); ++i)
            perRound.push_back(s.seconds[i] / reference.seconds[i]);
        const auto [low, high] = std::minmax_element(perRound.begin(), perRound.end());
        const auto [fastest, slowest] = std::minmax_element(s.seconds.begin(), s.seconds.end());
        std::printf("%-12s median %8.4f s [%.4f-%.4f]  ratio %.3f (rounds %.3f-%.3f) to %s\n",
                    s.name.c_str(), median, *fastest, *slowest, median / referenceMedian, *low,
                    *high, reference.name.c_str());
        state.counters[s.name + "_s"] = median;
        if (&s != &reference)
            state.counters[s.name + "_ratio"] = median / referenceMedian;
    }
}

// Times `rounds` rounds of every variant in turn, `run(v, round)` giving
// variant v's seconds or a negative value when vibrel-host failed; false,
// with the benchmark marked failed, once a run did.
bool TimeRounds(benchmark::State& state, int rounds, std::vector<Series>& series,
                const std::function<double(std::size_t, int)>& run) {
    for (int round = 0; round < rounds; ++round)
        for (std::size_t v = 0; v < series.size(); ++v) {
            const double took = run(v, round);
            if (took < 0) {
                state.SkipWithError("vibrel-host failed");
                return false;
            }
            series[v].seconds.push_back(took);
        }
    return true;
}

// Rounds of: no outputs, .glb, .gltf, key CSV, on the twelve-spring window.
void OutputRatios(benchmark::State& state) {
    const fs::path scratch = Scratch(fs::temp_directory_path());
    const std::vector<std::string> common = {"--registry", (scratch / "registry.ini").string(),
                                             "--mass", "1"};
    auto with = [&common](std::vector<std::string> extra) {
        extra.insert(extra.begin(), common.begin(), common.end());
        return extra;
    };
    std::vector<Series> series = {{"none", {}}, {"glb", {}}, {"gltf", {}}, {"csv", {}}};
    const std::vector<std::vector<std::string>> args = {
        with({}), with({"-o", (scratch / "out.glb").string()}),
        with({"-o", (scratch / "out.gltf").string()}),
        with({"--keys", (scratch / "keys.csv").string()})};
    for (auto _ : state) {
        const bool ran =
            TimeRounds(state, static_cast<int>(state.range(0)), series, [&](std::size_t v, int) {
                const double took = TimedRun("spring-12.gltf", scratch, args[v]);
                std::error_code ec;
                for (const char* name : {"out.glb", "out.gltf", "keys.csv"})
                    fs::remove(scratch / name, ec);
                return took;
            });
        if (!ran)
            return;
    }
    ReportRatios(state, series);
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

// Rounds of the tiny run (one spring, one second) with its settings file in
// /dev/shm (tmpfs: a sync costs nothing) and on the disk under the temporary
// folder. The mass alternates, so that every run changes the file.
void SettingsRatios(benchmark::State& state) {
    const fs::path disk = Scratch(fs::temp_directory_path());
    const fs::path memory = Scratch("/dev/shm");
    std::vector<Series> series = {{"tiny_tmpfs", {}}, {"tiny_disk", {}}};
    const std::vector<fs::path> folders = {memory, disk};
    for (auto _ : state) {
        const bool ran = TimeRounds(
            state, static_cast<int>(state.range(0)), series, [&](std::size_t v, int round) {
                return TimedRun("spring-1.gltf", folders[v],
                                {"--registry", (folders[v] / "registry.ini").string(), "--mass",
                                 round % 2 == 0 ? "1" : "2", "--stop-at-end", "--end", "25"});
            });
        if (!ran)
            return;
    }
    ReportRatios(state, series);
    std::error_code ec;
    fs::remove_all(disk, ec);
    fs::remove_all(memory, ec);
}

// A run of the twelve lifted springs at `model`, damped, hanging at the top,
// following their masters or not, over `window`; its wall time in seconds,
// or -1 when it failed.
double TimedFollowRun(const fs::path& model, const fs::path& scratch, const std::string& follow,
                      const std::vector<std::string>& window) {
    std::vector<std::string> args = {"run",
                                     model.string(),
                                     "--registry",
                                     (scratch / "registry.ini").string(),
                                     "--mass",
                                     "1",
                                     "--spring-constant",
                                     "100",
                                     "--damping",
                                     "2",
                                     "--attach",
                                     "top",
                                     "--all-springs",
                                     "--follow-master",
                                     follow,
                                     "--stop-at-end"};
    args.insert(args.end(), window.begin(), window.end());
    return TimedHost(args, scratch);
}

// Rounds of the twelve springs with lifted masters, following them and not,
// over 1,000 frames at 100 fps (args 0) or 180,001 frames at 25 fps (1).
void FollowRatios(benchmark::State& state) {
    const fs::path scratch = Scratch(fs::temp_directory_path());
    const fs::path model = scratch / "lifted-12.gltf";
    const fixture::ProgramResult made =
        fixture::RunProgram(VIBREL_RIG_PATH,
                            {"--springs", "12", "--segments", "5", "--height", "50", "--lift", "10",
                             "-o", model.string()},
                            scratch);
    if (made.status != 0) {
        state.SkipWithError("vibrel-rig failed");
        return;
    }
    const std::vector<std::string> window =
        state.range(0) == 0 ? std::vector<std::string>{"--fps", "100", "--end", "1000"}
                            : std::vector<std::string>{"--end", "180000"};
    std::vector<Series> series = {{"follow_off", {}}, {"follow_on", {}}};
    for (auto _ : state) {
        const bool ran =
            TimeRounds(state, static_cast<int>(state.range(1)), series, [&](std::size_t v, int) {
                return TimedFollowRun(model, scratch, v == 0 ? "off" : "on", window);
            });
        if (!ran)
            return;
    }
    ReportRatios(state, series);
    std::error_code ec;
    fs::remove_all(scratch, ec);
}

}  // namespace

// args: rounds
BENCHMARK(OutputRatios)->Name("Ratios/Outputs")->Arg(9)->Iterations(1)->Unit(benchmark::kSecond);
// args: window (0: 1,000 frames at 100 fps, 1: 180,001 at 25 fps), rounds
BENCHMARK(FollowRatios)
    ->Name("Ratios/Follow")
    ->Args({0, 15})
    ->Args({1, 7})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(SettingsRatios)
    ->Name("Ratios/TinySettings")
    ->Arg(41)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK(Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Command)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(CommandAndGlb)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(CommandAndGltf)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(SmallCommandAndGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
