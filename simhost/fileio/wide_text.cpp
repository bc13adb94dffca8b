/*
 * Converts text between UTF-8 and UTF-16 through the Windows calls and turns Win32 error codes
 * into UTF-8 messages. Both conversions call the system twice, first to measure, then to fill a
 * string of that size. Error texts pass through the same UTF-16 to UTF-8 step, so an empty result
 * there also ends in the numeric fallback.
 */
#include "simhost/fileio/wide_text.h"

#include <limits>

namespace simhost::detail {

bool WideFromUtf8(std::string_view text, std::wstring& wide) {
    wide.clear();
    if (text.empty())
        return true;
    // The system takes the length as an int, so a larger size would not survive the cast below.
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return false;
    const int length = static_cast<int>(text.size());
    // With an explicit length no terminator is counted: the bytes C3 A9 give needed == 1.
    const int needed =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(needed));
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                              needed) != needed) {
        wide.clear();
        return false;
    }
    return true;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return {};
    const int length = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string text(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), needed, nullptr, nullptr);
    return text;
}

std::string SystemErrorText(DWORD error) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    // A failed lookup returns length 0, so the view is empty and the message becomes, say, "error
    // 12345".
    std::wstring_view text(buffer != nullptr ? buffer : L"", length);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.remove_suffix(1);
    // Converted before LocalFree, as the view points into the system's buffer.
    std::string message = Utf8FromWide(text);
    ::LocalFree(buffer);
    if (message.empty())
        message = "error " + std::to_string(error);
    return message;
}

}  // namespace simhost::detail
