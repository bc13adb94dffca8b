#include "dynamics/keyframes.h"

#include <cmath>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dynamics/key_window.h"
#include "dynamics/master_motion.h"
#include "dynamics/numeric.h"
#include "rig/rig.h"

namespace {

// A bone's translate channel and the working value written into it.
struct Track {
    HVectorProperty* channel;
    Vector value;
};

// What stays the same for every spring of one run.
// The frames the generator keys: the window's clock (the one the master's
// motion is sampled on too), how many frames follow the first, and the
// first one's tick.
struct Window {
    FrameClock clock;
    float frameCount;
    std::int64_t beginTick;
};

Time AsTime(std::int64_t ticks) {
    return Time::FromTicks(static_cast<std::int32_t>(ticks));
}

Track OpenTrack(HBone* bone, Time beginTick) {
    HVectorProperty* channel = bone->GetTransform()->GetTranslate();
    Track track{channel, channel->GetValue(beginTick)};
    channel->StoreValue(beginTick, track.value, 0);
    return track;
}

// A spring's tracks: the moving attach bone and the segments in the dummy's
// child order, each holding the value that the frames start from.
struct SpringTracks {
    Track moving;
    std::vector<Track> segments;
    bool top;
};

// The spring's values for one instant, worked out before any is stored.
struct Pose {
    Vector moving;
    std::vector<Vector> segments;
};

// `base` with `offset` added to y in double precision; false when the result
// would not be finite, so that nothing of the kind is ever stored.
bool OffsetY(const Vector& base, double offset, Vector& out) {
    const float y = static_cast<float>(base.y + offset);
    if (!std::isfinite(y))
        return false;
    out = base;
    out.y = y;
    return true;
}

// `out`'s x and z moved from `base`'s by the sway; false when one would not
// be finite.
bool OffsetAcross(const Vector& base, double x, double z, Vector& out) {
    const float nextX = static_cast<float>(base.x + x);
    const float nextZ = static_cast<float>(base.z + z);
    if (!std::isfinite(nextX) || !std::isfinite(nextZ))
        return false;
    out.x = nextX;
    out.z = nextZ;
    return true;
}

// How far the moving end stands from where its tracks stand: along the
// spring's axis, and across it while the spring sways.
struct Offset {
    double along = 0;
    double x = 0;
    double z = 0;
    bool sways = false;
};

// The spring `d` away from where its tracks stand: the moving end by `d`, the
// segments by their share of it. The segment next to the moving end takes the
// whole share times its factor; the far one keeps its place, so a swaying
// coil leans as a whole. False when a value would not be finite, so that a
// frame is stored whole or not at all.
bool Displaced(const SpringTracks& t, const Offset& d, Pose& pose) {
    if (!OffsetY(t.moving.value, d.along, pose.moving))
        return false;
    if (d.sways && !OffsetAcross(t.moving.value, d.x, d.z, pose.moving))
        return false;
    const int n = static_cast<int>(t.segments.size());
    const int last = n - 1;
    // A lone segment is both ends' neighbour; it keeps its place rather than
    // divide by zero.
    const auto shareOf = [last](double offset) {
        return last > 0 ? static_cast<float>(offset / last) : 0.0f;
    };
    const float share = shareOf(d.along);
    const float shareX = shareOf(d.x);
    const float shareZ = shareOf(d.z);
    for (int j = 0; j < n; ++j) {
        const auto index = static_cast<std::size_t>(j);
        const double factor = t.top ? j : last - j;
        const Vector& base = t.segments[index].value;
        Vector& out = pose.segments[index];
        if (!OffsetY(base, factor * share, out))
            return false;
        if (d.sways && !OffsetAcross(base, factor * shareX, factor * shareZ, out))
            return false;
    }
    return true;
}

// Keys the pose at `time`: the moving end first, then from the segment beside
// it to the far one.
void StorePose(const SpringTracks& t, const Pose& pose, Time time) {
    t.moving.channel->StoreValue(time, pose.moving, 0);
    const std::size_t n = t.segments.size();
    if (t.top) {
        for (std::size_t j = n; j-- > 0;)
            t.segments[j].channel->StoreValue(time, pose.segments[j], 0);
    } else {
        for (std::size_t j = 0; j < n; ++j)
            t.segments[j].channel->StoreValue(time, pose.segments[j], 0);
    }
}

// A number of each frame, worked out by the first spring of a run that needs
// it and read by the others: every spring of one run has the same parameters
// and frames, so the frames' ticks, and the displacements of the springs let
// go from rest, are the same numbers for each. Bounded, so that a run of
// millions of frames works the rest out spring by spring rather than hold a
// large table.
template <class T>
class FrameTable {
public:
    static constexpr std::size_t kMostFrames = std::size_t{1} << 21;  // 16 MiB of doubles

