// The file a relative URI of a glTF file names below the model's folder:
// percent-decoding as URIs have it (a "+" stays a plus), then "." and ".."
// taken out by their text alone, so that "sub/../b.bin" is "b.bin" and only
// a name that climbs above the folder is outside it. Links are not looked
// at here; the folder reader refuses them.
#pragma once

#include <string>
#include <string_view>

namespace vibrel::gltf::internal {

struct UriFile {
    enum class Problem {
        None,
        BadEscape,  // a "%" not followed by two hexadecimal digits
        Outside,    // absolute, or above the folder, or no file at all
    };
    Problem problem = Problem::None;
    std::string relative;  // None: the parts joined by "/", none "." or ".."
    std::string escape;    // BadEscape: the "%" and what follows it, up to 2 chars
};

UriFile FileOfUri(std::string_view uri);

// `uri` with its percent-escapes decoded into `out` (a "+" stays a plus);
// false, with `escape` set to the first malformed one, when a "%" is not
// followed by two hexadecimal digits.
bool PercentDecoded(std::string_view uri, std::string& out, std::string& escape);

}  // namespace vibrel::gltf::internal
