// Reading samplers in place, and their values at a tick.
#include "apps/gltf/animation_samplers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "apps/common/gltf_codes.h"
#include "apps/gltf/gltf_internal.h"
#include "host/types.h"

namespace vibrel::gltf::samplers {
namespace {

using nlohmann::json;

// The size of one component as FloatView::At copies it, so it must stay equal to the size of a
// float.
constexpr std::size_t kFloatBytes = 4;
// Bounds both count and stride: the product of two numbers below 2^32 fits in 64 bits, which the
// range check in ReadView relies on.
constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
// Ticks are kept as std::int32_t, so this is the last one that TickOfSeconds can return without
// losing bits.
constexpr long long kLastTick = std::numeric_limits<std::int32_t>::max();
// Closer than this, two rotations are blended as vectors: slerp's sine
// would lose its digits.
constexpr double kNearlyParallel = 0.9995;

// Null means that the member is absent or that `object` is no object at all, so callers need not
// test the type first. A member that is present but holds JSON null still gives a pointer, and its
// type must be checked.
const json* Member(const json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

const json* ArrayOf(const json& object, const char* key) {
    const json* member = Member(object, key);
    return member != nullptr && member->is_array() ? member : nullptr;
}

// The member `key` as an index below `size`.
std::optional<std::size_t> IndexIn(const json& object, const char* key, std::size_t size) {
    // The unsigned test refuses negative numbers, fractions and texts before a value is taken. A
    // size of 0 refuses every index, which is how callers handle an array that is absent.
    const json* member = Member(object, key);
    if (member == nullptr || !member->is_number_unsigned() || member->get<std::uint64_t>() >= size)
        return std::nullopt;
    return static_cast<std::size_t>(member->get<std::uint64_t>());
}

// A count or offset: `fallback` when absent, more than any buffer holds when
// it is no whole number (so that the range checks refuse it).
std::uint64_t CountOf(const json& object, const char* key, std::uint64_t fallback) {
    const json* member = Member(object, key);
    if (member == nullptr)
        return fallback;
    return member->is_number_unsigned() ? member->get<std::uint64_t>()
                                        : std::numeric_limits<std::uint64_t>::max();
}

bool HeldByATime(double seconds) {
    // The order matters: llround runs only once the product is known to be in range, since its
    // result is unspecified for numbers it cannot hold. A NaN already fails the first comparison.
    // A product of 2147483646.6 passes and rounds to 2147483647, the last tick.
    return seconds >= 0 && seconds * Time::kTicksPerSecond < static_cast<double>(kLastTick) &&
           std::llround(seconds * Time::kTicksPerSecond) <= kLastTick;
}

// Accessor `index`, of `width` floats per element of glTF type `type`.
FloatView ReadView(const Where& where, std::size_t index, const char* type, std::size_t width) {
    const json& doc = where.scene->document;
    // The index is not checked here: the caller must have found it below the size of the accessors
    // array, as Sampler's constructor does through IndexIn.
    const json& accessor = (*ArrayOf(doc, "accessors"))[index];
    const std::string name = "accessor " + std::to_string(index);
    const json* component = Member(accessor, "componentType");
    const json* shape = Member(accessor, "type");
    // The types are looked at before any value is taken: a text or a float
    // where a whole number belongs is refused, never converted.
    if (component == nullptr || !component->is_number_integer() ||
        component->get<std::int64_t>() != gltf_codes::kComponentFloat || shape == nullptr ||
        !shape->is_string() || shape->get_ref<const std::string&>() != type)
        where.Fail(name + " is not of " + type + " floats");
    if (Member(accessor, "sparse") != nullptr)
        where.Fail(name + " is sparse, which is not read");
    // An absent count becomes 0 and one that is no whole number becomes the largest 64-bit value,
    // so the single test below refuses both.
    const std::uint64_t count = CountOf(accessor, "count", 0);
    if (count == 0 || count > kMost)
        where.Fail(name + " has no usable count");
    FloatView view;
    view.count = static_cast<std::size_t>(count);
    view.stride = width * kFloatBytes;
    // `first` stays null on this way out, and At then answers 0 for every element without using
    // the stride.
    if (Member(accessor, "bufferView") == nullptr)
        return view;  // all zeros, as glTF defines it
    const json* views = ArrayOf(doc, "bufferViews");
    const std::optional<std::size_t> viewIndex =
        IndexIn(accessor, "bufferView", views != nullptr ? views->size() : 0);
    if (!viewIndex)
        where.Fail(name + " names no buffer view");
    const json& bufferView = (*views)[*viewIndex];
    const std::optional<std::size_t> bufferIndex =
        IndexIn(bufferView, "buffer", where.scene->buffers.size());
    if (!bufferIndex)
        where.Fail(name + " lies in no buffer");
    const std::vector<unsigned char>& buffer = where.scene->buffers[*bufferIndex];
    const std::uint64_t elementBytes = width * kFloatBytes;
    const std::uint64_t stride = CountOf(bufferView, "byteStride", elementBytes);
    const std::uint64_t viewOffset = CountOf(bufferView, "byteOffset", 0);
    const std::uint64_t viewLength = CountOf(bufferView, "byteLength", 0);
    // The checks below run in order, so that no subtraction wraps: the view must start inside the
    // buffer before its length is compared with what remains. The last element needs no padding
    // after it: three elements of 12 bytes at a stride of 16 need 2 * 16 + 12 = 44 bytes, not 48.
    const std::uint64_t offset = CountOf(accessor, "byteOffset", 0);
    // Every figure is below 2^32 before it is multiplied, so nothing wraps.
    if (stride < elementBytes || stride > kMost || viewOffset > buffer.size() ||
        viewLength > buffer.size() - viewOffset || offset > viewLength ||
        (count - 1) * stride + elementBytes > viewLength - offset)
        where.Fail(name + " reaches beyond its buffer");
    // The view points into the scene's own buffer, so the scene must outlive it and its buffers
    // must not be resized while a Sampler is in use.
    view.first = buffer.data() + viewOffset + offset;
    view.stride = static_cast<std::size_t>(stride);
    // Each value is tested once here, so At and the interpolation can work without looking for NaN
    // or infinity again.
    for (std::size_t i = 0; i < view.count; ++i)
        for (std::size_t c = 0; c < width; ++c)
            if (!std::isfinite(view.At(i, c)))
                where.Fail(name + " holds a value that is not finite");
    return view;
}

Interpolation InterpolationOf(const Where& where, const json& sampler) {
    const json* member = Member(sampler, "interpolation");
    if (member == nullptr)
        return Interpolation::Linear;
    if (!member->is_string())
        where.Fail("a sampler's interpolation " + member->dump() + " is not a name");
    const std::string& name = member->get_ref<const std::string&>();
    if (name == "LINEAR")
        return Interpolation::Linear;
    if (name == "STEP")
        return Interpolation::Step;
    if (name == "CUBICSPLINE")
        return Interpolation::CubicSpline;
    where.Fail("interpolation " + internal::Quoted(name) + " is not known");
}

// The length must not be zero, or the division gives NaN. For the values stored at keys, Sampler's
// constructor has ruled that out.
void Normalise(double q[4]) {
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int c = 0; c < 4; ++c)
        q[c] /= length;
}

// The shorter way from `a` to `b` at `u`, both unit quaternions.
void Slerp(const double a[4], const double b[4], double u, double out[4]) {
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // A quaternion and its negative are the same rotation. With a cosine of -0.8 the blend goes
    // towards -b at 0.8 instead, which is the shorter arc; without the sign the bone would swing
    // the long way round.
    const double sign = cosine < 0 ? -1.0 : 1.0;
    cosine *= sign;
    double wa = 1 - u;
    double wb = u;
    // The plain weights 1 - u and u also stay when rounding has pushed the cosine above 1, where
    // acos would give NaN, and when the angle is 0, where the sine in the divisor would be 0.
    if (cosine < kNearlyParallel) {
        const double angle = std::acos(cosine);
        wa = std::sin((1 - u) * angle) / std::sin(angle);
        wb = std::sin(u * angle) / std::sin(angle);
    }
    for (int c = 0; c < 4; ++c)
        out[c] = wa * a[c] + sign * wb * b[c];
    // Needed for the vector blend, whose result lies inside the unit sphere; after a true slerp it
    // only removes rounding.
    Normalise(out);
}

}  // namespace

void Where::Fail(const std::string& what) const {
    internal::Fail(scene->path, "animation " + animation + ": " + what);
}

float FloatView::At(std::size_t element, std::size_t component) const {
    if (first == nullptr)
        return 0.0f;
    float value;
    // Copied by memcpy because the bytes in the buffer need not be aligned for a float. Neither
    // index is checked, so callers must stay below the count and width that ReadView was given.
    std::memcpy(&value, first + element * stride + component * kFloatBytes, kFloatBytes);
    return value;
}

// Rounds to the nearest tick and then narrows, so the seconds must have passed HeldByATime first.
std::int32_t TickOfSeconds(double seconds) {
    return static_cast<std::int32_t>(std::llround(seconds * Time::kTicksPerSecond));
}

Sampler::Sampler(const Where& where, const json& animation, std::size_t index, Property property)
    : width_(property == Property::Rotation ? 4 : 3) {
    // The index must already be valid for this animation's samplers array; SamplerOf provides such
    // an index.
    const json& sampler = (*ArrayOf(animation, "samplers"))[index];
    const json* accessors = ArrayOf(where.scene->document, "accessors");
    const std::size_t accessorCount = accessors != nullptr ? accessors->size() : 0;
    const std::optional<std::size_t> input = IndexIn(sampler, "input", accessorCount);
    const std::optional<std::size_t> output = IndexIn(sampler, "output", accessorCount);
    if (!input || !output)
        where.Fail("a sampler names no accessor");
    interpolation_ = InterpolationOf(where, sampler);
    times_ = ReadView(where, *input, "SCALAR", 1);
    values_ = ReadView(where, *output, width_ == 4 ? "VEC4" : "VEC3", width_);
    // Both tests are needed, as the division drops the remainder: 5 keys of a cubic spline take 15
    // values, and 16 would also give 5 but leaves 1 over and is refused.
    const std::size_t perKey = interpolation_ == Interpolation::CubicSpline ? 3 : 1;
    if (values_.count / perKey != times_.count || values_.count % perKey != 0)
        where.Fail("a sampler has " + std::to_string(times_.count) + " times but " +
                   std::to_string(values_.count) + " values");
    for (std::size_t k = 0; k < times_.count; ++k) {
        // Must come before TickOf, which is defined only for times in range. The key before this
        // one passed the same test on the previous turn.
        if (!HeldByATime(times_.At(k, 0)))
            where.Fail("a key time lies before 0 s or beyond what the host's time holds");
        // Ticks are compared, not seconds: two times that differ but round to one tick are
        // refused. KeyAtOrBefore searches by tick and needs the strict rise, and it also keeps the
        // span that At divides by above zero.
        if (k > 0 && !(TickOf(k) > TickOf(k - 1)))
            where.Fail("key times do not rise from tick to tick");
        if (width_ == 4) {
            double q[4];
            // Only the value (part 1) is tested. The tangents of a cubic spline may well be zero,
            // and they are never normalised.
            for (std::size_t c = 0; c < 4; ++c)
                q[c] = Number(k, 1, c);
            if (!(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3] > 0) ||
                !std::isfinite(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]))
                where.Fail("a rotation is no turn (its quaternion has no length)");
        }
    }
}

