// The keyframe generator: one translate key per frame into the moving attach
// bone and every segment of each spring animated, through the host only.
#pragma once

#include <string>

#include "host/scene.h"
#include "rig/parameter_set.h"

// What the progress bar says of its two phases, in the caller's language;
// empty, it names no phase.
struct ProgressTexts {
    std::string createChannels;
    std::string createKeyframes;
};

// Writes the keys that `params` describes, shows progress in the host's
// progress bar (held in `progressBar` during the run, null after it) and
// asks the host once to redraw. Returns 1.
int GenerateKeyframes(const ParameterSet& params, HProgressBar*& progressBar,
                      const ProgressTexts& texts = {});
