// The registry file's text form, apart from the file: reading it into
// sections of named int and float values and writing them back, so the
// parser can be tested and fuzzed on its own.
//
//     [Vibrel HXT]
//     damping = float 0.1
//     max iterations = int 12
//
// Blank lines and lines starting with '#' or ';' are skipped when reading.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "host/hostapi.h"

namespace simhost::detail {

using Value = std::variant<int, float>;
using Section = std::map<std::string, Value, std::less<>>;
using Sections = std::map<std::string, Section, std::less<>>;

// Whether a section or key name can go into the file as it is.
HOST_FILEIO_API bool IsValidName(std::string_view name);

// Fills `sections` from the text, or says which line is wrong and why.
HOST_FILEIO_API bool ParseRegistry(std::string_view text, Sections& sections, std::string& problem);

// The text of `sections`: sorted, empty sections left out, numbers in the
// shortest form that reads back to the same bits.
HOST_FILEIO_API std::string FormatRegistry(const Sections& sections);

}  // namespace simhost::detail
