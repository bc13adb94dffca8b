// The host's per-user registry (the FileIO library): named int and float
// values in sections.
#pragma once

#include "host/hostapi.h"
#include "host/strings.h"

// The stored value, or defaultValue when there is none of that form.
HOST_FILEIO_API int GetLocalRegistryValue(const String& section, const String& key,
                                          int defaultValue);
HOST_FILEIO_API float GetLocalRegistryValue(const String& section, const String& key,
                                            float defaultValue);
// Non-zero when the value was stored.
HOST_FILEIO_API int SetLocalRegistryValue(const String& section, const String& key, int value);
HOST_FILEIO_API int SetLocalRegistryValue(const String& section, const String& key, float value);
