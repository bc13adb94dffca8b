// Text from files (bone names, file names, messages that quote them) made
// safe to show on a terminal: control characters appear escaped, so that a
// name cannot move the cursor, retitle the window or forge a line.
#pragma once

#include <string>
#include <string_view>

namespace vibrel::host {

// `text` with every control character as \xNN (C0 and DEL), \u00NN (the C1
// characters) and every byte that is not UTF-8 as \xNN; the rest as it is.
std::string Shown(std::string_view text);

}  // namespace vibrel::host
