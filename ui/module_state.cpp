/*
 * Keeps one shared pointer to the module state in force and looks strings up through it. Scopes
 * swap that pointer and put the earlier one back, so nested scopes must end in reverse order.
 * ApplicationLifetime uses them to run an application's start and exit under its own state.
 */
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
    // Set on first use, so a library's start-up code can call this before main.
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

std::string FormatString(int id, const char* fallback, const std::vector<std::string>& inserts) {
    std::string pattern;
    if (!LoadString(id, pattern))
        pattern = fallback != nullptr ? fallback : "";
    std::string text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        // For "%2" n is 1, the second insert; given only one insert, 1 < 1 fails and "%2" is
        // copied as it stands.
        const std::size_t n = static_cast<std::size_t>(next - '1');
        if (pattern[i] == '%' && next >= '1' && next <= '9' && n < inserts.size()) {
            text += inserts[n];
            // Skips the digit. Inserted text is not scanned again, so a "%1" inside an insert
            // stays literal.
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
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
    // Runs even when InitInstance returned false, so ExitInstance must cope with an incomplete
    // start.
    ModuleStateScope scope(app_.State());
    app_.ExitInstance();
}

}  // namespace ui
