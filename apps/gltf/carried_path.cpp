// The master's path through its ancestors, and its keys.
#include "apps/gltf/carried_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "host/types.h"

namespace vibrel::gltf {
namespace {

using internal::Mat3;
using internal::Vec3;
using nlohmann::json;
using samplers::Property;

// Evaluates the chain of nodes from the root down to one master and turns its motion into
// translate keys. The constructor reads the chain, collects its samplers root first and fixes the
// begin frame; PathAt relies on that setup for each position. ForEachKey steps from one sampler
// key tick to the next with NextBreak, asks Jumps and Bends what happens in between, and lets
// Refine split the stretches that are not straight. LargestTurnDegrees walks the same breaks but
// compares axis directions. The animated properties are held by pointer, so they must outlive the
// object.
constexpr Mat3 kIdentity{1, 0, 0, 0, 1, 0, 0, 0, 1};
// Axis samples between two key times, where the master may turn.
constexpr int kTurnSamples = 8;

// Matrices are column-major: m[3], m[4], m[5] are the image of the y axis, which is why the
// spring's axis is read from those three entries further down.
Vec3 Apply(const Mat3& m, const Vec3& v) {
    return {m[0] * v[0] + m[3] * v[1] + m[6] * v[2], m[1] * v[0] + m[4] * v[1] + m[7] * v[2],
            m[2] * v[0] + m[5] * v[1] + m[8] * v[2]};
}

// The product applies b first and then a, so a parent's frame goes on the left.
Mat3 Multiply(const Mat3& a, const Mat3& b) {
    Mat3 m{};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t r = 0; r < 3; ++r)
            m[3 * c + r] = a[r] * b[3 * c] + a[3 + r] * b[3 * c + 1] + a[6 + r] * b[3 * c + 2];
    return m;
}

// The inverse, or nothing for a frame that flattens space.
bool Invert(const Mat3& m, Mat3& out) {
    // The letters name the matrix row by row (a b c, d e f, g h i), so they pick every third entry
    // of the column-major array.
    const double a = m[0], b = m[3], c = m[6], d = m[1], e = m[4], f = m[7], g = m[2], h = m[5],
                 i = m[8];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!std::isfinite(det) || det == 0)
        return false;
    // These are the cofactors row by row. The inverse needs them transposed, and reading them as
    // column-major storage does just that, so no swap follows.
    const Mat3 rows{e * i - f * h,    -(d * i - f * g), d * h - e * g,
                    -(b * i - c * h), a * i - c * g,    -(a * h - b * g),
                    b * f - c * e,    -(a * f - c * d), a * e - b * d};
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = rows[k] / det;
    // A determinant that is tiny but not zero can still overflow the division, so the result is
    // checked as well. On false, out may already have been overwritten.
    for (const double v : out)
        if (!std::isfinite(v))
            return false;
    return true;
}

// The node's `key` as `n` numbers, where the reader found them (it checked
// their count and that they are finite).
void ReadRest(const json& node, const char* key, double* out, std::size_t n) {
    // A missing or misshapen member leaves out untouched, so the caller's defaults (no
    // translation, no turn, scale 1) stand.
    const auto found = node.find(key);
    if (found == node.end() || !found->is_array() || found->size() != n)
        return;
    for (std::size_t c = 0; c < n; ++c)
        if ((*found)[c].is_number())
            out[c] = (*found)[c].get<double>();
}

Mat3 RotationScale(const double q[4], const Vec3& s) {
    // Dividing by the length keeps a quaternion that is not of unit length from adding a scale of
    // its own. One of length zero has no direction and counts as no turn, leaving the scale alone.
    const double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0))
        return {s[0], 0, 0, 0, s[1], 0, 0, 0, s[2]};
    return internal::RotationScale({q[0] / length, q[1] / length, q[2] / length, q[3] / length}, s);
}

double AngleDegrees(const Vec3& a, const Vec3& b) {
    const double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    const double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    if (!(la > 0) || !(lb > 0))
        return 0;
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then give
    // NaN.
    const double cosine =
        std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb), -1.0, 1.0);
    return std::acos(cosine) * 180 / std::numbers::pi;
}

}  // namespace

