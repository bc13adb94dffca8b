// UTF-8 read one sequence at a time, for the texts vibrel-host shows on a
// terminal and writes into its reports: both must tell a broken byte from a
// character the same way.
#pragma once

#include <cstddef>
#include <string_view>

namespace vibrel::host {

// The length of the UTF-8 sequence at `at` (1 for ASCII) with its code point
// in `code`; 0 when the bytes there are not UTF-8: a stray continuation byte,
// a cut sequence, an overlong form, a surrogate or a value past U+10FFFF.
inline std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& code) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    struct Form {
        unsigned firstLead, lastLead, leadBits;
        char32_t minimum;
        std::size_t length;
    };
    static constexpr Form kForms[] = {{0x00, 0x7F, 0x7F, 0x00, 1},
                                      {0xC2, 0xDF, 0x1F, 0x80, 2},
                                      {0xE0, 0xEF, 0x0F, 0x800, 3},
                                      {0xF0, 0xF4, 0x07, 0x10000, 4}};
    const unsigned lead = byte(at);
    const Form* form = nullptr;
    for (const Form& f : kForms)
        if (lead >= f.firstLead && lead <= f.lastLead)
            form = &f;
    if (form == nullptr || at + form->length > text.size())
        return 0;
    code = lead & form->leadBits;
    for (std::size_t i = 1; i < form->length; ++i) {
        if ((byte(at + i) & 0xC0u) != 0x80u)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    if (code < form->minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return form->length;
}

}  // namespace vibrel::host
