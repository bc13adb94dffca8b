// The ids of the standard answers: the message boxes' answers, and the ids
// and results of a dialog's OK and Cancel buttons, which give the same
// answers. The values are the system's own.
#pragma once

namespace ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

}  // namespace ui
