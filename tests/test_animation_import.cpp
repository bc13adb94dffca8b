// The masters' paths as keys of their translate channels: each
// interpolation, the units and the rest, what is passed over, and every
// sampler that cannot be read told by the animation's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animation_fixture.h"
#include "apps/gltf/animation_import.h"
#include "apps/gltf/carried_path.h"
#include "gltf_fixture.h"

namespace {

using animation_fixture::AddTranslation;
using animation_fixture::Sampler;
using nlohmann::json;

// The paths of `masters` (by name) from the begin of the time.
std::vector<vibrel::gltf::TranslationTrack> ReadTracks(const vibrel::gltf::SceneFile& scene,
                                                       const simhost::Model& model,
                                                       const std::vector<std::string>& masters) {
    std::vector<const simhost::Bone*> bones;
    for (const std::string& name : masters)
        bones.push_back(model.Find(name));
    return vibrel::gltf::MasterMotion(scene, bones, Time()).Tracks();
}

class AnimationImport : public fixture::GltfTest {
protected:
    // Node 0 "Arm" rests 0.5 m up; node 1 "Hand" below it turns.
    json Doc() const {
        return json{{"asset", {{"version", "2.0"}}},
                    {"nodes",
                     {{{"name", "Arm"}, {"translation", {0, 0.5, 0}}, {"children", {1}}},
                      {{"name", "Hand"}}}}};
    }

    vibrel::gltf::SceneFile Import(const json& doc, const std::vector<unsigned char>& bin) {
        animation_fixture::WriteBin(dir_ / "anim.bin", bin);
        return vibrel::gltf::ImportModel(Write("rig.gltf", doc.dump()), model_);
    }

    std::vector<simhost::Key> KeysOf(const Sampler& sampler) {
        json doc = Doc();
        std::vector<unsigned char> bin;
        AddTranslation(doc, bin, "anim.bin", 0, sampler);
        const auto tracks = ReadTracks(Import(doc, bin), model_, {"Arm"});
        EXPECT_EQ(tracks.size(), 1u);
        return tracks.empty() ? std::vector<simhost::Key>{} : tracks[0].keys;
    }
};

struct Expected {
    std::int32_t tick;
    float x, y;
};

void ExpectKeys(const std::vector<simhost::Key>& keys, const std::vector<Expected>& want) {
    ASSERT_EQ(keys.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(keys[i].tick, want[i].tick) << i;
        EXPECT_NEAR(keys[i].x, want[i].x, 1e-5) << i;
        EXPECT_NEAR(keys[i].y, want[i].y, 1e-5) << i;
        EXPECT_EQ(keys[i].z, 0.0f) << i;
    }
}

}  // namespace

// Key by key, in centimetres from the rest translation.
TEST_F(AnimationImport, LinearKeysAreTakenAsTheyAre) {
    ExpectKeys(KeysOf({{0, 1}, {0, 0.5f, 0, 0.1f, 0.7f, 0}}), {{0, 0, 0}, {135000, 10, 20}});
}

// A held value ends the tick before the next key.
TEST_F(AnimationImport, StepKeysHoldTheirValue) {
    ExpectKeys(KeysOf({{0, 1, 2}, {0, 0.5f, 0, 0, 0.6f, 0, 0, 0.5f, 0}, "STEP"}),
               {{0, 0, 0}, {134999, 0, 0}, {135000, 0, 10}, {269999, 0, 10}, {270000, 0, 0}});
}

// Keys close enough that the channel's straight lines between them follow
// the curve at every tick: with flat tangents the spline eases from 0 to
// 10 cm as 3u^2 - 2u^3.
TEST_F(AnimationImport, ACubicSplineIsFollowedBetweenItsKeys) {
    // Per key: in-tangent, value, out-tangent.
    const std::vector<float> values = {0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0, 0, 0, 0, 0.6f, 0, 0, 0, 0};
    const std::vector<simhost::Key> keys = KeysOf({{0, 0.2f}, values, "CUBICSPLINE"});
    ASSERT_GE(keys.size(), 3u);
    EXPECT_EQ(keys.front().tick, 0);
    EXPECT_EQ(keys.back().tick, 27000);
    simhost::VectorChannel channel;
    for (const simhost::Key& k : keys)
        channel.StoreValue(Time::FromTicks(k.tick), k.Value(), 0);
    double worst = 0;
    for (int tick = 0; tick <= 27000; tick += 27) {
        const double u = tick / 27000.0;
        const double rise = (0.6f - 0.5f) * (3 * u * u - 2 * u * u * u) * 100;
        worst = std::max(worst, std::fabs(channel.GetValue(Time::FromTicks(tick)).y - rise));
    }
    // The straight lines' own tolerance, and the keys' single precision.
    EXPECT_LE(worst, vibrel::gltf::kPathToleranceCm + 2e-6);
    EXPECT_LE(keys.size(), 400u);  // not a key per tick either
}

