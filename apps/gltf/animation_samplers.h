// The samplers of the input's animations, read in place: every index,
// offset, count and JSON type is checked against the document and the
// buffers before a byte is read, and the values are then read straight from
// the buffers, so that a sampler costs no memory of its own however many
// channels share it. Values are taken at host ticks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "apps/gltf/gltf_scene.h"

namespace vibrel::gltf::samplers {

// The place a message names: the animation by its name or index.
struct Where {
    const SceneFile* scene = nullptr;
    std::string animation;

    [[noreturn]] void Fail(const std::string& what) const;
};

// The properties of a node an animation may move, as the motion uses them.
enum class Property { Translation, Rotation, Scale };
enum class Interpolation { Linear, Step, CubicSpline };

// An accessor of floats read where it lies (all zeros without a view).
struct FloatView {
    const unsigned char* first = nullptr;
    std::size_t count = 0;   // elements
    std::size_t stride = 0;  // bytes from one element to the next
    float At(std::size_t element, std::size_t component) const;
};

// One sampler: `count` keys, each at a tick, with a value of `width`
// numbers (in-tangent, value and out-tangent for a cubic spline).
class Sampler {
public:
    Sampler() = default;
    // Reads and checks sampler `index` of `animation` for `property`:
    // accessors of floats of the right shape, inside their buffers, finite;
    // key times from 0 s up to what a Time holds, rising from tick to tick;
    // rotations that are no zero quaternion. Throws GltfError through `where`.
    Sampler(const Where& where, const nlohmann::json& animation, std::size_t index,
            Property property);

    std::size_t Count() const { return times_.count; }
    std::int32_t TickOf(std::size_t key) const;
    Interpolation Kind() const { return interpolation_; }
    std::size_t Width() const { return width_; }

    // The value at `tick` (width numbers; a rotation comes normalised): the
    // first key's before it, the last's after it, a key's own value on its
    // tick, and in between as glTF interpolates (slerp for rotations).
    void At(std::int32_t tick, double out[4]) const;
    // Whether the value changes anywhere between key `key` and the next.
    bool ChangesAfter(std::size_t key) const;
    // The last key at or before `tick`; 0 when the first lies after it.
    std::size_t KeyAtOrBefore(std::int32_t tick) const;

private:
    double Number(std::size_t key, std::size_t part, std::size_t c) const;
    void ValueOf(std::size_t key, double out[4]) const;

    FloatView times_;
    FloatView values_;
    Interpolation interpolation_ = Interpolation::Linear;
    std::size_t width_ = 3;
};

// Seconds as a tick, for times within what a Time holds.
std::int32_t TickOfSeconds(double seconds);

// A channel of the input's animations: where it is, what it moves.
struct ChannelTarget {
    const nlohmann::json* animation = nullptr;
    const nlohmann::json* channel = nullptr;
    const Where* where = nullptr;
    std::size_t node = 0;
    const std::string* path = nullptr;
};

// Calls `f` for every channel that names a node and a property, in file
// order, of every animation but the own "Vibrel" one (the bake of an
// earlier run, never the input's motion). Anything else is passed over:
// it animates nothing here.
void ForEachChannel(const SceneFile& scene, const std::function<void(const ChannelTarget&)>& f);

// The sampler that `target`'s channel names; throws GltfError when none.
std::size_t SamplerOf(const ChannelTarget& target);

}  // namespace vibrel::gltf::samplers
