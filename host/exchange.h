// The host's dialog exchange for lengths (the Plugin library) and times (the
// FileIO library): they move a value between a field and an edit control in
// the host's own notation, on the framework's data-exchange object.
#pragma once

#include "host/hostapi.h"
#include "host/types.h"

class CDataExchange;

// A length in centimetres, shown in the project's length unit.
HOST_PLUGIN_API void DDX_Unit(CDataExchange* dx, int id, float& centimetres);
HOST_PLUGIN_API void DDV_MinMaxUnit(CDataExchange* dx, const float& centimetres, float minimum,
                                    float maximum);

// A time, shown for that frame rate and time mode; `flags` is always 0.
HOST_FILEIO_API void DDX_Time(CDataExchange* dx, int id, Time& time, int framesPerSecond,
                              int timeMode, int flags);
HOST_FILEIO_API void DDV_MinMaxTime(CDataExchange* dx, Time time, Time minimum, Time maximum,
                                    int framesPerSecond, int timeMode);
