// What the Win32 backend's parts share: texts across the UTF-8/UTF-16
// boundary, resource ids as names, and the system handles behind modules
// and bitmaps.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "ui/bitmap.h"
#include "ui/module.h"

namespace ui::win32 {

// The framework's texts are UTF-8; the system's wide functions take UTF-16.
// Bytes that are not UTF-8 become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A numeric resource id where the system takes a resource name.
inline LPCWSTR ResourceName(int id) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id)));
}

HMODULE HandleOf(const Module* module);
// The bitmap's system handle; null for a bitmap that LoadBitmap did not make.
HBITMAP HandleOf(const Bitmap* bitmap);

// The first module of the current state (language library first) that has
// dialog template `id`; null when neither has it.
HMODULE FindDialogTemplate(int id);

}  // namespace ui::win32
