// Time text for the host's dialogs. Writing tries frame counts with more and
// more decimals and keeps the first whose text reads back as the same ticks.

#include "simhost/fileio/time_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "host/scene.h"
#include "simhost/text_chars.h"

namespace simhost {
namespace {

using text::IsDigit;
using text::IsSpace;

constexpr std::int64_t kTicksPerSecond = Time::kTicksPerSecond;
// Both int32 limits are exact as doubles, so the range test in TicksFromFrames has no rounding of
// its own.
constexpr double kMinTicks = std::numeric_limits<std::int32_t>::min();
constexpr double kMaxTicks = std::numeric_limits<std::int32_t>::max();

constexpr int kSecondsPerMinute = 60;
constexpr int kMinutesPerHour = 60;
constexpr std::size_t kMaxSmpteFields = 4;  // hh:mm:ss:ff
constexpr int kSmpteFieldWidth = 2;

// A tick is at least 1/135000 of a frame, so six decimals always tell ticks
// apart; the rest is margin.
constexpr int kMaxDecimals = 12;

// A rate of zero or less counts as 1, which keeps the divisions by the rate defined.
int EffectiveRate(int framesPerSecond) {
    return std::max(framesPerSecond, 1);
}
bool IsSmpte(int timeMode) {
    return timeMode == kTimeModeSmpte;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Digits with an optional fraction ("12", "12.5", ".5", "12."), the whole of
// `text`, no sign or exponent.
std::optional<double> ReadUnsigned(std::string_view text, bool allowFraction) {
    // Counts digits on both sides of the point, so "." alone is refused while ".5" and "12." pass.
    std::size_t digits = 0;
    bool wholeIsZero = true;
    std::size_t i = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
        wholeIsZero = wholeIsZero && text[i] == '0';
    if (allowFraction && i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && IsDigit(text[i]); ++i)
            ++digits;
    }
    // This check comes before from_chars because that function would also take "-1", "1e5" or
    // "inf".
    if (digits == 0 || i != text.size())
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars gives the same error for too large and too small. With only zeros before the
    // point the number can only be too small; otherwise it is an overflow and is refused below.
    if (error == std::errc::result_out_of_range && wholeIsZero)
        return 0.0;  // a fraction too small for a double
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Frames to ticks: seconds x 135000, half away from zero, inside the tick range.
std::optional<std::int32_t> TicksFromFrames(double frames, int framesPerSecond) {
    const double seconds = frames / framesPerSecond;
    const double x = seconds * static_cast<double>(kTicksPerSecond);
    if (!std::isfinite(x))
        return std::nullopt;
    // Adding or taking a half before cutting off the fraction sends 2.5 to 3 and -2.5 to -3.
    const double rounded = std::trunc(x >= 0.0 ? x + 0.5 : x - 0.5);
    // Tested before the cast, since converting a double outside the int32 range is undefined.
    if (rounded < kMinTicks || rounded > kMaxTicks)
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

// One sign is taken off here and ReadUnsigned accepts none, so "+-5" and "- 5" are refused.
std::optional<double> ReadFrameNumber(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::optional<double> frames = ReadUnsigned(text, true);
    if (!frames)
        return std::nullopt;
    return negative ? -*frames : *frames;
}

// Only a leading minus is accepted, and it applies to the whole time, not to its first field.
std::optional<double> ReadSmpte(std::string_view text, int framesPerSecond) {
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    // Fields from the right: frames, seconds, minutes, hours.
    std::array<double, kMaxSmpteFields> fields{};
    std::size_t count = 0;
    while (true) {
        // A fifth field is refused before it could be written past the end of the array.
        if (count == kMaxSmpteFields)
            return std::nullopt;
        const std::size_t colon = text.rfind(':');
        const std::size_t begin = colon == std::string_view::npos ? 0 : colon + 1;
        // Only the rightmost field, the frames, may have a fraction. An empty field, as in "1::2",
        // has no digits and is refused.
        const std::optional<double> field = ReadUnsigned(text.substr(begin), count == 0);
        if (!field)
            return std::nullopt;
        fields[count++] = *field;
        if (colon == std::string_view::npos)
            break;
        text = text.substr(0, colon);
    }
    const double frames = fields[0];
    const double seconds = fields[1];
    const double minutes = fields[2];
    const double hours = fields[3];
    // The leftmost field given has no upper limit; those to its right must stay below their unit.
    // At 30 frames per second "90:15" is 90 x 30 + 15 = 2715 frames, but "1:30" is refused because
    // 30 frames make a full second.
    if (count > 1 && !(frames < framesPerSecond))
        return std::nullopt;
    if (count > 2 && !(seconds < kSecondsPerMinute))
        return std::nullopt;
    if (count > 3 && !(minutes < kMinutesPerHour))
        return std::nullopt;
    const double total =
        ((hours * kMinutesPerHour + minutes) * kSecondsPerMinute + seconds) * framesPerSecond +
        frames;
    return negative ? -total : total;
}

// A frame count rounded to some decimals: whole + fraction / 10^decimals.
struct FrameCount {
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
};

std::int64_t PowerOfTen(int n) {
    std::int64_t p = 1;
    for (int k = 0; k < n; ++k)
        p *= 10;
    return p;
}

std::string TwoDigits(std::int64_t n) {
    std::string text = std::to_string(n);
    // Pads but does not cut, so 100 hours or more take three digits.
    if (text.size() < kSmpteFieldWidth)
        text.insert(0, kSmpteFieldWidth - text.size(), '0');
    return text;
}

// Needs `fraction` below 10^decimals, or the padding length would wrap, and a rate above zero for
// SMPTE text.
std::string Render(FrameCount count, int decimals, bool negative, int framesPerSecond, bool smpte) {
    std::string fraction;
    if (decimals > 0) {
        fraction = std::to_string(count.fraction);
        // to_string drops leading zeros, so they are put back first: with 3 decimals, 50 becomes
        // "050", then "05" once trailing zeros go, then ".05".
        fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty())
            fraction.insert(0, 1, '.');
    }
    // A count that rounds to zero gets no minus sign.
    std::string text = negative && (count.whole != 0 || count.fraction != 0) ? "-" : "";
    if (!smpte)
        return text + std::to_string(count.whole) + fraction;
    // At 30 frames per second, 111694 whole frames are 3723 seconds and 4 frames, which gives
    // 01:02:03:04.
    const std::int64_t seconds = count.whole / framesPerSecond;
    const std::int64_t minutes = seconds / kSecondsPerMinute;
    return text + TwoDigits(minutes / kMinutesPerHour) + ":" +
           TwoDigits(minutes % kMinutesPerHour) + ":" + TwoDigits(seconds % kSecondsPerMinute) +
           ":" + TwoDigits(count.whole % framesPerSecond) + fraction;
}

}  // namespace

std::string FormatTime(Time time, int framesPerSecond, int timeMode) {
    const int fps = EffectiveRate(framesPerSecond);
    const bool smpte = IsSmpte(timeMode);
    // Widened to 64 bits before the sign is dropped, because the lowest int32 has no positive
    // counterpart in 32 bits.
    const std::int64_t ticks = time.GetTicks();
    const bool negative = ticks < 0;
    // |ticks| x fps stays below 2^62: the exact frame count times 135000.
    const std::int64_t scaled = (negative ? -ticks : ticks) * fps;
    const std::int64_t whole = scaled / kTicksPerSecond;
    const std::int64_t remainder = scaled % kTicksPerSecond;

    std::string text;
    // One tick at 30 frames per second is 0.00022 frames. Up to three decimals the candidates read
    // back as 0 ticks or as 5 and more; with four, 0.0002 gives 0.9 ticks, which rounds to 1, so
    // "0.0002" is returned.
    for (int decimals = 0; decimals <= kMaxDecimals; ++decimals) {
        const std::int64_t unit = PowerOfTen(decimals);
        const std::int64_t fractionScaled = remainder * unit;  // below 135000 x 10^12
        FrameCount nearest{whole, fractionScaled / kTicksPerSecond};
        const bool roundedUp = 2 * (fractionScaled % kTicksPerSecond) >= kTicksPerSecond;
        if (roundedUp)
            ++nearest.fraction;
        // A full fraction carries into the whole count. With no decimals `unit` is 1, so rounding
        // up goes straight there.
        if (nearest.fraction == unit)
            nearest = {nearest.whole + 1, 0};

        // Rounding to ticks moves the frame count a little, so a neighbour at
        // the same number of decimals may read back where the nearest does not.
        std::optional<FrameCount> below;
        // Zero has no neighbour below, since the sign is kept apart from the count.
        if (nearest.fraction > 0)
            below = FrameCount{nearest.whole, nearest.fraction - 1};
        else if (nearest.whole > 0)
            below = FrameCount{nearest.whole - 1, unit - 1};
        const FrameCount above = nearest.fraction + 1 == unit
                                     ? FrameCount{nearest.whole + 1, 0}
                                     : FrameCount{nearest.whole, nearest.fraction + 1};
        // After the nearest comes the neighbour on the side where the exact count lies: below if
        // it was rounded up, above if not.
        const std::array<std::optional<FrameCount>, 3> candidates =
            roundedUp ? std::array{std::optional(nearest), below, std::optional(above)}
                      : std::array{std::optional(nearest), std::optional(above), below};

        for (const std::optional<FrameCount>& candidate : candidates) {
            if (!candidate)
                continue;
            std::string attempt = Render(*candidate, decimals, negative, fps, smpte);
            Time back;
            // The test uses the real parser, so a change to the rounding or the accepted forms in
            // ParseTime also changes what is written here.
            if (ParseTime(attempt, fps, timeMode, back) && back == time)
                return attempt;
            // Keeps the very first attempt, the nearest count without decimals, as the fallback.
            if (text.empty())
                text = std::move(attempt);
        }
    }
    // Not reached for any tick count; the nearest whole frame is the best left.
    return text;
}

// `time` is assigned only on success. Modes other than SMPTE are read as a plain frame number.
bool ParseTime(std::string_view text, int framesPerSecond, int timeMode, Time& time) {
    const int fps = EffectiveRate(framesPerSecond);
    const std::string_view trimmed = Trim(text);
    const std::optional<double> frames =
        IsSmpte(timeMode) ? ReadSmpte(trimmed, fps) : ReadFrameNumber(trimmed);
    if (!frames)
        return false;
    const std::optional<std::int32_t> ticks = TicksFromFrames(*frames, fps);
    if (!ticks)
        return false;
    time = Time::FromTicks(*ticks);
    return true;
}

std::string TimeFormMessage(int framesPerSecond, int timeMode) {
    const int fps = EffectiveRate(framesPerSecond);
    // The example is one second in the current mode, so at 30 frames per second it reads
    // "00:00:01:00" or "30".
    const std::string oneSecond = FormatTime(Time::FromTicks(kTicksPerSecond), fps, timeMode);
    if (IsSmpte(timeMode))
        return "Please enter a time as hh:mm:ss:ff with 0 to " + std::to_string(fps - 1) +
               " frames, such as " + oneSecond + ".";
    const char* noun = timeMode == kTimeModeCels ? "cel" : "frame";
    return std::string("Please enter a ") + noun + " number, such as " + oneSecond + " or 12.5.";
}

// The limits go through FormatTime, so each one shown can be typed back in and read as the same
// ticks.
std::string TimeRangeMessage(Time minimum, Time maximum, int framesPerSecond, int timeMode) {
    const std::string from = FormatTime(minimum, framesPerSecond, timeMode);
    const std::string to = FormatTime(maximum, framesPerSecond, timeMode);
    if (IsSmpte(timeMode))
        return "Please enter a time from " + from + " to " + to + ".";
    const std::string noun = timeMode == kTimeModeCels ? "cel " : "frame ";
    return "Please enter a time from " + noun + from + " to " + noun + to + ".";
}

}  // namespace simhost
