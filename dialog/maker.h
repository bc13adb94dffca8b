// Who makes the plug-in and where to reach them; set when building.
#pragma once

#ifndef VIBREL_SUPPORT_EMAIL
#define VIBREL_SUPPORT_EMAIL "support@vibrel.example"
#endif
#ifndef VIBREL_MAKER_SITE
#define VIBREL_MAKER_SITE "https://www.vibrel.example"
#endif

inline constexpr const char* kSupportEmail = VIBREL_SUPPORT_EMAIL;
// The plug-in page lives under this path of the maker's site.
inline constexpr const char* kPluginPage = VIBREL_MAKER_SITE "/plugins/";
