// Length text for the host's dialogs. Reading is strict and locale-free;
// writing searches for the fewest significant digits that read back exactly.

#include "simhost/plugin/length_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <system_error>

#include "host/scene.h"
#include "simhost/text_chars.h"

namespace simhost {
namespace {

constexpr std::array<LengthUnit, 7> kLengthUnits = {{
    {kUnitCentimetre, "cm", 1.0},
    {kUnitMillimetre, "mm", 0.1},
    {kUnitMetre, "m", kCentimetresPerMetre},
    {kUnitInch, "in", 2.54},
    {kUnitFoot, "ft", 30.48},
    {kUnitYard, "yd", 91.44},
    {kUnitKilometre, "km", 100000.0},
}};
constexpr const LengthUnit& kCentimetres = kLengthUnits[0];

// Doubles from here on round to float infinity: the largest float plus half
// of its last place.
constexpr double kFloatOverflow = static_cast<double>(std::numeric_limits<float>::max()) + 0x1p103;

// A double always reads back from this many significant digits.
constexpr int kMaxSignificantDigits = std::numeric_limits<double>::max_digits10;

// Shown numbers use exponent notation only outside [1e-5, 1e15), given as the
// power of ten of the leading digit.
constexpr int kSmallestFixedPower = -5;
constexpr int kLargestFixedPower = 14;

// Caps a written exponent while reading; any cap beyond double's range will do.
constexpr int kExponentCap = 100000;

using text::IsDigit;
using text::IsSpace;

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t SkipSpaces(std::string_view text, std::size_t i) {
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    return i;
}

// Reads a decimal number from `text` at `i` and moves `i` past it. Only the
// grammar below is handed to from_chars, so hex, "inf" and "nan" never get in.
std::optional<double> ReadDecimal(std::string_view text, std::size_t& i) {
    if (i >= text.size())
        return std::nullopt;
    std::size_t pos = i;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    // from_chars takes '-' but not '+'.
    const std::size_t numberBegin = text[i] == '+' ? i + 1 : i;
    const bool negative = text[i] == '-';

    std::size_t digits = 0;
    // Power of ten of the first non-zero digit, before the exponent.
    std::optional<int> leadPower;
    int integerDigits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        if (!leadPower && text[pos] != '0')
            leadPower = 0;
        if (leadPower)
            ++integerDigits;
        ++pos;
        ++digits;
    }
    if (leadPower)
        leadPower = integerDigits - 1;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        int place = -1;
        while (pos < text.size() && IsDigit(text[pos])) {
            if (!leadPower && text[pos] != '0')
                leadPower = place;
            if (place > -kExponentCap)
                --place;
            ++pos;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;

    int exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t e = pos + 1;
        bool negativeExponent = false;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            negativeExponent = text[e] == '-';
            ++e;
        }
        // An 'e' without digits is not part of the number; what follows it
        // is then read, and refused, as a suffix.
        if (e < text.size() && IsDigit(text[e])) {
            while (e < text.size() && IsDigit(text[e])) {
                if (exponent < kExponentCap)
                    exponent = exponent * 10 + (text[e] - '0');
                ++e;
            }
            if (negativeExponent)
                exponent = -exponent;
            pos = e;
        }
    }

    double value = 0.0;
    const char* first = text.data() + numberBegin;
    const char* last = text.data() + pos;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range) {
        // Too small for a double is a zero length; too large is no length.
        if (!leadPower || *leadPower + exponent >= 0)
            return std::nullopt;
        value = negative ? -0.0 : 0.0;
    } else if (error != std::errc() || end != last) {
        return std::nullopt;
    }
    i = pos;
    return value;
}

const LengthUnit* UnitForSuffix(std::string_view suffix) {
    for (const LengthUnit& unit : kLengthUnits) {
        const std::string_view name = unit.suffix;
        if (name.size() != suffix.size())
            continue;
        bool same = true;
        for (std::size_t k = 0; k < name.size(); ++k)
            same = same && AsciiLower(suffix[k]) == name[k];
        if (same)
            return &unit;
    }
    return nullptr;
}

// A positive decimal: digits (no leading zeros) x 10^exponent. Trailing zeros
// stay until rendering, so that a step is one unit of the digit rounded to.
struct Decimal {
    std::string digits;
    int exponent = 0;
};

void DropTrailingZeros(Decimal& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
}

// `magnitude` (positive, finite) rounded to that many significant digits.
Decimal RoundToDigits(double magnitude, int significantDigits) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific, significantDigits - 1);
    // "d.ddde+xx" or, for one digit, "de+xx".
    Decimal d;
    const char* p = buffer.data();
    for (; *p != 'e'; ++p) {
        if (*p != '.')
            d.digits.push_back(*p);
    }
    int power = 0;
    std::from_chars(p + (p[1] == '+' ? 2 : 1), result.ptr, power);
    d.exponent = power - (significantDigits - 1);
    return d;
}

