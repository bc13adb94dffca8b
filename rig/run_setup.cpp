/*
 * Fills the shared parameter set in two steps around the rig check. StartRun must come first: it
 * clears the flag the check may set and stores the unit code that ChooseUnitsAndSpring reads.
 */
#include "rig/run_setup.h"

#include <cmath>

#include "rig/rig.h"

namespace {

bool IsImperial(int measurementUnits) {
    return measurementUnits == kUnitInch || measurementUnits == kUnitFoot ||
           measurementUnits == kUnitYard;
}

}  // namespace

int ProjectFrameRate(float fps) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    // Negated so that NaN, which fails every comparison, also gives 0.
    if (!(fps >= 0.0f))
        return 0;
    const float rounded = std::round(fps);
    // Tested before the cast, because converting an out-of-range float to int is undefined;
    // infinity ends here too.
    if (!(rounded <= kLimit))
        return kFrameRateTooHigh;
    return static_cast<int>(rounded);
}

void StartRun(ParameterSet& params, HProject& project, HModelCache* model) {
    params.framesPerSecond = ProjectFrameRate(project.GetFPS());
    params.timeMode = GetTimeMode();
    params.measurementUnits = GetMeasurementUnits();
    params.model = model;
    params.considerWeightDeflection = 1;
    params.multipleSprings = 0;
    params.allSpringsSame = 0;
}

void ChooseUnitsAndSpring(ParameterSet& params, HModelCache* model) {
    params.metricUnits = IsImperial(params.measurementUnits) ? 0 : 1;
    params.selectedMaster = model->FindBone(MasterName(1).c_str());
}
