// Fuzzes the animation import: any glTF whose rig loads either gives every
// bone's path through its ancestors as keys that a channel can hold (ticks
// rising, every value finite, the turn of its axis an angle), or a
// GltfError with a message; never a crash. Every bone is taken as a master,
// so that any node's animations and ancestors are read. The small limits
// let inputs of a few kilobytes reach the refusals past them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "apps/gltf/animation_import.h"
#include "apps/gltf/gltf_scene.h"
#include "fuzz_model.h"

namespace {

constexpr std::size_t kKeyLimit = 5000;

void Check(const vibrel::gltf::MasterMotion& motion) {
    if (motion.CountKeys(kKeyLimit) > kKeyLimit)
        return;  // refused before a key is made
    for (const vibrel::gltf::TranslationTrack& track : motion.Tracks()) {
        if (track.keys.empty())
            std::abort();
        for (std::size_t i = 0; i < track.keys.size(); ++i) {
            const simhost::Key& k = track.keys[i];
            if (!std::isfinite(k.x) || !std::isfinite(k.y) || !std::isfinite(k.z) || k.tick < 0 ||
                (i > 0 && k.tick <= track.keys[i - 1].tick))
                std::abort();
        }
        const double turn =
            motion.LargestTurnDegrees(*track.bone, Time(), Time::FromTicks(track.keys.back().tick));
        if (!(turn >= 0 && turn <= 180))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    simhost::Model model("fuzz");
    vibrel::gltf::SceneFile scene;
    try {
        scene = fuzz::ImportModel(data, size, model);
    } catch (const vibrel::gltf::GltfError&) {
        return 0;  // the model import's own fuzzer looks at these
    }
    vibrel::gltf::AnimatedNodes(scene);
    std::vector<const simhost::Bone*> masters;
    for (const auto& bone : model.Bones())
        masters.push_back(bone.get());
    try {
        Check(vibrel::gltf::MasterMotion(scene, masters, Time()));
    } catch (const vibrel::gltf::GltfError& error) {
        if (*error.what() == '\0')
            std::abort();
    }
    return 0;
}
