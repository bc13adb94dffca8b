#include "apps/host/install_layout.h"

#include <system_error>

namespace fs = std::filesystem;

namespace vibrel::host {

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

fs::path ExamplesFolder() {
    const fs::path installed =
        (ProgramFolder() / VIBREL_DOCDIR_FROM_BINDIR / "examples").lexically_normal();
    std::error_code ec;
    if (fs::is_directory(installed, ec))
        return installed;
    return fs::path(VIBREL_PACKAGE_DOCDIR) / "examples";
}

fs::path LanguageLibrary(const fs::path& plugin, const std::string& language) {
    fs::path file = plugin.filename();
    file.replace_extension(".lng");
    return plugin.parent_path() / "lang" / language / file;
}

}  // namespace vibrel::host
