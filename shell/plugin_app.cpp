#include "shell/plugin_app.h"

#include <cmath>
#include <string>

#include "dialog/messages.h"
#include "dialog/settings_dialog.h"
#include "dynamics/keyframes.h"
#include "dynamics/oscillation.h"
#include "rig/rig.h"
#include "ui/dialog.h"
#include "ui/message_box.h"

namespace {

// The module's path is read into a buffer of this size.
constexpr unsigned kPathBufferSize = 512;
constexpr const char* kLanguageExtension = ".lng";

// Inches, feet and yards show pounds and lbf/ft.
bool IsImperial(int measurementUnits) {
    return measurementUnits == kUnitInch || measurementUnits == kUnitFoot ||
           measurementUnits == kUnitYard;
}

// A project rate that no int holds.
constexpr int kFrameRateTooHigh = -1;

// The project's rate to the nearest whole number: 29.97 keys 30 frames a
// second, where truncating to 29 would run 3.3 % slow against the project's
// frames. Below 0 or not a number gives 0; beyond an int, kFrameRateTooHigh.
int RoundedFrameRate(float fps) {
    constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
    if (!(fps >= 0.0f))
        return 0;
    const float rounded = std::round(fps);
    if (!(rounded <= kLimit))
        return kFrameRateTooHigh;
    return static_cast<int>(rounded);
}

// A message box without owner, as the driver shows before any dialog.
void Refuse(const char* text) {
    ui::MessageBox(nullptr, text, kErrorCaption, ui::kOk | ui::kIconError);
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

int PluginApp::ExitInstance() {
    return ui::Application::ExitInstance();
}

int PluginApp::RunCommand(HModelCache* model) {
    HProject* project = GetHProject();
    if (project == nullptr || model == nullptr)
        return 0;
    params.framesPerSecond = RoundedFrameRate(project->GetFPS());
    params.timeMode = GetTimeMode();
    params.measurementUnits = GetMeasurementUnits();
    params.model = model;
    params.considerWeightDeflection = 1;
    params.multipleSprings = 0;
    params.allSpringsSame = 0;

    if (CheckRig(model, params) == 0) {
        Refuse(kBonesetupNotCorrect);
        return 0;
    }
    // Every time in the dialog is counted in frames of this rate.
    if (params.framesPerSecond == kFrameRateTooHigh) {
        Refuse(kFrameRateTooHighText);
        return 0;
    }
    if (params.framesPerSecond < 1) {
        Refuse(OscillationErrorText(OscillationStatus::FrameRateTooLow));
        return 0;
    }
    params.metricUnits = IsImperial(params.measurementUnits) ? 0 : 1;
    params.selectedMaster = model->FindBone(MasterName(1).c_str());

    SettingsDialog dialog(&params);
    if (dialog.DoModal() != ui::kIdOkButton)
        return 0;
    return GenerateKeyframes(model);
}

int PluginApp::GenerateKeyframes(HModelCache* model) {
    params.model = model;
    return ::GenerateKeyframes(params, progressBar);
}
