#include "apps/host/shown_text.h"

#include "apps/host/utf8.h"

namespace vibrel::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// \x1b for a byte, \u009b for a C1 character.
void AppendEscape(std::string& out, bool character, unsigned value) {
    out += character ? "\\u00" : "\\x";
    out += kHexDigits[(value >> 4) & 0xFu];
    out += kHexDigits[value & 0xFu];
}

}  // namespace

std::string Shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, false, c);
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
            AppendEscape(out, false, c);
            ++at;
        } else if (code < 0xA0) {
            AppendEscape(out, true, static_cast<unsigned>(code));
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace vibrel::host
