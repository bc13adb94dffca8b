// The three functions the host finds by name. Each catches everything at
// its boundary: nothing may unwind into the host.
#include <string>

#include "host/hxt.h"
#include "host/scene.h"
#include "host/strings.h"
#include "resources/resource.h"
#include "shell/plugin_app.h"
#include "ui/module.h"

#if defined(_WIN32)
#define HXT_EXPORT __declspec(dllexport)
#else
#define HXT_EXPORT __attribute__((visibility("default")))
#endif

// The module's own resources, compiled in from its resource script.
ui::Module* VibrelResources();

namespace {

// What the host expects to read back for the plug-in's one command.
constexpr int kCommandEntryValue = 1;
constexpr int kMenuFirstValue = 3;
constexpr int kMenuSecondValue = 0;

PluginApp pluginApp(VibrelResources());
// The library's load and unload: InitInstance now, ExitInstance at the end.
const ui::ApplicationLifetime lifetime(pluginApp);

}  // namespace

extern "C" {

HXT_EXPORT int HxtLoadCommandEntry(int entry, int* value) {
    try {
        if (entry != kHxtCommandEntry || value == nullptr)
            return 0;
        *value = kCommandEntryValue;
        return 1;
    } catch (...) {
        return 0;
    }
}

HXT_EXPORT int HxtOnAddCommandMenu(HAnimObject* object, int entry, String* menuText, int* first,
                                   int* second) {
    try {
        const ui::ModuleStateScope scope(pluginApp.State());
        std::string text;
        ui::LoadString(IDS_MENU_TEXT, text);
        if (menuText != nullptr)
            menuText->Assign(text.c_str());
        if (second != nullptr)
            *second = kMenuSecondValue;
        if (first != nullptr)
            *first = kMenuFirstValue;
        if (entry != kHxtCommandEntry || object == nullptr)
            return 0;
        return object->IsCache() == 0 ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

HXT_EXPORT int HxtOnCommand(HModelCache* model, int entry) {
    try {
        if (entry != kHxtCommandEntry)
            return 0;
        const ui::ModuleStateScope scope(pluginApp.State());
        return pluginApp.RunCommand(model);
    } catch (...) {
        return 0;
    }
}

}  // extern "C"
