#include "simhost/fileio/wide_text_win32.h"

namespace simhost::detail {

std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    // The system ends its texts with a period and a line break; the messages
    // that quote them add their own period.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.remove_suffix(1);
    std::string message = Utf8FromWide(text);
    ::LocalFree(buffer);
    if (message.empty())
        message = "error " + std::to_string(error);
    return message;
}

}  // namespace simhost::detail
