// Pictures of windows as the user sees them, saved as BMP files.
#pragma once

#include <windows.h>

#include <string>

namespace desktop {

// Repaints the window and writes what the screen shows of it, frame and
// controls, to `path` as a 24-bit BMP; the window must be uncovered. False
// when the screen could not be read or the file not written; no half-written
// file is left.
bool SaveScreenshot(HWND window, const std::wstring& path);

}  // namespace desktop
