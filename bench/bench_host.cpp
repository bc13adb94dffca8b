// vibrel-host as whole processes on the twelve-spring example over the
// undamped two-hour window: the load alone (dialog cancelled), the command,
// and the command with each export. Reports wall time, keys per second and
// the child's peak resident memory.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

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
    std::vector<std::string> args = {"run",
                                     std::string(VIBREL_EXAMPLES_DIR) + "/" + model,
                                     "--registry",
                                     (scratch / "registry.ini").string(),
                                     "--mass",
                                     "1",
                                     "--spring-constant",
                                     "100",
                                     "--damping",
                                     "0",
                                     "--attach",
                                     "top"};
    // The check box is there only for rigs of several springs.
    if (std::string(model) != "spring-1.gltf")
        args.push_back("--all-springs");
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

}  // namespace

BENCHMARK(Load)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Command)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(CommandAndGlb)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(CommandAndGltf)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(SmallCommandAndGlb)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
