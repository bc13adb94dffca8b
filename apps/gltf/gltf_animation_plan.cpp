// Planning the animation: each channel's keys checked without holding them,
// by their range where it vouches for them and key by key where not, and
// the channels' tick sequences grouped into shared inputs.
#include "apps/gltf/gltf_animation_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "apps/common/parallel_for.h"

namespace vibrel::gltf::internal {
namespace {

namespace fs = std::filesystem;

// A few cores read the keys as fast as memory gives them.
constexpr unsigned kMostCheckHelpers = 7;

// Two ticks, the later one t, surely fall on different float seconds when
// their distance shifted by this is more than t: more than the float
// spacing at t and the rounding on the way. Saves working out every time
// in the check. Float spacing is 2^-23 of the value; one bit to spare.
constexpr int kApartMargin = 22;

constexpr float kLargestKey = std::numeric_limits<float>::max();
constexpr float kTinyKey = 1e-30f;  // its sample underflows only on a rest of zero

// A finite key whose sample cannot underflow to -0: 0 or more, or at most
// -kTinyKey. Without branches, as the range check asks it of every key.
bool PlainKey(float v) {
    return ((v >= 0) & (v <= kLargestKey)) | ((v <= -kTinyKey) & (v >= -kLargestKey));
}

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

// The ticks of a channel one after another, to be compared with another
// channel's as that one's keys go by.
class TickCursor {
public:
    explicit TickCursor(const simhost::VectorChannel* channel) : channel_(channel) {}
    // Whether the channel's next tick is `tick`; false past its last.
    bool Next(std::int32_t tick) {
        while (left_ == 0) {
            if (channel_ == nullptr || run_ == channel_->RunCount())
                return false;
            const std::span<const simhost::Key> keys = channel_->Run(run_++);
            at_ = keys.data();
            left_ = keys.size();
        }
        --left_;
        return (at_++)->tick == tick;
    }

private:
    const simhost::VectorChannel* channel_;
    std::size_t run_ = 0;
    const simhost::Key* at_ = nullptr;
    std::size_t left_ = 0;
};

// The same check in one look at the keys, working out no sample: a sample
// grows with its key (each step of it rounds monotonically), so the
// smallest and the largest key give the smallest and the largest sample,
// and the samples fit when those two do. False when it cannot vouch for
// the channel; then every key is to be checked. Compares the ticks with
// those of `before`, the channel planned before it, on the way. Reads the
// keys only, so that channels can be checked side by side.
bool CheckByRange(ChannelPlan& plan, const simhost::VectorChannel* before) {
    // One key after another through the key store's runs, with every sum in
    // a local: the pass goes as fast as memory gives the keys.
    std::uint64_t hash = kFnvBasis;
    bool plain = true;
    // Before the first key: far enough back that any tick from 0 on is apart.
    std::int64_t lastTick = -(std::int64_t{1} << 40);
    float lowX = kLargestKey, lowY = kLargestKey, lowZ = kLargestKey;
    float highX = -kLargestKey, highY = -kLargestKey, highZ = -kLargestKey;
    bool sameTicks = before != nullptr && before->KeyCount() == plan.count;
    TickCursor beforeTick(sameTicks ? before : nullptr);
    const simhost::VectorChannel& keys = plan.bone->Translate();
    for (std::size_t r = 0; r < keys.RunCount(); ++r) {
        for (const simhost::Key& key : keys.Run(r)) {
            sameTicks = sameTicks && beforeTick.Next(key.tick);
            plain &= (key.tick >= 0) & ((key.tick - lastTick) << kApartMargin > key.tick);
            plain &= PlainKey(key.x) & PlainKey(key.y) & PlainKey(key.z);
            lowX = std::min(lowX, key.x);
            lowY = std::min(lowY, key.y);
            lowZ = std::min(lowZ, key.z);
            highX = std::max(highX, key.x);
            highY = std::max(highY, key.y);
            highZ = std::max(highZ, key.z);
            hash = HashStep(hash, key.tick);
            lastTick = key.tick;
        }
    }
    const std::array<float, 3> low{lowX, lowY, lowZ};
    const std::array<float, 3> high{highX, highY, highZ};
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

// Every channel checked, side by side by their ranges and then in order
// key by key where a range cannot vouch, so that the first channel that
// fails is the one named, as it would be one channel at a time.
void CheckChannels(const fs::path& out, std::vector<ChannelPlan>& channels) {
    std::vector<char> plain(channels.size());
    ParallelFor(channels.size(), kMostCheckHelpers, [&](std::size_t c) {
        const simhost::VectorChannel* before = c > 0 ? &channels[c - 1].bone->Translate() : nullptr;
        plain[c] = CheckByRange(channels[c], before);
    });
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (plain[c] == 0)
            CheckEveryKey(out, channels[c]);
}

// Whether two channels have their keys at the same ticks.
bool SameTicks(const simhost::VectorChannel& a, const simhost::VectorChannel& b) {
    if (a.KeyCount() != b.KeyCount())
        return false;
    TickCursor bTick(&b);
    bool same = true;
    a.ForEachKey([&](const simhost::Key& key) { same = same && bTick.Next(key.tick); });
    return same;
}

// One input accessor per distinct tick sequence. A channel with the ticks
// of the one before it (the scan compared them) shares its input; else a
// candidate with the same hash is compared exactly with the first channel
// of its group, key by key.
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
            if (SameTicks(keys, *plan.inputs[it->second].keys)) {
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
}

}  // namespace

AnimationPlan PlanAnimation(const fs::path& out, const SceneFile& scene,
                            const simhost::Model& model) {
    std::unordered_map<const simhost::Bone*, std::size_t> nodeOfBone;
    for (std::size_t i = 0; i < scene.boneOfNode.size(); ++i)
        nodeOfBone.emplace(scene.boneOfNode[i], i);
    AnimationPlan plan;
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
        plan.channels.push_back(channel);
    }
    CheckChannels(out, plan.channels);
    GroupInputs(plan);
    return plan;
}

}  // namespace vibrel::gltf::internal
