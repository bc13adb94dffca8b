/*
 * Keeps one project and one progress bar for the process and answers the host's free functions
 * from them. Access goes through TheSession, which builds both on first use. ResetSession replaces
 * the two objects, so references and pointers obtained before it must not be used afterwards.
 */
#include "simhost/plugin/session.h"

#include <memory>

#include "simhost/plugin/key_budget.h"

namespace simhost {
namespace {

struct Session {
    std::unique_ptr<Project> project = std::make_unique<Project>();
    std::unique_ptr<ProgressBar> progress = std::make_unique<ProgressBar>();
    bool progressAvailable = true;
};

Session& TheSession() {
    static Session session;
    return session;
}

}  // namespace

Project& CurrentProject() {
    return *TheSession().project;
}
ProgressBar& CurrentProgressBar() {
    return *TheSession().progress;
}
void SetProgressBarAvailable(bool available) {
    TheSession().progressAvailable = available;
}

void ResetSession() {
    Session& s = TheSession();
    // The new project exists before the old one is destroyed, so their addresses differ.
    s.project = std::make_unique<Project>();
    s.progress = std::make_unique<ProgressBar>();
    s.progressAvailable = true;
    SetKeyBudget({});
}

}  // namespace simhost

HProject* GetHProject() {
    return &simhost::CurrentProject();
}
HProgressBar* GetProgressBar() {
    simhost::Session& s = simhost::TheSession();
    // Withholding the bar does not destroy it; CurrentProgressBar still reaches it.
    return s.progressAvailable ? s.progress.get() : nullptr;
}
int GetTimeMode() {
    return simhost::CurrentProject().timeMode;
}
int GetMeasurementUnits() {
    return simhost::CurrentProject().measurementUnits;
}
HWND GetMainApplicationWnd() {
    return simhost::CurrentProject().mainWindow;
}
void RefreshAllTrees() {
    ++simhost::CurrentProject().refreshAllTreesCalls;
}
