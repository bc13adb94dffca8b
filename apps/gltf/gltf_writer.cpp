// Writing a scene back as glTF or GLB with the baked keys as one animation:
// the animation is planned and checked first, the document is laid out as
// pieces whose lengths are all known, and only then are the pieces and the
// keys streamed into a file that appears complete or not at all.
#include "apps/gltf/gltf_scene.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "apps/common/base64.h"
#include "apps/common/glb.h"
#include "apps/common/gltf_codes.h"
#include "apps/common/output_file.h"
#include "apps/gltf/gltf_earlier_bake.h"
#include "apps/gltf/gltf_image_uris.h"
#include "apps/gltf/gltf_internal.h"

namespace vibrel::gltf {
namespace {

namespace fs = std::filesystem;
using internal::DisplayName;
using internal::EarlierBake;
using internal::Fail;
using internal::FitsFloat;
using internal::HasExtension;
using internal::kAnimationName;
using internal::kDataUriPrefix;
using internal::kMatrixOrigin;
using internal::kMatrixSize;
using internal::Mat3;
using internal::Quoted;
using internal::RotationScale;
using internal::Vec3;
using nlohmann::json;
using vibrel::files::OutputFile;

static_assert(std::endian::native == std::endian::little,
              "glTF stores little-endian bytes; the writer copies floats as they are");

using gltf_codes::kComponentFloat;
constexpr std::size_t kFloatBytes = sizeof(float);
constexpr std::size_t kVec3Bytes = 3 * sizeof(float);

// How far a matrix may stray from translation x rotation x scale, relative to
// its largest scale, and still be written as the three.
constexpr double kDecomposeTolerance = 1e-5;

// A multiple of 3 (whole base64 groups) and of the 4 and 12 bytes of a
// sample, and above the output file's own buffer (1 MiB), which hands a
// write that large to the file at once instead of copying it again.
constexpr std::size_t kStagingBytes = 12 * 87382;
static_assert(kStagingBytes >= std::size_t{1} << 20);

// ---------------------------------------------------------------- writing

void WriteZeros(OutputFile& file, std::size_t count) {
    constexpr std::array<char, glb::kAlignment> kZeros{};
    file.Write(kZeros.data(), count);
}

// Bytes into the file as base64.
base64::Encoder Base64Into(OutputFile& file) {
    return base64::Encoder([&file](const char* text, std::size_t size) { file.Write(text, size); });
}

class RawWriter {
public:
    explicit RawWriter(OutputFile& out) : out_(out) {}
    void Write(const unsigned char* data, std::size_t size) { out_.Write(data, size); }
    void Finish() {}

private:
    OutputFile& out_;
};

// ---------------------------------------------------------------- the animation

float TimeOf(std::int32_t tick) {
    return static_cast<float>(Time::FromTicks(tick).Seconds());
}

// Rest translation in metres plus a key in centimetres; a float holds it
// only when FitsFloat. The check pass and the write pass work it out alike.
struct Sample {
    double x;
    double y;
    double z;