// The own animation of an earlier run is never motion; of two animations of
// one node the first counts; other properties are not translations.
TEST_F(AnimationImport, OwnAndLaterAnimationsArePassedOver) {
    json doc = Doc();
    std::vector<unsigned char> bin;
    AddTranslation(doc, bin, "anim.bin", 0, {{0, 1}, {0, 0.5f, 0, 0, 0.9f, 0}}, "Vibrel");
    AddTranslation(doc, bin, "anim.bin", 0, {{0, 1}, {0, 0.5f, 0, 0, 0.6f, 0}}, "First");
    AddTranslation(doc, bin, "anim.bin", 0, {{0, 2}, {0, 0.5f, 0, 0, 0.7f, 0}}, "Second");
    AddTranslation(doc, bin, "anim.bin", 1, {{0, 1}, {0, 0, 0, 0, 0, 0}}, "Turn");
    doc["animations"][3]["channels"][0]["target"]["path"] = "scale";
    const vibrel::gltf::SceneFile scene = Import(doc, bin);
    const auto tracks = ReadTracks(scene, model_, {"Arm"});
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].bone->Name(), "Arm");
    ExpectKeys(tracks[0].keys, {{0, 0, 0}, {135000, 0, 10}});

    const auto animated = vibrel::gltf::AnimatedNodes(scene);
    ASSERT_EQ(animated.size(), 2u);
    EXPECT_EQ(animated[0].bone, "Arm");
    EXPECT_EQ(animated[0].paths, std::vector<std::string>{"translation"});
    EXPECT_EQ(animated[1].bone, "Hand");
    EXPECT_EQ(animated[1].paths, std::vector<std::string>{"scale"});
}

TEST_F(AnimationImport, ASamplerThatCannotBeReadIsToldByName) {
    struct Case {
        const char* what;
        void (*spoil)(json& doc);
        const char* message;
    };
    const Case cases[] = {
        {"too many", [](json& d) { d["accessors"][1]["count"] = 3; },
         "accessor 1 reaches beyond its buffer"},
        {"ints", [](json& d) { d["accessors"][1]["componentType"] = 5123; },
         "accessor 1 is not of VEC3 floats"},
        {"sparse",
         [](json& d) {
             d["accessors"][0]["sparse"] = {
                 {"count", 1},
                 {"indices", {{"bufferView", 0}, {"componentType", 5125}}},
                 {"values", {{"bufferView", 0}}}};
         },
         "accessor 0 is sparse, which is not read"},
        {"view", [](json& d) { d["accessors"][0]["bufferView"] = 9; },
         "accessor 0 names no buffer view"},
        {"interpolation",
         [](json& d) { d["animations"][0]["samplers"][0]["interpolation"] = "BEZIER"; },
         "interpolation \"BEZIER\" is not known"},
        {"counts", [](json& d) { d["accessors"][1]["count"] = 1; },
         "a sampler has 2 times but 1 values"},
        {"sampler", [](json& d) { d["animations"][0]["channels"][0]["sampler"] = 4; },
         "a channel names no sampler"},
    };
    for (const Case& c : cases) {
        json doc = Doc();
        std::vector<unsigned char> bin;
        AddTranslation(doc, bin, "anim.bin", 0, {{0, 1}, {0, 0.5f, 0, 0, 0.6f, 0}});
        c.spoil(doc);
        simhost::Model model("Rig");
        animation_fixture::WriteBin(dir_ / "anim.bin", bin);
        const std::filesystem::path rig = Write("rig.gltf", doc.dump());
        EXPECT_EQ(fixture::ErrorOf(
                      [&] { ReadTracks(vibrel::gltf::ImportModel(rig, model), model, {"Arm"}); }),
                  std::string("rig.gltf: animation \"Lift\": ") + c.message)
            << c.what;
    }
    // Times that do not rise, and a time no Time holds.
    for (const std::vector<float>& times : {std::vector<float>{1, 1}, {0, 20000}}) {
        json doc = Doc();
        std::vector<unsigned char> bin;
        AddTranslation(doc, bin, "anim.bin", 0, {times, {0, 0.5f, 0, 0, 0.6f, 0}});
        simhost::Model model("Rig");
        animation_fixture::WriteBin(dir_ / "anim.bin", bin);
        const std::filesystem::path rig = Write("rig.gltf", doc.dump());
        EXPECT_NE(fixture::ErrorOf([&] {
                      ReadTracks(vibrel::gltf::ImportModel(rig, model), model, {"Arm"});
                  }).find("key time"),
                  std::string::npos)
            << times[1];
    }
}

