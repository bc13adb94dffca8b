/*
 * Picks English or German for the plug-in and tells the headless UI which library file answers the
 * plug-in's request for one. An explicit choice comes before the locale's, and the two differ when
 * the German library cannot be used: the explicit one throws, the locale's falls back to English.
 */
#include "apps/host/language.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "apps/host/cli.h"
#include "apps/host/install_layout.h"
#include "ui/headless/headless.h"

namespace vibrel::host {

std::string LocaleLanguage(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // An empty variable counts as unset. The first one with a value decides even when it isn't
        // German: LC_ALL=C with LANG=de_DE.UTF-8 gives English.
        if (value == nullptr || *value == '\0')
            continue;
        // The language is what comes before the territory, codeset or modifier.
        const std::string_view locale(value);
        // Without a separator the whole value is taken, so "de" matches as "de_DE.UTF-8" does.
        const std::string_view language = locale.substr(0, locale.find_first_of("_.@"));
        return language == "de" ? kLanguageGerman : kLanguageEnglish;
    }
    return kLanguageEnglish;
}

std::string DefaultLanguage() {
    return LocaleLanguage(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

std::string ChooseLanguage(const std::filesystem::path& plugin,
                           const std::optional<std::string>& language) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The plug-in asks by its own full path, links resolved.
    const fs::path module = fs::canonical(plugin, ec);
    if (ec)
        return kLanguageEnglish;  // loading it will say what is wrong
    fs::path asked = module;
    asked.replace_extension(".lng");
    std::string chosen = language ? *language : DefaultLanguage();
    std::string file;
    if (chosen == kLanguageGerman) {
        const fs::path german = LanguageLibrary(module, kLanguageGerman);
        // An empty `damage` stands for a missing file as well as for a sound one, so the
        // conditions below test for the file again.
        const std::string damage =
            fs::is_regular_file(german, ec) ? ui::headless::LibraryDamage(german) : "";
        if (fs::is_regular_file(german, ec) && damage.empty()) {
            file = german.string();
        } else if (language) {
            throw UsageError("--language de: the German library " + german.string() +
                             (damage.empty() ? " is missing" : " is damaged: " + damage));
        } else {
            if (!damage.empty())
                std::fprintf(
                    stderr, "vibrel-host: the German library %s is damaged (%s); English is used\n",
                    german.c_str(), damage.c_str());
            chosen = kLanguageEnglish;
        }
    }
    // Reached for English too, with `file` still empty; `asked` is the path beside the resolved
    // plug-in, not the one in lang/.
    ui::headless::PlaceLibrary(asked.string(), file);
    return chosen;
}

}  // namespace vibrel::host
