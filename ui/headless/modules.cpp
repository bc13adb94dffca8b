/*
 * Keeps one process-wide list of modules and answers requests for strings, dialog templates,
 * bitmaps and symbols from it. RegisterModule adds an entry holding a library's embedded files,
 * and LoadLibrary opens a file through the dynamic loader, then either completes the entry with
 * the same resolved path or adds a bare one. Resource lookups go through Module::Script, which
 * parses the embedded script on first use and keeps the outcome. The list, the host's placements
 * and the bitmap counters are function-local statics, so they exist by the time any caller needs
 * them.
 */
#include "ui/headless/modules.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "ui/backend.h"
#include "ui/bitmap_header.h"
#include "ui/headless/headless.h"

namespace ui {

// A loaded module as the headless backend keeps it.
class Module {
public:
    std::string path;        // full path of the file, "" when unknown
    void* handle = nullptr;  // the loader's, once loaded by path
    std::string fileName;    // the name it was built as
    // Embedded file contents by name. The views point into the registered byte arrays, which must
    // therefore outlive the module.
    std::map<std::string, std::string_view> files;
    std::string scriptName;
    // Set before parsing, so a script that is missing or broken is tried, and complained about,
    // only once.
    bool parsed = false;
    std::optional<rc::Script> script;

    // The pointer leads into the cached script and stays usable, because the script is parsed once
    // and modules are not removed from the list.
    const rc::Script* Script() {
        if (!parsed) {
            parsed = true;
            Parse();
        }
        return script ? &*script : nullptr;
    }

private:
    void Parse() {
        const auto main = files.find(scriptName);
        // Normal for a library loaded without registered resources: it has no files, so it gets no
        // script and no message.
        if (main == files.end())
            return;
        std::string error;
        script = rc::ParseScript(
            main->second,
            [this](std::string_view name) -> std::optional<std::string> {
                // Files the script asks for are found by exact name among the embedded ones; the
                // disk is not consulted.
                const auto found = files.find(std::string(name));
                if (found == files.end())
                    return std::nullopt;
                return std::string(found->second);
            },
            error);
        if (!script)
            std::fprintf(stderr, "%s: resources unreadable: %s: %s\n", fileName.c_str(),
                         scriptName.c_str(), error.c_str());
    }
};

namespace {

// Holds the modules by pointer, so a Module* handed out stays valid when the vector grows.
std::vector<std::unique_ptr<Module>>& Modules() {
    // Never destroyed: libraries may still use their modules while the
    // process ends.
    static auto* modules = new std::vector<std::unique_ptr<Module>>;
    return *modules;
}

std::string RealPath(const char* path) {
    if (path == nullptr || *path == '\0')
        return {};
    char resolved[PATH_MAX];
    // A path that cannot be resolved is kept as given.
    if (realpath(path, resolved) == nullptr)
        return path;
    return resolved;
}

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    // readlink writes no terminator, hence the byte held back for it.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    buffer[length] = '\0';
    return buffer;
}

// The file whose mapping contains the address. The executable stands in when the loader knows no
// object there or has no name for it.
std::string PathOfAddress(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0')
        return ExecutablePath();
    std::string path = RealPath(info.dli_fname);
    return path.empty() ? ExecutablePath() : path;
}

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Expects a resolved path, since the comparison is textual. Modules of unknown path are passed
// over, so an empty argument finds nothing.
Module* FindByPath(const std::string& path) {
    for (const auto& module : Modules())
        if (!module->path.empty() && module->path == path)
            return module.get();
    return nullptr;
}

// Goes from id to file name through the script, then to the embedded bytes, and reads only the
// header for size and depth. A gap anywhere on the way gives null.
std::unique_ptr<Bitmap> DecodeBitmap(Module* module, int id) {
    if (module == nullptr)
        return nullptr;
    const rc::Script* script = module->Script();
    if (script == nullptr)
        return nullptr;
    const auto entry = script->bitmaps.find(id);
    if (entry == script->bitmaps.end())
        return nullptr;
    const auto file = module->files.find(entry->second);
    if (file == module->files.end())
        return nullptr;
    const std::optional<detail::BitmapShape> shape = detail::ReadBmpFileHeader(file->second);
    if (!shape)
        return nullptr;
    return std::make_unique<Bitmap>(id, shape->width, shape->height, shape->bitsPerPixel);
}

// The host's PlaceLibrary: asked-for path to the file loaded instead.
std::map<std::string, std::string>& Placements() {
    static std::map<std::string, std::string> placements;
    return placements;
}

// `loads` counts successful LoadBitmap calls by id, while `live` follows the Bitmap constructor
// and destructor and so includes template pictures too.
struct BitmapCounters {
    std::map<int, std::size_t> loads;
    std::size_t live = 0;
};

BitmapCounters& Counters() {
    static BitmapCounters counters;
    return counters;
}

}  // namespace

