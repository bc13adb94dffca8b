// The input's own animations as the host holds them: each node's
// translation as keys of its bone's translate channel, so that a spring
// that follows its master sees the master move; and which bones the input
// animates at all, for a person to see.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "apps/gltf/gltf_scene.h"
#include "simhost/plugin/channel.h"

namespace vibrel::gltf {

// One bone's translation as the input animates it, in the channel's terms:
// ticks, and centimetres relative to the node's rest translation.
struct TranslationTrack {
    simhost::Bone* bone = nullptr;
    std::vector<simhost::Key> keys;  // in tick order, no two on one tick
};

// The translation channels of every animation but the own one, the first
// animation of a node winning: LINEAR samplers key by key, STEP as held
// values (each held until the tick before the next), CUBICSPLINE sampled at
// `framesPerSecond` between its first and last key. Throws GltfError, naming
// the animation and what is wrong, for a sampler or accessor that cannot be
// read (out of the buffers, not floats, times not rising, not finite, or
// beyond what a Time holds).
std::vector<TranslationTrack> ReadTranslationTracks(const SceneFile& scene, double framesPerSecond);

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
