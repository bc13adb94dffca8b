// Lengths as the host's dialogs show and read them: centimetres inside, the
// project's measurement unit on screen, and text that always reads back exactly.
#pragma once

#include <string>
#include <string_view>

#include "host/hostapi.h"

namespace simhost {

// A length unit of the host: its measurement-unit code, suffix and size in centimetres.
struct LengthUnit {
    int code;
    const char* suffix;
    double centimetres;
};

// Codes: 0 cm, 1 mm, 2 m, 3 in, 4 ft, 5 yd, 6 km. Unknown codes act as cm.
HOST_PLUGIN_API const LengthUnit& LengthUnitFor(int measurementUnits);

// The shortest number that ParseLength reads back (in the same unit) as exactly
// this float, a space and the unit's suffix: "9.80665 cm", "0.0980665 m". Zero
// of either sign shows as "0"; exponent notation only below 1e-5 or from 1e15 on.
// A value that is not finite shows as empty text, which ParseLength refuses, so
// the dialog asks for a new value rather than carrying it on.
HOST_PLUGIN_API std::string FormatLength(float centimetres, int measurementUnits);

// A decimal number (sign, digits, fraction, exponent; ".5" and "5." count) with
// spaces around it and an optional unit suffix of any case: "2.5", " -1e3 MM ",
// "3ft". A bare number is in the project's unit. Anything else, or a length
// whose float would not be finite, gives false and leaves `centimetres` alone.
HOST_PLUGIN_API bool ParseLength(std::string_view text, int measurementUnits, float& centimetres);

// What the dialog says when the text is no length, or a length out of range.
HOST_PLUGIN_API std::string LengthFormMessage(int measurementUnits);
HOST_PLUGIN_API std::string LengthRangeMessage(float minimumCm, float maximumCm,
                                               int measurementUnits);

}  // namespace simhost