CarriedPath::CarriedPath(const SceneFile& scene, const std::vector<std::ptrdiff_t>& parents,
                         std::size_t master, std::int32_t beginTick,
                         const AnimationOf& animationOf) {
    // Climbs from the master until a negative parent, then reverses, because WorldAt must apply
    // each parent before its child. The parents must form no cycle, or the climb would not end.
    std::vector<std::size_t> chain;
    for (std::ptrdiff_t n = static_cast<std::ptrdiff_t>(master); n >= 0;
         n = parents[static_cast<std::size_t>(n)])
        chain.push_back(static_cast<std::size_t>(n));
    std::reverse(chain.begin(), chain.end());
    Read(scene, chain, animationOf);
    if (scene.boneOfNode[master] != nullptr)
        masterName_ = scene.boneOfNode[master]->Name();
    if (master < scene.restTranslation.size())
        restTranslation_ = scene.restTranslation[master];
    const Node& own = chain_.back();
    const bool restIsIdentity = own.hasMatrix ? own.matrixLinear == kIdentity
                                              : own.rotation[0] == 0 && own.rotation[1] == 0 &&
                                                    own.rotation[2] == 0 && own.rotation[3] == 1 &&
                                                    own.scale == Vec3{1, 1, 1};
    // With no turn or scale of the master's own, the begin frame's inverse cancels the still
    // ancestors exactly, so the path equals the translation less its rest. The shortcut spares the
    // matrices and their rounding.
    plain_ = samplers_.size() == 1 && own.animated[0] == samplers_[0] && restIsIdentity;
    if (!Animated() || plain_)
        return;
    // The tick does not matter here, as the rest flag skips every sampler.
    restOrigin_ = WorldAt(0, true).origin;
    const Frame begin = WorldAt(beginTick);
    beginAxis_ = {begin.linear[3], begin.linear[4], begin.linear[5]};
    // PathAt needs this inverse for any path that is not plain. The error names the first sampler
    // of the chain, which exists because an unanimated chain has returned above.
    if (!Invert(begin.linear, toBegin_))
        samplers_[0]->where.Fail(internal::Quoted(masterName_) +
                                 " is scaled to nothing at the begin time: its spring has no axis");
}

void CarriedPath::Read(const SceneFile& scene, const std::vector<std::size_t>& chain,
                       const AnimationOf& animationOf) {
    const json* nodes = scene.document.contains("nodes") ? &scene.document["nodes"] : nullptr;
    for (const std::size_t n : chain) {
        Node node;
        if (nodes != nullptr && nodes->is_array() && n < nodes->size() && (*nodes)[n].is_object()) {
            const json& data = (*nodes)[n];
            ReadRest(data, "translation", node.translation.data(), 3);
            ReadRest(data, "rotation", node.rotation, 4);
            ReadRest(data, "scale", node.scale.data(), 3);
            if (data.contains("matrix")) {
                double matrix[internal::kMatrixSize] = {1, 0, 0, 0, 0, 1, 0, 0,
                                                        0, 0, 1, 0, 0, 0, 0, 1};
                ReadRest(data, "matrix", matrix, internal::kMatrixSize);
                node.hasMatrix = true;
                // Takes the upper three entries of the first three columns and skips matrix[3],
                // matrix[7] and matrix[11], the bottom row. The translation then comes from the
                // fourth column and replaces what was read before.
                node.matrixLinear = {matrix[0], matrix[1], matrix[2], matrix[4], matrix[5],
                                     matrix[6], matrix[8], matrix[9], matrix[10]};
                node.translation = {matrix[internal::kMatrixOrigin],
                                    matrix[internal::kMatrixOrigin + 1],
                                    matrix[internal::kMatrixOrigin + 2]};
            }
        }
        // The property's value is its slot in animated, and WorldAt reads slots 0, 1 and 2 as
        // translation, rotation and scale. Changing the enum's order would mix them up.
        for (const Property property :
             {Property::Translation, Property::Rotation, Property::Scale}) {
            const AnimatedProperty* animated = animationOf(n, property);
            node.animated[static_cast<int>(property)] = animated;
            if (animated != nullptr)
                samplers_.push_back(animated);
        }
        chain_.push_back(node);
    }
}

