#include "apps/host/install_layout.h"

#include <cstdlib>
#include <system_error>

namespace fs = std::filesystem;

namespace vibrel::host {

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

fs::path ExamplesFolder() {
    // Named for the man page, which help2man makes from a build tree.
    if (const char* named = std::getenv("VIBREL_EXAMPLES_DIR"); named != nullptr && *named != 0)
        return named;
    const fs::path installed =
        (ProgramFolder() / VIBREL_DOCDIR_FROM_BINDIR / "examples").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec))
        return installed;
    // A program of the build tree names the source tree's rigs.
    const fs::path source(VIBREL_SOURCE_EXAMPLES_DIR);
    if (fs::equivalent(ProgramFolder(), VIBREL_BUILD_BINDIR, ec) && fs::is_directory(source, ec))
        return source;
    return fs::path(VIBREL_PACKAGE_DOCDIR) / "examples";
}

fs::path LanguageLibrary(const fs::path& plugin, const std::string& language) {
    fs::path file = plugin.filename();
    file.replace_extension(".lng");
    return plugin.parent_path() / "lang" / language / file;
}

}  // namespace vibrel::host
