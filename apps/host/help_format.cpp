/*
 * Builds the text of the program's help: the layout CLI11 calls back into, and the closing
 * examples. The formatter steps in at two points, the usage line and the table of commands, and
 * hands each case it doesn't cover to CLI11's own formatter. The footer is a plain string, made
 * apart from the formatter; it shares no state with it and asks for the examples folder each time
 * it is called.
 */
#include "apps/host/help_format.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <sstream>
#include <utility>

#include "apps/host/install_layout.h"

namespace vibrel::host {

namespace {

// The program's help lists the commands in one table and then each
// command's options under "<Command> options:", with no indented headings
// inside: help2man turns each heading at the margin into a section.
class HelpFormatter : public CLI::Formatter {
public:
    // Takes over only in mode All, the one in which CLI11 expands the subcommands. It makes two
    // passes over the same list, so the table is complete before the first options heading.
    std::string make_subcommands(const CLI::App* app, CLI::AppFormatMode mode) const override {
        if (mode != CLI::AppFormatMode::All)
            return CLI::Formatter::make_subcommands(app, mode);
        std::stringstream out;
        // The empty filter matters: it returns every registered command, while the call without an
        // argument returns only those parsed from the command line.
        const std::vector<const CLI::App*> commands = app->get_subcommands({});
        out << "\nCommands:\n";
        for (const CLI::App* command : commands)
            CLI::detail::format_help(out, Synopsis(command), command->get_description(),
                                     get_column_width());
        for (const CLI::App* command : commands) {
            const std::vector<const CLI::Option*> options =
                command->get_options([](const CLI::Option* option) {
                    // Positionals already stand in the command's synopsis, and --help would repeat
                    // under each heading.
                    return option->nonpositional() && option->get_name() != "--help";
                });
            // Skipped so that no heading stands over an empty section.
            if (options.empty())
                continue;
            std::string heading = command->get_name() + " options";
            // "run options" becomes "Run options". The cast to unsigned char is needed because
            // toupper is undefined for negative values.
            heading[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(heading[0])));
            out << make_group(heading, false, options);
        }
        return out.str();
    }

    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (app->get_parent() != nullptr || app->get_subcommands({}).empty())
            return CLI::Formatter::make_usage(app, std::move(name));
        return "Usage: " + app->get_name() + " [OPTIONS] COMMAND MODEL [OPTIONS]\n";
    }

private:
    // "run MODEL [OPTIONS]": the command with its positionals, in capitals.
    static std::string Synopsis(const CLI::App* command) {
        std::string synopsis = command->get_name();
        bool takesOptions = false;
        for (const CLI::Option* option : command->get_options()) {
            // An option that has a positional name counts as a positional here, even if it can
            // also be given by a flag, and doesn't bring in "[OPTIONS]" by itself.
            if (option->get_positional()) {
                std::string name = option->get_name();
                for (char& c : name)
                    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                synopsis += " " + name;
            } else if (option->get_name() != "--help") {
                takesOptions = true;
            }
        }
        return takesOptions ? synopsis + " [OPTIONS]" : synopsis;
    }
};

// A path as a shell reads it: quoted when it holds more than plain characters.
std::string ShellWord(const std::string& path) {
    // The first character outside the plain set decides for the whole path. Within single quotes a
    // shell takes all but the quote itself literally, so each quote closes the string, adds an
    // escaped one and reopens it: a b's becomes 'a b'\''s'.
    for (const char c : path)
        if (!std::isalnum(static_cast<unsigned char>(c)) &&
            std::string("/._-+").find(c) == std::string::npos) {
            std::string quoted = "'";
            for (const char d : path)
                quoted += d == '\'' ? std::string("'\\''") : std::string(1, d);
            return quoted + "'";
        }
    return path;
}

}  // namespace

std::shared_ptr<CLI::Formatter> MakeHelpFormatter() {
    return std::make_shared<HelpFormatter>();
}

std::string HelpFooter() {
    const std::string examples = ExamplesFolder().string();
    // Quoted after the file name is joined on, so the quotes enclose one whole word; the sentence
    // in the text below shows the folder unquoted.
    const std::string one = ShellWord(examples + "/spring-1.gltf");
    const std::string three = ShellWord(examples + "/spring-3.gltf");
    // One command a line: help2man would read a continued line that starts
    // with an option as an option of its own.
    return "Examples:\n"
           "The example rigs are in " +
           examples +
           "; the results go to the current folder.\n"
           "\n"
           "  vibrel-host info " +
           one +
           "\n"
           "\n"
           "  vibrel-host run " +
           one +
           " --mass 1 --spring-constant 100 --damping 2 --attach top -o spring-1.gltf"
           " --keys keys.csv --report report.json --plot bounce.svg\n"
           "\n"
           "  vibrel-host run " +
           three +
           " --all-springs --weight-deflection \"2 cm\" --mass 0.5 --stop-at-end --end 250"
           " -o spring-3.glb\n"
           "\n"
           "The field options type their text into the dialog's field and leave it, in the\n"
           "order given, so the dialog derives the third of mass, weight deflection and\n"
           "spring constant as it does for a person. Fields not given keep what the dialog\n"
           "shows at its start (the settings stored by the last run that ended well).\n";
}

}  // namespace vibrel::host
