// vibrel-host's scenes written from scenes it wrote before and into other
// folders: an earlier "Vibrel" animation gives way to the new one (the
// others stay, the file does not grow), and external images are still found
// from the output's folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gltf_validator.h"
#include "host_fixture.h"
#include "testsupport/run_program.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using namespace host_fixture;

// The JSON of a .gltf file, or of a .glb file's first chunk.
json SceneJson(const fs::path& file) {
    const std::string bytes = fixture::ReadWhole(file);
    if (file.extension() != ".glb")
        return json::parse(bytes);
    std::uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, sizeof length);
    return json::parse(bytes.substr(20, length));
}

std::vector<std::string> AnimationNames(const fs::path& file) {
    std::vector<std::string> names;
    for (const json& animation : SceneJson(file).value("animations", json::array()))
        names.push_back(animation.value("name", ""));
    return names;
}

class HostScenes : public VibrelHost, public ::testing::WithParamInterface<std::string> {
protected:
    fixture::ProgramResult Bake(const fs::path& from, const fs::path& to) {
        return Host({"run", from.string(), "--mass", "1", "--spring-constant", "100", "--damping",
                     "2", "-o", to.string()});
    }
};

// Each bake of an earlier output replaces its "Vibrel" animation: one of
// them, beside the user's own, and a file of the same size every time.
TEST_P(HostScenes, ReBakingReplacesTheVibrelAnimationAndKeepsTheOthers) {
    const std::string ext = GetParam();
    ASSERT_EQ(Bake(Rig(), dir / ("first" + ext)).status, 0);
    // An animation of the user's: the first bake's, renamed to a name of the
    // same length, so that nothing else in the file moves.
    std::string bytes = fixture::ReadWhole(dir / ("first" + ext));
    const std::size_t at = bytes.find("\"name\":\"Vibrel\"");
    ASSERT_NE(at, std::string::npos);
    bytes.replace(at, 15, "\"name\":\"Wobble\"");
    const fs::path own = Write("own" + ext, bytes);

    std::vector<fs::path> bakes;
    fs::path from = own;
    for (int n = 0; n < 3; ++n) {
        bakes.push_back(dir / ("bake" + std::to_string(n) + ext));
        const fixture::ProgramResult r = Bake(from, bakes.back());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(AnimationNames(bakes.back()), (std::vector<std::string>{"Wobble", "Vibrel"}))
            << bakes.back();
        from = bakes.back();
    }
    EXPECT_EQ(fs::file_size(bakes[1]), fs::file_size(bakes[0]));
    EXPECT_EQ(fs::file_size(bakes[2]), fs::file_size(bakes[0]));
    const json last = SceneJson(bakes[2]);
    EXPECT_EQ(last["accessors"].size(), SceneJson(bakes[0])["accessors"].size());
    const fixture::GltfValidation v = fixture::ValidateGltf(bakes[2]);
    EXPECT_EQ(v.errors, 0) << v.report;

    // Without an animation of the user's, a bake of a bake is the bake.
    ASSERT_EQ(Bake(dir / ("first" + ext), dir / ("again" + ext)).status, 0);
    EXPECT_EQ(AnimationNames(dir / ("again" + ext)), std::vector<std::string>{"Vibrel"});
    EXPECT_TRUE(fixture::ReadWhole(dir / ("again" + ext)) ==
                fixture::ReadWhole(dir / ("first" + ext)));
}

// The scene's JSON put back into a file of the same format as `like`, a
// .glb keeping its BIN chunk as it was.
std::string WithJson(const std::string& like, bool binary, const json& document) {
    if (!binary)
        return document.dump();
    std::string text = document.dump();
    text.resize((text.size() + 3) / 4 * 4, ' ');
    std::uint32_t oldLength = 0;
    std::memcpy(&oldLength, like.data() + 12, sizeof oldLength);
    const std::string bin = like.substr(20 + oldLength);
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<char*>(&v), 4); };
    return like.substr(0, 8) + u32(static_cast<std::uint32_t>(20 + text.size() + bin.size())) +
           u32(static_cast<std::uint32_t>(text.size())) + "JSON" + text + bin;
}

