// Modules and their resources, the module state that says whose resources a
// call sees, and the application object of a library.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/uiapi.h"

namespace ui {

// A loaded module (executable, plug-in or language library) and its
// resources. Modules stay loaded until the process ends.
class Module;

// A file compiled into a module: its resource script, the script's quoted
// includes and the files its resources name.
struct EmbeddedFile {
    const char* name;  // as the script names it, e.g. "bitmaps/arrow.bmp"
    const unsigned char* bytes;
    std::size_t size;
};

struct EmbeddedResources {
    const char* moduleFileName;  // the file the module is built as, e.g. "Vibrel.hxt"
    const char* scriptName;      // which of `files` is the script
    const EmbeddedFile* files;
    std::size_t fileCount;
};

// Makes a module's resources known; `anchor` is any address inside that
// module. Called once per module, from the module's own start-up.
UI_API Module* RegisterModule(const EmbeddedResources& resources, const void* anchor);

// Loads a library by path; null when it does not load. A library stays loaded.
UI_API Module* LoadLibrary(const char* path);
// The address of the function a loaded library exports as `name`, or null.
UI_API void* GetProcAddress(Module* module, const char* name);
// A loaded module by its file name (letter case aside), or null.
UI_API Module* FindModule(const char* fileName);
// Writes the module's full path, cut to fit `size` bytes with its
// terminator; returns its length, 0 when unknown.
UI_API unsigned GetModuleFileName(const Module* module, char* buffer, unsigned size);

class Application;

// Whose resources and application object a call sees: the language library
// first (when one is set), then the module's own resources.
class UI_API ModuleState {
public:
    explicit ModuleState(Module* ownModule) : ownModule_(ownModule) {}

    Module* OwnModule() const { return ownModule_; }
    Module* ResourceModule() const { return resourceModule_; }
    void SetResourceModule(Module* module) { resourceModule_ = module; }
    Application* App() const { return app_; }

private:
    friend class Application;
    Module* ownModule_ = nullptr;
    Module* resourceModule_ = nullptr;
    Application* app_ = nullptr;
};

// The state in force; the host program's own until a library switches.
UI_API ModuleState& CurrentModuleState();

// Makes a module's state current for a scope and restores the caller's on
// every way out.
class UI_API ModuleStateScope {
public:
    explicit ModuleStateScope(ModuleState& state);
    ~ModuleStateScope();
    ModuleStateScope(const ModuleStateScope&) = delete;
    ModuleStateScope& operator=(const ModuleStateScope&) = delete;

private:
    ModuleState* previous_;
};

// A string from the current state's resources. Returns false, leaving
// `text` empty, when neither module has it.
UI_API bool LoadString(int id, std::string& text);

// String `id` of the current state's resources (`fallback` when neither
// module has it) with %1 ... %9 replaced by `inserts` in order; a %n
// without its insert and any other % stay as they are.
UI_API std::string FormatString(int id, const char* fallback,
                                const std::vector<std::string>& inserts = {});

// A library's application object, one per module.
class UI_API Application {
public:
    // `ownModule` is the module whose resources the application uses.
    Application(const char* name, Module* ownModule);
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual bool InitInstance();
    virtual int ExitInstance();

    ModuleState& State() { return state_; }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    ModuleState state_;
};

// Runs InitInstance when constructed and ExitInstance when destroyed, in the
// application's module state: defined right after the application object,
// it gives the library's load and unload.
class UI_API ApplicationLifetime {
public:
    explicit ApplicationLifetime(Application& app);
    ~ApplicationLifetime();
    ApplicationLifetime(const ApplicationLifetime&) = delete;
    ApplicationLifetime& operator=(const ApplicationLifetime&) = delete;

    bool Initialized() const { return initialized_; }

private:
    Application& app_;
    bool initialized_;
};

}  // namespace ui
