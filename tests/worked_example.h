// The keyframe generator's worked example as a parameter set: what the
// analysis leaves after OK for 1 kg on 100 N/m with damping 2 at 25 frames
// per second, the model hanging at the top.
#pragma once

#include <cmath>

#include "rig/parameter_set.h"
#include "simhost/plugin/scene.h"

namespace fixture {

inline ParameterSet WorkedExample(simhost::Model& model) {
    ParameterSet p;
    p.framesPerSecond = 25;
    p.endTime = Time::FromTicks(853200);
    p.settleTime = Time::FromTicks(853200);
    p.decayRate = 1.0;
    p.dampedAngularFrequency = std::sqrt(99.0);
    p.weightDeflection = 9.80665f;
    p.attachTop = 1;
    p.considerWeightDeflection = 1;
    p.model = &model;
    p.selectedMaster = model.FindBone("FMaster_1");
    return p;
}

}  // namespace fixture
