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
#include "fuzz_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    simhost::Model model("fuzz");
    try {
        fuzz::ImportModel(data, size, model);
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
