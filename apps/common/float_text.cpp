#include "apps/common/float_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace vibrel::text {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int kDigits = 9;
constexpr std::uint32_t kTenToThe8 = 100000000;
constexpr std::uint32_t kTenToThe9 = 1000000000;
constexpr int kMantissaBits = 23;
constexpr int kExponentBias = 127 + kMantissaBits;  // value = mantissa * 2^(biased - this)
constexpr std::uint32_t kExponentMask = 0xFF;
// The scales by 10^k the integer path takes: mantissa * 10^19 still fits in
// 88 bits.
constexpr int kMaxScale = 19;

constexpr std::uint64_t kPowersOfTen[kMaxScale + 1] = {1ull,
                                                       10ull,
                                                       100ull,
                                                       1000ull,
                                                       10000ull,
                                                       100000ull,
                                                       1000000ull,
                                                       10000000ull,
                                                       100000000ull,
                                                       1000000000ull,
                                                       10000000000ull,
                                                       100000000000ull,
                                                       1000000000000ull,
                                                       10000000000000ull,
                                                       100000000000000ull,
                                                       1000000000000000ull,
                                                       10000000000000000ull,
                                                       100000000000000000ull,
                                                       1000000000000000000ull,
                                                       10000000000000000000ull};

char* Standard(char* out, float value) {
    return std::to_chars(out, out + kMaxFloatChars, value, std::chars_format::general, kDigits).ptr;
}

// mantissa * 2^exponent * 10^scale rounded to an integer, ties to even, as
// printf rounds; false when the product is out of this path's reach.
bool Scaled(std::uint32_t mantissa, int exponent, int scale, std::uint64_t& digits) {
    if (scale < 0 || scale > kMaxScale)
        return false;
    const Wide product = static_cast<Wide>(mantissa) * kPowersOfTen[scale];
    if (exponent >= 0) {
        if (exponent > 40)
            return false;
        digits = static_cast<std::uint64_t>(product << exponent);
        return true;
    }
    const int shift = -exponent;
    if (shift >= 100)
        return false;
    const Wide whole = product >> shift;
    const Wide rest = product - (whole << shift);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    digits = static_cast<std::uint64_t>(whole);
    if (rest > half || (rest == half && (digits & 1) != 0))
        ++digits;
    return true;
}

// "00" to "99": two digits a step.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

std::size_t Size(int count) {
    return static_cast<std::size_t>(count);
}

char* PutPair(char* out, std::uint32_t twoDigits) {
    std::memcpy(out, kDigitPairs + 2 * twoDigits, 2);
    return out + 2;
}

// All nine digits of `digits` (below 10^9) at `out`, worked out in two
// halves that do not wait for each other.
void PutNine(char* out, std::uint32_t digits) {
    constexpr std::uint32_t kTenToThe4 = 10000;
    const std::uint32_t first = digits / kTenToThe8;
    const std::uint32_t rest = digits - first * kTenToThe8;
    const std::uint32_t high = rest / kTenToThe4;
    const std::uint32_t low = rest % kTenToThe4;
    out[0] = static_cast<char>('0' + first);
    PutPair(PutPair(PutPair(PutPair(out + 1, high / 100), high % 100), low / 100), low % 100);
}

// Nine significant digits `digits` (10^8 to 10^9 - 1) times 10^(exponent - 8)
// in "%g"'s form: trailing zeros dropped, fixed notation for exponents from
// -4 to 8, else d.ddde+XX. The digits are written once, where most of them
// stay; the text around them is fitted in after.
char* Compose(char* out, std::uint32_t digits, int exponent) {
    int count = kDigits;
    for (std::uint32_t d = digits; d % 10 == 0; d /= 10)
        --count;
    if (exponent >= -4 && exponent < 0) {
        const int zeros = -exponent - 1;
        PutNine(out + 2 + zeros, digits);
        out[0] = '0';
        out[1] = '.';
        std::memset(out + 2, '0', Size(zeros));
        return out + 2 + zeros + count;
    }
    PutNine(out + 1, digits);
    if (exponent >= 0 && exponent < kDigits) {
        // The integer part moves up into the free place and the point
        // follows it; where the integer part is all there is, the digits
        // past the significant ones are the zeros it needs.
        const int whole = exponent + 1;
        std::memmove(out, out + 1, Size(whole));
        if (count <= whole)
            return out + whole;
        out[whole] = '.';
        return out + count + 1;
    }
    out[0] = out[1];
    if (count > 1) {
        out[1] = '.';
        out += count + 1;
    } else {
        out += 1;
    }
    *out++ = 'e';
    *out++ = exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    return PutPair(out, static_cast<std::uint32_t>(magnitude));  // floats reach e+38
}

}  // namespace

char* WriteFloat9(char* out, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> kMantissaBits) & kExponentMask;
    const std::uint32_t fraction = bits & ((1u << kMantissaBits) - 1);
    const bool negative = (bits >> 31) != 0;
    if (biased == 0 && fraction == 0) {
        if (negative)
            *out++ = '-';
        *out++ = '0';
        return out;
    }
    // Subnormals, infinities and NaN are rare enough for the general path.
    if (biased == 0 || biased == kExponentMask)
        return Standard(out, value);
    const std::uint32_t mantissa = fraction | (1u << kMantissaBits);
    const int exponent = static_cast<int>(biased) - kExponentBias;
    // The value lies in [2^power, 2^(power+1)), so its decimal exponent is
    // floor(power * log10 2) or one more (78913 / 2^18 is log10 2 to within
    // what the float range needs).
    const int power = exponent + kMantissaBits;
    int decimal = (power * 78913) >> 18;
    std::uint64_t digits = 0;
    if (!Scaled(mantissa, exponent, kDigits - 1 - decimal, digits))
        return Standard(out, value);
    if (digits >= kTenToThe9) {
        ++decimal;
        if (!Scaled(mantissa, exponent, kDigits - 1 - decimal, digits))
            return Standard(out, value);
    }
    if (digits == kTenToThe9) {  // rounded up to the next power of ten
        digits = kTenToThe8;
        ++decimal;
    }
    if (negative)
        *out++ = '-';
    return Compose(out, static_cast<std::uint32_t>(digits), decimal);
}

}  // namespace vibrel::text
