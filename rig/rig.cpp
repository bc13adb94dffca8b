/*
 * Finds the parts of a spring by bone name alone: the master's name yields a suffix, and each
 * companion is looked up under its prefix plus that suffix. CheckRig decides whether the model is
 * usable, and the other functions then work on one master at a time. Nothing is cached, so each
 * call searches the model afresh.
 */
#include "rig/rig.h"

#include <string_view>
#include <vector>

namespace {

using rig_naming::kDummyPrefix;
using rig_naming::kLowerAttachPrefix;
using rig_naming::kUpperAttachPrefix;

HBone* FindCompanion(HModel* model, std::string_view prefix, const std::string& suffix) {
    return model->FindBone(rig_naming::CompanionName(prefix, suffix).c_str());
}

}  // namespace

// multipleSprings is only ever set here, never cleared, so the flag must be reset beforehand, as
// StartRun does. A null model or one with too few bones leaves it untouched.
int CheckRig(HModelCache* model, ParameterSet& params) {
    if (model == nullptr || model->CountBones() < kMinimumRigBones)
        return 0;
    const std::vector<std::string> required = rig_naming::RigCheckBones();
    std::size_t found = 0;
    for (const std::string& name : required)
        if (model->FindBone(name.c_str()) != nullptr)
            ++found;
    // A second spring is noted even on a rig that fails.
    if (model->FindBone(MasterName(2).c_str()) != nullptr)
        params.multipleSprings = 1;
    return found == required.size() ? 1 : 0;
}

SpringBones FindSpringBones(HModel* model, const char* masterName) {
    const std::string suffix = SpringSuffix(masterName);
    SpringBones bones;
    bones.lowerAttach = FindCompanion(model, kLowerAttachPrefix, suffix);
    bones.upperAttach = FindCompanion(model, kUpperAttachPrefix, suffix);
    bones.dummy = FindCompanion(model, kDummyPrefix, suffix);
    return bones;
}

std::vector<std::string> MissingSpringBones(HModel* model, const char* masterName) {
    const std::string suffix = SpringSuffix(masterName);
    std::vector<std::string> missing;
    for (const std::string_view prefix : {kLowerAttachPrefix, kUpperAttachPrefix, kDummyPrefix})
        if (FindCompanion(model, prefix, suffix) == nullptr)
            missing.push_back(rig_naming::CompanionName(prefix, suffix));
    return missing;
}

int CountSegments(HBone* dummy) {
    int n = 0;
    // Only the dummy's direct children count, walked as first child and then its siblings; a null
    // dummy gives 0.
    for (HBone* b = dummy != nullptr ? dummy->GetChildBone() : nullptr; b != nullptr;
         b = b->GetSiblingBone())
        ++n;
    return n;
}

int ComputeMaximumDeflection(HModel* model, HBone* master, float& maximumDeflection) {
    if (model == nullptr || master == nullptr)
        return 0;
    const std::string suffix = SpringSuffix(master->GetName());
    HBone* lower = FindCompanion(model, kLowerAttachPrefix, suffix);
    HBone* upper = FindCompanion(model, kUpperAttachPrefix, suffix);
    if (lower == nullptr || upper == nullptr)
        return 0;
    const float upperY = upper->GetBoneCache()->GetPivot()->GetValue().y;
    const float lowerY = lower->GetBoneCache()->GetPivot()->GetValue().y;
    // Upper at 50 and lower at 10 give h = 20, less 5 % = 1, so 19. The order of subtraction makes
    // the result positive when the upper bone is higher.
    const double h = (static_cast<double>(upperY) - static_cast<double>(lowerY)) / 2;
    maximumDeflection = static_cast<float>(h - h * 5 / 100);
    return 1;
}
