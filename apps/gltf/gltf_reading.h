// The parts of reading a model that gltf_reader.cpp puts together: the
// memory one import may take, the JSON document parsed within it, and the
// buffers the document refers to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/common/input_file.h"
#include "apps/gltf/gltf_scene.h"

namespace vibrel::gltf::internal {

// The memory an import takes, counted before it is taken.
class MemoryBudget {
public:
    MemoryBudget(const std::filesystem::path& model, std::uint64_t limit)
        : model_(model), limit_(limit) {}

    // Counts `bytes` more, or throws GltfError naming `what` ("the file",
    // "its buffers") when they do not fit.
    void Take(std::uint64_t bytes, const std::string& what);
    void Give(std::uint64_t bytes) { used_ -= bytes < used_ ? bytes : used_; }
    std::uint64_t Used() const { return used_; }
    // What is left; for the parser, which counts as it goes.
    std::uint64_t Left() const { return limit_ - used_; }
    [[noreturn]] void Refuse(std::uint64_t needed, const std::string& what) const;

private:
    const std::filesystem::path& model_;
    std::uint64_t limit_;
    std::uint64_t used_ = 0;
};

// The document in `text`, checked to be a glTF 2 object that nests at most
// 512 levels and has at most `maxNodes` nodes; its parsed form is counted
// against `budget` while it is built. Throws GltfError.
nlohmann::json ParseDocument(const std::filesystem::path& path, std::span<const unsigned char> text,
                             std::size_t maxNodes, MemoryBudget& budget);

// A GLB file's BIN chunk, and whether the buffers' bytes are wanted at all.
struct BufferSource {
    std::vector<unsigned char> bin;  // empty unless `bytes`
    std::uint64_t binLength = 0;
    bool bytes = true;
};

// The bytes of every buffer of `document`, in buffer order: a GLB file's
// buffer 0 is the BIN chunk (already counted), the others come from data
// URIs or files below `folder`, all counted against `budget` before any is
// read; none when the bytes are not wanted, though every buffer is checked
// as far as that goes without reading its file. Adds the identity of every
// buffer and image file to `inputs`. Throws GltfError.
std::vector<std::vector<unsigned char>> LoadBuffers(
    const std::filesystem::path& path, const nlohmann::json& document, bool binary,
    BufferSource source, const vibrel::files::FolderReader& folder, MemoryBudget& budget,
    std::vector<vibrel::files::FileIdentity>& inputs);

}  // namespace vibrel::gltf::internal
