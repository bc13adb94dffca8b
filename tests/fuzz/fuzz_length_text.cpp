// Fuzzes the lengths the host's dialogs read and show. Text either reads as a
// finite length or is refused and leaves the value alone; a length read, and
// any float shown, reads back from its shown text as exactly the same float
// in the same unit; a value that is not finite shows as empty text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "simhost/plugin/length_text.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The shown text of a finite length reads back as the same number (either
// zero as zero).
void CheckShown(float centimetres, int units) {
    const std::string shown = simhost::FormatLength(centimetres, units);
    if (!std::isfinite(centimetres)) {
        if (!shown.empty())
            std::abort();
        return;
    }
    float again = std::nanf("");
    if (!simhost::ParseLength(shown, units, again) || !(again == centimetres))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // 7 is no unit code: it acts as centimetres.
    const int units = static_cast<int>(input.Below(8));
    if (input.Bit()) {
        CheckShown(input.AnyFloat(), units);
        return 0;
    }
    const float untouched = -1234.5f;
    float centimetres = untouched;
    if (!simhost::ParseLength(input.Rest(), units, centimetres)) {
        if (!SameBits(centimetres, untouched))
            std::abort();
        return 0;
    }
    if (!std::isfinite(centimetres))
        std::abort();
    CheckShown(centimetres, units);
    return 0;
}
