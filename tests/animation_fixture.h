// A translation animation put into a glTF document by hand: its times and
// values in a buffer file of their own beside the model, so that the
// import and vibrel-host read exactly the motion a test wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace animation_fixture {

using nlohmann::json;

struct Sampler {
    std::vector<float> times;
    std::vector<float> values;  // 3 per key, 9 for a cubic spline
    std::string interpolation = "LINEAR";
};

// Adds one animation named `name` to `doc` that animates `path`
// ("translation", "rotation" or "scale") of node `node` along `sampler`, its
// bytes appended to `bin` (buffer 0, file `binName`).
inline void AddAnimation(json& doc, std::vector<unsigned char>& bin, const std::string& binName,
                         int node, const Sampler& sampler, const std::string& name,
                         const std::string& path) {
    const auto put = [&](const std::vector<float>& floats, const char* type) {
        const std::size_t offset = bin.size();
        bin.resize(offset + floats.size() * 4);
        std::memcpy(bin.data() + offset, floats.data(), floats.size() * 4);
        if (!doc.contains("bufferViews"))
            doc["bufferViews"] = json::array();
        if (!doc.contains("accessors"))
            doc["accessors"] = json::array();
        doc["bufferViews"].push_back(
            {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", floats.size() * 4}});
        const std::string shape = type;
        const std::size_t width = shape == "VEC4" ? 4 : shape == "VEC3" ? 3 : 1;
        doc["accessors"].push_back({{"bufferView", doc["bufferViews"].size() - 1},
                                    {"componentType", 5126},
                                    {"count", floats.size() / width},
                                    {"type", type}});
        return doc["accessors"].size() - 1;
    };
    const std::size_t input = put(sampler.times, "SCALAR");
    const std::size_t output = put(sampler.values, path == "rotation" ? "VEC4" : "VEC3");
    doc["buffers"] = {{{"uri", binName}, {"byteLength", bin.size()}}};
    if (!doc.contains("animations"))
        doc["animations"] = json::array();
    doc["animations"].push_back(
        {{"name", name},
         {"samplers",
          {{{"input", input}, {"output", output}, {"interpolation", sampler.interpolation}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", node}, {"path", path}}}}}}});
}

inline void AddTranslation(json& doc, std::vector<unsigned char>& bin, const std::string& binName,
                           int node, const Sampler& sampler, const std::string& name = "Lift") {
    AddAnimation(doc, bin, binName, node, sampler, name, "translation");
}

inline void WriteBin(const std::filesystem::path& path, const std::vector<unsigned char>& bin) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bin.data()), static_cast<std::streamsize>(bin.size()));
}

}  // namespace animation_fixture
