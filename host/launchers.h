// The host's launchers (the FileIO library): a new e-mail and a web page,
// both owned by a host window.
#pragma once

#include "host/hostapi.h"
#include "host/strings.h"

HOST_FILEIO_API void LaunchEMail(HWND owner, const String& address);
HOST_FILEIO_API void LaunchURL(HWND owner, const String& address);
