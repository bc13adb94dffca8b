/*
 * Turns a URI into a relative path with forward slashes, or into the problem that stops it.
 * FileOfUri has the whole text decoded first and only then splits it at slashes, so an escaped
 * slash or dot counts like a plain one. The parts it keeps are views into the decoded text and are
 * copied when joined.
 */
#include "apps/gltf/gltf_uri.h"

#include <vector>

namespace vibrel::gltf::internal {
namespace {

constexpr int kHexBase = 16;
constexpr int kNoDigit = -1;

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return kNoDigit;
}

}  // namespace

bool PercentDecoded(std::string_view uri, std::string& out, std::string& escape) {
    constexpr std::size_t kEscapeChars = 3;
    out.reserve(uri.size());
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            out += uri[i];
            continue;
        }
        const int high = i + 1 < uri.size() ? HexDigit(uri[i + 1]) : kNoDigit;
        const int low = i + 2 < uri.size() ? HexDigit(uri[i + 2]) : kNoDigit;
        if (high == kNoDigit || low == kNoDigit) {
            escape = std::string(uri.substr(i, kEscapeChars));
            return false;
        }
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        out += static_cast<char>(high * kHexBase + low);
        // Skips the two digits, so decoded text is not decoded again: "%252F" becomes "%2F".
        i += 2;
    }
    return true;
}

UriFile FileOfUri(std::string_view uri) {
    UriFile file;
    std::string decoded;
    if (!PercentDecoded(uri, decoded, file.escape)) {
        file.problem = UriFile::Problem::BadEscape;
        return file;
    }
    if (decoded.empty() || decoded.front() == '/' || decoded.find('\0') != std::string::npos) {
        file.problem = UriFile::Problem::Outside;
        return file;
    }
    std::vector<std::string_view> parts;
    const std::string_view text(decoded);
    // The bound includes size(), where the part after a trailing slash is empty and dropped; end +
    // 1 then ends the loop.
    for (std::size_t begin = 0; begin <= text.size();) {
        std::size_t end = text.find('/', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view part = text.substr(begin, end - begin);
        if (part == "..") {
            // "a/../../b" pops a, then has nothing left to pop and is refused although b follows.
            if (parts.empty()) {
                file.problem = UriFile::Problem::Outside;
                return file;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        begin = end + 1;
    }
    if (parts.empty()) {
        file.problem = UriFile::Problem::Outside;
        return file;
    }
    for (const std::string_view part : parts)
        file.relative.append(file.relative.empty() ? "" : "/").append(part);
    return file;
}

}  // namespace vibrel::gltf::internal