    bool Fits() const { return FitsFloat(x) && FitsFloat(y) && FitsFloat(z); }
    std::array<float, 3> Floats() const {
        return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
};

Sample SampleOf(const Vector& rest, const simhost::Key& key) {
    // Most axes of most keys are zero, and a zero divided is the same zero:
    // skipping the division there is the writer's largest saving.
    auto axis = [](float r, float k) {
        const double centimetres = k;
        if (centimetres == 0)
            return static_cast<double>(r) + centimetres;
        return static_cast<double>(r) + centimetres / kCentimetresPerMetre;
    };
    return {axis(rest.x, key.x), axis(rest.y, key.y), axis(rest.z, key.z)};
}

// Whether two ticks, the later one `later`, surely fall on different float
// seconds: their distance is more than the float spacing at `later` and
// the rounding on the way. Saves working out every time in the check.
bool SurelyApart(std::int32_t earlier, std::int32_t later) {
    constexpr int kMargin = 22;  // float spacing is 2^-23 of the value; one bit to spare
    return (static_cast<std::int64_t>(later) - earlier) << kMargin > later;
}

struct ChannelPlan {
    const simhost::Bone* bone = nullptr;
    std::size_t node = 0;
    Vector rest;
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    std::array<float, 3> min{};
    std::array<float, 3> max{};
    std::size_t input = 0;       // into AnimationPlan::inputs
    bool ticksAsBefore = false;  // the same ticks as the channel planned before it
    bool writesInput = false;
    std::size_t outputAccessor = 0;
};

struct InputPlan {
    const simhost::VectorChannel* keys = nullptr;  // the first channel with these ticks
    std::size_t count = 0;
    std::uint64_t tickHash = 0;
    float first = 0;
    float last = 0;
    std::vector<std::int32_t> ticks;  // held only while another channel may share them
    std::size_t accessor = 0;
};

struct AnimationPlan {
    std::vector<ChannelPlan> channels;
    std::vector<InputPlan> inputs;
    std::uint64_t bytes = 0;
};

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

std::uint64_t HashStep(std::uint64_t hash, std::int32_t tick) {
    return (hash ^ static_cast<std::uint32_t>(tick)) * kFnvPrime;
}

// Checks one channel's keys without holding them: times at or after zero and
// strictly increasing as floats, every sample finite as a float. Fails at
// the first key that breaks one of them; works out every sample.
void CheckEveryKey(const fs::path& out, ChannelPlan& plan) {
    const std::string bone = "bone " + Quoted(plan.bone->Name());
    std::uint64_t hash = kFnvBasis;
    bool first = true;
    std::int32_t lastTick = 0;
    const Vector rest = plan.rest;
    plan.min.fill(std::numeric_limits<float>::max());
    plan.max.fill(std::numeric_limits<float>::lowest());
    plan.bone->Translate().ForEachKey([&](const simhost::Key& key) {
        if (key.tick < 0)
            Fail(out, bone + " has a key before time 0 (tick " + std::to_string(key.tick) + ")");
        if (!first && !(TimeOf(key.tick) > TimeOf(lastTick)))
            Fail(out, bone + "'s keys at ticks " + std::to_string(lastTick) + " and " +
                          std::to_string(key.tick) +
                          " fall on the same time in seconds as a float");
        const Sample sample = SampleOf(rest, key);
        if (!sample.Fits())
            Fail(out, bone + "'s key at tick " + std::to_string(key.tick) +
                          " gives a translation that is no finite float");
        const std::array<float, 3> floats = sample.Floats();
        for (std::size_t axis = 0; axis < floats.size(); ++axis) {
            plan.min[axis] = std::min(plan.min[axis], floats[axis]);
            plan.max[axis] = std::max(plan.max[axis], floats[axis]);
        }
        hash = HashStep(hash, key.tick);
        first = false;
        lastTick = key.tick;
    });
    plan.tickHash = hash;
}

// Whether every sample of an axis with this rest is a float whose sign of
// zero its key decides alone: no sample is -0. A rest of +0 gives -0 only
// for a negative key so small that its sample underflows; a rest far from
// zero never does.
bool ZeroSignsPlain(float rest) {
    constexpr float kFarFromZero = 1e-20f;
    return (rest == 0 && !std::signbit(rest)) || std::fabs(rest) >= kFarFromZero;
}

// The same check in one look at the keys, working out no sample: a sample
// grows with its key (each step of it rounds monotonically), so the
// smallest and the largest key give the smallest and the largest sample,
// and the samples fit when those two do. False when it cannot vouch for
// the channel; then every key is to be checked. Compares the ticks with
// `before` on the way.
bool CheckByRange(ChannelPlan& plan, const std::vector<std::int32_t>& before) {
    constexpr float kTinyKey = 1e-30f;  // its sample underflows only on a rest of zero
    constexpr float kLargest = std::numeric_limits<float>::max();
    std::uint64_t hash = kFnvBasis;
    bool first = true;
    bool plain = true;
    std::int32_t lastTick = 0;
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    const std::int32_t* beforeTick = before.size() == plan.count ? before.data() : nullptr;
    bool sameTicks = beforeTick != nullptr;
    plan.bone->Translate().ForEachKey([&](const simhost::Key& key) {
        if (beforeTick != nullptr)
            sameTicks &= *beforeTick++ == key.tick;
        const std::array<float, 3> values{key.x, key.y, key.z};
        if (first) {
            low = values;
            high = values;
        }
        plain &= key.tick >= 0 && (first || SurelyApart(lastTick, key.tick));
        for (std::size_t axis = 0; axis < values.size(); ++axis) {
            const float v = values[axis];
            plain &= std::fabs(v) <= kLargest && !(v < 0 && v > -kTinyKey);
            low[axis] = std::min(low[axis], v);
            high[axis] = std::max(high[axis], v);
        }
        hash = HashStep(hash, key.tick);
        first = false;
        lastTick = key.tick;
    });
    const std::array<float, 3> rest{plan.rest.x, plan.rest.y, plan.rest.z};
    for (std::size_t axis = 0; axis < rest.size() && plain; ++axis) {
        const auto sample = [&](float key) {
            return static_cast<double>(rest[axis]) +
                   static_cast<double>(key) / kCentimetresPerMetre;
        };
        const double smallest = sample(low[axis]);
        const double largest = sample(high[axis]);
        plain = ZeroSignsPlain(rest[axis]) && FitsFloat(smallest) && FitsFloat(largest);
        plan.min[axis] = static_cast<float>(smallest);
        plan.max[axis] = static_cast<float>(largest);
    }
    plan.tickHash = hash;
    plan.ticksAsBefore = sameTicks;
    return plain;
}

// `before` holds the ticks of the channel scanned before, and afterwards
// this one's.
void ScanChannel(const fs::path& out, ChannelPlan& plan, std::vector<std::int32_t>& before) {
    if (!CheckByRange(plan, before))
        CheckEveryKey(out, plan);
    if (plan.ticksAsBefore)
        return;
    before.clear();
    before.reserve(plan.count);
    plan.bone->Translate().ForEachKey([&](const simhost::Key& key) { before.push_back(key.tick); });
}

bool SameTicks(const simhost::VectorChannel& channel, const std::vector<std::int32_t>& ticks) {
    std::size_t i = 0;
    bool same = channel.KeyCount() == ticks.size();
    if (same)
        channel.ForEachKey([&](const simhost::Key& key) { same = same && key.tick == ticks[i++]; });
    return same;
}

// One input accessor per distinct tick sequence. A channel with the ticks
// of the one before it (the scan compared them) shares its input; else a
// candidate with the same count and hash is compared exactly, against
// ticks copied from the first channel of the group only once a second one
// may join it.
void GroupInputs(AnimationPlan& plan) {
    std::unordered_multimap<std::uint64_t, std::size_t> byHash;
    for (std::size_t c = 0; c < plan.channels.size(); ++c) {
        ChannelPlan& channel = plan.channels[c];
        if (c > 0 && channel.ticksAsBefore) {
            channel.input = plan.channels[c - 1].input;
            continue;
        }
        const simhost::VectorChannel& keys = channel.bone->Translate();
        bool found = false;
        const auto [begin, end] = byHash.equal_range(channel.tickHash);
        for (auto it = begin; it != end && !found; ++it) {
            InputPlan& input = plan.inputs[it->second];
            if (input.count != channel.count)
                continue;
            if (input.ticks.empty()) {
                input.ticks.reserve(input.count);
                input.keys->ForEachKey(
                    [&](const simhost::Key& key) { input.ticks.push_back(key.tick); });
            }
            if (SameTicks(keys, input.ticks)) {
                channel.input = it->second;
                found = true;
            }
        }
        if (found)
            continue;
        InputPlan input;
        input.keys = &keys;
        input.count = channel.count;
        input.tickHash = channel.tickHash;
        input.first = TimeOf(keys.KeyAt(0).tick);
        input.last = TimeOf(keys.KeyAt(keys.KeyCount() - 1).tick);
        channel.input = plan.inputs.size();
        byHash.emplace(channel.tickHash, plan.inputs.size());
        plan.inputs.push_back(std::move(input));
    }
    for (InputPlan& input : plan.inputs)
        std::vector<std::int32_t>().swap(input.ticks);
}

AnimationPlan PlanAnimation(const fs::path& out, const SceneFile& scene,
                            const simhost::Model& model) {
    std::unordered_map<const simhost::Bone*, std::size_t> nodeOfBone;
    for (std::size_t i = 0; i < scene.boneOfNode.size(); ++i)
        nodeOfBone.emplace(scene.boneOfNode[i], i);
    AnimationPlan plan;
    std::vector<std::int32_t> ticksBefore;
    for (const auto& bone : model.Bones()) {
        if (bone->Translate().KeyCount() == 0)
            continue;
        const auto node = nodeOfBone.find(bone.get());
        if (node == nodeOfBone.end() || node->second >= scene.restTranslation.size())
            Fail(out, "bone " + Quoted(bone->Name()) + " has keys but is no node of " +
                          DisplayName(scene.path));
        ChannelPlan channel;
        channel.bone = bone.get();
        channel.node = node->second;
        channel.rest = scene.restTranslation[node->second];
        channel.count = bone->Translate().KeyCount();
        ScanChannel(out, channel, ticksBefore);
        plan.channels.push_back(channel);
    }
    GroupInputs(plan);
    return plan;
}

// Translation, rotation and scale of an affine matrix, or nothing when it
// shears, mirrors or flattens.
std::optional<json> Decompose(const json& matrix) {
    if (!matrix.is_array() || matrix.size() != kMatrixSize)
        return std::nullopt;
    std::array<double, kMatrixSize> m{};
    for (std::size_t i = 0; i < kMatrixSize; ++i) {
        if (!matrix[i].is_number())
            return std::nullopt;
        m[i] = matrix[i].get<double>();
    }
    if (m[3] != 0 || m[7] != 0 || m[11] != 0 || m[kMatrixSize - 1] != 1)
        return std::nullopt;
    Vec3 scale{};
    Mat3 r{};
    for (std::size_t col = 0; col < 3; ++col) {
        const double* c = &m[col * 4];
        scale[col] = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
        if (!(scale[col] > 0) || !std::isfinite(scale[col]))
            return std::nullopt;
        for (std::size_t row = 0; row < 3; ++row)
            r[col * 3 + row] = c[row] / scale[col];
    }
    // r(row, col) = r[col * 3 + row]
    auto at = [&](std::size_t row, std::size_t col) { return r[col * 3 + row]; };
    const double det = at(0, 0) * (at(1, 1) * at(2, 2) - at(2, 1) * at(1, 2)) -
                       at(0, 1) * (at(1, 0) * at(2, 2) - at(2, 0) * at(1, 2)) +
                       at(0, 2) * (at(1, 0) * at(2, 1) - at(2, 0) * at(1, 1));
    if (!(det > 0))
        return std::nullopt;
    std::array<double, 4> q{};
    const double trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0) {
        const double s = std::sqrt(trace + 1) * 2;
        q = {(at(2, 1) - at(1, 2)) / s, (at(0, 2) - at(2, 0)) / s, (at(1, 0) - at(0, 1)) / s,
             s / 4};
    } else if (at(0, 0) > at(1, 1) && at(0, 0) > at(2, 2)) {
        const double s = std::sqrt(1 + at(0, 0) - at(1, 1) - at(2, 2)) * 2;
        q = {s / 4, (at(0, 1) + at(1, 0)) / s, (at(0, 2) + at(2, 0)) / s,
             (at(2, 1) - at(1, 2)) / s};
    } else if (at(1, 1) > at(2, 2)) {
        const double s = std::sqrt(1 + at(1, 1) - at(0, 0) - at(2, 2)) * 2;
        q = {(at(0, 1) + at(1, 0)) / s, s / 4, (at(1, 2) + at(2, 1)) / s,
             (at(0, 2) - at(2, 0)) / s};
    } else {
        const double s = std::sqrt(1 + at(2, 2) - at(0, 0) - at(1, 1)) * 2;
        q = {(at(0, 2) + at(2, 0)) / s, (at(1, 2) + at(2, 1)) / s, s / 4,
             (at(1, 0) - at(0, 1)) / s};
    }
    const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (double& c : q)
        c /= norm;
    const Mat3 rebuilt = RotationScale(q, scale);
    const double largest = std::max({scale[0], scale[1], scale[2]});
    for (std::size_t col = 0; col < 3; ++col)
        for (std::size_t row = 0; row < 3; ++row)
            if (!(std::fabs(rebuilt[col * 3 + row] - m[col * 4 + row]) <=
                  kDecomposeTolerance * largest))
                return std::nullopt;
    json trs = json::object();
    trs["translation"] = {m[kMatrixOrigin], m[kMatrixOrigin + 1], m[kMatrixOrigin + 2]};
    trs["rotation"] = q;
    trs["scale"] = scale;
    return trs;
}

const json* ListMember(const fs::path& out, const SceneFile& scene, const char* key) {
    const auto it = scene.document.find(key);
    if (it == scene.document.end())
        return nullptr;
    if (!it->is_array())
        Fail(out, "the " + Quoted(key) + " of " + DisplayName(scene.path) + " are not a list");
    return &*it;
}

json ListOrEmpty(const json* list) {
    return list != nullptr ? *list : json::array();
}

// The first `count` entries of the list.
json FirstOf(const json* list, std::size_t count) {
    json kept = json::array();
    for (std::size_t i = 0; list != nullptr && i < count && i < list->size(); ++i)
        kept.push_back((*list)[i]);
    return kept;
}

// The members the animation adds to or changes in the document.
struct Additions {
    json members = json::object();  // top-level members that replace the input's; null drops one
    std::uint64_t animationOffset = 0;  // in its buffer
};

// An earlier bake's animation and what only it used go; the new one is
// added after what stays.
Additions AddAnimation(const fs::path& out, const SceneFile& scene, const EarlierBake& earlier,
                       AnimationPlan& plan, std::size_t buffer, std::uint64_t offset) {
    Additions additions;
    json accessors = FirstOf(ListMember(out, scene, "accessors"), earlier.accessors);
    json views = FirstOf(ListMember(out, scene, "bufferViews"), earlier.bufferViews);
    json animations =
        earlier.found ? earlier.animations : ListOrEmpty(ListMember(out, scene, "animations"));
    if (plan.channels.empty()) {
        // A list left empty goes (null): glTF has no empty lists.
        if (earlier.found)
            for (auto& [key, list] :
                 {std::pair{"accessors", &accessors}, std::pair{"bufferViews", &views},
                  std::pair{"animations", &animations}})
                additions.members[key] = list->empty() ? json() : std::move(*list);
        return additions;
    }
    additions.animationOffset = offset;
    auto addAccessor = [&](std::uint64_t byteLength, std::size_t count, const char* type, json min,
                           json max) {
        views.push_back({{"buffer", buffer}, {"byteOffset", offset}, {"byteLength", byteLength}});
        accessors.push_back({{"bufferView", views.size() - 1},
                             {"componentType", kComponentFloat},
                             {"count", count},
                             {"type", type},
                             {"min", std::move(min)},
                             {"max", std::move(max)}});
        offset += byteLength;
        return accessors.size() - 1;
    };
    std::vector<bool> inputWritten(plan.inputs.size(), false);
    json samplers = json::array();
    json channels = json::array();
    for (ChannelPlan& channel : plan.channels) {
        InputPlan& input = plan.inputs[channel.input];
        if (!inputWritten[channel.input]) {
            inputWritten[channel.input] = true;
            channel.writesInput = true;
            input.accessor = addAccessor(input.count * kFloatBytes, input.count, "SCALAR",
                                         json::array({input.first}), json::array({input.last}));
        }
        channel.outputAccessor = addAccessor(channel.count * kVec3Bytes, channel.count, "VEC3",
                                             channel.min, channel.max);
        samplers.push_back({{"input", input.accessor},
                            {"output", channel.outputAccessor},
                            {"interpolation", "LINEAR"}});
        channels.push_back({{"sampler", samplers.size() - 1},
                            {"target", {{"node", channel.node}, {"path", "translation"}}}});
    }
    plan.bytes = offset - additions.animationOffset;
    animations.push_back({{"name", kAnimationName},
                          {"samplers", std::move(samplers)},
                          {"channels", std::move(channels)}});
    additions.members["accessors"] = std::move(accessors);
    additions.members["bufferViews"] = std::move(views);
    additions.members["animations"] = std::move(animations);

    // A keyed node's matrix becomes translation, rotation and scale, which an
    // animation can drive.
    const json* nodes = ListMember(out, scene, "nodes");
    json changed;
    for (const ChannelPlan& channel : plan.channels) {
        if (nodes == nullptr || channel.node >= nodes->size() ||
            !(*nodes)[channel.node].is_object())
            Fail(out, "bone " + Quoted(channel.bone->Name()) + " has keys but is no node of " +
                          DisplayName(scene.path));
        const json& node = (*nodes)[channel.node];
        const auto matrix = node.find("matrix");
        if (matrix == node.end())
            continue;
        const auto trs = Decompose(*matrix);
        if (!trs)
            Fail(out, "bone " + Quoted(channel.bone->Name()) +
                          " has keys, but its node's matrix is no translation, rotation and scale");
        if (changed.is_null())
            changed = *nodes;
        json& edited = changed[channel.node];
        edited.erase("matrix");
        edited.update(*trs);
    }
    if (!changed.is_null())
        additions.members["nodes"] = std::move(changed);
    return additions;
}

// What the writer emits, in order: text, or bytes as base64, or the
// animation's bytes as base64. Lengths are known before anything is written.
struct Piece {
    std::string text;
    std::string_view view;
    const std::vector<unsigned char>* bytes = nullptr;
    bool animation = false;
};

class JsonPieces {
public:
    explicit JsonPieces(std::uint64_t animationBytes) : animationBytes_(animationBytes) {}