// Folds the chain from the root down, keeping the linear part and the origin apart. At the rest,
// or for a property without an animation, the node's own values are used.
CarriedPath::Frame CarriedPath::WorldAt(std::int32_t tick, bool rest) const {
    Frame frame{kIdentity, {0, 0, 0}};
    for (const Node& node : chain_) {
        Vec3 t = node.translation;
        double q[4] = {node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]};
        Vec3 s = node.scale;
        double value[4];
        // Overwrites out and returns true just when an animation supplies the property. The buffer
        // has four numbers, as a rotation needs, of which width are copied.
        const auto take = [&](int property, double* out, std::size_t width) {
            if (rest || node.animated[property] == nullptr)
                return false;
            node.animated[property]->sampler.At(tick, value);
            std::copy(value, value + width, out);
            return true;
        };
        take(0, t.data(), 3);
        // Both results are stored before they are tested: calling take inside the condition below
        // would skip the scale once a rotation was found.
        const bool turned = take(1, q, 4);
        const bool scaled = take(2, s.data(), 3);
        // A matrix is used as it stands while neither rotation nor scale is animated, which keeps
        // any shear that the two could not express.
        const Mat3 linear =
            node.hasMatrix && !turned && !scaled ? node.matrixLinear : RotationScale(q, s);
        // The translation goes through the parent's linear part, so this must precede the
        // multiplication below. Under a parent scaled by 2, a translation of 3 moves the origin by
        // 6.
        const Vec3 moved = Apply(frame.linear, t);
        for (std::size_t c = 0; c < 3; ++c)
            frame.origin[c] += moved[c];
        frame.linear = Multiply(frame.linear, linear);
    }
    return frame;
}

Vec3 CarriedPath::PathAt(std::int32_t tick) const {
    if (plain_) {
        double t[4];
        samplers_[0]->sampler.At(tick, t);
        return {(t[0] - restTranslation_.x) * kCentimetresPerMetre,
                (t[1] - restTranslation_.y) * kCentimetresPerMetre,
                (t[2] - restTranslation_.z) * kCentimetresPerMetre};
    }
    const Vec3 world = WorldAt(tick).origin;
    // The inverse belongs to the begin tick and stays fixed, so a later turn of an ancestor
    // appears as sideways motion. If the begin frame is scaled by 2, a world move of 0.02 m
    // becomes 0.01 m, or 1 cm.
    const Vec3 moved = Apply(toBegin_, {world[0] - restOrigin_[0], world[1] - restOrigin_[1],
                                        world[2] - restOrigin_[2]});
    return {moved[0] * kCentimetresPerMetre, moved[1] * kCentimetresPerMetre,
            moved[2] * kCentimetresPerMetre};
}

// The range is checked before the casts, since converting a double outside the range of float is
// undefined. The error names the master's own translation if that is animated, else the chain's
// first sampler.
simhost::Key CarriedPath::KeyOf(std::int32_t tick, const Vec3& cm) const {
    for (const double v : cm)
        if (!internal::FitsFloat(v)) {
            const Node& own = chain_.back();
            const AnimatedProperty* named =
                own.animated[0] != nullptr ? own.animated[0] : samplers_[0];
            named->where.Fail("the motion of " + internal::Quoted(masterName_) +
                              " is too large for the channels (it is not finite in centimetres)");
        }
    return {tick, static_cast<float>(cm[0]), static_cast<float>(cm[1]), static_cast<float>(cm[2])};
}

// Takes the smallest later key tick over all samplers. With keys at 0 and 10 in one and 0 and 4 in
// another, -1 gives 0, 0 gives 4, 4 gives 10 and 10 gives -1.
std::int64_t CarriedPath::NextBreak(std::int64_t tick) const {
    std::int64_t next = -1;
    for (const AnimatedProperty* a : samplers_) {
        const samplers::Sampler& s = a->sampler;
        const auto at = static_cast<std::int32_t>(std::max<std::int64_t>(tick, -1));
        std::size_t k = s.KeyAtOrBefore(at);
        // If the key found is at or before the tick, the following one is wanted. Otherwise the
        // tick lies before the sampler's first key, and that key is itself the break.
        if (s.TickOf(k) <= tick) {
            if (k + 1 >= s.Count())
                continue;
            ++k;
        }
        if (next < 0 || s.TickOf(k) < next)
            next = s.TickOf(k);
    }
    return next;
}

bool CarriedPath::Bends(std::int32_t tick) const {
    for (const AnimatedProperty* a : samplers_) {
        const samplers::Sampler& s = a->sampler;
        const std::size_t k = s.KeyAtOrBefore(tick);
        // A sampler that has not begun, or whose value does not change after this key, is constant
        // over the stretch and cannot bend it.
        if (s.TickOf(k) > tick || !s.ChangesAfter(k))
            continue;
        // Linear translations carried through constant frames add up to a straight line. Anything
        // else may bend, and a needless true costs just the samples Refine takes.
        if (a->property != Property::Translation || s.Kind() != samplers::Interpolation::Linear)
            return true;
    }
    return false;
}

