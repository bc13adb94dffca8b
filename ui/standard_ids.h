// The ids of the standard answers: the message boxes' answers, and the ids
// and results of a dialog's OK and Cancel buttons, which give the same
// answers. The values are the system's own. Also the string ids of the
// framework's own prompts.
#pragma once

namespace ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// The framework's prompts, looked up in the resources of the module state in
// force, so that a program or its language library words them; the
// framework's English serves where none has them.
inline constexpr int kIdsEnterNumber = 0xF113;       // "Please enter a number."
inline constexpr int kIdsEnterNumberRange = 0xF114;  // "... from %1 to %2."

}  // namespace ui