    explicit FrameTable(const Window& w) {
        const double frames = std::floor(static_cast<double>(w.frameCount)) + 1;
        if (frames < 1)
            return;
        const std::size_t room = frames < static_cast<double>(kMostFrames)
                                     ? static_cast<std::size_t>(frames)
                                     : kMostFrames;
        // Without the room the springs work their numbers out themselves.
        try {
            values_.reserve(room);
        } catch (const std::bad_alloc&) {
        }
    }

    // Frame `i`'s number, from the table where it is there, else from
    // `compute`, which the table then keeps if `i` is its next entry.
    template <class F>
    T At(std::size_t i, F&& compute) {
        if (i < values_.size())
            return values_[i];
        const T value = compute();
        if (i == values_.size() && values_.size() < values_.capacity())
            values_.push_back(value);
        return value;
    }

private:
    std::vector<T> values_;
};

// What the springs of one run share.
struct SharedFrames {
    explicit SharedFrames(const Window& w) : ticks(w), released(w), freeOfFollower(w) {}
    FrameTable<std::int64_t> ticks;
    FrameTable<double> released;  // the displacements of a spring let go from rest
    // The unrounded deflection of a following spring let go from its extra
    // deflection, before its answer to its own master's motion.
    FrameTable<double> freeOfFollower;
};

// The displacement of each frame in turn: the spring released from rest,
// plus, while it follows its master, its answer to the master's motion. A
// following spring is released from its extra deflection only: the sag
// under its weight is where it hangs, not a swing. Across its axis it has
// no release: it sways only in answer to the master.
class Displacements {
public:
    Displacements(const ParameterSet& p, const Window& w, const std::string& masterName,
                  SharedFrames& shared)
        : p_(p), frameStep_(w.clock.Step()), shared_(shared) {
        HBone* master = p.followMaster != 0 ? p.model->FindBone(masterName.c_str()) : nullptr;
        if (master != nullptr) {
            HVectorProperty* channel = master->GetTransform()->GetTranslate();
            forced_.emplace(Oscillator::Along(p), channel, w.clock);
            if (Sways(p)) {
                const Oscillator across = Oscillator::Across(p);
                swayX_.emplace(across, channel, w.clock, Axis::X);
                swayZ_.emplace(across, channel, w.clock, Axis::Z);
            }
        }
        amplitude_ = forced_ ? p.extraDeflection : ReleasedAmplitude(p);
    }

