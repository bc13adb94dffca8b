// The coil mesh of each spring: a tube along a helix, skinned to the
// spring's segments so that a viewer shows the baked stretch.
#pragma once

#include <vector>

#include "apps/rig_file/rig_buffer.h"
#include "apps/rig_file/rig_options.h"

namespace vibrel::rig_file {

// Meshes, skins and material of the coils, their data in `buffer`; one root
// node per coil.
void AddCoils(const RigOptions& o, const std::vector<SpringNodes>& springs, Json& doc,
              BufferBuilder& buffer);

}  // namespace vibrel::rig_file