// The decimal one unit in the last digit away, or nothing when that is zero.
std::optional<Decimal> Step(Decimal d, int direction) {
    std::string& s = d.digits;
    std::size_t k = s.size();
    if (direction > 0) {
        while (k > 0 && s[k - 1] == '9')
            s[--k] = '0';
        if (k == 0)
            s.insert(s.begin(), '1');
        else
            ++s[k - 1];
    } else {
        while (k > 0 && s[k - 1] == '0')
            s[--k] = '9';
        --s[k - 1];  // digits never all zero, so k > 0 here
        const std::size_t lead = s.find_first_not_of('0');
        if (lead == std::string::npos)
            return std::nullopt;
        s.erase(0, lead);
    }
    return d;
}

std::string Render(Decimal d, bool negative) {
    DropTrailingZeros(d);
    std::string text = negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    const int leadPower = count - 1 + d.exponent;
    if (leadPower < kSmallestFixedPower || leadPower > kLargestFixedPower) {
        text += d.digits[0];
        // Appended, not prepended to a temporary string: GCC 12 warns falsely
        // (-Wrestrict) on "text" + std::string in optimised builds.
        if (count > 1)
            text.append(".").append(d.digits, 1);
        text.append("e").append(std::to_string(leadPower));
    } else if (d.exponent >= 0) {
        text += d.digits + std::string(static_cast<std::size_t>(d.exponent), '0');
    } else if (count + d.exponent > 0) {
        const auto point = static_cast<std::size_t>(count + d.exponent);
        text += d.digits.substr(0, point) + "." + d.digits.substr(point);
    } else {
        text += "0." + std::string(static_cast<std::size_t>(-(count + d.exponent)), '0') + d.digits;
    }
    return text;
}

std::string ShortestNumber(float centimetres, const LengthUnit& unit) {
    if (centimetres == 0.0f)
        return "0";
    const double shown = static_cast<double>(centimetres) / unit.centimetres;
    const bool negative = shown < 0.0;
    const double magnitude = std::abs(shown);
    const auto readsBack = [&](const std::string& text) {
        float back = 0.0f;
        return ParseLength(text, unit.code, back) && back == centimetres;
    };
    for (int digits = 1; digits <= kMaxSignificantDigits; ++digits) {
        // The digits nearest the value may miss where the float's interval is
        // lopsided (at a power of two); a neighbour may then still hit.
        const Decimal nearest = RoundToDigits(magnitude, digits);
        for (const auto& candidate :
             {std::optional(nearest), Step(nearest, -1), Step(nearest, 1)}) {
            if (!candidate)
                continue;
            std::string text = Render(*candidate, negative);
            if (readsBack(text))
                return text;
        }
    }
    // Not reached: the double's own digits give back the float it came from.
    return Render(RoundToDigits(magnitude, kMaxSignificantDigits), negative);
}

}  // namespace

const LengthUnit& LengthUnitFor(int measurementUnits) {
    for (const LengthUnit& unit : kLengthUnits) {
        if (unit.code == measurementUnits)
            return unit;
    }
    return kCentimetres;
}

std::string FormatLength(float centimetres, int measurementUnits) {
    if (!std::isfinite(centimetres))
        return {};
    const LengthUnit& unit = LengthUnitFor(measurementUnits);
    return ShortestNumber(centimetres, unit) + " " + unit.suffix;
}

bool ParseLength(std::string_view text, int measurementUnits, float& centimetres) {
    std::size_t i = SkipSpaces(text, 0);
    if (i == text.size())
        return false;
    const std::optional<double> number = ReadDecimal(text, i);
    if (!number)
        return false;
    i = SkipSpaces(text, i);
    const std::size_t suffixBegin = i;
    while (i < text.size() && !IsSpace(text[i]))
        ++i;
    const std::string_view suffix = text.substr(suffixBegin, i - suffixBegin);
    if (SkipSpaces(text, i) != text.size())
        return false;

    const LengthUnit* unit = &LengthUnitFor(measurementUnits);
    if (!suffix.empty()) {
        unit = UnitForSuffix(suffix);
        if (unit == nullptr)
            return false;
    }
    const double value = *number * unit->centimetres;
    if (!(std::abs(value) < kFloatOverflow))
        return false;
    centimetres = static_cast<float>(value);
    return true;
}

std::string LengthFormMessage(int measurementUnits) {
    const LengthUnit& unit = LengthUnitFor(measurementUnits);
    return std::string("Please enter a length, such as 2.5 or 2.5 ") + unit.suffix +
           " (units: mm, cm, m, km, in, ft, yd).";
}

std::string LengthRangeMessage(float minimumCm, float maximumCm, int measurementUnits) {
    return "Please enter a length from " + FormatLength(minimumCm, measurementUnits) + " to " +
           FormatLength(maximumCm, measurementUnits) + ".";
}

}  // namespace simhost
