// What the tests of the glTF reader and writer share: a folder of its own
// for every test, documents and GLB files made by hand, a small hierarchy,
// and the message of the GltfError an operation throws.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "apps/gltf/gltf_scene.h"
#include "simhost/plugin/scene.h"

namespace fixture {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

template <class F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const vibrel::gltf::GltfError& e) {
        return e.what();
    }
    return "(no error)";
}

inline void AppendU32(std::string& out, std::uint32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A GLB file of `document` and, when not empty, a BIN chunk of `bin`.
inline std::string MakeGlb(const std::string& document, const std::string& bin = {}) {
    std::string text = document;
    text.append((4 - text.size() % 4) % 4, ' ');
    std::string data = bin;
    data.append((4 - data.size() % 4) % 4, '\0');
    const std::size_t total = 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + data.size());
    std::string out = "glTF";
    AppendU32(out, 2);
    AppendU32(out, static_cast<std::uint32_t>(total));
    AppendU32(out, static_cast<std::uint32_t>(text.size()));
    AppendU32(out, 0x4E4F534A);
    out += text;
    if (!bin.empty()) {
        AppendU32(out, static_cast<std::uint32_t>(data.size()));
        AppendU32(out, 0x004E4942);
        out += data;
    }
    return out;
}

// A folder of its own for every test.
class GltfTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ =
            fs::temp_directory_path() / ("vibrel_gltf_" + name + "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& contents) {
        const fs::path path = dir_ / name;
        fs::create_directories(path.parent_path());
        WriteText(path, contents);
        return path;
    }
    std::set<std::string> FilesInDir() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_))
            names.insert(entry.path().filename().string());
        return names;
    }

    fs::path dir_;
    simhost::Model model_{"Rig"};
};

inline std::string Document(const std::string& nodes, const std::string& more = "") {
    return R"({"asset":{"version":"2.0"},"nodes":)" + nodes + more + "}";
}

// Arm turns half round z and doubles, Tip turns a quarter round x by matrix;
// every product below is exact in binary.
inline constexpr const char* kHierarchy = R"({
  "asset": {"version": "2.0"},
  "scene": 0,
  "scenes": [{"nodes": [0]}],
  "nodes": [
    {"name": "Root", "translation": [1, 2, 3], "children": [1, 3]},
    {"name": "Arm", "translation": [0.5, 0.25, 0], "rotation": [0, 0, 1, 0],
     "scale": [2, 2, 2], "children": [2]},
    {"name": "Hand", "translation": [0.25, 0.5, 0.125]},
    {"name": "Tip", "matrix": [1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0.75, 0, -0.5, 1],
     "children": [4]},
    {"name": "Leaf", "translation": [0, 1, 0]},
    {"name": "Loose", "translation": [0.015625, 0, 0], "children": [6]},
    {"name": "Bare"}
  ]
})";

}  // namespace fixture
