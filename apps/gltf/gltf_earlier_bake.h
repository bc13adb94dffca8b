// An earlier bake in a scene being baked again: its "Vibrel" animations and
// the accessors, buffer views and buffer bytes that only they use. The new
// bake leaves them out, so that baking a baked scene replaces its animation
// instead of adding one, and the file does not grow. Only an animation this
// program could have made counts: translation channels of the rig's bones
// (masters, attach bones, dummies, segments), nothing else. A user's own
// animation of that name (a scale channel on a dummy, a character's bone)
// is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

namespace vibrel::gltf::internal {

// What the new bake keeps of the input: the first `accessors`, `bufferViews`
// and `buffers` of each list, and of a .glb's buffer 0 its first `binBytes`.
struct EarlierBake {
    bool found = false;         // the input has a bake's "Vibrel" animation
    std::size_t namesakes = 0;  // animations named "Vibrel" that are no bake, kept
    nlohmann::json animations;  // when found: the input's others, in order
    std::size_t accessors = 0;
    std::size_t bufferViews = 0;
    std::size_t buffers = 0;
    std::uint64_t binBytes = 0;
};

// Only what the earlier animations alone refer to, at the end of its list
// (where a bake puts it), is left out; anything else refers to stays, and
// then only the animation goes. `buffers` are the input's buffer bytes.
EarlierBake FindEarlierBake(const nlohmann::json& document, bool binary,
                            const std::vector<std::vector<unsigned char>>& buffers);

}  // namespace vibrel::gltf::internal
