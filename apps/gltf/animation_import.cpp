// The masters' paths from the input's animations, and what it animates.
#include "apps/gltf/animation_import.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <utility>

#include "apps/gltf/animation_samplers.h"
#include "apps/gltf/carried_path.h"
#include "apps/gltf/gltf_internal.h"

namespace vibrel::gltf {

namespace {

// Each node's parent, or -1 for a root (the reader checked that no node has
// two and that there is no cycle).
std::vector<std::ptrdiff_t> ParentsOf(const SceneFile& scene) {
    // Sized by boneOfNode, so an index checked against parents.size() also fits the per-node lists
    // of the scene. Without a nodes array every entry stays -1.
    std::vector<std::ptrdiff_t> parents(scene.boneOfNode.size(), -1);
    const auto nodes = scene.document.find("nodes");
    if (nodes == scene.document.end() || !nodes->is_array())
        return parents;
    for (std::size_t n = 0; n < nodes->size() && n < parents.size(); ++n) {
        const nlohmann::json& node = (*nodes)[n];
        if (!node.is_object() || !node.contains("children") || !node["children"].is_array())
            continue;
        // The link is turned round: if node 2 lists child 5, parents[5] becomes 2. A child that is
        // negative, not a whole number or past the end is skipped, so the write stays inside the
        // vector.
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

// The first channel of each property of each node, found in one pass over
// the animations; its sampler is read once, when a master's path first
// needs it, so that what moves no master is never read.
struct MasterMotion::Animations {
    struct First {
        const nlohmann::json* animation;
        const nlohmann::json* channel;
        // An index into wheres rather than a pointer, because the vector may move its elements
        // while channels are still being gathered.
        std::size_t where;
        std::unique_ptr<AnimatedProperty> read;
    };
    std::vector<samplers::Where> wheres;
    std::unordered_map<std::uint64_t, First> first;

    // Property has the values 0 to 2, so three keys per node never collide: the rotation of node 4
    // gets 4 * 3 + 1 = 13. A fourth property would need a larger factor.
    static std::uint64_t KeyOf(std::size_t node, samplers::Property property) {
        return std::uint64_t{node} * 3 + static_cast<std::uint64_t>(property);
    }

    explicit Animations(const SceneFile& scene) {
        const samplers::Where* last = nullptr;
        samplers::ForEachChannel(scene, [&](const samplers::ChannelTarget& target) {
            const std::string& path = *target.path;
            if (path != "translation" && path != "rotation" && path != "scale")
                return;
            const auto property = path == "translation" ? samplers::Property::Translation
                                  : path == "rotation"  ? samplers::Property::Rotation
                                                        : samplers::Property::Scale;
            if (target.where != last) {
                wheres.push_back(*target.where);
                last = target.where;
            }
            // try_emplace leaves an existing entry alone, and channels arrive in file order; that
            // is what makes the first channel of a property win. The null pointer marks the
            // sampler as not yet read.
            first.try_emplace(KeyOf(target.node, property),
                              First{target.animation, target.channel, wheres.size() - 1, nullptr});
        });
    }

    // Null means that no channel moves this property of the node. The first request reads and
    // checks the sampler, so a broken one throws from here; later requests get the same object,
    // whose address holds as long as this Animations does.
    const AnimatedProperty* Of(std::size_t node, samplers::Property property) {
        const auto found = first.find(KeyOf(node, property));
        if (found == first.end())
            return nullptr;
        First& f = found->second;
        if (!f.read) {
            const samplers::Where& where = wheres[f.where];
            // The path stays null because SamplerOf looks only at the animation, the channel and
            // the place.
            const samplers::ChannelTarget target{f.animation, f.channel, &where, node, nullptr};
            f.read = std::make_unique<AnimatedProperty>(AnimatedProperty{
                samplers::Sampler(where, *f.animation, samplers::SamplerOf(target), property),
                property, where});
        }
        return f.read.get();
    }
};

MasterMotion::MasterMotion(const SceneFile& scene, const std::vector<const simhost::Bone*>& masters,
                           Time begin) {
    const std::vector<std::ptrdiff_t> parents = ParentsOf(scene);
    try {
        animations_ = std::make_unique<Animations>(scene);
        const AnimationOf animationOf = [this](std::size_t node, samplers::Property property) {
            return animations_->Of(node, property);
        };
        for (const simhost::Bone* master : masters)
            for (std::size_t n = 0; n < scene.boneOfNode.size(); ++n) {
                // Nothing drops repeats: a bone listed twice in `masters` gets two paths, and its
                // keys are then counted and stored twice. Null entries are allowed and match no
                // node.
                if (master == nullptr || scene.boneOfNode[n] != master)
                    continue;
                CarriedPath path(scene, parents, n, begin.GetTicks(), animationOf);
                // Masters that nothing moves are dropped here, so they add no keys or tracks and
                // their largest turn is 0.
                if (path.Animated())
                    paths_.push_back({scene.boneOfNode[n], std::move(path)});
            }
    } catch (const nlohmann::json::exception& error) {
        // Every type is looked at before it is taken; this is the last wall.
        internal::Fail(scene.path, std::string("an animation is not as glTF defines it (") +
                                       error.what() + ")");
    }
}

// These are defaulted here because Path and Animations are complete only in this file, and
// destroying the unique_ptr needs the whole type. A move hands over the same heap object, so the
// address of the Animations does not change.
MasterMotion::~MasterMotion() = default;
MasterMotion::MasterMotion(MasterMotion&&) noexcept = default;
MasterMotion& MasterMotion::operator=(MasterMotion&&) noexcept = default;

// One count runs across all paths. With a limit of 2 and paths of 2 and 3 keys, the first key of
// the second path makes it 3, the callback returns false and the result is 3, so a caller need
// only test for more than the limit.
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

// Keys come path by path, so ticks rise within one master but start again with the next. The
// callback returns true each time because a false would end the path early.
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

// Bones are matched by address, and the first path found for the bone answers.
double MasterMotion::LargestTurnDegrees(const simhost::Bone& master, Time from, Time to) const {
    for (const Path& p : paths_)
        if (p.bone == &master)
            return p.path.LargestTurnDegrees(from.GetTicks(), to.GetTicks());
    return 0;
}

std::vector<AnimatedNode> AnimatedNodes(const SceneFile& scene) {
    std::vector<std::vector<std::string>> paths(scene.boneOfNode.size());
    samplers::ForEachChannel(scene, [&](const samplers::ChannelTarget& target) {
        // Two animations that move the same property of a node list it once. Unlike the lookup for
        // the masters' motion, any property name is kept here, not just the three that move a
        // bone.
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
