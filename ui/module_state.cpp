#include "ui/backend.h"
#include "ui/module.h"

namespace ui {

namespace {
ModuleState& HostState() {
    // The host program's own state: no resources of its own to speak of.
    static ModuleState state(nullptr);
    return state;
}

ModuleState*& Current() {
    static ModuleState* current = &HostState();
    return current;
}
}  // namespace

ModuleState& CurrentModuleState() {
    return *Current();
}

ModuleStateScope::ModuleStateScope(ModuleState& state) : previous_(Current()) {
    Current() = &state;
}

ModuleStateScope::~ModuleStateScope() {
    Current() = previous_;
}

bool LoadString(int id, std::string& text) {
    text.clear();
    const ModuleState& state = CurrentModuleState();
    if (state.ResourceModule() != nullptr && detail::FindString(state.ResourceModule(), id, text))
        return true;
    if (state.OwnModule() != nullptr && detail::FindString(state.OwnModule(), id, text))
        return true;
    text.clear();
    return false;
}

Application::Application(const char* name, Module* ownModule)
    : name_(name != nullptr ? name : ""), state_(ownModule) {
    state_.app_ = this;
}

Application::~Application() = default;

bool Application::InitInstance() {
    return true;
}

int Application::ExitInstance() {
    return 0;
}

ApplicationLifetime::ApplicationLifetime(Application& app) : app_(app), initialized_(false) {
    ModuleStateScope scope(app_.State());
    initialized_ = app_.InitInstance();
}

ApplicationLifetime::~ApplicationLifetime() {
    ModuleStateScope scope(app_.State());
    app_.ExitInstance();
}

}  // namespace ui
