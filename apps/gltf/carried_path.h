// The path of one master as the input's animations move it: its own
// translation carried through every ancestor's translation, rotation and
// scale, measured in the master's frame at the begin time (so that y is the
// spring's axis, and x and z the ways across it), in centimetres from where
// the master rests. Laid out as translate keys that a channel interpolates
// linearly: a key at every key time of the samplers involved, the tick
// before a held value changes, and between them, where the path is not a
// straight line in that frame, as many keys as keep the straight lines
// within kPathToleranceCm of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "apps/gltf/animation_samplers.h"
#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_scene.h"
#include "simhost/plugin/channel.h"

namespace vibrel::gltf {

// How far the keys' straight lines may stray from the path, per axis: a
// tenth of the thousandth of a centimetre that the baked keys show.
inline constexpr double kPathToleranceCm = 1e-4;

// A property of a node as an animation moves it.
struct AnimatedProperty {
    samplers::Sampler sampler;
    samplers::Property property;
    samplers::Where where;
};

// The animation of `node`'s `property` (read when first asked for), or null
// when none animates it. Throws GltfError naming the animation for a
// sampler that cannot be read.
using AnimationOf =
    std::function<const AnimatedProperty*(std::size_t node, samplers::Property property)>;

class CarriedPath {
public:
    // The path of node `master`, framed at `beginTick`; `parents` holds each
    // node's parent (or none), `animationOf` what animates each. Throws
    // GltfError naming the animation for a sampler that cannot be read, or
    // a master scaled to nothing at the begin time.
    CarriedPath(const SceneFile& scene, const std::vector<std::ptrdiff_t>& parents,
                std::size_t master, std::int32_t beginTick, const AnimationOf& animationOf);

    // Whether any animation moves the master or one of its ancestors.
    bool Animated() const { return !samplers_.empty(); }

    // Calls `key` with each key in tick order until it returns false; false
    // then. Throws GltfError naming the animation when a value does not fit
    // a channel (not finite in centimetres).
    bool ForEachKey(const std::function<bool(const simhost::Key&)>& key) const;

    // The largest angle in degrees between the master's y axis at a tick of
    // [from, to] and at the begin tick.
    double LargestTurnDegrees(std::int32_t from, std::int32_t to) const;

private:
    struct Node {
        internal::Vec3 translation{};
        double rotation[4] = {0, 0, 0, 1};
        internal::Vec3 scale{1, 1, 1};
        bool hasMatrix = false;  // a node given by a matrix: its linear part
        internal::Mat3 matrixLinear{};
        const AnimatedProperty* animated[3] = {nullptr, nullptr, nullptr};  // by property
    };
    struct Frame {
        internal::Mat3 linear;  // column-major
        internal::Vec3 origin;
    };
    // The master's world frame at `tick` (its own translation, rotation and
    // scale included); at the rest when `rest`.
    Frame WorldAt(std::int32_t tick, bool rest = false) const;
    // The path at `tick` in centimetres, per axis of the begin frame.
    internal::Vec3 PathAt(std::int32_t tick) const;
    simhost::Key KeyOf(std::int32_t tick, const internal::Vec3& cm) const;
    // The first key tick of any sampler after `tick`, or -1.
    std::int64_t NextBreak(std::int64_t tick) const;
    // Whether the path between `tick` and the next break may bend, and
    // whether a held value changes at `next`.
    bool Bends(std::int32_t tick) const;
    bool Jumps(std::int32_t next) const;
    bool Refine(std::int32_t t0, const internal::Vec3& p0, std::int32_t t1,
                const internal::Vec3& p1,
                const std::function<bool(const simhost::Key&)>& key) const;
    void Read(const SceneFile& scene, const std::vector<std::size_t>& chain,
              const AnimationOf& animationOf);

    std::vector<Node> chain_;                        // root first, the master last
    std::vector<const AnimatedProperty*> samplers_;  // the chain's, root first
    // Only the master's own translation moves, and its rest frame is the
    // identity: the path is that translation less its rest, as it stands.
    bool plain_ = false;
    std::string masterName_;
    Vector restTranslation_{};
    internal::Vec3 restOrigin_{};
    internal::Mat3 toBegin_{};  // the begin frame's inverse
    internal::Vec3 beginAxis_{};
};

}  // namespace vibrel::gltf