// An animation named "Vibrel" is taken for an earlier bake only when it
// moves the rig's bones by translation, as a bake does (a bake that
// follows the master moves the master too); one of the user's that
// happens to bear the name (it scales the dummy) stays beside the new
// bake, with a warning.
TEST_P(HostScenes, OnlyABakesVibrelAnimationIsReplaced) {
    const std::string ext = GetParam();
    ASSERT_EQ(Bake(Rig(), dir / ("first" + ext)).status, 0);
    const json first = SceneJson(dir / ("first" + ext));
    ASSERT_EQ(first["nodes"][0]["name"], "FMaster_1");
    ASSERT_EQ(first["nodes"][3]["name"], "FSDummy_1");
    const struct {
        const char* name;
        json channel;  // put in place of the earlier bake's channels but its first
        bool kept;
    } cases[] = {
        {"a scale on the dummy",
         {{"sampler", 0}, {"target", {{"node", 3}, {"path", "scale"}}}},
         true},
        {"the master moved as well",
         {{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}},
         false},
    };
    for (const auto& c : cases) {
        json document = first;
        json& earlier = document["animations"][0];
        earlier["channels"] = json::array({earlier["channels"][0], c.channel});
        const fs::path model =
            Write("own" + ext,
                  WithJson(fixture::ReadWhole(dir / ("first" + ext)), ext == ".glb", document));
        const fixture::ProgramResult r = Bake(model, dir / ("bake" + ext));
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.err;
        const json baked = SceneJson(dir / ("bake" + ext));
        EXPECT_EQ(r.err.find("warning: 1 animation(s) of the model named \"Vibrel\" are no bake "
                             "of this program") != std::string::npos,
                  c.kept)
            << c.name << "\n"
            << r.err;
        ASSERT_EQ(baked["animations"].size(), c.kept ? 2u : 1u) << c.name;
        if (c.kept) {
            EXPECT_EQ(baked["animations"][0]["channels"], earlier["channels"]) << c.name;
        }
        EXPECT_EQ(baked["animations"].back()["channels"].size(), 7u) << c.name;
        const fixture::GltfValidation v = fixture::ValidateGltf(dir / ("bake" + ext));
        EXPECT_EQ(v.errors, 0) << c.name << "\n" << v.report;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostScenes, ::testing::Values(".gltf", ".glb"),
                         [](const auto& param) { return param.param.substr(1); });

// An image beside the model is still found from wherever the scene goes:
// its relative URI is rewritten for the output's folder, escaped as a URI.
TEST_P(HostScenes, ExternalImagesAreFoundFromTheOutputsFolder) {
    const std::string ext = GetParam();
    fs::create_directories(dir / "models/sub dir");
    fs::create_directories(dir / "out/deeper");
    Write("models/tex.png", "PNG one");
    Write("models/sub dir/t\xc3\xa9x.png", "PNG two");
    json document = RigDocument(1);
    document["images"] = {{{"uri", "tex.png"}},
                          {{"uri", "sub%20dir/t%C3%A9x.png"}},
                          {{"uri", "data:image/png;base64,AAAA"}}};
    const fs::path model = Write("models/rig.gltf", document.dump());

    const struct {
        fs::path out;
        std::vector<std::string> uris;
    } cases[] = {
        {dir / "models" / ("same" + ext), {"tex.png", "sub%20dir/t%C3%A9x.png"}},
        {dir / "out" / ("img" + ext), {"../models/tex.png", "../models/sub%20dir/t%C3%A9x.png"}},
        {dir / "out/deeper" / ("img" + ext),
         {"../../models/tex.png", "../../models/sub%20dir/t%C3%A9x.png"}},
        {dir / "models/sub dir" / ("img" + ext), {"../tex.png", "t%C3%A9x.png"}},
    };
    for (const auto& c : cases) {
        const fixture::ProgramResult r = Bake(model, c.out);
        ASSERT_EQ(r.status, 0) << c.out << "\n" << r.err;
        const json images = SceneJson(c.out)["images"];
        ASSERT_EQ(images.size(), 3u);
        EXPECT_EQ(images[0]["uri"], c.uris[0]) << c.out;
        EXPECT_EQ(images[1]["uri"], c.uris[1]) << c.out;
        EXPECT_EQ(images[2]["uri"], "data:image/png;base64,AAAA") << c.out;
        // And a bake of that output, elsewhere again, still finds them.
        const fs::path again = dir / ("again" + ext);
        const fixture::ProgramResult r2 = Bake(c.out, again);
        ASSERT_EQ(r2.status, 0) << c.out << "\n" << r2.err;
        EXPECT_EQ(SceneJson(again)["images"][0]["uri"], "models/tex.png") << c.out;
    }
}

// An image whose URI cannot be followed is refused by name rather than
// written as a broken reference; beside the model it stays as it was.
TEST_P(HostScenes, AnImageThatCannotBeNamedFromTheOutputsFolderIsRefused) {
    const std::string ext = GetParam();
    fs::create_directories(dir / "out");
    json document = RigDocument(1);
    document["images"] = {{{"uri", "bad%zz.png"}}};
    const fs::path model = Write("rig.gltf", document.dump());
    const fixture::ProgramResult r = Bake(model, dir / "out" / ("img" + ext));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("image 0 (\"bad%zz.png\") has a malformed escape"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "out" / ("img" + ext)));
    const fixture::ProgramResult beside = Bake(model, dir / ("img" + ext));
    ASSERT_EQ(beside.status, 0) << beside.err;
    EXPECT_EQ(SceneJson(dir / ("img" + ext))["images"][0]["uri"], "bad%zz.png");
}

}  // namespace