    void Text(std::string text) {
        if (!pieces_.empty() && pieces_.back().bytes == nullptr && !pieces_.back().animation &&
            pieces_.back().view.empty())
            pieces_.back().text += text;
        else
            pieces_.push_back({std::move(text), {}, nullptr, false});
    }
    void View(std::string_view view) { pieces_.push_back({{}, view, nullptr, false}); }
    void Base64(const std::vector<unsigned char>& bytes) {
        pieces_.push_back({{}, {}, &bytes, false});
    }
    void AnimationBase64() { pieces_.push_back({{}, {}, nullptr, true}); }

    std::uint64_t Length() const {
        std::uint64_t length = 0;
        for (const Piece& piece : pieces_)
            length += piece.text.size() + piece.view.size() +
                      (piece.bytes != nullptr ? base64::EncodedLength(piece.bytes->size()) : 0) +
                      (piece.animation ? base64::EncodedLength(animationBytes_) : 0);
        return length;
    }
    const std::vector<Piece>& Pieces() const { return pieces_; }

private:
    std::uint64_t animationBytes_;
    std::vector<Piece> pieces_;
};

bool NeedsNoEscape(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    });
}

// A buffer object: its members but "uri" and "byteLength" as they were, then
// the new length, then (unless `uri` is Omit) the uri.
enum class BufferUri { Omit, Keep, Inline, Animation };

