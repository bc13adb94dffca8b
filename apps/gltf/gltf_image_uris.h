// Images a scene keeps in files of their own, found again from wherever the
// scene is written: a relative URI names a file from the folder of the file
// that holds it, so a scene written to another folder needs each such URI
// rewritten, or it would silently lose its images.
#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

namespace vibrel::gltf::internal {

// The document's "images" with every relative URI rewritten to lead from
// the folder of `out` to the file it leads to from the folder of `model`
// (percent-escaped as a URI); none when no URI changes (the same folder, or
// no such image). Data URIs, URIs with a scheme and absolute paths stay as
// they are. Throws GltfError, naming the image, for a URI whose file cannot
// be named from there.
std::optional<nlohmann::json> ImagesFor(const nlohmann::json& document,
                                        const std::filesystem::path& model,
                                        const std::filesystem::path& out);

}  // namespace vibrel::gltf::internal
