// The keyframe generator through the replacement host on a large rig: keys
// per second and heap bytes per stored key; and, round by round, the
// generator beside a loop that writes the same bytes into freshly mapped
// pages, with the ratio of their medians.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "rig/naming.h"
#include "simhost/plugin/key_blocks.h"
#include "simhost/plugin/session.h"
#include "testsupport/rig_builder.h"

// Every heap allocation of the process goes through here, the host
// libraries' included, so that live and peak bytes can be read off. The
// channels' full-size blocks come from the key pages, counted apart.
namespace {

struct HeapCounter {
    std::size_t live = 0;
    std::size_t peak = 0;
};
HeapCounter heap;

constexpr std::size_t kHeader = 16;  // keeps the alignment malloc gives

void* Allocate(std::size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    heap.live += size;
    if (heap.live > heap.peak)
        heap.peak = heap.live;
    return static_cast<char*>(block) + kHeader;
}

void Release(void* p) noexcept {
    if (p == nullptr)
        return;
    void* block = static_cast<char*>(p) - kHeader;
    heap.live -= *static_cast<std::size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

namespace {

void BuildRig(simhost::Model& model, int springs, int segments) {
    for (int n = 1; n <= springs; ++n)
        fixture::AddSpring(model, static_cast<unsigned>(n), {.segments = segments, .upperY = 100});
}

// The undamped two-hour window at 25 frames per second on `model`, all
// springs alike: 180001 frames per moving bone.
ParameterSet UndampedWindow(simhost::Model& model, int springs) {
    ParameterSet p;
    p.framesPerSecond = 25;
    p.model = &model;
    p.massKg = 1;
    p.springConstant = 100;
    p.weightDeflection = 9.80665f;
    p.damping = 0;
    p.attachTop = 1;
    p.multipleSprings = springs > 1 ? 1 : 0;
    p.allSpringsSame = 1;
    p.selectedMaster = model.FindBone(rig_naming::MasterName(1).c_str());
    return p;
}

std::size_t KeysOf(const simhost::Model& model) {
    std::size_t keys = 0;
    for (const auto& bone : model.Bones())
        keys += bone->Translate().KeyCount();
    return keys;
}

// args: springs, segments per spring.
void BM_GenerateKeyframes(benchmark::State& state) {
    const int springs = static_cast<int>(state.range(0));
    const int segments = static_cast<int>(state.range(1));
    std::size_t keys = 0;
    std::size_t settledBytes = 0;
    std::size_t peakBytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        simhost::ResetSession();
        simhost::Project& project = simhost::CurrentProject();
        simhost::Model& model = project.AddModel("Springs");
        BuildRig(model, springs, segments);
        ParameterSet p = UndampedWindow(model, springs);
        if (AnalyseOscillation(p, false) != OscillationStatus::Ok) {
            state.SkipWithError("analysis refused the parameters");
            return;
        }
        const std::size_t baseline = heap.live;
        heap.peak = heap.live;
        state.ResumeTiming();

        HProgressBar* bar = nullptr;
        GenerateKeyframes(p, bar);

        state.PauseTiming();
        keys = KeysOf(model);
        settledBytes = heap.live - baseline + simhost::key_blocks::BytesInUse();
        peakBytes = heap.peak - baseline + simhost::key_blocks::BytesMapped();
        simhost::ResetSession();  // frees the keys outside the timed part
        state.ResumeTiming();
    }
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["keys_per_second"] = benchmark::Counter(
        static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bytes_per_key"] = static_cast<double>(settledBytes) / static_cast<double>(keys);
    state.counters["peak_bytes_per_key"] =
        static_cast<double>(peakBytes) / static_cast<double>(keys);
}

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The generator's run on a fresh rig; its keys in `keys`.
double TimedGenerator(int springs, int segments, std::size_t& keys) {
    simhost::ResetSession();
    simhost::Model& model = simhost::CurrentProject().AddModel("Springs");
    BuildRig(model, springs, segments);
    ParameterSet p = UndampedWindow(model, springs);
    if (AnalyseOscillation(p, false) != OscillationStatus::Ok)
        return -1;
    HProgressBar* bar = nullptr;
    const Clock::time_point start = Clock::now();
    GenerateKeyframes(p, bar);
    const double took = SecondsSince(start);
    keys = KeysOf(model);
    simhost::ResetSession();
    // The memory goes back to the system, so that the next round's keys go
    // into fresh pages too, as in a run of its own.
    ::malloc_trim(0);
    return took;
}

enum class Pages { Small, Huge };

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The limit the generator is held to: `keys` keys of 16 bytes written in
// order into pages mapped for them, as fresh as the generator's. With huge
// pages, the memory is marked for them and each is asked for before its
// first write, as the key store does: the true limit of a fill on this
// machine.
double TimedFreshFill(std::size_t keys, Pages kind) {
    const Clock::time_point start = Clock::now();
    const std::size_t bytes = keys * sizeof(simhost::Key);
    const std::size_t mapped = bytes + kHugePage;
    void* pages =
        ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return -1;
    char* aligned = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(pages) + kHugePage - 1) & ~(kHugePage - 1));
    if (kind == Pages::Huge) {
        ::madvise(aligned, bytes, MADV_HUGEPAGE);
        for (std::size_t at = 0; at < bytes; at += kHugePage)
            ::madvise(aligned + at, kHugePage, MADV_POPULATE_WRITE);
    }
    auto* key = reinterpret_cast<simhost::Key*>(aligned);
    for (std::size_t i = 0; i < keys; ++i) {
        const float f = static_cast<float>(i);
        key[i] = {static_cast<std::int32_t>(i), f, f, f};
    }
    benchmark::DoNotOptimize(key[keys - 1]);
    const double took = SecondsSince(start);
    ::munmap(pages, mapped);
    return took;
}

// The same loop into pages the process already holds: what the fill costs
// without the kernel's part, for the breakdown.
double TimedHeldFill(std::vector<simhost::Key>& held, std::size_t keys) {
    held.resize(keys);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < keys; ++i) {
        const float f = static_cast<float>(i);
        held[i] = {static_cast<std::int32_t>(i), f, f, f};
    }
    benchmark::DoNotOptimize(held[keys - 1]);
    return SecondsSince(start);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// "median [fastest-slowest]" of `values`.
std::string Spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%.4f s [%.4f-%.4f]", Median(values), *low, *high);
    return text;
}

