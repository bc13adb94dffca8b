// vibrel-host info: the model's bones as a tree, its springs and what they
// lack, the bones the input's animations move, and whether the plug-in's
// own rig check passes.
#pragma once

#include <cstdio>

#include "apps/host/cli.h"

namespace vibrel::host {

// Returns kChanged when the rig check passes, else kNotChanged.
int Info(const Invocation& inv, const char* registryNamedBy, std::FILE* out);

}  // namespace vibrel::host
