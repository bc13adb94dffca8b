// Linkage of the dialog framework library, which the plug-in and the host
// programs share as one shared library.
#pragma once

#if defined(_WIN32)
#if defined(UI_BUILDING_LIB)
#define UI_API __declspec(dllexport)
#else
#define UI_API __declspec(dllimport)
#endif
#else
#define UI_API __attribute__((visibility("default")))
#endif

// Window handles: the one declaration the host's headers use too.
#include "host/window_handle.h"
