// Floats as text with nine significant digits, exactly as printf's "%.9g"
// writes them in the C locale: enough digits to bring every float back, and
// the key tables' form. The common range takes a short integer path; the
// rest goes through the standard library.
#pragma once

#include <cstddef>

namespace vibrel::text {

// Room that every float's text fits in: "-1.17549435e-38".
inline constexpr std::size_t kMaxFloatChars = 16;

// Writes `value` at `out`, which has room for kMaxFloatChars chars, and
// returns the end of the text (no terminating zero).
char* WriteFloat9(char* out, float value);

}  // namespace vibrel::text
