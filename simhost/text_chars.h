// Character classes shared by the host's text forms: only ASCII spaces and
// digits count, whatever the locale.
#pragma once

namespace simhost::text {

inline bool IsSpace(char c) {
    return c == ' ' || c == '\t';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace simhost::text