Module* RegisterModule(const EmbeddedResources& resources, const void* anchor) {
    auto module = std::make_unique<Module>();
    // `anchor` is an address inside the registering library; it is what ties this entry to the
    // file LoadLibrary later opens.
    module->path = PathOfAddress(anchor);
    module->fileName = resources.moduleFileName != nullptr ? resources.moduleFileName : "";
    module->scriptName = resources.scriptName != nullptr ? resources.scriptName : "";
    for (std::size_t i = 0; i < resources.fileCount; ++i) {
        const EmbeddedFile& file = resources.files[i];
        module->files.emplace(
            file.name, std::string_view(reinterpret_cast<const char*>(file.bytes), file.size));
    }
    Modules().push_back(std::move(module));
    return Modules().back().get();
}

Module* LoadLibrary(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::string file = path;
    // Matched against the path exactly as asked, before "./" is added or links are resolved:
    // "a.so" and "./a.so" are different keys.
    if (const auto placed = Placements().find(file); placed != Placements().end()) {
        if (placed->second.empty())
            return nullptr;
        file = placed->second;
    }
    // A bare name would send the loader searching the library path.
    if (file.find('/') == std::string::npos)
        file = "./" + file;
    // A library cut short would kill the process inside the loader.
    if (!headless::LibraryDamage(file).empty())
        return nullptr;
    // RTLD_NOW makes an unresolved symbol fail the load here instead of at a later call.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return nullptr;
    const std::string full = RealPath(file.c_str());
    // Must come after dlopen: a library that registers itself from its initialisers has done so by
    // now. Loading the same file again also ends here, without a second entry.
    if (Module* registered = FindByPath(full)) {
        registered->handle = handle;
        return registered;
    }
    // A library without resources of ours still counts as loaded.
    auto module = std::make_unique<Module>();
    module->path = full;
    module->handle = handle;
    module->fileName = BaseName(full);
    Modules().push_back(std::move(module));
    return Modules().back().get();
}

void* GetProcAddress(Module* module, const char* name) {
    // A module that registered but was not loaded by path has no handle, so it yields null as
    // well.
    if (module == nullptr || module->handle == nullptr || name == nullptr)
        return nullptr;
    return dlsym(module->handle, name);
}

Module* FindModule(const char* fileName) {
    if (fileName == nullptr)
        return nullptr;
    for (const auto& module : Modules()) {
        // Either the built name or the name on disk may match, ignoring case, so a renamed library
        // is still found. The earliest entry wins.
        if (strcasecmp(module->fileName.c_str(), fileName) == 0 ||
            strcasecmp(BaseName(module->path).c_str(), fileName) == 0)
            return module.get();
    }
    return nullptr;
}

unsigned GetModuleFileName(const Module* module, char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (module == nullptr || module->path.empty())
        return 0;
    // Cuts a long path to fit and still terminates it: "/a/lib.so" with size 5 gives "/a/l" and
    // returns 4.
    const std::size_t length = std::min<std::size_t>(module->path.size(), size - 1);
    std::memcpy(buffer, module->path.data(), length);
    buffer[length] = '\0';
    return static_cast<unsigned>(length);
}

std::unique_ptr<Bitmap> LoadBitmap(Module* module, int id) {
    std::unique_ptr<Bitmap> bitmap = DecodeBitmap(module, id);
    if (bitmap)
        ++Counters().loads[id];
    return bitmap;
}

Bitmap::Bitmap(int resourceId, int width, int height, int bitsPerPixel)
    : resourceId_(resourceId), width_(width), height_(height), bitsPerPixel_(bitsPerPixel) {
    ++Counters().live;
}

Bitmap::~Bitmap() {
    --Counters().live;
}

namespace detail {
// `module` must not be null. `text` is left alone when the string is not found.
bool FindString(Module* module, int id, std::string& text) {
    const rc::Script* script = module->Script();
    if (script == nullptr)
        return false;
    const auto found = script->strings.find(id);
    if (found == script->strings.end())
        return false;
    text = found->second;
    return true;
}
}  // namespace detail

namespace headless::detail {

const rc::DialogTemplate* FindDialogTemplate(int id, Module*& from) {
    const ModuleState& state = CurrentModuleState();
    // The resource module goes first, so its template hides one of the same id in the module's own
    // resources. `from` is set only on success.
    for (Module* module : {state.ResourceModule(), state.OwnModule()}) {
        if (module == nullptr)
            continue;
        const rc::Script* script = module->Script();
        if (script == nullptr)
            continue;
        const auto found = script->dialogs.find(id);
        if (found != script->dialogs.end()) {
            from = module;
            return &found->second;
        }
    }
    return nullptr;
}

std::unique_ptr<Bitmap> LoadTemplateBitmap(Module* module, int id) {
    return DecodeBitmap(module, id);
}

std::size_t BitmapLoadsOf(int id) {
    // Uses find because operator[] would add an entry for each id asked about.
    const auto found = Counters().loads.find(id);
    return found == Counters().loads.end() ? 0 : found->second;
}

std::size_t LiveBitmapCount() {
    return Counters().live;
}

void ForgetBitmapLoads() {
    // Leaves `live` alone: bitmaps still in existence will count themselves down, and from zero
    // that would wrap around.
    Counters().loads.clear();
}

}  // namespace headless::detail

namespace headless {

void PlaceLibrary(const std::string& asked, const std::string& file) {
    // Placing the same path again replaces the earlier choice. Only later LoadLibrary calls see
    // it.
    Placements()[asked] = file;
}

}  // namespace headless

}  // namespace ui
