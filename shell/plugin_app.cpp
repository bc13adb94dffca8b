#include "shell/plugin_app.h"

#include <cmath>
#include <string>

#include "dialog/messages.h"
#include "dialog/settings_dialog.h"
#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "rig/rig.h"
#include "rig/run_setup.h"
#include "ui/dialog.h"
#include "ui/message_box.h"

namespace {

// The module's path is read into a buffer of this size.
constexpr unsigned kPathBufferSize = 512;
constexpr const char* kLanguageExtension = ".lng";

// A message box without owner, as the driver shows before any dialog.
void Refuse(int id) {
    ui::MessageBox(nullptr, Text(id), Text(IDS_ERROR_CAPTION), ui::kOk | ui::kIconError, id);
}

}  // namespace

PluginApp::PluginApp(ui::Module* ownResources) : ui::Application(nullptr, ownResources) {}

bool PluginApp::InitInstance() {
    char buffer[kPathBufferSize];
    std::string path;
    if (ui::GetModuleFileName(State().OwnModule(), buffer, kPathBufferSize) > 0)
        path = buffer;
    if (!path.empty()) {
        // Only the file name's extension is replaced: a dot in a folder name
        // must not send the lookup to another folder.
        const std::size_t slash = path.find_last_of("/\\");
        const std::size_t dot = path.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
            path.resize(dot);
        path += kLanguageExtension;
        // A missing language library is no error: the module's own texts serve.
        if (ui::Module* language = ui::LoadLibrary(path.c_str()))
            State().SetResourceModule(language);
    }
    return ui::Application::InitInstance();
}

int PluginApp::RunCommand(HModelCache* model) {
    HProject* project = GetHProject();
    if (project == nullptr || model == nullptr)
        return 0;
    StartRun(params, *project, model);

    if (CheckRig(model, params) == 0) {
        Refuse(IDS_BONESETUP_NOT_CORRECT);
        return 0;
    }
    // Every time in the dialog is counted in frames of this rate.
    if (params.framesPerSecond == kFrameRateTooHigh) {
        Refuse(IDS_FRAME_RATE_TOO_HIGH);
        return 0;
    }
    if (params.framesPerSecond < 1) {
        Refuse(OscillationErrorId(OscillationStatus::FrameRateTooLow));
        return 0;
    }
    ChooseUnitsAndSpring(params, model);

    SettingsDialog dialog(&params);
    if (dialog.DoModal() != ui::kIdOk)
        return 0;
    return GenerateKeyframes(model);
}

int PluginApp::GenerateKeyframes(HModelCache* model) {
    params.model = model;
    return ::GenerateKeyframes(params, progressBar,
                               {Text(IDS_CREATE_CHANNELS), Text(IDS_CREATE_KEYFRAMES)});
}
