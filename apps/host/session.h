// One model opened for a command: the project set up from the command line,
// the model imported from glTF, and the plug-in loaded.
#pragma once

#include <string>

#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "apps/host/plugin_module.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

struct Session {
    simhost::Model* model = nullptr;
    vibrel::gltf::SceneFile scene;
    Plugin plugin;
    std::string menu;
};

// Imports the model, checks that the settings file is none of the files it
// read, and loads the plug-in in the language the command line or the
// locale asks for. Throws UsageError when one of them cannot be
// used.
Session Open(const Invocation& inv, const char* registryNamedBy);

}  // namespace vibrel::host
