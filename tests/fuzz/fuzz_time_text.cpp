// Fuzzes the times the host's dialogs read and show, in every time mode and
// at any frame rate. Text either reads as a time or is refused and leaves the
// time alone; a time read, and any tick count shown, reads back from its
// shown text as exactly the same ticks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "simhost/fileio/time_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

void CheckShown(Time time, int fps, int mode) {
    const std::string shown = simhost::FormatTime(time, fps, mode);
    Time again = Time::FromTicks(time.GetTicks() == 0 ? 1 : 0);
    if (!simhost::ParseTime(shown, fps, mode, again) || !(again == time))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // 3 is no mode: it acts as frames. Rates from 0 (which acts as 1) to
    // above what a project uses.
    const int mode = static_cast<int>(input.Below(4));
    const int fps = static_cast<int>(input.Below(1002));
    if (input.Bit()) {
        CheckShown(Time::FromTicks(static_cast<std::int32_t>(input.Bits())), fps, mode);
        return 0;
    }
    const Time untouched = Time::FromTicks(-424242);
    Time time = untouched;
    if (!simhost::ParseTime(input.Rest(), fps, mode, time)) {
        if (!(time == untouched))
            std::abort();
        return 0;
    }
    CheckShown(time, fps, mode);
    return 0;
}
