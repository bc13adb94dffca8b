// What a bake adds to the document: its accessors, buffer views and
// animation after what an earlier bake leaves, and keyed nodes' matrices
// as translation, rotation and scale, which an animation can drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "apps/gltf/gltf_animation_plan.h"
#include "apps/gltf/gltf_earlier_bake.h"
#include "apps/gltf/gltf_scene.h"

namespace vibrel::gltf::internal {

// The document's list `key`, or null when it has none. Throws GltfError for
// a member that is no list.
const nlohmann::json* ListMember(const std::filesystem::path& out, const SceneFile& scene,
                                 const char* key);

// The members the animation adds to or changes in the document.
struct Additions {
    nlohmann::json members =
        nlohmann::json::object();  // top-level members that replace the input's; null drops one
    std::uint64_t animationOffset = 0;  // in its buffer
};

// An earlier bake's animation and what only it used go; the new one is
// added after what stays. Sets the plan's accessors and byte count.
Additions AddAnimation(const std::filesystem::path& out, const SceneFile& scene,
                       const EarlierBake& earlier, AnimationPlan& plan, std::size_t buffer,
                       std::uint64_t offset);

}  // namespace vibrel::gltf::internal
