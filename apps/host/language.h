// The language vibrel-host has the plug-in speak: English, or German with
// the plug-in's German library.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vibrel::host {

inline constexpr const char* kLanguageEnglish = "en";
inline constexpr const char* kLanguageGerman = "de";

// The language of a locale as the environment gives it: the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty decides, German
// ("de", "de_DE.UTF-8", "de_AT@euro") giving kLanguageGerman and anything
// else, or none, kLanguageEnglish. Null stands for unset.
std::string LocaleLanguage(const char* lcAll, const char* lcMessages, const char* lang);

// LocaleLanguage of this process's environment.
std::string DefaultLanguage();

// Has the plug-in at `plugin` find the library of `language` where it looks
// for one (beside itself, under its name with ".lng"), or none for English,
// whatever lies there. Without `language` the locale's is taken, and German
// without its library (lang/de/ beside the plug-in) quietly gives English.
// Throws UsageError when --language asked for German and the library is
// missing. Call before the plug-in is loaded. Returns the language chosen.
std::string ChooseLanguage(const std::filesystem::path& plugin,
                           const std::optional<std::string>& language);

}  // namespace vibrel::host
