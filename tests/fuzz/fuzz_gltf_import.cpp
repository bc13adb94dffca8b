// Fuzzes the glTF import: any bytes either become a model whose every pivot
// is finite, or a GltfError with a message; never a crash, and a refused
// file leaves the model empty. Small limits of nodes and memory let inputs
// of a few kilobytes reach them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "apps/gltf/gltf_scene.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    // A folder that does not exist: external buffers find nothing.
    const bool binary = size >= 4 && data[0] == 'g' && data[1] == 'l' && data[2] == 'T';
    const std::filesystem::path path =
        binary ? "/nonexistent-vibrel-fuzz/model.glb" : "/nonexistent-vibrel-fuzz/model.gltf";
    simhost::Model model("fuzz");
    // Limits that inputs of a few kilobytes can reach, so that the refusals
    // past them are fuzzed too; the checks are those of the full limits.
    vibrel::gltf::ReadOptions options;
    options.maxNodes = 200;
    options.maxMemoryBytes = 256u << 10;
    try {
        vibrel::gltf::ImportModelFromBytes(path, bytes, model, options);
    } catch (const vibrel::gltf::GltfError& error) {
        if (*error.what() == '\0' || !model.Bones().empty())
            std::abort();
        return 0;
    }
    for (const auto& bone : model.Bones()) {
        const Vector p = bone->Pivot();
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            std::abort();
    }
    return 0;
}
