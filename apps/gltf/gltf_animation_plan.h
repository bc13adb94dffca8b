// The plan of the animation a bake writes: for every keyed bone its channel,
// checked key by key or by its range, and one input accessor per distinct
// tick sequence; with the samples as the check and the writer work them out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_scene.h"

namespace vibrel::gltf::internal {

inline float TimeOf(std::int32_t tick) {
    return static_cast<float>(Time::FromTicks(tick).Seconds());
}

// Rest translation in metres plus a key in centimetres; a float holds it
// only when FitsFloat. The check pass and the write pass work it out alike.
struct Sample {
    double x;
    double y;
    double z;

    bool Fits() const { return FitsFloat(x) && FitsFloat(y) && FitsFloat(z); }
    std::array<float, 3> Floats() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
};

inline Sample SampleOf(const Vector& rest, const simhost::Key& key) {
    // Most axes of most keys are zero, and a zero divided is the same zero:
    // skipping the division there is the writer's largest saving.
    auto axis = [](float r, float k) {
        const double centimetres = k;
        if (centimetres == 0)
            return static_cast<double>(r) + centimetres;
        return static_cast<double>(r) + centimetres / kCentimetresPerMetre;
    };
    return {axis(rest.x, key.x), axis(rest.y, key.y), axis(rest.z, key.z)};
}

struct ChannelPlan {
    const simhost::Bone* bone = nullptr;
    std::size_t node = 0;
    Vector rest;
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::size_t input = 0;       // into AnimationPlan::inputs
    bool ticksAsBefore = false;  // the same ticks as the channel planned before it
    bool writesInput = false;
    std::size_t outputAccessor = 0;
};

struct InputPlan {
    const simhost::VectorChannel* keys = nullptr;  // the first channel with these ticks
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    float first = 0;
    float last = 0;
    std::size_t accessor = 0;
};

struct AnimationPlan {
    std::vector<ChannelPlan> channels;
    std::vector<InputPlan> inputs;
    std::uint64_t bytes = 0;
};

// Every keyed bone's channel, checked, with the inputs grouped. Throws
// GltfError naming `out` for a key the file cannot hold.
AnimationPlan PlanAnimation(const std::filesystem::path& out, const SceneFile& scene,
                            const simhost::Model& model);

}  // namespace vibrel::gltf::internal
