// Texts at the Windows boundary of the FileIO library: the host's texts are
// UTF-8, the system's wide calls take UTF-16. The conversions are every
// Windows module's (platform/win32/wide_text.h); only the system's error
// texts are the library's.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/system.h"
#include "platform/win32/wide_text.h"

namespace simhost::detail {

// False, with `wide` left empty, for text that is not valid UTF-8.
using ui::win32::WideFromUtf8;
// Unpaired surrogates become U+FFFD.
inline std::string Utf8FromWide(std::wstring_view wide) {
    return ui::win32::Narrow(wide);
}

// The system's description of a Win32 error code, without the period and
// line break it ends in, or the code's number when there is none.
std::string SystemErrorText(DWORD error);

}  // namespace simhost::detail
