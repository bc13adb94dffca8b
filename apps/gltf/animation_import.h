// The input's own animations as the host holds them: each master's path
// through its ancestors as keys of its translate channel, so that a spring
// that follows its master sees the master move as the input moves it; and
// which bones the input animates at all, for a person to see.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/gltf/gltf_scene.h"
#include "simhost/plugin/channel.h"

namespace vibrel::gltf {

class CarriedPath;

// One bone's path as keys of its translate channel, in tick order.
struct TranslationTrack {
    simhost::Bone* bone = nullptr;
    std::vector<simhost::Key> keys;
};

// The paths of the masters that the input's animations move (a master
// that nothing moves has none). Each is the master's world position, its
// own translation carried by every ancestor's translation, rotation and
// scale (LINEAR, STEP and CUBICSPLINE; rotations by slerp), in centimetres
// from its rest and along the axes of its own frame at `begin`: y is the
// spring's axis there. Only the masters and their ancestors are read; the
// own "Vibrel" animation never is; of two animations of one property of a
// node the first counts.
class MasterMotion {
public:
    // Reads the samplers in place (no copy of their values). Throws
    // GltfError, naming the animation and what is wrong, for a sampler or
    // accessor that cannot be read (out of the buffers, of other JSON types
    // or shapes than glTF's, not floats, times not rising, not finite, or
    // beyond what a Time holds) and for a master scaled to nothing at `begin`.
    MasterMotion(const SceneFile& scene, const std::vector<const simhost::Bone*>& masters,
                 Time begin);
    ~MasterMotion();
    MasterMotion(MasterMotion&&) noexcept;
    MasterMotion& operator=(MasterMotion&&) noexcept;

    // The keys the paths take in all, counted without making one; the count
    // stops at `limit` + 1. Throws GltfError naming the animation for a
    // value that no channel holds (not finite in centimetres).
    std::size_t CountKeys(std::size_t limit) const;
    // Calls `store` with each master and each of its keys, in tick order.
    void ForEachKey(const std::function<void(simhost::Bone&, const simhost::Key&)>& store) const;
    // The paths as tracks, one per moving master.
    std::vector<TranslationTrack> Tracks() const;
    // The largest angle in degrees by which `master`'s y axis turns from
    // where it points at the begin time, over [from, to]; 0 for a bone
    // without a path.
    double LargestTurnDegrees(const simhost::Bone& master, Time from, Time to) const;

private:
    struct Path;
    struct Animations;
    std::unique_ptr<Animations> animations_;  // what the paths read, held for them
    std::vector<Path> paths_;
};

// A node the input animates, by bone name, with the properties it animates
// ("translation", "rotation", "scale", "weights") in the order first met.
struct AnimatedNode {
    std::string bone;
    std::vector<std::string> paths;
};

// The nodes that the input's animations (the own one aside) animate, in
// node order. Reads no buffer.
std::vector<AnimatedNode> AnimatedNodes(const SceneFile& scene);

}  // namespace vibrel::gltf
