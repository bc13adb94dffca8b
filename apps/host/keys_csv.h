// The keys of a run as CSV, for people and scripts.
#pragma once

#include <ostream>

#include "simhost/plugin/scene.h"

namespace vibrel::host {

// Header "bone,tick,x,y,z", then one row per key of every keyed bone, bones in
// model order, keys in tick order, floats as %.9g (they read back to the same
// bits). A name with a comma, quote or line break is quoted as CSV quotes it.
// Rows reach the stream in large blocks, and the stream is flushed at the
// end; check `out` afterwards.
void WriteKeysCsv(const simhost::Model& model, std::ostream& out);

}  // namespace vibrel::host
