/*
 * Converts text between UTF-8 and UTF-16 in two system calls, one to measure and one to fill a
 * string of that size. ToWide serves both widening functions, which differ in the flag that makes
 * malformed input fail and in whether the caller learns of failure.
 */
#include "platform/win32/wide_text.h"

#include <limits>

namespace ui::win32 {

namespace {

// The system counts characters in an int.
template <typename Text>
bool FitsInt(const Text& text) {
    return text.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max());
}

bool ToWide(std::string_view utf8, DWORD flags, std::wstring& wide) {
    wide.clear();
    // The system call fails on a zero length, so empty text is answered here as a success.
    if (utf8.empty())
        return true;
    if (!FitsInt(utf8))
        return false;
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    wide.resize(static_cast<std::size_t>(length));
    if (::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length) != length) {
        wide.clear();
        return false;
    }
    return true;
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
    std::wstring wide;
    // The result is dropped: text too long for an int comes back empty.
    ToWide(utf8, 0, wide);
    return wide;
}

bool WideFromUtf8(std::string_view utf8, std::wstring& wide) {
    return ToWide(utf8, MB_ERR_INVALID_CHARS, wide);
}

std::string Narrow(std::wstring_view utf16) {
    if (utf16.empty() || !FitsInt(utf16))
        return {};
    const int size = static_cast<int>(utf16.size());
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::wstring WideWindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    if (length <= 0)
        return {};
    // The limit passed below counts the terminator, the returned length does not: 5 characters
    // need room for 6.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = ::GetWindowTextW(window, text.data(), length + 1);
    // The measured length can exceed what was copied, so the string is cut to the copied count,
    // which also drops the terminator.
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

}  // namespace ui::win32