void EmitBuffer(JsonPieces& pieces, const json& original, std::uint64_t byteLength, BufferUri uri,
                const std::vector<unsigned char>* bytes) {
    json members = json::object();
    if (original.is_object())
        for (const auto& [key, value] : original.items())
            if (key != "uri" && key != "byteLength")
                members[key] = value;
    members["byteLength"] = byteLength;
    std::string text = members.dump();
    text.pop_back();  // the closing brace
    if (uri == BufferUri::Omit) {
        pieces.Text(text + "}");
        return;
    }
    pieces.Text(text + ",\"uri\":");
    if (uri == BufferUri::Keep) {
        const std::string& kept = original["uri"].get_ref<const std::string&>();
        if (NeedsNoEscape(kept)) {
            pieces.Text("\"");
            pieces.View(kept);
            pieces.Text("\"}");
        } else {
            pieces.Text(json(kept).dump() + "}");
        }
        return;
    }
    pieces.Text("\"" + std::string(base64::kBufferUriPrefix));
    if (uri == BufferUri::Inline)
        pieces.Base64(*bytes);
    else
        pieces.AnimationBase64();
    pieces.Text("\"}");
}

bool HasDataUri(const json& buffer) {
    if (!buffer.is_object())
        return false;
    const auto uri = buffer.find("uri");
    return uri != buffer.end() && uri->is_string() &&
           uri->get_ref<const std::string&>().starts_with(kDataUriPrefix);
}

