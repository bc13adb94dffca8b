/*
 * Decides whether a web or mail address is acceptable, by looking at its characters alone; nothing
 * is looked up or opened. Both checks stop at the first failure and write `why` only then, so a
 * caller reads it only after false. Quoted accepts any text, including an address that failed.
 */
#include "simhost/fileio/address_check.h"

namespace simhost::detail {
namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

bool IsControl(char c) {
    constexpr unsigned char kFirstPrintable = 0x20;
    constexpr unsigned char kDelete = 0x7f;
    // Plain char may be signed, and bytes from 0x80 up would then be negative and count as control
    // characters; as unsigned they pass, so UTF-8 text stays intact.
    const auto byte = static_cast<unsigned char>(c);
    return byte < kFirstPrintable || byte == kDelete;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text)
        quoted += IsControl(c) ? '?' : c;
    return quoted + "\"";
}

bool CheckUrl(std::string_view url, std::string& why) {
    std::size_t schemeLength = 0;
    if (StartsWithNoCase(url, kHttp)) {
        schemeLength = kHttp.size();
    } else if (StartsWithNoCase(url, kHttps)) {
        schemeLength = kHttps.size();
    } else {
        why = "only http:// and https:// addresses are opened";
        return false;
    }
    if (url.size() == schemeLength) {
        why = "the address names no site";
        return false;
    }
    for (const char c : url) {
        if (IsControl(c)) {
            why = "the address holds a control character";
            return false;
        }
    }
    return true;
}

bool CheckEMail(std::string_view address, std::string& why) {
    std::size_t ats = 0;
    for (const char c : address) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-' ||
                           c == '@';
        if (!plain) {
            why = "only letters, digits and . _ + - @ are allowed in an e-mail address";
            return false;
        }
        if (c == '@')
            ++ats;
    }
    const std::size_t at = address.find('@');
    // The count is tested first, so `at` is a real position in the later tests. For "a@", at + 1
    // and the size are both 2, and it is refused.
    if (ats != 1 || at == 0 || at + 1 == address.size()) {
        why = "an e-mail address needs a name, one @ and a domain";
        return false;
    }
    // front() needs a non-empty address, which the test for one @ has already ensured.
    if (address.front() == '-') {
        why = "an e-mail address may not start with -";
        return false;
    }
    return true;
}

}  // namespace simhost::detail
