// The per-user registry on Windows: each section is a subkey of the host's
// key under HKEY_CURRENT_USER, holding one value per key. Ints are REG_DWORD
// values; floats are REG_SZ values with the shortest text that reads back to
// the same bits, so that a person can read and edit them in the registry
// editor. The system keeps every value whole, so no write is ever half done.

#include <bit>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>

#include "host/registry.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"
#include "simhost/fileio/wide_text_win32.h"

namespace {

using simhost::detail::ReportMessage;
using simhost::detail::SystemErrorText;
using simhost::detail::Utf8FromWide;
using simhost::detail::WideFromUtf8;

// The system's limits: a key name has at most 255 characters, a value name
// at most 16383.
constexpr std::size_t kMaxSectionLength = 255;
constexpr std::size_t kMaxKeyLength = 16383;
// Room for the shortest text of any float, and then some for a hand-edited
// value that is still a number.
constexpr std::size_t kFloatTextCapacity = 64;

struct Root {
    std::mutex mutex;
    std::wstring subKey = simhost::kHostRegistryKey;
};

Root& TheRoot() {
    static Root root;
    return root;
}

std::wstring RootKey() {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    return root.subKey;
}

// Where a value lives: the section's subkey below the root, and its name.
struct Place {
    std::wstring sectionKey;
    std::wstring valueName;

    std::string Describe() const {
        return "HKEY_CURRENT_USER\\" + Utf8FromWide(sectionKey) + " \"" + Utf8FromWide(valueName) +
               "\"";
    }
};

// A section names exactly one subkey: not empty, no backslash (that would
// reach a deeper key), within the system's length. A key must not be empty:
// the empty name is the subkey's default value, which belongs to no key.
bool FindPlace(const String& section, const String& key, Place& place) {
    if (section.Get() == nullptr || key.Get() == nullptr) {
        simhost::detail::NoteTextlessRegistryCall();
        return false;
    }
    std::wstring sectionName;
    if (!WideFromUtf8(section.Get(), sectionName) || !WideFromUtf8(key.Get(), place.valueName)) {
        return false;
    }
    if (sectionName.empty() || sectionName.size() > kMaxSectionLength ||
        sectionName.find(L'\\') != std::wstring::npos) {
        return false;
    }
    if (place.valueName.empty() || place.valueName.size() > kMaxKeyLength)
        return false;
    place.sectionKey = RootKey() + L"\\" + sectionName;
    return true;
}

// The shortest text of `value` that reads back to the same bits.
std::wstring FloatText(float value) {
    char text[kFloatTextCapacity];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::wstring(text, end) : std::wstring();
}

// A float written as a plain finite number and nothing else.
bool ParseFloat(std::wstring_view wide, float& value) {
    std::string text;
    for (const wchar_t c : wide) {
        if (c > L'\x7f')
            return false;
        text += static_cast<char>(c);
    }
    const char* first = text.data();
    const char* last = text.data() + text.size();
    float parsed = 0.0f;
    const auto [end, ec] = std::from_chars(first, last, parsed, std::chars_format::general);
    if (ec != std::errc() || end != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// A value of the wrong type, or none, is not one of that form: the caller
// gets its default. Any other failure is worth a report.
bool IsAbsent(LSTATUS status) {
    return status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE;
}

bool Store(const Place& place, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    LSTATUS status =
        ::RegCreateKeyExW(HKEY_CURRENT_USER, place.sectionKey.c_str(), 0, nullptr,
                          REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        status = ::RegSetValueExW(key, place.valueName.c_str(), 0, type,
                                  static_cast<const BYTE*>(data), size);
        ::RegCloseKey(key);
    }
    if (status == ERROR_SUCCESS)
        return true;
    ReportMessage("Cannot store the registry value " + place.Describe() + ": " +
                  SystemErrorText(static_cast<DWORD>(status)) + ".");
    return false;
}

}  // namespace

int GetLocalRegistryValue(const String& section, const String& key, int defaultValue) {
    Place place;
    if (!FindPlace(section, key, place))
        return defaultValue;
    DWORD data = 0;
    DWORD size = sizeof data;
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, place.sectionKey.c_str(), place.valueName.c_str(),
                       RRF_RT_REG_DWORD, nullptr, &data, &size);
    // A DWORD of any other length than four bytes (the system lets a value
    // of that type hold none, or more) is no int: it gets the default.
    if (status == ERROR_SUCCESS)
        return size == sizeof data ? std::bit_cast<int>(data) : defaultValue;
    if (!IsAbsent(status) && status != ERROR_MORE_DATA && status != ERROR_DATATYPE_MISMATCH) {
        ReportMessage("Cannot read the registry value " + place.Describe() + ": " +
                      SystemErrorText(static_cast<DWORD>(status)) + ".");
    }
    return defaultValue;
}

float GetLocalRegistryValue(const String& section, const String& key, float defaultValue) {
    Place place;
    if (!FindPlace(section, key, place))
        return defaultValue;
    wchar_t text[kFloatTextCapacity] = {};
    DWORD size = sizeof text;
    const LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, place.sectionKey.c_str(), place.valueName.c_str(),
                       RRF_RT_REG_SZ, nullptr, text, &size);
    if (IsAbsent(status))
        return defaultValue;
    float value = defaultValue;
    if (status != ERROR_SUCCESS || !ParseFloat(text, value)) {
        ReportMessage("The registry value " + place.Describe() +
                      " holds no float (a finite number such as 0.1); the default is used.");
        return defaultValue;
    }
    return value;
}

int SetLocalRegistryValue(const String& section, const String& key, int value) {
    Place place;
    if (!FindPlace(section, key, place))
        return 0;
    const DWORD data = std::bit_cast<DWORD>(value);
    return Store(place, REG_DWORD, &data, sizeof data) ? 1 : 0;
}

// No NaN or infinity is ever stored: it could not be read back.
int SetLocalRegistryValue(const String& section, const String& key, float value) {
    if (!std::isfinite(value))
        return 0;
    Place place;
    if (!FindPlace(section, key, place))
        return 0;
    const std::wstring text = FloatText(value);
    if (text.empty())
        return 0;
    const auto bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    return Store(place, REG_SZ, text.c_str(), bytes) ? 1 : 0;
}

namespace simhost {

void SetRegistryKey(const std::wstring& subKey) {
    Root& root = TheRoot();
    std::lock_guard lock(root.mutex);
    root.subKey = subKey.empty() ? std::wstring(kHostRegistryKey) : subKey;
}

std::wstring GetRegistryKey() {
    return RootKey();
}

}  // namespace simhost
