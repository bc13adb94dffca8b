// Value types shared with the host: Time (ticks) and Vector (three floats),
// and the host's length unit.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// The host's lengths (bone pivots, translate channels) are centimetres.
inline constexpr double kCentimetresPerMetre = 100.0;

// A signed 32-bit count of ticks, 135000 ticks per second.
class Time {
public:
    static constexpr std::int32_t kTicksPerSecond = 135000;
    // The tick range a Time holds: about 15907 seconds either way.
    static constexpr std::int32_t kMaxTicks = std::numeric_limits<std::int32_t>::max();
    static constexpr std::int32_t kMinTicks = std::numeric_limits<std::int32_t>::min();

    constexpr Time() = default;

    // The host's conversion from seconds: seconds x 135000 truncated toward
    // zero. Values outside the tick range saturate and NaN gives 0, so the
    // conversion itself can never wrap.
    explicit Time(double seconds) : ticks_(TruncateToTicks(seconds * kTicksPerSecond)) {}

    static constexpr Time FromTicks(std::int32_t ticks) {
        Time t;
        t.ticks_ = ticks;
        return t;
    }

    constexpr std::int32_t GetTicks() const { return ticks_; }
    constexpr double Seconds() const { return static_cast<double>(ticks_) / kTicksPerSecond; }

    friend constexpr bool operator==(Time a, Time b) { return a.ticks_ == b.ticks_; }
    friend constexpr auto operator<=>(Time a, Time b) { return a.ticks_ <=> b.ticks_; }

private:
    static std::int32_t TruncateToTicks(double x) {
        if (std::isnan(x))
            return 0;
        if (x >= static_cast<double>(kMaxTicks))
            return kMaxTicks;
        if (x <= static_cast<double>(kMinTicks))
            return kMinTicks;
        return static_cast<std::int32_t>(x);
    }

    std::int32_t ticks_ = 0;
};

struct Vector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    friend constexpr bool operator==(const Vector&, const Vector&) = default;
};
