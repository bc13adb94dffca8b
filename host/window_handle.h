// The one declaration of a window handle, for every platform. It is the
// declaration <windows.h> makes itself (a pointer to an opaque HWND__), so
// the two agree wherever both are seen; the public headers declare only
// this and never include <windows.h>, whose A/W macros would rename the
// framework's and the host's functions.
#pragma once

struct HWND__;
typedef HWND__* HWND;