std::int32_t Sampler::TickOf(std::size_t key) const {
    return TickOfSeconds(times_.At(key, 0));
}

// Part 0 is the in-tangent, 1 the value and 2 the out-tangent. For key 2 of a cubic spline these
// are elements 6, 7 and 8; the other kinds store one element per key and have zero tangents.
double Sampler::Number(std::size_t key, std::size_t part, std::size_t c) const {
    // A cubic spline keeps in-tangent, value and out-tangent per key.
    if (interpolation_ != Interpolation::CubicSpline)
        return part == 1 ? values_.At(key, c) : 0.0;
    return values_.At(3 * key + part, c);
}

// Unlike Number, which gives the stored figures, this brings a rotation to unit length, as Slerp
// requires.
void Sampler::ValueOf(std::size_t key, double out[4]) const {
    for (std::size_t c = 0; c < width_; ++c)
        out[c] = Number(key, 1, c);
    if (width_ == 4)
        Normalise(out);
}

// A binary search for the first key after `tick`; the answer is the one before it. With keys at 0,
// 10 and 20 and tick 15, low moves to 2, high meets it there and key 1 is returned. A result of 0
// may also mean that the tick lies before the first key, so a caller that cares must compare.
std::size_t Sampler::KeyAtOrBefore(std::int32_t tick) const {
    std::size_t low = 0;
    std::size_t high = Count();  // the first key after `tick` lies in [low, high]
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (TickOf(middle) <= tick)
            low = middle + 1;
        else
            high = middle;
    }
    return low == 0 ? 0 : low - 1;
}

