#include "apps/gltf/gltf_earlier_bake.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_scene.h"
#include "rig/naming.h"

namespace vibrel::gltf::internal {

namespace {

using nlohmann::json;
using Keys = std::span<const std::string_view>;

// The members that refer to accessors (meshes, skins, samplers, and
// extensions that use the same names), to buffer views and to buffers.
constexpr std::string_view kAccessorKeys[] = {
    "accessor", "attributes", "indices", "input", "inverseBindMatrices", "output", "targets"};
constexpr std::string_view kViewKeys[] = {"bufferView"};
constexpr std::string_view kBufferKeys[] = {"buffer"};
// The lists that hold no reference of the kind looked for, or that are
// looked through apart.
constexpr std::string_view kNotAccessorUsers[] = {"animations", "accessors", "bufferViews",
                                                  "buffers"};
constexpr std::string_view kNotViewUsers[] = {"bufferViews"};
constexpr std::string_view kNotBufferUsers[] = {"buffers"};
constexpr std::string_view kNotOtherBufferUsers[] = {"buffers", "bufferViews"};

const json* List(const json& document, const char* key) {
    const auto it = document.find(key);
    return it != document.end() && it->is_array() ? &*it : nullptr;
}

std::size_t SizeOf(const json* list) {
    return list != nullptr ? list->size() : 0;
}

std::optional<std::uint64_t> Index(const json& object, const char* key) {
    const auto it = object.is_object() ? object.find(key) : object.end();
    if (it == object.end() || !it->is_number_unsigned())
        return std::nullopt;
    return it->get<std::uint64_t>();
}

// Whether `value` holds a whole number of at least `first` under one of
// `keys`, at any depth. A number counts anywhere below such a member, so
// that a doubt keeps a part rather than losing it.
bool RefersFrom(const json& value, Keys keys, std::uint64_t first, bool counted = false) {
    if (value.is_number_unsigned())
        return counted && value.get<std::uint64_t>() >= first;
    if (value.is_array())
        return std::any_of(value.begin(), value.end(),
                           [&](const json& v) { return RefersFrom(v, keys, first, counted); });
    if (value.is_object())
        for (const auto& [key, v] : value.items())
            if (RefersFrom(v, keys, first,
                           counted || std::find(keys.begin(), keys.end(), key) != keys.end()))
                return true;
    return false;
}

// Whether anything in the document but the members `skipped` refers to
// `first` or later, or the first `kept` entries of the member `partly`.
bool OthersReferFrom(const json& document, Keys keys, std::uint64_t first, Keys skipped,
                     const char* partly, std::size_t kept) {
    for (const auto& [key, value] : document.items()) {
        if (std::find(skipped.begin(), skipped.end(), key) != skipped.end())
            continue;
        if (key == partly && value.is_array()) {
            for (std::size_t i = 0; i < kept && i < value.size(); ++i)
                if (RefersFrom(value[i], keys, first))
                    return true;
            continue;
        }
        if (RefersFrom(value, keys, first))
            return true;
    }
    return false;
}

// The first of `used` when `used` is exactly the last entries of a list of
// `size`; none otherwise.
std::optional<std::size_t> TailStart(const std::set<std::uint64_t>& used, std::size_t size) {
    if (used.empty() || *used.rbegin() != size - 1 || used.size() != size - *used.begin())
        return std::nullopt;
    return static_cast<std::size_t>(*used.begin());
}

// The accessors the earlier animations sample, when they end the list and
// nothing else uses them.
void TakeAccessors(const json& document, const std::vector<const json*>& earlier, const json& kept,
                   EarlierBake& bake) {
    std::set<std::uint64_t> used;
    for (const json* animation : earlier) {
        const auto samplers = animation->find("samplers");
        if (samplers == animation->end() || !samplers->is_array())
            continue;
        for (const json& sampler : *samplers)
            for (const char* key : {"input", "output"}) {
                const std::optional<std::uint64_t> index = Index(sampler, key);
                if (!index)
                    return;
                used.insert(*index);
            }
    }
    const std::optional<std::size_t> first = TailStart(used, bake.accessors);
    if (!first || RefersFrom(kept, kAccessorKeys, *first) ||
        OthersReferFrom(document, kAccessorKeys, *first, kNotAccessorUsers, "", 0))
        return;
    bake.accessors = *first;
}

// The views of the accessors left out, when they end the list and nothing
// else uses them. Returns the first of them, or none.
std::optional<std::size_t> TakeViews(const json& document, std::size_t accessorsInput,
                                     EarlierBake& bake) {
    const json& accessors = *List(document, "accessors");
    std::set<std::uint64_t> used;
    for (std::size_t i = bake.accessors; i < accessorsInput; ++i) {
        if (accessors[i].contains("sparse"))
            return std::nullopt;
        if (const std::optional<std::uint64_t> view = Index(accessors[i], "bufferView"))
            used.insert(*view);
    }
    const std::optional<std::size_t> first = TailStart(used, bake.bufferViews);
    if (!first ||
        OthersReferFrom(document, kViewKeys, *first, kNotViewUsers, "accessors", bake.accessors))
        return std::nullopt;
    bake.bufferViews = *first;
    return first;
}

// The bytes of the views left out: a whole last buffer, or the end of a
// .glb's buffer 0 when no view kept reaches into it.
void TakeBytes(const json& document, bool binary, std::size_t viewsInput, EarlierBake& bake) {
    const json& views = *List(document, "bufferViews");
    std::set<std::uint64_t> buffers;
    std::uint64_t start = UINT64_MAX;
    for (std::size_t i = bake.bufferViews; i < viewsInput; ++i) {
        const std::optional<std::uint64_t> buffer = Index(views[i], "buffer");
        if (!buffer)
            return;
        buffers.insert(*buffer);
        start = std::min(start, Index(views[i], "byteOffset").value_or(0));
    }
    if (buffers.size() != 1)
        return;
    const std::uint64_t buffer = *buffers.begin();
    const bool binChunk = binary && buffer == 0;
    if (!binChunk && buffer + 1 == bake.buffers &&
        !OthersReferFrom(document, kBufferKeys, buffer, kNotBufferUsers, "bufferViews",
                         bake.bufferViews)) {
        bake.buffers = static_cast<std::size_t>(buffer);
        return;
    }
    if (!binChunk || start > bake.binBytes ||
        OthersReferFrom(document, kBufferKeys, 0, kNotOtherBufferUsers, "", 0))
        return;
    for (std::size_t i = 0; i < bake.bufferViews; ++i) {
        const std::uint64_t end =
            Index(views[i], "byteOffset").value_or(0) + Index(views[i], "byteLength").value_or(0);
        if (Index(views[i], "buffer") == 0u && end > start)
            return;
    }
    bake.binBytes = start;
}

bool StartsFolded(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto fold = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (fold(name[i]) != fold(prefix[i]))
            return false;
    }
    return true;
}

std::string_view NodeName(const json& nodes, std::size_t index) {
    const json& node = nodes[index];
    const auto name = node.is_object() ? node.find("name") : node.end();
    return name != node.end() && name->is_string()
               ? std::string_view(name->get_ref<const std::string&>())
               : std::string_view();
}

// The nodes a bake may key: the rig's bones, its masters (a bake that
// follows them carries their motion), attach bones, dummies and the
// segments, the children of the dummies.
std::set<std::uint64_t> BakedNodes(const json& document) {
    std::set<std::uint64_t> baked;
    const json* nodes = List(document, "nodes");
    if (nodes == nullptr)
        return baked;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const std::string_view name = NodeName(*nodes, i);
        for (const std::string_view prefix :
             {rig_naming::kMasterPrefix, rig_naming::kUpperAttachPrefix,
              rig_naming::kLowerAttachPrefix, rig_naming::kDummyPrefix})
            if (StartsFolded(name, prefix))
                baked.insert(i);
        if (!StartsFolded(name, rig_naming::kDummyPrefix) || !(*nodes)[i].is_object())
            continue;
        const auto children = (*nodes)[i].find("children");
        if (children != (*nodes)[i].end() && children->is_array())
            for (const json& child : *children)
                if (child.is_number_unsigned() && child.get<std::uint64_t>() < nodes->size())
                    baked.insert(child.get<std::uint64_t>());
    }
    return baked;
}