template <class Sink>
void WriteAnimationBytes(const AnimationPlan& plan, Sink& sink) {
    std::vector<unsigned char> staging(kStagingBytes);
    std::size_t used = 0;
    auto put = [&](const void* data, std::size_t size) {
        if (used + size > staging.size()) {
            sink.Write(staging.data(), used);
            used = 0;
        }
        std::memcpy(staging.data() + used, data, size);
        used += size;
    };
    for (const ChannelPlan& channel : plan.channels) {
        const simhost::VectorChannel& keys = channel.bone->Translate();
        if (channel.writesInput)
            keys.ForEachKey([&](const simhost::Key& key) {
                const float time = TimeOf(key.tick);
                put(&time, sizeof time);
            });
        const Vector rest = channel.rest;
        keys.ForEachKey([&](const simhost::Key& key) {
            const std::array<float, 3> sample = SampleOf(rest, key).Floats();
            put(sample.data(), kVec3Bytes);
        });
    }
    sink.Write(staging.data(), used);
    sink.Finish();
}

void WritePieces(OutputFile& file, const JsonPieces& pieces, const AnimationPlan& plan) {
    for (const Piece& piece : pieces.Pieces()) {
        file.Write(piece.text);
        file.Write(piece.view);
        if (piece.bytes != nullptr) {
            base64::Encoder base64 = Base64Into(file);
            base64.Write(piece.bytes->data(), piece.bytes->size());
            base64.Finish();
        }
        if (piece.animation) {
            base64::Encoder base64 = Base64Into(file);
            WriteAnimationBytes(plan, base64);
        }
    }
}

