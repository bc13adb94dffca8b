// The plug-in's application object: the one parameter set, the optional
// language library, and the command driver from the rig check through the
// settings dialog to the keys.
#pragma once

#include "host/scene.h"
#include "rig/parameter_set.h"
#include "ui/module.h"

class PluginApp : public ui::Application {
public:
    explicit PluginApp(ui::Module* ownResources);

    // Loads the language library next to the module, when there is one.
    bool InitInstance() override;

    // One run of the command on `model`: 1 when keys were written.
    int RunCommand(HModelCache* model);
    int GenerateKeyframes(HModelCache* model);

    ParameterSet params;
    HProgressBar* progressBar = nullptr;
};
