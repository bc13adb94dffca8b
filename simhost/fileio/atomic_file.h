// File operations of the FileIO library that never leave a half state: a
// whole-file write that either happens completely or not at all, and a move
// that never replaces an existing file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/hostapi.h"

namespace simhost::detail {

// Makes `file` hold exactly `contents`, through a temporary file in the same
// folder that is synced and then renamed over it. A link is written
// through: its target is replaced and the link stays. A replaced file keeps
// its mode and group; a new one gets 0666 less the umask. On failure returns
// false, says why in `reason`, leaves `file` as it was and removes the
// temporary.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view contents,
                         std::string& reason);

enum class MoveResult { Moved, TargetExists, Failed };

// Renames `from` to `to` unless something already has that name.
MoveResult MoveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                std::string& reason);

// Steps made to fail on purpose, so tests can see what a failure leaves behind.
// They stay in force until set again.
struct AtomicFileFaults {
    bool failWrite = false;   // writing the temporary file
    bool failRename = false;  // renaming it over the target
    bool failMove = false;    // MoveWithoutReplacing
};

HOST_FILEIO_API void SetAtomicFileFaults(const AtomicFileFaults& faults);

}  // namespace simhost::detail
