// Times as the host's dialogs show and read them, in the project's time mode
// and frame rate; every shown text reads back as exactly the same ticks.
#pragma once

#include <string>
#include <string_view>

#include "host/hostapi.h"
#include "host/types.h"

namespace simhost {

// Time modes: 0 SMPTE "hh:mm:ss:ff", 1 frames, 2 cels. A cel is one frame of
// the animation, so cels use the frame notation and meaning. Unknown modes act
// as frames; frame rates below 1 act as 1.
//
// A frame number N (fraction and sign allowed) is N / fps seconds, rounded
// half away from zero to ticks. It shows as a whole number when that reads
// back as the same ticks, else with the fewest decimals that do ("2.0001").
// SMPTE shows the frame within the second in the last field, with decimals in
// the same way ("00:00:01:02.5"), and a negative time with a leading '-'.
// Reading SMPTE takes 1 to 4 fields aligned from the right; a field below the
// highest must stay inside its range (seconds and minutes below 60, frames
// below the rate), and only the last field may have a fraction.
HOST_FILEIO_API std::string FormatTime(Time time, int framesPerSecond, int timeMode);

// False, with `time` left alone, for text that is no time in that mode or a
// time beyond the 32-bit tick range.
HOST_FILEIO_API bool ParseTime(std::string_view text, int framesPerSecond, int timeMode,
                               Time& time);

// What the dialog says when the text is no time, or a time out of range.
HOST_FILEIO_API std::string TimeFormMessage(int framesPerSecond, int timeMode);
HOST_FILEIO_API std::string TimeRangeMessage(Time minimum, Time maximum, int framesPerSecond,
                                             int timeMode);

}  // namespace simhost