// The whole document as JSON pieces, top-level members in the document's order.
JsonPieces EmitDocument(const SceneFile& scene, const Additions& additions,
                        const AnimationPlan& plan, bool binary, std::uint64_t binBufferLength,
                        std::size_t inputBuffers) {
    JsonPieces out(plan.bytes);
    const json& document = scene.document;
    const json* buffers = nullptr;
    if (const auto it = document.find("buffers"); it != document.end())
        buffers = &*it;
    const bool animated = !plan.channels.empty();

    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items())
        keys.push_back(key);
    for (const auto& [key, value] : additions.members.items())
        keys.push_back(key);
    if (animated || (binary && inputBuffers > 0))
        keys.emplace_back("buffers");
    if (inputBuffers == 0 && !animated)
        std::erase(keys, "buffers");  // an earlier bake's, and nothing else, went
    std::erase_if(keys, [&](const std::string& key) {
        const auto added = additions.members.find(key);
        return added != additions.members.end() && added->is_null();
    });
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    out.Text("{");
    bool firstMember = true;
    for (const std::string& key : keys) {
        if (!firstMember)
            out.Text(",");
        out.Text(json(key).dump() + ":");
        firstMember = false;
        if (key != "buffers") {
            const auto added = additions.members.find(key);
            out.Text(added != additions.members.end() ? added->dump() : document.at(key).dump());
            continue;
        }
        out.Text("[");
        for (std::size_t i = 0; i < inputBuffers; ++i) {
            if (i > 0)
                out.Text(",");
            const json& buffer = (*buffers)[i];
            if (binary && i == 0)
                EmitBuffer(out, buffer, binBufferLength, BufferUri::Omit, nullptr);
            else
                EmitBuffer(out, buffer, scene.buffers[i].size(),
                           HasDataUri(buffer) ? BufferUri::Keep : BufferUri::Inline,
                           &scene.buffers[i]);
        }
        if (animated && !binary) {
            if (inputBuffers > 0)
                out.Text(",");
            EmitBuffer(out, json::object(), plan.bytes, BufferUri::Animation, nullptr);
        } else if (binary && inputBuffers == 0 && binBufferLength > 0) {
            EmitBuffer(out, json::object(), binBufferLength, BufferUri::Omit, nullptr);
        }
        out.Text("]");
    }
    out.Text("}");
    return out;
}

