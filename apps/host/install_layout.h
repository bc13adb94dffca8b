// Where the parts of an installed Vibrel are, seen from the running
// vibrel-host: the plug-in folder, the example rigs and the language
// libraries, wherever the tree was unpacked.
#pragma once

#include <filesystem>
#include <string>

namespace vibrel::host {

// The folder of the running program; the current folder when unknown.
std::filesystem::path ProgramFolder();

// The example rigs the help names: $VIBREL_EXAMPLES_DIR when set (the man
// page names the package's), else the installed ones; for the program of a
// build tree the source tree's; else the folder the Debian package puts
// them in.
std::filesystem::path ExamplesFolder();

// The language library `language` ("de") of the plug-in `plugin`: in
// lang/<language>/ below the plug-in's folder, under the plug-in's name
// with ".lng", as the Windows archive and the installed tree keep it.
std::filesystem::path LanguageLibrary(const std::filesystem::path& plugin,
                                      const std::string& language);

}  // namespace vibrel::host
