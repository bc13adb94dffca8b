// Texts across the UTF-8/UTF-16 boundary of the Windows modules: the
// framework's, the host's and the tests' texts are UTF-8, the system's wide
// functions take UTF-16. A static library, linked into each module that
// needs it, so that no module exports it.
#pragma once

#include "platform/win32/system.h"

#include <string>
#include <string_view>

namespace ui::win32 {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
// False, with `wide` left empty, for text that is not valid UTF-8.
bool WideFromUtf8(std::string_view utf8, std::wstring& wide);
// Unpaired surrogates become U+FFFD.
std::string Narrow(std::wstring_view utf16);

// A window's text (a caption, a control's text) as the system holds it.
std::wstring WideWindowText(HWND window);

}  // namespace ui::win32
