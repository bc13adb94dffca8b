// The spring rig's naming convention: the rig check, the springs of a rig,
// a spring's companion bones and segments, and the deflection its geometry
// allows.
#pragma once

#include <string>
#include <vector>

#include "host/scene.h"
#include "rig/naming.h"
#include "rig/parameter_set.h"

// A model needs at least this many bones to carry a rig.
inline constexpr int kMinimumRigBones = 6;

// Checks that `model` carries spring 1 and sets params.multipleSprings to 1
// when it has a spring 2. Returns 1 when the rig is correct.
int CheckRig(HModelCache* model, ParameterSet& params);

using rig_naming::MasterName;

// Calls f(master, masterName) for spring 1, 2, 3, ... up to the first number
// without a master bone.
template <class F>
void ForEachSpring(HModel* model, F&& f) {
    for (unsigned n = 1;; ++n) {
        const std::string name = MasterName(n);
        HBone* master = model->FindBone(name.c_str());
        if (master == nullptr)
            return;
        f(master, name);
    }
}

// The part of a master's name from its first "_" on, the "_" included; empty
// when there is none or no name at all.
inline std::string SpringSuffix(const char* masterName) {
    return masterName != nullptr ? rig_naming::SpringSuffix(masterName) : std::string();
}

struct SpringBones {
    HBone* lowerAttach = nullptr;
    HBone* upperAttach = nullptr;
    HBone* dummy = nullptr;

    bool Complete() const { return lowerAttach && upperAttach && dummy; }
};

// The lower attach, upper attach and dummy bones that belong to a master
// name, each null when missing.
SpringBones FindSpringBones(HModel* model, const char* masterName);

// The names of that master's companions that the model lacks, in the order
// they are looked up (lower attach, upper attach, dummy); empty when the
// spring is complete.
std::vector<std::string> MissingSpringBones(HModel* model, const char* masterName);

// Number of segment bones: the dummy's children.
int CountSegments(HBone* dummy);

// 95 % of half the vertical distance between the upper and the lower attach
// bone of that master's spring. Returns 0 and leaves `maximumDeflection` as it
// was when an attach bone is missing.
int ComputeMaximumDeflection(HModel* model, HBone* master, float& maximumDeflection);