    Offset Next() {
        const std::int64_t frame = frame_++;
        const double fi = static_cast<double>(frame);
        const double exponent = fi * p_.decayRate * frameStep_;
        const double angle = fi * p_.dampedAngularFrequency * frameStep_;
        const auto at = static_cast<std::size_t>(frame);
        Offset d;
        if (!forced_) {
            d.along = shared_.released.At(at, [&] {
                return ReleasedDisplacement(amplitude_, p_.decayRate, p_.dampedAngularFrequency,
                                            exponent, angle);
            });
            return d;
        }
        const double free = shared_.freeOfFollower.At(at, [&] {
            return ReleasedDeflection(amplitude_, p_.decayRate, p_.dampedAngularFrequency, exponent,
                                      angle);
        });
        d.along = RoundToDecimals(free + forced_->Next(), kDisplacementDecimals);
        if (swayX_) {
            d.sways = true;
            d.x = RoundToDecimals(swayX_->Next(), kDisplacementDecimals);
            d.z = RoundToDecimals(swayZ_->Next(), kDisplacementDecimals);
        }
        return d;
    }

private:
    const ParameterSet& p_;
    double frameStep_;
    SharedFrames& shared_;
    double amplitude_ = 0;
    std::optional<ForcedMotion> forced_;
    std::optional<ForcedMotion> swayX_;
    std::optional<ForcedMotion> swayZ_;
    std::int64_t frame_ = 0;
};

void WriteSpring(const ParameterSet& p, const Window& w, const std::string& masterName,
                 SharedFrames& shared, HProgressBar* progressBar, const ProgressTexts& texts) {
    const SpringBones bones = FindSpringBones(p.model, masterName.c_str());
    // The dialog refuses a spring with a missing companion; the generator
    // still never touches one.
    if (!bones.Complete())
        return;

    const Time beginTick = AsTime(w.beginTick);
    const int n = CountSegments(bones.dummy);
    std::vector<Track> segments;
    segments.reserve(static_cast<std::size_t>(n));
    int j = 0;
    for (HBone* b = bones.dummy->GetChildBone(); b != nullptr; b = b->GetSiblingBone(), ++j) {
        segments.push_back(OpenTrack(b, beginTick));
        if (progressBar != nullptr)
            progressBar->SetProgress(static_cast<int>(static_cast<double>(j) / n * 100));
    }
    const Track lower = OpenTrack(bones.lowerAttach, beginTick);
    const Track upper = OpenTrack(bones.upperAttach, beginTick);
    const bool top = p.attachTop != 0;
    SpringTracks tracks{top ? upper : lower, std::move(segments), top};
    Pose pose{tracks.moving.value, {}};
    pose.segments.reserve(tracks.segments.size());
    for (const Track& segment : tracks.segments)
        pose.segments.push_back(segment.value);

    // The static pre-deflection moves where every frame starts from.
    if (p.considerWeightDeflection != 0 && p.extraDeflection != 0) {
        if (!Displaced(tracks, Offset{p.weightDeflection}, pose))
            return;
        StorePose(tracks, pose, beginTick);
        tracks.moving.value = pose.moving;
        for (std::size_t k = 0; k < tracks.segments.size(); ++k)
            tracks.segments[k].value = pose.segments[k];
    }

    if (progressBar != nullptr)
        progressBar->SetMessage1(texts.createKeyframes.c_str());
    Displacements displacements(p, w, masterName, shared);
    // Each frame holds the position: its displacement from where the frames
    // start, never a sum over the frames before it. The spring is let go from
    // rest, so the first frames leave the release point smoothly.
    for (std::int64_t i = 0; static_cast<double>(i) <= w.frameCount; ++i) {
        const double fi = static_cast<double>(i);
        const Offset d = displacements.Next();
        const std::int64_t tick =
            shared.ticks.At(static_cast<std::size_t>(i), [&] { return w.clock.Tick(fi); });
        // Frames beyond what a Time can hold are left out rather than wrapped.
        if (tick > kMaxTicks)
            break;
        if (!Displaced(tracks, d, pose))
            break;
        StorePose(tracks, pose, AsTime(tick));
        if (progressBar != nullptr) {
            // A single frame is the whole run.
            const int percent = w.frameCount > 0 ? static_cast<int>(fi / w.frameCount * 100) : 100;
            progressBar->SetProgress(percent);
        }
    }
}

}  // namespace

int GenerateKeyframes(const ParameterSet& p, HProgressBar*& progressBar,
                      const ProgressTexts& texts) {
    progressBar = GetProgressBar();
    if (progressBar != nullptr) {
        progressBar->Initialize();
        progressBar->SetMessage1("");
        progressBar->SetMessage2("");
    }

    // A frame rate below 1 has no frames to write; the driver refuses it
    // before the dialog, so this only keeps the core from dividing by it.
    if (p.framesPerSecond >= 1 && p.model != nullptr) {
        const int fps = p.framesPerSecond;
        const KeyWindow window = KeyWindowOf(fps, p.beginTime, p.endTime, p.settleTime);
        Window w{};
        w.clock = FrameClock{fps, window.beginFrame};
        w.frameCount = window.frameCount;
        w.beginTick = w.clock.Tick(0);

        if (w.beginTick >= kMinTicks && w.beginTick <= kMaxTicks) {
            SharedFrames shared(w);
            auto write = [&](const std::string& name) {
                if (progressBar != nullptr) {
                    progressBar->SetMessage1(texts.createChannels.c_str());
                    progressBar->SetMessage2(name.c_str());
                }
                WriteSpring(p, w, name, shared, progressBar, texts);
            };
            if (AnimatesEverySpring(p)) {
                ForEachSpring(p.model, [&](HBone*, const std::string& name) { write(name); });
            } else if (p.selectedMaster != nullptr) {
                write(p.selectedMaster->GetName());
            }
        }
    }

    if (progressBar != nullptr) {
        progressBar->Uninitialize();
        progressBar = nullptr;
    }
    GetHProject()->UpdateAllViews(1);
    RefreshAllTrees();
    return 1;
}
