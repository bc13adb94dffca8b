// The replacement host's current session: the project that GetHProject and
// the other free functions report, and its progress bar.
#pragma once

#include "host/hostapi.h"
#include "simhost/plugin/progress.h"
#include "simhost/plugin/scene.h"

namespace simhost {

HOST_PLUGIN_API Project& CurrentProject();
HOST_PLUGIN_API ProgressBar& CurrentProgressBar();
// Whether GetProgressBar offers the bar (it may return null on the real host).
HOST_PLUGIN_API void SetProgressBarAvailable(bool available);
// A fresh project with default settings and no models, a fresh progress bar,
// no key budget.
HOST_PLUGIN_API void ResetSession();

}  // namespace simhost
