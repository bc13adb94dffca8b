#include "rig/rig.h"

#include <cstring>

namespace {

// A spring's companions are these names followed by the master's suffix.
constexpr const char* kLowerAttach = "Fattach_u";
constexpr const char* kUpperAttach = "Fattach_o";
constexpr const char* kDummy = "FSDummy";

HBone* FindCompanion(HModel* model, const char* prefix, const std::string& suffix) {
    return model->FindBone((prefix + suffix).c_str());
}

// Spring 1 as the rig check spells it.
constexpr const char* kSpringOneBones[] = {"FMaster_1", "FAttach_o_1", "FAttach_u_1",
                                           "FSDummy_1", "FS_0001_1",   "FS_0002_1"};

}  // namespace

int CheckRig(HModelCache* model, ParameterSet& params) {
    if (model == nullptr || model->CountBones() < kMinimumRigBones)
        return 0;
    int found = 0;
    for (const char* name : kSpringOneBones)
        if (model->FindBone(name) != nullptr)
            ++found;
    // A second spring is noted even on a rig that fails.
    if (model->FindBone("FMaster_2") != nullptr)
        params.multipleSprings = 1;
    return found == static_cast<int>(std::size(kSpringOneBones)) ? 1 : 0;
}

std::string MasterName(unsigned n) {
    return "FMaster_" + std::to_string(n);
}

std::string SpringSuffix(const char* masterName) {
    if (masterName == nullptr)
        return {};
    const char* underscore = std::strchr(masterName, '_');
    return underscore != nullptr ? std::string(underscore) : std::string();
}

SpringBones FindSpringBones(HModel* model, const char* masterName) {
    const std::string suffix = SpringSuffix(masterName);
    SpringBones bones;
    bones.lowerAttach = FindCompanion(model, kLowerAttach, suffix);
    bones.upperAttach = FindCompanion(model, kUpperAttach, suffix);
    bones.dummy = FindCompanion(model, kDummy, suffix);
    return bones;
}

std::vector<std::string> MissingSpringBones(HModel* model, const char* masterName) {
    const std::string suffix = SpringSuffix(masterName);
    std::vector<std::string> missing;
    for (const char* prefix : {kLowerAttach, kUpperAttach, kDummy})
        if (FindCompanion(model, prefix, suffix) == nullptr)
            missing.push_back(prefix + suffix);
    return missing;
}

int CountSegments(HBone* dummy) {
    int n = 0;
    for (HBone* b = dummy != nullptr ? dummy->GetChildBone() : nullptr; b != nullptr;
         b = b->GetSiblingBone())
        ++n;
    return n;
}

int ComputeMaximumDeflection(HModel* model, HBone* master, float& maximumDeflection) {
    if (model == nullptr || master == nullptr)
        return 0;
    const std::string suffix = SpringSuffix(master->GetName());
    HBone* lower = FindCompanion(model, kLowerAttach, suffix);
    HBone* upper = FindCompanion(model, kUpperAttach, suffix);
    if (lower == nullptr || upper == nullptr)
        return 0;
    const float upperY = upper->GetBoneCache()->GetPivot()->GetValue().y;
    const float lowerY = lower->GetBoneCache()->GetPivot()->GetValue().y;
    const double h = (static_cast<double>(upperY) - static_cast<double>(lowerY)) / 2;
    maximumDeflection = static_cast<float>(h - h * 5 / 100);
    return 1;
}
