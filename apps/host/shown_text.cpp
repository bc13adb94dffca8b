#include "apps/host/shown_text.h"

#include "apps/host/utf8.h"

namespace vibrel::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Characters that show nothing of their own but change how the text around
// them is laid out: the bidirectional controls, which can make a name read
// backwards, the zero-width ones, the line and paragraph separators and the
// byte-order mark.
struct Range {
    char32_t first;
    char32_t last;
};
constexpr Range kFormatCharacters[] = {
    {0x061C, 0x061C}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF},
};

bool IsFormatCharacter(char32_t code) {
    for (const Range& range : kFormatCharacters)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

void AppendHex(std::string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xFu];
}

// \x1b for a byte.
void AppendByteEscape(std::string& out, unsigned value) {
    out += "\\x";
    AppendHex(out, value, 2);
}

// \u009b for a C1 character, \u202e for a format character.
void AppendCharacterEscape(std::string& out, char32_t code) {
    out += "\\u";
    AppendHex(out, static_cast<unsigned>(code), 4);
}

}  // namespace

std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            AppendByteEscape(out, c);
            ++at;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        char32_t code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        if (length == 0) {
            AppendByteEscape(out, c);
            ++at;
        } else if (code < 0xA0 || IsFormatCharacter(code)) {
            AppendCharacterEscape(out, code);
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace vibrel::host
