// Reading the input's translation animations into keys. Every index,
// offset and count is checked against the document and the buffers before a
// byte is read, so a broken animation is told by name rather than read
// beyond its data.
#include "apps/gltf/animation_import.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "apps/common/gltf_codes.h"
#include "apps/gltf/gltf_internal.h"
#include "host/types.h"

namespace vibrel::gltf {
namespace {

using internal::Quoted;
using nlohmann::json;

constexpr std::size_t kFloatBytes = 4;
constexpr long long kLastTick = std::numeric_limits<std::int32_t>::max();

// The place a message names: the animation by its name or index.
struct Where {
    const SceneFile& scene;
    std::string animation;

    [[noreturn]] void Fail(const std::string& what) const {
        internal::Fail(scene.path, "animation " + animation + ": " + what);
    }
};

std::string AnimationName(const json& animation, std::size_t index) {
    const json* name =
        animation.is_object() && animation.contains("name") ? &animation["name"] : nullptr;
    if (name != nullptr && name->is_string())
        return Quoted(name->get<std::string>());
    return std::to_string(index);
}

bool IsOwn(const json& animation) {
    return animation.is_object() && animation.contains("name") && animation["name"].is_string() &&
           animation["name"].get<std::string>() == internal::kAnimationName;
}

// The element `key` of `object` as an index below `size`.
std::optional<std::size_t> IndexIn(const json& object, const char* key, std::size_t size) {
    if (!object.is_object() || !object.contains(key) || !object[key].is_number_unsigned())
        return std::nullopt;
    const auto index = object[key].get<std::uint64_t>();
    if (index >= size)
        return std::nullopt;
    return static_cast<std::size_t>(index);
}

std::uint64_t CountOf(const json& object, const char* key, std::uint64_t fallback) {
    if (!object.contains(key))
        return fallback;
    return object[key].is_number_unsigned() ? object[key].get<std::uint64_t>()
                                            : std::numeric_limits<std::uint64_t>::max();
}

// Seconds within what a Time holds (ReadSampler checks the key times).
std::int32_t TickOf(double seconds) {
    return static_cast<std::int32_t>(std::llround(seconds * Time::kTicksPerSecond));
}

bool HeldByATime(double seconds) {
    return seconds >= 0 && std::llround(seconds * Time::kTicksPerSecond) <= kLastTick;
}

// The document's array `key`, or null.
const json* ArrayOf(const json& doc, const char* key) {
    return doc.is_object() && doc.contains(key) && doc[key].is_array() ? &doc[key] : nullptr;
}

std::size_t SizeOf(const json* array) {
    return array != nullptr ? array->size() : 0;
}

// An accessor of `width` floats per element, read whole.
std::vector<float> ReadFloats(const Where& where, std::size_t accessorIndex, const char* type,
                              std::size_t width) {
    const json& doc = where.scene.document;
    const json& accessor = (*ArrayOf(doc, "accessors"))[accessorIndex];
    const std::string name = "accessor " + std::to_string(accessorIndex);
    if (!accessor.is_object() ||
        accessor.value("componentType", 0) != gltf_codes::kComponentFloat ||
        accessor.value("type", std::string()) != type)
        where.Fail(name + " is not of " + type + " floats");
    if (accessor.contains("sparse"))
        where.Fail(name + " is sparse, which is not read");
    const std::uint64_t count = CountOf(accessor, "count", 0);
    const std::uint64_t elementBytes = width * kFloatBytes;
    if (count == 0 || count > std::numeric_limits<std::uint32_t>::max())
        where.Fail(name + " has no usable count");
    std::vector<float> values(static_cast<std::size_t>(count) * width, 0.0f);
    if (!accessor.contains("bufferView"))
        return values;  // all zeros, as glTF defines it
    const json* views = ArrayOf(doc, "bufferViews");
    const std::optional<std::size_t> viewIndex = IndexIn(accessor, "bufferView", SizeOf(views));
    if (!viewIndex)
        where.Fail(name + " names no buffer view");
    const json& view = (*views)[*viewIndex];
    const std::optional<std::size_t> bufferIndex =
        IndexIn(view, "buffer", where.scene.buffers.size());
    if (!bufferIndex)
        where.Fail(name + " lies in no buffer");
    const std::vector<unsigned char>& buffer = where.scene.buffers[*bufferIndex];
    const std::uint64_t stride = CountOf(view, "byteStride", elementBytes);
    const std::uint64_t viewOffset = CountOf(view, "byteOffset", 0);
    const std::uint64_t viewLength = CountOf(view, "byteLength", 0);
    const std::uint64_t offset = CountOf(accessor, "byteOffset", 0);
    // Every figure is below 2^32 before it is multiplied, so nothing wraps.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    if (stride < elementBytes || stride > kMost || viewOffset > buffer.size() ||
        viewLength > buffer.size() - viewOffset || offset > viewLength ||
        (count - 1) * stride + elementBytes > viewLength - offset)
        where.Fail(name + " reaches beyond its buffer");
    const unsigned char* first = buffer.data() + viewOffset + offset;
    for (std::uint64_t i = 0; i < count; ++i)
        std::memcpy(&values[static_cast<std::size_t>(i) * width], first + i * stride,
                    static_cast<std::size_t>(elementBytes));
    for (const float v : values)
        if (!std::isfinite(v))
            where.Fail(name + " holds a value that is not finite");
    return values;
}

struct Sampler {
    std::vector<float> times;
    std::vector<float> values;  // 3 per key, 9 for a cubic spline
    std::string interpolation;
};

Sampler ReadSampler(const Where& where, const json& sampler) {
    const std::size_t accessorCount = SizeOf(ArrayOf(where.scene.document, "accessors"));
    const std::optional<std::size_t> input = IndexIn(sampler, "input", accessorCount);
    const std::optional<std::size_t> output = IndexIn(sampler, "output", accessorCount);
    if (!input || !output)
        where.Fail("a sampler names no accessor");
    Sampler s;
    s.interpolation = sampler.value("interpolation", std::string("LINEAR"));
    if (s.interpolation != "LINEAR" && s.interpolation != "STEP" &&
        s.interpolation != "CUBICSPLINE")
        where.Fail("interpolation " + Quoted(s.interpolation) + " is not known");
    s.times = ReadFloats(where, *input, "SCALAR", 1);
    s.values = ReadFloats(where, *output, "VEC3", 3);
    const std::size_t perKey = s.interpolation == "CUBICSPLINE" ? 9 : 3;
    if (s.values.size() != s.times.size() * perKey)
        where.Fail("a sampler has " + std::to_string(s.times.size()) + " times but " +
                   std::to_string(s.values.size() / 3) + " values");
    for (std::size_t k = 0; k < s.times.size(); ++k) {
        if (!HeldByATime(s.times[k]))
            where.Fail("a key time lies before 0 s or beyond what the host's time holds");
        if (k > 0 && !(TickOf(s.times[k]) > TickOf(s.times[k - 1])))
            where.Fail("key times do not rise from tick to tick");
    }
    return s;
}

// The key at `seconds` of `value` (metres), relative to the rest, in cm.
simhost::Key KeyAt(double seconds, const double value[3], const Vector& rest) {
    return {TickOf(seconds), static_cast<float>((value[0] - rest.x) * kCentimetresPerMetre),
            static_cast<float>((value[1] - rest.y) * kCentimetresPerMetre),
            static_cast<float>((value[2] - rest.z) * kCentimetresPerMetre)};
}

// The cubic Hermite spline of glTF between key k and k + 1 at `seconds`.
void SplineAt(const Sampler& s, std::size_t k, double seconds, double out[3]) {
    const double t0 = s.times[k];
    const double span = s.times[k + 1] - t0;
    const double u = (seconds - t0) / span;
    const double u2 = u * u;
    const double u3 = u2 * u;
    for (std::size_t c = 0; c < 3; ++c) {
        const double v0 = s.values[9 * k + 3 + c];
        const double outTangent = s.values[9 * k + 6 + c];
        const double inTangent = s.values[9 * (k + 1) + c];
        const double v1 = s.values[9 * (k + 1) + 3 + c];
        out[c] = (2 * u3 - 3 * u2 + 1) * v0 + span * (u3 - 2 * u2 + u) * outTangent +
                 (-2 * u3 + 3 * u2) * v1 + span * (u3 - u2) * inTangent;
    }
}

std::vector<simhost::Key> KeysOf(const Sampler& s, double fps, const Vector& rest) {
    std::vector<simhost::Key> keys;
    const std::size_t n = s.times.size();
    const std::size_t perKey = s.interpolation == "CUBICSPLINE" ? 9 : 3;
    const std::size_t valueAt = s.interpolation == "CUBICSPLINE" ? 3 : 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double value[3] = {s.values[perKey * k + valueAt], s.values[perKey * k + valueAt + 1],
                                 s.values[perKey * k + valueAt + 2]};
        keys.push_back(KeyAt(s.times[k], value, rest));
        if (k + 1 == n)
            break;
        if (s.interpolation == "STEP") {
            // Held until the tick before the next key.
            const std::int32_t next = TickOf(s.times[k + 1]);
            if (next - 1 > keys.back().tick) {
                keys.push_back(keys.back());
                keys.back().tick = next - 1;
            }
        } else if (s.interpolation == "CUBICSPLINE") {
            // The project's frames between the two keys.
            for (double frame = std::floor(s.times[k] * fps) + 1; frame / fps < s.times[k + 1];
                 ++frame) {
                double sample[3];
                SplineAt(s, k, frame / fps, sample);
                if (TickOf(frame / fps) > keys.back().tick &&
                    TickOf(frame / fps) < TickOf(s.times[k + 1]))
                    keys.push_back(KeyAt(frame / fps, sample, rest));
            }
        }
    }
    return keys;
}

