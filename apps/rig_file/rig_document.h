// The whole rig file: every spring's bones, the coils and the lift when
// asked for, as glTF text with an embedded buffer or as GLB.
#pragma once

#include <string>

#include "apps/rig_file/rig_options.h"

namespace vibrel::rig_file {

// The whole file's bytes.
std::string MakeFile(const RigOptions& o);

}  // namespace vibrel::rig_file
