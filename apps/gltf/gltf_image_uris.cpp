#include "apps/gltf/gltf_image_uris.h"

#include <string>
#include <string_view>
#include <system_error>

#include "apps/gltf/gltf_internal.h"
#include "apps/gltf/gltf_uri.h"

namespace vibrel::gltf::internal {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A folder as the file system reaches it, links resolved where it exists.
fs::path RealFolderOf(const fs::path& file) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).parent_path();
    const fs::path real = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : real;
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the URI starts with a scheme ("https:", "file:"): it names no file
// beside the scene.
bool HasScheme(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0 || !IsAlpha(uri[0]))
        return false;
    for (const char c : uri.substr(0, colon))
        if (!IsAlpha(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// A path as a relative URI: letters, digits, "-._~", the separators and the
// sub-delimiters a path may hold as they are, every other byte escaped (a
// colon too, which in a first segment would read as a scheme, and "+",
// which some readers take for a space).
std::string Encoded(std::string_view path) {
    static constexpr std::string_view kKept = "-._~/!$&'()*,;=@";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        if (IsAlpha(c) || IsDigit(c) || kKept.find(c) != std::string_view::npos) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xFu];
    }
    return out;
}

// The URI leading from `to` to the file `uri` names from `from`; the URI as
// it is when it names no file relative to its folder.
std::string Relocated(const fs::path& out, std::size_t image, const std::string& uri,
                      const fs::path& from, const fs::path& to) {
    if (uri.empty() || uri.starts_with(kDataUriPrefix) || HasScheme(uri) || uri.starts_with("/"))
        return uri;
    const std::size_t end = uri.find_first_of("?#");
    const std::string_view path = std::string_view(uri).substr(0, end);
    const std::string rest = end == std::string::npos ? std::string() : uri.substr(end);
    const std::string what = "image " + std::to_string(image) + " (" + Quoted(uri) + ")";
    std::string decoded;
    std::string escape;
    if (!PercentDecoded(path, decoded, escape))
        Fail(out, what +
                      " has a malformed escape (a % without two hex digits); it cannot be named "
                      "from the output's folder");
    const fs::path relative = (from / fs::path(decoded)).lexically_normal().lexically_relative(to);
    if (relative.empty())
        Fail(out, what + " cannot be named from the folder " + Quoted(to.string()) +
                      "; write the scene beside its model");
    return Encoded(relative.generic_string()) + rest;
}

}  // namespace

std::optional<json> ImagesFor(const json& document, const fs::path& model, const fs::path& out) {
    const auto images = document.find("images");
    if (images == document.end() || !images->is_array() || model.empty())
        return std::nullopt;
    const fs::path from = RealFolderOf(model);
    const fs::path to = RealFolderOf(out);
    if (from == to)
        return std::nullopt;
    json rewritten = *images;
    bool changed = false;
    for (std::size_t i = 0; i < rewritten.size(); ++i) {
        json& image = rewritten[i];
        const auto uri = image.is_object() ? image.find("uri") : image.end();
        if (uri == image.end() || !uri->is_string())
            continue;
        const std::string& text = uri->get_ref<const std::string&>();
        std::string relocated = Relocated(out, i, text, from, to);
        if (relocated != text) {
            *uri = std::move(relocated);
            changed = true;
        }
    }
    return changed ? std::optional<json>(std::move(rewritten)) : std::nullopt;
}

}  // namespace vibrel::gltf::internal
