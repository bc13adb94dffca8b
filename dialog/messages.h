// The texts the plug-in shows, by their string ids in the plug-in's
// resources (resources/resource.h), so that its language library
// translates every one; the English ones are in Vibrel.rc.
#pragma once

#include <string>
#include <vector>

#include "dynamics/oscillation.h"
#include "resources/resource.h"

// String `id` of the plug-in's resources, the language library first, with
// %1, %2 replaced by `inserts`; empty when no module has it. Call in the
// plug-in's module state, as its commands and dialogs run.
std::string Text(int id, const std::vector<std::string>& inserts = {});

// The string id of an analysis refusal; 0 for Ok. A new status needs its
// text, which the compiler's switch warning asks for.
int OscillationErrorId(OscillationStatus status);

// "Bones of FMaster_2 missing: Fattach_o_2 !": a chosen spring that lacks
// companions, named with the ones it lacks.
std::string SpringBonesMissingText(const std::string& master,
                                   const std::vector<std::string>& missing);
