// The keyframe generator: one translate key per frame into the moving attach
// bone and every segment of each spring animated, through the host only.
#pragma once

#include "host/scene.h"
#include "rig/parameter_set.h"

// Writes the keys that `params` describes, shows progress in the host's
// progress bar (held in `progressBar` during the run, null after it) and
// asks the host once to redraw. Returns 1.
int GenerateKeyframes(const ParameterSet& params, HProgressBar*& progressBar);
