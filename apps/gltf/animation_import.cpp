// The masters' paths from the input's animations, and what it animates.
#include "apps/gltf/animation_import.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "apps/gltf/animation_samplers.h"
#include "apps/gltf/carried_path.h"
#include "apps/gltf/gltf_internal.h"

namespace vibrel::gltf {

namespace {

// Each node's parent, or -1 for a root (the reader checked that no node has
// two and that there is no cycle).
std::vector<std::ptrdiff_t> ParentsOf(const SceneFile& scene) {
    std::vector<std::ptrdiff_t> parents(scene.boneOfNode.size(), -1);
    const auto nodes = scene.document.find("nodes");
    if (nodes == scene.document.end() || !nodes->is_array())
        return parents;
    for (std::size_t n = 0; n < nodes->size() && n < parents.size(); ++n) {
        const nlohmann::json& node = (*nodes)[n];
        if (!node.is_object() || !node.contains("children") || !node["children"].is_array())
            continue;
        for (const nlohmann::json& child : node["children"])
            if (child.is_number_unsigned() && child.get<std::uint64_t>() < parents.size())
                parents[child.get<std::size_t>()] = static_cast<std::ptrdiff_t>(n);
    }
    return parents;
}

}  // namespace

struct MasterMotion::Path {
    simhost::Bone* bone;
    CarriedPath path;
};

MasterMotion::MasterMotion(const SceneFile& scene, const std::vector<const simhost::Bone*>& masters,
                           Time begin) {
    const std::vector<std::ptrdiff_t> parents = ParentsOf(scene);
    try {
        for (const simhost::Bone* master : masters)
            for (std::size_t n = 0; n < scene.boneOfNode.size(); ++n) {
                if (master == nullptr || scene.boneOfNode[n] != master)
                    continue;
                CarriedPath path(scene, parents, n, begin.GetTicks());
                if (path.Animated())
                    paths_.push_back({scene.boneOfNode[n], std::move(path)});
            }
    } catch (const nlohmann::json::exception& error) {
        // Every type is looked at before it is taken; this is the last wall.
        internal::Fail(scene.path, std::string("an animation is not as glTF defines it (") +
                                       error.what() + ")");
    }
}

MasterMotion::~MasterMotion() = default;
MasterMotion::MasterMotion(MasterMotion&&) noexcept = default;
MasterMotion& MasterMotion::operator=(MasterMotion&&) noexcept = default;

std::size_t MasterMotion::CountKeys(std::size_t limit) const {
    std::size_t count = 0;
    for (const Path& p : paths_) {
        const bool within =
            p.path.ForEachKey([&](const simhost::Key&) { return ++count <= limit; });
        if (!within)
            return limit + 1;
    }
    return count;
}

void MasterMotion::ForEachKey(
    const std::function<void(simhost::Bone&, const simhost::Key&)>& store) const {
    for (const Path& p : paths_)
        p.path.ForEachKey([&](const simhost::Key& key) {
            store(*p.bone, key);
            return true;
        });
}

std::vector<TranslationTrack> MasterMotion::Tracks() const {
    std::vector<TranslationTrack> tracks;
    for (const Path& p : paths_) {
        TranslationTrack& track = tracks.emplace_back();
        track.bone = p.bone;
        p.path.ForEachKey([&](const simhost::Key& key) {
            track.keys.push_back(key);
            return true;
        });
    }
    return tracks;
}

double MasterMotion::LargestTurnDegrees(const simhost::Bone& master, Time from, Time to) const {
    for (const Path& p : paths_)
        if (p.bone == &master)
            return p.path.LargestTurnDegrees(from.GetTicks(), to.GetTicks());
    return 0;
}

std::vector<AnimatedNode> AnimatedNodes(const SceneFile& scene) {
    std::vector<std::vector<std::string>> paths(scene.boneOfNode.size());
    samplers::ForEachChannel(scene, [&](const samplers::ChannelTarget& target) {
        std::vector<std::string>& known = paths[target.node];
        if (std::find(known.begin(), known.end(), *target.path) == known.end())
            known.push_back(*target.path);
    });
    std::vector<AnimatedNode> nodes;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty() && scene.boneOfNode[i] != nullptr)
            nodes.push_back({scene.boneOfNode[i]->Name(), paths[i]});
    return nodes;
}

}  // namespace vibrel::gltf