// Carried 30 cm out on a torso that turns 90 degrees about z in 0.5 s, the
// master is measured along its own axes as they stand at the begin time
// (0.25 s, turned 45 degrees): at the end of the turn it has moved
// (-0.3, 0.3, 0) m from its rest, which is 0.3 * sqrt(2) m along that y
// and nothing along that x. The arc between takes keys of its own.
TEST_F(AnimationImport, APathIsMeasuredAlongTheMastersAxesAtTheBeginTime) {
    json doc{{"asset", {{"version", "2.0"}}},
             {"nodes",
              {{{"name", "Torso"}, {"children", {1}}},
               {{"name", "Master"}, {"translation", {0.3, 0, 0}}}}}};
    std::vector<unsigned char> bin;
    const float s = 0.70710678f;
    animation_fixture::AddAnimation(doc, bin, "anim.bin", 0, {{0, 0.5f}, {0, 0, 0, 1, 0, 0, s, s}},
                                    "Turn", "rotation");
    const vibrel::gltf::SceneFile scene = Import(doc, bin);
    const simhost::Bone& master = *model_.Find("Master");
    const vibrel::gltf::MasterMotion motion(scene, {&master}, Time::FromTicks(33750));
    const auto tracks = motion.Tracks();
    ASSERT_EQ(tracks.size(), 1u);
    const std::vector<simhost::Key>& keys = tracks[0].keys;
    ASSERT_GT(keys.size(), 10u);
    EXPECT_EQ(keys.front().tick, 0);
    EXPECT_EQ(keys.front().Value(), (Vector{0, 0, 0}));
    EXPECT_EQ(keys.back().tick, 67500);
    EXPECT_NEAR(keys.back().x, 0, 1e-4);
    EXPECT_NEAR(keys.back().y, 30 * std::sqrt(2.0), 1e-4);
    EXPECT_NEAR(keys.back().z, 0, 1e-6);
    EXPECT_NEAR(motion.LargestTurnDegrees(master, Time(), Time::FromTicks(67500)), 45, 1e-4);
    EXPECT_EQ(motion.LargestTurnDegrees(*model_.Find("Torso"), Time(), Time::FromTicks(67500)), 0);
}

// A master that no frame can measure along: scaled to nothing at the begin
// time by its parent, or turned by a quaternion of no length.
TEST_F(AnimationImport, AMotionWithoutAnAxisIsToldByName) {
    struct Case {
        const char* path;
        Sampler sampler;
        const char* message;
    };
    const Case cases[] = {
        {"scale",
         {{0, 1}, {0, 0, 0, 1, 1, 1}},
         "rig.gltf: animation \"Squash\": \"Master\" is scaled to nothing at the begin time: its "
         "spring has no axis"},
        {"rotation",
         {{0, 1}, {0, 0, 0, 1, 0, 0, 0, 0}},
         "rig.gltf: animation \"Squash\": a rotation is no turn (its quaternion has no length)"},
    };
    for (const Case& c : cases) {
        json doc{{"asset", {{"version", "2.0"}}},
                 {"nodes",
                  {{{"name", "Torso"}, {"children", {1}}},
                   {{"name", "Master"}, {"translation", {0.3, 0, 0}}}}}};
        std::vector<unsigned char> bin;
        animation_fixture::AddAnimation(doc, bin, "anim.bin", 0, c.sampler, "Squash", c.path);
        simhost::Model model("Rig");
        animation_fixture::WriteBin(dir_ / "anim.bin", bin);
        const std::filesystem::path rig = Write("rig.gltf", doc.dump());
        EXPECT_EQ(fixture::ErrorOf([&] {
                      ReadTracks(vibrel::gltf::ImportModel(rig, model), model, {"Master"});
                  }),
                  c.message)
            << c.path;
    }
}