bool CarriedPath::Jumps(std::int32_t next) const {
    for (const AnimatedProperty* a : samplers_) {
        const samplers::Sampler& s = a->sampler;
        const std::size_t k = s.KeyAtOrBefore(next);
        // The first key (k of 0) is no jump, as no earlier key holds a different value before it.
        if (s.Kind() == samplers::Interpolation::Step && k > 0 && s.TickOf(k) == next)
            return true;
    }
    return false;
}

// Passes on the keys strictly between t0 and t1; the two ends are the caller's. It returns false
// as soon as the callback does.
bool CarriedPath::Refine(std::int32_t t0, const Vec3& p0, std::int32_t t1, const Vec3& p1,
                         const std::function<bool(const simhost::Key&)>& key) const {
    const std::int64_t span = static_cast<std::int64_t>(t1) - t0;
    if (span < 2)
        return true;
    bool straight = true;
    for (int quarter = 1; quarter <= 3 && straight; ++quarter) {
        // Quarters round down to whole ticks: a span of 10 is tested at offsets 2, 5 and 7, and a
        // span of 2 at offset 1, its first quarter falling on t0. The fraction u is taken from the
        // rounded tick so the comparison stays exact.
        const auto t = static_cast<std::int32_t>(t0 + span * quarter / 4);
        if (t == t0)
            continue;
        const Vec3 p = PathAt(t);
        const double u = static_cast<double>(t - t0) / static_cast<double>(span);
        for (std::size_t c = 0; c < 3; ++c)
            straight =
                straight && std::fabs(p[c] - (p0[c] + u * (p1[c] - p0[c]))) <= kPathToleranceCm;
    }
    if (straight)
        return true;
    // With a span of at least 2 the middle lies strictly inside, so both halves are shorter and
    // the recursion ends. Left half, middle, right half is the order that keeps the ticks
    // ascending.
    const auto middle = static_cast<std::int32_t>(t0 + span / 2);
    const Vec3 pm = PathAt(middle);
    return Refine(t0, p0, middle, pm, key) && key(KeyOf(middle, pm)) &&
           Refine(middle, pm, t1, p1, key);
}

// Step keys at 0 and 10 give keys at 0, 9 and 10: the one at 9 holds the old value, so that linear
// interpolation changes it within one tick. Without animation there are no keys and the result is
// true.
bool CarriedPath::ForEachKey(const std::function<bool(const simhost::Key&)>& key) const {
    std::int64_t at = Animated() ? NextBreak(-1) : -1;
    while (at >= 0) {
        const auto a = static_cast<std::int32_t>(at);
        const Vec3 pa = PathAt(a);
        if (!key(KeyOf(a, pa)))
            return false;
        const std::int64_t next = NextBreak(at);
        if (next < 0)
            break;
        // A held value goes on to the tick before the next one.
        const bool jumps = Jumps(static_cast<std::int32_t>(next));
        const auto end = static_cast<std::int32_t>(jumps ? next - 1 : next);
        // When the jump comes on the very next tick, end equals a, and a holding key would repeat
        // the key just given.
        if (end > a) {
            const Vec3 pe = PathAt(end);
            if (Bends(a) && !Refine(a, pa, end, pe, key))
                return false;
            // Without a jump, end is the next break, which the following round emits as its own
            // start.
            if (jumps && !key(KeyOf(end, pe)))
                return false;
        }
        at = next;
    }
    return true;
}

double CarriedPath::LargestTurnDegrees(std::int32_t from, std::int32_t to) const {
    bool turns = false;
    for (const AnimatedProperty* a : samplers_)
        turns = turns || a->property != Property::Translation;
    // Translations do not change an axis's direction, and a plain path never sets beginAxis_, so
    // both cases answer 0 before it is used.
    if (!turns || plain_ || to < from)
        return 0;
    const auto angleAt = [&](std::int64_t tick) {
        const Frame f = WorldAt(static_cast<std::int32_t>(tick));
        return AngleDegrees({f.linear[3], f.linear[4], f.linear[5]}, beginAxis_);
    };
    // Each stretch below is sampled from its start but not at its end, so the last tick is taken
    // here. A stretch from 0 to 80 is sampled at 0, 10 and so on to 70.
    double most = angleAt(to);
    std::int64_t at = from;
    while (at < to) {
        const std::int64_t next = NextBreak(at);
        const std::int64_t until = next < 0 ? to : std::min<std::int64_t>(next, to);
        for (int i = 0; i < kTurnSamples; ++i)
            most = std::max(most, angleAt(at + (until - at) * i / kTurnSamples));
        at = until;
    }
    return most;
}

}  // namespace vibrel::gltf