// Where `out` may be written, and whether it is to be GLB.
bool CheckOutput(const SceneFile& scene, const fs::path& out) {
    const bool binary = HasExtension(out, ".glb");
    if (!binary && !HasExtension(out, ".gltf"))
        Fail(out,
             "unsupported file type " + Quoted(out.extension().string()) + "; write .gltf or .glb");
    const fs::path folder = out.has_parent_path() ? out.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        Fail(out, "the folder " + Quoted(folder.string()) + " does not exist");
    if (!scene.path.empty() && fs::equivalent(out, scene.path, ec) && !ec)
        Fail(out, "is the model it was read from; choose another file to write");
    return binary;
}

void CheckWritten(const fs::path& out, const OutputFile& file, std::uint64_t planned) {
    if (file.Written() != planned)
        Fail(out, "was not written as planned (" + std::to_string(file.Written()) + " of " +
                      std::to_string(planned) + " bytes)");
}

// The GLB file: the JSON pieces in the JSON chunk, then the first `binBytes`
// of the input's buffer 0 padded to `binPrefix` bytes and the animation in
// the BIN chunk.
void WriteGlb(OutputFile& file, const fs::path& out, const SceneFile& scene,
              const JsonPieces& pieces, const AnimationPlan& plan, std::uint64_t binBytes,
              std::uint64_t binPrefix, std::uint64_t binBufferLength) {
    const std::uint64_t jsonLength = pieces.Length();
    const glb::Layout layout = glb::LayoutFor(jsonLength, binBufferLength);
    if (!layout.Fits())
        Fail(out, "would be larger than a GLB file can be (4 GiB); write .gltf instead");
    const auto head = glb::FileHead(layout);
    file.Write(head.data(), head.size());
    WritePieces(file, pieces, plan);
    file.Write(std::string(layout.jsonChunk - jsonLength, glb::kJsonPadding));
    if (layout.hasBin) {
        const auto binHead = glb::BinHead(layout);
        file.Write(binHead.data(), binHead.size());
        if (!scene.buffers.empty()) {
            file.Write(scene.buffers[0].data(), binBytes);
            WriteZeros(file, binPrefix - binBytes);
        }
        if (!plan.channels.empty()) {
            RawWriter raw(file);
            WriteAnimationBytes(plan, raw);
        }
        WriteZeros(file, layout.binChunk - binBufferLength);
    }
    CheckWritten(out, file, layout.total);
}

}  // namespace

