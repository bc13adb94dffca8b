// The parameter set as each run of the command starts: the project's frame
// rate, time notation and units, the model, and the rig flags the driver
// resets before the rig check and the spring it chooses after it.
#pragma once

#include "host/scene.h"
#include "rig/parameter_set.h"

// What ProjectFrameRate gives for a rate that no int holds.
inline constexpr int kFrameRateTooHigh = -1;

// The project's rate to the nearest whole number: 29.97 keys 30 frames a
// second, where truncating to 29 would run 3.3 % slow against the project's
// frames. Below 0 or not a number gives 0; beyond an int, kFrameRateTooHigh.
int ProjectFrameRate(float fps);

// Before the rig check: the project's settings into `params`, the model,
// weight deflection considered, one spring, not all springs the same.
void StartRun(ParameterSet& params, HProject& project, HModelCache* model);

// After the rig check: the units shown (pounds and lbf/ft for inches, feet
// and yards) and spring 1 as the chosen spring.
void ChooseUnitsAndSpring(ParameterSet& params, HModelCache* model);