template <class F>
void ForEachChannel(const SceneFile& scene, F&& f) {
    const json* found = ArrayOf(scene.document, "animations");
    if (found == nullptr)
        return;
    const json& animations = *found;
    for (std::size_t a = 0; a < animations.size(); ++a) {
        const json& animation = animations[a];
        if (IsOwn(animation) || !animation.is_object() || !animation.contains("channels") ||
            !animation["channels"].is_array())
            continue;
        const Where where{scene, AnimationName(animation, a)};
        for (const json& channel : animation["channels"]) {
            const json target = channel.is_object() ? channel.value("target", json()) : json();
            const std::optional<std::size_t> node =
                IndexIn(target, "node", scene.boneOfNode.size());
            if (!node || !target.contains("path") || !target["path"].is_string())
                continue;  // a channel without a node animates nothing here
            f(where, animation, channel, *node, target["path"].get<std::string>());
        }
    }
}

}  // namespace

std::vector<TranslationTrack> ReadTranslationTracks(const SceneFile& scene,
                                                    double framesPerSecond) {
    std::vector<TranslationTrack> tracks;
    std::unordered_set<std::size_t> taken;
    ForEachChannel(scene, [&](const Where& where, const json& animation, const json& channel,
                              std::size_t node, const std::string& path) {
        if (path != "translation" || taken.count(node) != 0 || scene.boneOfNode[node] == nullptr)
            return;
        const json* samplers = ArrayOf(animation, "samplers");
        const std::optional<std::size_t> sampler = IndexIn(channel, "sampler", SizeOf(samplers));
        if (!sampler)
            where.Fail("a channel names no sampler");
        const Sampler s = ReadSampler(where, (*samplers)[*sampler]);
        const Vector rest =
            node < scene.restTranslation.size() ? scene.restTranslation[node] : Vector{};
        tracks.push_back({scene.boneOfNode[node], KeysOf(s, framesPerSecond, rest)});
        taken.insert(node);
    });
    return tracks;
}

std::vector<AnimatedNode> AnimatedNodes(const SceneFile& scene) {
    std::vector<std::vector<std::string>> paths(scene.boneOfNode.size());
    ForEachChannel(scene, [&](const Where&, const json&, const json&, std::size_t node,
                              const std::string& path) {
        std::vector<std::string>& known = paths[node];
        if (std::find(known.begin(), known.end(), path) == known.end())
            known.push_back(path);
    });
    std::vector<AnimatedNode> nodes;
    for (std::size_t i = 0; i < paths.size(); ++i)
        if (!paths[i].empty() && scene.boneOfNode[i] != nullptr)
            nodes.push_back({scene.boneOfNode[i]->Name(), paths[i]});
    return nodes;
}

}  // namespace vibrel::gltf