bool Sampler::ChangesAfter(std::size_t key) const {
    // A Step key holds its value until the next key's tick, so nothing changes between them even
    // if the next value differs. After the last key the value is held as well.
    if (key + 1 >= Count() || interpolation_ == Interpolation::Step)
        return false;
    for (std::size_t c = 0; c < width_; ++c) {
        // The stored figures are compared, so a rotation followed by its own negative counts as a
        // change although the turn is the same.
        if (Number(key, 1, c) != Number(key + 1, 1, c))
            return true;
        // Equal values are not enough for a spline: an out-tangent here or an in-tangent at the
        // next key bends the curve away and back between them.
        if (interpolation_ == Interpolation::CubicSpline &&
            (Number(key, 2, c) != 0 || Number(key + 1, 0, c) != 0))
            return true;
    }
    return false;
}

void Sampler::At(std::int32_t tick, double out[4]) const {
    const std::size_t k = KeyAtOrBefore(tick);
    // Takes care of ticks before the first key, on a key and after the last one, so below this
    // point key k + 1 exists and the tick lies strictly between the two.
    if (tick <= TickOf(k) || k + 1 == Count() || interpolation_ == Interpolation::Step) {
        ValueOf(k, out);
        return;
    }
    // The position is worked out from the stored seconds, while the keys were found by rounded
    // ticks. The two can differ by part of a tick, which may put u slightly outside 0 to 1; the
    // clamp keeps the value from running past a key.
    const double t0 = times_.At(k, 0);
    const double span = static_cast<double>(times_.At(k + 1, 0)) - t0;
    const double u =
        std::clamp((tick / static_cast<double>(Time::kTicksPerSecond) - t0) / span, 0.0, 1.0);
    if (interpolation_ == Interpolation::Linear) {
        double a[4], b[4];
        ValueOf(k, a);
        ValueOf(k + 1, b);
        if (width_ == 4) {
            Slerp(a, b, u, out);
            return;
        }
        for (std::size_t c = 0; c < width_; ++c)
            out[c] = a[c] + u * (b[c] - a[c]);
        return;
    }
    // glTF's cubic Hermite spline, its tangents scaled by the key span.
    const double u2 = u * u;
    const double u3 = u2 * u;
    // Each component is blended by itself, from the out-tangent of key k and the in-tangent of key
    // k + 1. At u = 0.5 both values weigh 0.5, and the tangents weigh span / 8 and -span / 8.
    for (std::size_t c = 0; c < width_; ++c)
        out[c] = (2 * u3 - 3 * u2 + 1) * Number(k, 1, c) +
                 span * (u3 - 2 * u2 + u) * Number(k, 2, c) +
                 (-2 * u3 + 3 * u2) * Number(k + 1, 1, c) + span * (u3 - u2) * Number(k + 1, 0, c);
    // Blending the four components separately does not keep unit length, so a rotation is
    // normalised afterwards.
    if (width_ == 4)
        Normalise(out);
}

