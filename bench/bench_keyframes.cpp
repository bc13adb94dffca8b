// The keyframe generator through the replacement host on a large rig: keys
// per second and heap bytes per stored key.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "rig/naming.h"
#include "simhost/plugin/session.h"
#include "testsupport/rig_builder.h"

// Every heap allocation of the process goes through here, the host
// libraries' included, so that live and peak bytes can be read off.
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

// args: springs, segments per spring. The window is the undamped one: two
// hours at 25 frames per second, 180001 frames per moving bone.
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
        keys = 0;
        for (const auto& bone : model.Bones())
            keys += bone->Translate().KeyCount();
        settledBytes = heap.live - baseline;
        peakBytes = heap.peak - baseline;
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

BENCHMARK_MAIN();
