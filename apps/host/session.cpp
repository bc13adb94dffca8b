#include "apps/host/session.h"

#include "apps/host/destinations.h"
#include "apps/host/install_layout.h"
#include "apps/host/language.h"
#include "simhost/fileio/fileio.h"
#include "simhost/plugin/key_budget.h"
#include "simhost/plugin/session.h"

namespace vibrel::host {

Session Open(const Invocation& inv, const char* registryNamedBy) {
    Session session;
    simhost::ResetSession();
    simhost::Project& project = simhost::CurrentProject();
    project.fps = inv.fps;
    project.timeMode = inv.timeMode;
    project.measurementUnits = inv.measurementUnits;
    session.model = &project.AddModel(inv.model.stem().string());
    try {
        // The model and the keys share the run's memory: the model first. Its
        // buffers' bytes are read only for a run, which writes them out again.
        vibrel::gltf::ReadOptions options;
        if (const std::size_t memory = simhost::RunMemoryBytes(); memory > 0)
            options.maxMemoryBytes = memory;
        options.bufferBytes = inv.command == Invocation::Command::Run;
        session.scene = vibrel::gltf::ImportModel(inv.model, *session.model, options);
    } catch (const vibrel::gltf::GltfError& error) {
        throw UsageError(error.what());
    }
    CheckRegistryIsNoInput(simhost::GetRegistryFile(), registryNamedBy, session.scene.inputs);
    const std::filesystem::path plugin = inv.plugin ? *inv.plugin : DefaultPlugin();
    // Puts the language library where the plug-in looks for it.
    ChooseLanguage(plugin, inv.language);
    session.plugin = LoadPlugin(plugin);
    session.menu = MenuText(session.plugin, *session.model);
    return session;
}

}  // namespace vibrel::host
