// Where the parts of an installed Vibrel are, seen from the running
// vibrel-host: the plug-in folder, the example rigs and the language
// libraries, wherever the tree was unpacked.
#pragma once

#include <filesystem>
#include <string>

namespace vibrel::host {

// The folder of the running program; the current folder when unknown.
std::filesystem::path ProgramFolder();

// The installed example rigs; when this program is not an installed one,
// the folder the Debian package puts them in, which is what its help and
// man page name.
std::filesystem::path ExamplesFolder();

// The language library `language` ("de") of the plug-in `plugin`: in
// lang/<language>/ below the plug-in's folder, under the plug-in's name
// with ".lng", as the Windows archive and the installed tree keep it.
std::filesystem::path LanguageLibrary(const std::filesystem::path& plugin,
                                      const std::string& language);

}  // namespace vibrel::host