void ExportAnimated(const SceneFile& scene, const simhost::Model& model, const fs::path& out) {
    const bool binary = CheckOutput(scene, out);
    AnimationPlan plan = PlanAnimation(out, scene, model);

    const json* buffers = ListMember(out, scene, "buffers");
    if (scene.buffers.size() != (buffers != nullptr ? buffers->size() : 0))
        Fail(out, "the scene read from " + DisplayName(scene.path) + " lost its buffers");
    const EarlierBake earlier =
        internal::FindEarlierBake(scene.document, scene.binary, scene.buffers);
    const std::size_t inputBuffers = earlier.buffers;
    // Of a .glb input's buffer 0, what an earlier bake did not add.
    const std::uint64_t binBytes =
        inputBuffers == 0 ? 0 : (scene.binary ? earlier.binBytes : scene.buffers[0].size());
    // In a .glb, buffer 0 is the BIN chunk and the animation follows its bytes;
    // in a .gltf, the animation is a buffer of its own.
    const std::uint64_t binPrefix = binary && inputBuffers > 0 ? glb::Aligned(binBytes) : 0;
    const std::size_t animationBuffer = binary ? 0 : inputBuffers;
    Additions additions = AddAnimation(out, scene, earlier, plan, animationBuffer, binPrefix);
    if (std::optional<json> images = internal::ImagesFor(scene.document, scene.path, out))
        additions.members["images"] = std::move(*images);
    const bool animated = !plan.channels.empty();
    const std::uint64_t binBufferLength =
        !binary ? 0 : (animated ? binPrefix + plan.bytes : binBytes);
    const JsonPieces pieces =
        EmitDocument(scene, additions, plan, binary, binBufferLength, inputBuffers);

    try {
        // The scene is written for later: its bytes need not stay cached.
        OutputFile file(out, vibrel::files::Caching::Bypassed);
        if (binary) {
            WriteGlb(file, out, scene, pieces, plan, binBytes, binPrefix, binBufferLength);
        } else {
            WritePieces(file, pieces, plan);
            CheckWritten(out, file, pieces.Length());
        }
        file.Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        Fail(out, error.Reason());
    }
}

}  // namespace vibrel::gltf
