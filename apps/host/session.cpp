#include "apps/host/session.h"

#include "apps/host/destinations.h"
#include "apps/host/install_layout.h"
#include "apps/host/language.h"
#include "simhost/fileio/fileio.h"
#include "simhost/plugin/session.h"
#include "ui/module.h"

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
        session.scene = vibrel::gltf::ImportModel(inv.model, *session.model);
    } catch (const vibrel::gltf::GltfError& error) {
        throw UsageError(error.what());
    }
    CheckRegistryIsNoInput(simhost::GetRegistryFile(), registryNamedBy, session.scene.inputs);
    const std::filesystem::path plugin = inv.plugin ? *inv.plugin : DefaultPlugin();
    const std::string language = ChooseLanguage(plugin, inv.language);
    session.plugin = LoadPlugin(plugin);
    if (language != kLanguageEnglish)
        session.language =
            ui::FindModule(LanguageLibrary(plugin, language).filename().string().c_str());
    session.menu = MenuText(session.plugin, *session.model);
    return session;
}

}  // namespace vibrel::host
