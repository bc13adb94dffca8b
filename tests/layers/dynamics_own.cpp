// Compiled with the numeric core's include folders only: its own headers
// and those of the layers below it are there.
#include "dynamics/oscillation.h"
#include "host/types.h"
#include "rig/parameter_set.h"
