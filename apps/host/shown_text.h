// Text from files (bone names, file names, messages that quote them) made
// safe to show on a terminal: control and format characters appear escaped,
// so that a name cannot move the cursor, retitle the window, forge a line or
// read backwards.
#pragma once

#include <string>
#include <string_view>

namespace vibrel::host {

// `text` with every control character as \xNN (C0 and DEL), \u00NN (the C1
// characters), every format character (bidirectional controls U+202A-U+202E,
// U+2066-U+206F and U+061C, zero-width characters U+200B-U+200F and
// U+2060-U+2064, the separators U+2028 and U+2029, the byte-order mark
// U+FEFF) as \uNNNN and every byte that is not UTF-8 as \xNN; the rest as
// it is.
std::string Shown(std::string_view text);

}  // namespace vibrel::host
