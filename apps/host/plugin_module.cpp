/*
 * Locates the command plug-in, loads it, resolves its three entry points and asks it for its menu
 * text. LoadPlugin has to run before MenuText, which calls through a pointer that LoadPlugin fills
 * in and checks.
 */
#include "apps/host/plugin_module.h"

#include <system_error>

#include "apps/host/cli.h"
#include "apps/host/install_layout.h"
#include "host/strings.h"
#include "ui/module.h"
#include "vibrel_version.h"

namespace fs = std::filesystem;

namespace vibrel::host {

// A plug-in beside the program wins over the one in the install layout. The second path is
// returned unchecked, so a missing file only shows up in LoadPlugin.
fs::path DefaultPlugin() {
    const fs::path folder = ProgramFolder();
    std::error_code ec;
    if (fs::is_regular_file(folder / kPluginFileName, ec))
        return folder / kPluginFileName;
    return (folder / VIBREL_PLUGINDIR_FROM_BINDIR / kPluginFileName).lexically_normal();
}

Plugin LoadPlugin(const fs::path& path) {
    std::error_code ec;
    // With `ec` a file system error counts as no such file instead of throwing.
    if (!fs::is_regular_file(path, ec))
        throw UsageError("cannot load the plug-in " + path.string() + ": no such file");
    // The absolute path keeps the load on the file just checked, however relative names are
    // resolved.
    ui::Module* module = ui::LoadLibrary(fs::absolute(path).c_str());
    if (module == nullptr)
        throw UsageError("cannot load the plug-in " + path.string() +
                         ": not a loadable module for this machine");
    Plugin plugin;
    plugin.module = module;
    plugin.loadCommandEntry = reinterpret_cast<HxtLoadCommandEntryFunction>(
        ui::GetProcAddress(module, kHxtLoadCommandEntry));
    plugin.onAddCommandMenu = reinterpret_cast<HxtOnAddCommandMenuFunction>(
        ui::GetProcAddress(module, kHxtOnAddCommandMenu));
    plugin.onCommand =
        reinterpret_cast<HxtOnCommandFunction>(ui::GetProcAddress(module, kHxtOnCommand));
    // The message names just the first missing entry point, in the order they are tested.
    if (!plugin.loadCommandEntry || !plugin.onAddCommandMenu || !plugin.onCommand)
        throw UsageError(path.string() + " is not a command plug-in: it lacks " +
                         (!plugin.loadCommandEntry   ? kHxtLoadCommandEntry
                          : !plugin.onAddCommandMenu ? kHxtOnAddCommandMenu
                                                     : kHxtOnCommand));
    // `value` starts at 0, so an entry that returns 1 without setting it is refused too.
    int value = 0;
    if (plugin.loadCommandEntry(kHxtCommandEntry, &value) != 1 || value != 1)
        throw UsageError(path.string() + " offers no command");
    return plugin;
}

std::string MenuText(const Plugin& plugin, simhost::Model& model) {
    String menu;
    int first = 0;
    int second = 0;
    if (plugin.onAddCommandMenu(&model, kHxtCommandEntry, &menu, &first, &second) != 1 ||
        menu.Get() == nullptr)
        return {};
    // Copied into the returned string, which therefore outlives `menu`.
    return menu.Get();
}

}  // namespace vibrel::host
