// <windows.h> for the Windows platform files, less the generic-text macros
// that share a name with the framework's own functions: left defined, they
// would rename ui::LoadString to ui::LoadStringA in every file that sees
// both. The platform files call the system's wide functions by their W
// names, so nothing here needs the generic ones.
#pragma once

#include <windows.h>

#undef DispatchMessage
#undef GetDlgItemText
#undef GetModuleFileName
#undef GetWindowText
#undef LoadBitmap
#undef LoadLibrary
#undef LoadString
#undef MessageBox
#undef SetDlgItemText
