/*
 * Builds a model's bone hierarchy and looks bones up by name. AddBone checks its arguments, hands
 * the new bone to bones_, links it below its parent and enters it in byName_, which Find searches.
 * The vector owns the bones; the map and the links between bones are plain pointers to them.
 * Project owns the models and passes a view update on to their channels.
 */
#include "simhost/plugin/scene.h"

#include <stdexcept>

namespace simhost {
namespace {

// Bytes outside 'A' to 'Z' pass unchanged, so letter case counts beyond ASCII. Working unsigned
// keeps a byte such as 0xC3 at 195 instead of a negative number that would disturb the hash.
unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

}  // namespace

// Must fold exactly as NameEqual does: names that compare equal have to hash alike, or the map
// misses them.
std::size_t Model::NameHash::operator()(std::string_view s) const {
    // FNV-1a over the case-folded bytes.
    std::size_t h = 14695981039346656037ull;
    for (char c : s)
        h = (h ^ Fold(c)) * 1099511628211ull;
    return h;
}

bool Model::NameEqual::operator()(std::string_view a, std::string_view b) const {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i]))
            return false;
    return true;
}

Bone::Bone(std::string name, Bone* parent, Vector pivot, const Model* owner)
    : name_(std::move(name)), parent_(parent), owner_(owner), pivot_(pivot) {}

Model::Model(std::string name, bool isCache) : name_(std::move(name)), isCache_(isCache) {}
Model::~Model() = default;

HBone* Model::FindBone(const char* name) {
    // Counted before the null check, so a null name adds to the count too.
    ++findBoneCalls_;
    return name != nullptr ? Find(name) : nullptr;
}

Bone* Model::Find(std::string_view name) const {
    auto it = byName_.find(name);
    return it != byName_.end() ? it->second : nullptr;
}

Bone& Model::AddBone(std::string_view name, Bone* parent, Vector pivot, NameUse use) {
    if (name.empty())
        throw std::invalid_argument("a bone needs a name");
    if (use == NameUse::Unique && Find(name) != nullptr)
        throw std::invalid_argument("model \"" + name_ + "\" already has a bone named \"" +
                                    std::string(name) + "\"");
    if (parent != nullptr && parent->owner_ != this)
        throw std::invalid_argument("the parent of bone \"" + std::string(name) +
                                    "\" belongs to another model");
    // Bone's constructor is private to its friend Model, which std::make_unique is not.
    auto bone = std::unique_ptr<Bone>(new Bone(std::string(name), parent, pivot, this));
    Bone* b = bone.get();
    if (parent != nullptr) {
        if (parent->lastChild_ != nullptr)
            parent->lastChild_->nextSibling_ = b;
        else
            parent->firstChild_ = b;
        parent->lastChild_ = b;
    }
    bones_.push_back(std::move(bone));
    // emplace leaves an existing entry alone, so a repeated name keeps leading to its first bone.
    byName_.emplace(b->Name(), b);
    return *b;
}

void Model::Compact() {
    for (auto& bone : bones_)
        bone->Translate().Compact();
}

// The handle is the project's own address: never null and distinct among living projects, but not
// a window of the system.
Project::Project() : mainWindow(reinterpret_cast<HWND>(this)) {}
Project::~Project() = default;

void Project::UpdateAllViews(int) {
    ++updateAllViewsCalls;
    for (auto& model : models_)
        model->Compact();
}

Model& Project::AddModel(std::string name, bool isCache) {
    models_.push_back(std::make_unique<Model>(std::move(name), isCache));
    return *models_.back();
}

}  // namespace simhost