// Whether the animation is one this program made: every channel moves a
// node a bake keys, by translation, and there is at least one.
bool IsBake(const json& animation, const std::set<std::uint64_t>& baked) {
    const auto channels = animation.find("channels");
    if (channels == animation.end() || !channels->is_array() || channels->empty())
        return false;
    for (const json& channel : *channels) {
        const auto target = channel.is_object() ? channel.find("target") : channel.end();
        if (target == channel.end() || !target->is_object())
            return false;
        const auto path = target->find("path");
        const std::optional<std::uint64_t> node = Index(*target, "node");
        if (path == target->end() || *path != "translation" || !node || !baked.contains(*node))
            return false;
    }
    return true;
}

}  // namespace

EarlierBake FindEarlierBake(const json& document, bool binary,
                            const std::vector<std::vector<unsigned char>>& buffers) {
    EarlierBake bake;
    bake.accessors = SizeOf(List(document, "accessors"));
    bake.bufferViews = SizeOf(List(document, "bufferViews"));
    bake.buffers = buffers.size();
    bake.binBytes = binary && !buffers.empty() ? buffers[0].size() : 0;
    const json* animations = List(document, "animations");
    if (animations == nullptr)
        return bake;
    std::vector<const json*> earlier;
    bake.animations = json::array();
    const std::set<std::uint64_t> baked = BakedNodes(document);
    for (const json& animation : *animations) {
        const auto name = animation.is_object() ? animation.find("name") : animation.end();
        const bool named = name != animation.end() && name->is_string() && *name == kAnimationName;
        if (named && IsBake(animation, baked)) {
            earlier.push_back(&animation);
        } else {
            bake.namesakes += named ? 1 : 0;
            bake.animations.push_back(animation);
        }
    }
    bake.found = !earlier.empty();
    if (!bake.found)
        return bake;
    const std::size_t accessors = bake.accessors;
    TakeAccessors(document, earlier, bake.animations, bake);
    if (bake.accessors == accessors)
        return bake;
    const std::size_t views = bake.bufferViews;
    if (TakeViews(document, accessors, bake) && bake.bufferViews < views)
        TakeBytes(document, binary, views, bake);
    return bake;
}

}  // namespace vibrel::gltf::internal

namespace vibrel::gltf {

std::size_t OwnAnimationsNamedAsABake(const SceneFile& scene) {
    return internal::FindEarlierBake(scene.document, scene.binary, scene.buffers).namesakes;
}

}  // namespace vibrel::gltf
