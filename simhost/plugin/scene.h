// The replacement host's scene: models of bones in a hierarchy, each bone
// with a pivot and a translate channel, and the project that holds them.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/hostapi.h"
#include "host/scene.h"
#include "simhost/plugin/channel.h"

namespace simhost {

class Model;

class HOST_PLUGIN_API Bone final : public HBone, private HBoneCache, private HTransformProperty {
public:
    const char* GetName() const override { return name_.c_str(); }
    int IsCache() const override { return 0; }
    HBone* GetChildBone() override { return firstChild_; }
    HBone* GetSiblingBone() override { return nextSibling_; }
    HBoneCache* GetBoneCache() override { return this; }
    HTransformProperty* GetTransform() override { return this; }

    const std::string& Name() const { return name_; }
    Bone* Parent() const { return parent_; }
    Bone* FirstChild() const { return firstChild_; }
    Bone* NextSibling() const { return nextSibling_; }
    // Rest position in centimetres.
    Vector Pivot() const { return pivot_.GetValue(); }
    VectorChannel& Translate() { return translate_; }
    const VectorChannel& Translate() const { return translate_; }

private:
    friend class Model;
    Bone(std::string name, Bone* parent, Vector pivot, const Model* owner);

    HVectorProperty* GetPivot() override { return &pivot_; }
    HVectorProperty* GetTranslate() override { return &translate_; }

    std::string name_;
    Bone* parent_;
    const Model* owner_;
    Bone* firstChild_ = nullptr;
    Bone* lastChild_ = nullptr;
    Bone* nextSibling_ = nullptr;
    VectorChannel pivot_;
    VectorChannel translate_;
};

class HOST_PLUGIN_API Model final : public HModelCache {
public:
    explicit Model(std::string name, bool isCache = false);
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    const char* GetName() const override { return name_.c_str(); }
    int IsCache() const override { return isCache_ ? 1 : 0; }
    HBone* FindBone(const char* name) override;
    int CountBones() override { return static_cast<int>(bones_.size()); }

    // Whether a bone may bear a name that another already bears (letter
    // case aside): a scene of two characters repeats names that no lookup
    // by name needs. Lookups find the first bone added under a name.
    enum class NameUse { Unique, MayRepeat };

    // Adds a bone as the last child of `parent` (null: a root). Throws
    // std::invalid_argument for an empty name, a name that another bone
    // already bears (letter case aside) unless `use` allows it, or a parent
    // of another model.
    Bone& AddBone(std::string_view name, Bone* parent = nullptr, Vector pivot = {},
                  NameUse use = NameUse::Unique);
    // Lookup without counting it as the plug-in's.
    Bone* Find(std::string_view name) const;
    // Bones in the order they were added.
    const std::vector<std::unique_ptr<Bone>>& Bones() const { return bones_; }
    // How often the plug-in asked FindBone.
    std::size_t FindBoneCalls() const { return findBoneCalls_; }
    // Gives back unused key storage of every channel.
    void Compact();

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const;
    };
    struct NameEqual {
        using is_transparent = void;
        bool operator()(std::string_view a, std::string_view b) const;
    };

    std::string name_;
    bool isCache_;
    std::vector<std::unique_ptr<Bone>> bones_;
    std::unordered_map<std::string, Bone*, NameHash, NameEqual> byName_;
    std::size_t findBoneCalls_ = 0;
};

class HOST_PLUGIN_API Project final : public HProject {
public:
    Project();
    ~Project();
    Project(const Project&) = delete;
    Project& operator=(const Project&) = delete;

    float GetFPS() const override { return fps; }
    // Counts the call and settles the models' key storage.
    void UpdateAllViews(int all) override;

    Model& AddModel(std::string name, bool isCache = false);
    const std::vector<std::unique_ptr<Model>>& Models() const { return models_; }

    float fps = 25.0f;
    int timeMode = kTimeModeFrames;
    int measurementUnits = 0;  // 0 cm, 1 mm, 2 m, 3 in, 4 ft, 5 yd, 6 km
    HWND mainWindow;
    std::size_t updateAllViewsCalls = 0;
    std::size_t refreshAllTreesCalls = 0;

private:
    std::vector<std::unique_ptr<Model>> models_;
};

}  // namespace simhost