// args: springs, segments per spring, rounds. Prints each fill's time over
// the generator's: 1 would be the generator at the speed of the bare writes
// into pages as fresh as its own, small pages or huge.
void BM_GeneratorAgainstFill(benchmark::State& state) {
    const int springs = static_cast<int>(state.range(0));
    const int segments = static_cast<int>(state.range(1));
    std::vector<double> generator;
    std::vector<double> fill;
    std::vector<double> hugeFill;
    std::vector<double> heldFill;
    std::vector<double> perRound;
    std::vector<double> hugePerRound;
    std::size_t keys = 0;
    for (auto _ : state) {
        for (int round = 0; round < state.range(2); ++round) {
            const double g = TimedGenerator(springs, segments, keys);
            const double f = TimedFreshFill(keys, Pages::Small);
            const double h = TimedFreshFill(keys, Pages::Huge);
            if (g < 0 || f < 0 || h < 0) {
                state.SkipWithError("the generator or the fill failed");
                return;
            }
            generator.push_back(g);
            fill.push_back(f);
            hugeFill.push_back(h);
            perRound.push_back(f / g);
            hugePerRound.push_back(h / g);
        }
        std::vector<simhost::Key> held;
        TimedHeldFill(held, keys);  // brings the pages in
        for (int round = 0; round < state.range(2); ++round)
            heldFill.push_back(TimedHeldFill(held, keys));
    }
    const auto [low, high] = std::minmax_element(perRound.begin(), perRound.end());
    const auto [hugeLow, hugeHigh] = std::minmax_element(hugePerRound.begin(), hugePerRound.end());
    const double ratio = Median(fill) / Median(generator);
    const double hugeRatio = Median(hugeFill) / Median(generator);
    std::printf("%zu keys: generator %s, fresh fill %s, with huge pages %s\n", keys,
                Spread(generator).c_str(), Spread(fill).c_str(), Spread(hugeFill).c_str());
    std::printf(
        "  fill/generator %.3f (rounds %.3f-%.3f), huge-page fill/generator %.3f "
        "(rounds %.3f-%.3f)\n",
        ratio, *low, *high, hugeRatio, *hugeLow, *hugeHigh);
    std::printf("  the fill into pages already held: %.4f s\n", Median(heldFill));
    state.counters["keys"] = static_cast<double>(keys);
    state.counters["held_fill_s"] = Median(heldFill);
    state.counters["generator_s"] = Median(generator);
    state.counters["fill_s"] = Median(fill);
    state.counters["fill_over_generator"] = ratio;
    state.counters["huge_fill_over_generator"] = hugeRatio;
}

}  // namespace

BENCHMARK(BM_GenerateKeyframes)
    ->Name("GenerateKeyframes/Large")
    ->Args({10, 50})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_GenerateKeyframes)
    ->Name("GenerateKeyframes/Small")
    ->Args({1, 5})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// About 1e7 and 5e7 keys: 55 and 275 moving bones of 180001 frames.
BENCHMARK(BM_GeneratorAgainstFill)
    ->Name("Ratios/GeneratorAgainstFill")
    ->Args({5, 10, 9})
    ->Args({25, 10, 7})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
