#include "apps/host/shown_text.h"

namespace vibrel::host {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// \x1b for a byte, \u009b for a C1 character.
void AppendEscape(std::string& out, bool character, unsigned value) {
    out += character ? "\\u00" : "\\x";
    out += kHexDigits[(value >> 4) & 0xFu];
    out += kHexDigits[value & 0xFu];
}

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, unsigned& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    struct Form {
        unsigned firstLead, lastLead, leadBits, minimum;
        std::size_t length;
    };
    static constexpr Form kForms[] = {
        {0xC2, 0xDF, 0x1F, 0x80, 2}, {0xE0, 0xEF, 0x0F, 0x800, 3}, {0xF0, 0xF4, 0x07, 0x10000, 4}};
    const unsigned lead = byte(at);
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (lead >= f.firstLead && lead <= f.lastLead)
            form = &f;
    if (form == nullptr)
        return 0;
    const std::size_t length = form->length;
    const unsigned minimum = form->minimum;
    code = lead & form->leadBits;
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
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
        unsigned code = 0;
        const std::size_t length = Utf8Sequence(text, at, code);
        if (length == 0) {
            AppendEscape(out, false, c);
            ++at;
        } else if (code < 0xA0) {
            AppendEscape(out, true, code);
            at += length;
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace vibrel::host
