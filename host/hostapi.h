// Linkage of the host's two libraries: Plugin (scene, project, progress) and
// FileIO (strings, registry, launchers). The plug-in imports both.
#pragma once

#if defined(_WIN32)
#if defined(HOST_BUILDING_PLUGIN_LIB)
#define HOST_PLUGIN_API __declspec(dllexport)
#else
#define HOST_PLUGIN_API __declspec(dllimport)
#endif
#if defined(HOST_BUILDING_FILEIO_LIB)
#define HOST_FILEIO_API __declspec(dllexport)
#else
#define HOST_FILEIO_API __declspec(dllimport)
#endif
#else
#define HOST_PLUGIN_API __attribute__((visibility("default")))
#define HOST_FILEIO_API __attribute__((visibility("default")))
#endif

#include "host/window_handle.h"
