// What the Win32 backend's parts share: texts across the UTF-8/UTF-16
// boundary (wide_text.h), resource ids as names, and the system handles
// behind modules and bitmaps.
#pragma once

#include "platform/win32/system.h"

#include "ui/bitmap.h"
#include "ui/module.h"
#include "platform/win32/wide_text.h"

namespace ui::win32 {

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
