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

}  // namespace vibrel::gltf::internal
