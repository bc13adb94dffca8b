// Texts at the Windows boundary of the FileIO library: the host's texts are
// UTF-8, the system's wide calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

#include <windows.h>

namespace simhost::detail {

// False, with `wide` left empty, for text that is not valid UTF-8.
bool WideFromUtf8(std::string_view text, std::wstring& wide);
// Unpaired surrogates become U+FFFD.
std::string Utf8FromWide(std::wstring_view wide);

// The system's description of a Win32 error code, without the line break
// it ends in, or the code's number when there is none.
std::string SystemErrorText(DWORD error);

}  // namespace simhost::detail
