// vibrel-host as a function: loads the plug-in by path, builds the project
// and model from glTF, plays the user's dialog answers, runs the command and
// writes the results. Returns the exit status.
#pragma once

#include <cstdio>

namespace vibrel::host {

inline constexpr const char* kProgram = "vibrel-host";

// Exit statuses: the command changed the model and the results are written;
// the command returned 0 (rig refused, cancelled, dialog error); the command
// line or the model cannot be used. Nothing is written unless kChanged, but
// the report of a run the command or the key limit refused.
inline constexpr int kChanged = 0;
inline constexpr int kNotChanged = 1;
inline constexpr int kUnusable = 2;

int RunHost(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace vibrel::host