namespace {

// The name goes into messages quoted and the index does not, so an animation named "3" can be told
// from the fourth unnamed one.
std::string AnimationName(const json& animation, std::size_t index) {
    const json* name = Member(animation, "name");
    if (name != nullptr && name->is_string())
        return internal::Quoted(name->get_ref<const std::string&>());
    return std::to_string(index);
}

// Only the exact name counts; an animation without a name, or with one that is no text, is treated
// as the input's.
bool IsOwn(const json& animation) {
    const json* name = Member(animation, "name");
    return name != nullptr && name->is_string() &&
           name->get_ref<const std::string&>() == internal::kAnimationName;
}

}  // namespace

void ForEachChannel(const SceneFile& scene, const std::function<void(const ChannelTarget&)>& f) {
    const json* animations = ArrayOf(scene.document, "animations");
    if (animations == nullptr)
        return;
    for (std::size_t a = 0; a < animations->size(); ++a) {
        const json& animation = (*animations)[a];
        const json* channels = ArrayOf(animation, "channels");
        if (IsOwn(animation) || channels == nullptr)
            continue;
        // This Where lives only for the current animation's turn, so a callback that needs the
        // place later must copy it. The animation, channel and path pointers lead into the
        // document and hold while it is unchanged.
        const Where where{&scene, AnimationName(animation, a)};
        for (const json& channel : *channels) {
            const json* target = Member(channel, "target");
            const json* path = target != nullptr ? Member(*target, "path") : nullptr;
            // The node is known to be below boneOfNode's size when `f` gets it, so callbacks may
            // index per-node lists without a check. Its bone may still be null.
            const std::optional<std::size_t> node =
                target != nullptr ? IndexIn(*target, "node", scene.boneOfNode.size())
                                  : std::nullopt;
            if (!node || path == nullptr || !path->is_string())
                continue;
            f({&animation, &channel, &where, *node, &path->get_ref<const std::string&>()});
        }
    }
}

std::size_t SamplerOf(const ChannelTarget& target) {
    const json* samplers = ArrayOf(*target.animation, "samplers");
    // An animation without a samplers array gives a size of 0, so it ends in the same failure as
    // an index out of range. Fail does not return, which is why the result can be dereferenced
    // afterwards.
    const std::optional<std::size_t> sampler =
        IndexIn(*target.channel, "sampler", samplers != nullptr ? samplers->size() : 0);
    if (!sampler)
        target.where->Fail("a channel names no sampler");
    return *sampler;
}

}  // namespace vibrel::gltf::samplers
