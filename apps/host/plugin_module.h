// The plug-in as vibrel-host loads it: the module found by path, its three
// exports by name, and the menu text it offers for a model.
#pragma once

#include <filesystem>
#include <string>

#include "host/hxt.h"
#include "simhost/plugin/scene.h"

namespace ui {
class Module;
}

namespace vibrel::host {

struct Plugin {
    ui::Module* module = nullptr;  // for its texts
    HxtLoadCommandEntryFunction loadCommandEntry = nullptr;
    HxtOnAddCommandMenuFunction onAddCommandMenu = nullptr;
    HxtOnCommandFunction onCommand = nullptr;
};

// The plug-in beside the program, as in the build tree; else the installed
// tree's plug-in folder, which is also the one a missing plug-in is named by.
std::filesystem::path DefaultPlugin();

// Loads the module and finds its three entry points by name, as the host
// does. Throws UsageError when it is missing, not loadable, lacks an export
// or offers no command.
Plugin LoadPlugin(const std::filesystem::path& path);

// The command's menu text for `model`; "" when the plug-in gives none.
std::string MenuText(const Plugin& plugin, simhost::Model& model);

}  // namespace vibrel::host
