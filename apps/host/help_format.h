// How vibrel-host's --help reads, in a terminal and in the man page help2man
// makes of it: the commands with what they take, each command's options
// under a heading of its own, and examples that run from any folder.
#pragma once

#include <memory>
#include <string>

namespace CLI {
class Formatter;
}

namespace vibrel::host {

// Lays out the program's help; a command's own help (run --help) keeps the
// usual layout.
std::shared_ptr<CLI::Formatter> MakeHelpFormatter();

// The help's closing part: examples on the installed example rigs that
// write into the current folder, and how the field options answer the dialog.
std::string HelpFooter();

}  // namespace vibrel::host
