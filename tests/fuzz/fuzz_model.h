// The model import as the fuzz targets call it: the bytes as a file in a
// folder that does not exist (external buffers find nothing), a .glb where
// they begin with its magic, and limits of nodes and memory small enough
// that inputs of a few kilobytes reach the refusals past them; the checks
// are those of the full limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "apps/gltf/gltf_scene.h"

namespace fuzz {

// Throws GltfError where the import refuses the bytes.
inline vibrel::gltf::SceneFile ImportModel(const std::uint8_t* data, std::size_t size,
                                           simhost::Model& model) {
    const std::vector<unsigned char> bytes(data, data + size);
    const bool binary = size >= 4 && data[0] == 'g' && data[1] == 'l' && data[2] == 'T';
    const std::filesystem::path path =
        binary ? "/nonexistent-vibrel-fuzz/model.glb" : "/nonexistent-vibrel-fuzz/model.gltf";
    vibrel::gltf::ReadOptions options;
    options.maxNodes = 200;
    options.maxMemoryBytes = 256u << 10;
    return vibrel::gltf::ImportModelFromBytes(path, bytes, model, options);
}

}  // namespace fuzz
