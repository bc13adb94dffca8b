// The Win32 backend's modules: loaded libraries and their PE resources
// (strings, dialog templates, bitmaps), found through the system loader.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "ui/backend.h"
#include "ui/bitmap_header.h"
#include "ui/win32/win32.h"

namespace ui {

// A loaded module as the Win32 backend keeps it: the system's handle and
// the file name it was built as.
class Module {
public:
    HMODULE handle = nullptr;
    std::string fileName;
};

namespace win32 {

namespace {

// Longest path the wide functions hand back.
constexpr DWORD kMaxWidePath = 32768;

// Resource types, as the system numbers them.
constexpr int kTypeBitmap = 2;
constexpr int kTypeDialog = 5;

std::vector<std::unique_ptr<Module>>& Modules() {
    // Never destroyed: libraries may still use their modules while the
    // process ends.
    static auto* modules = new std::vector<std::unique_ptr<Module>>;
    return *modules;
}

std::map<const Bitmap*, HBITMAP>& BitmapHandles() {
    static auto* handles = new std::map<const Bitmap*, HBITMAP>;
    return *handles;
}

std::wstring ModulePath(HMODULE handle) {
    std::wstring path(kMaxWidePath, L'\0');
    const DWORD length = ::GetModuleFileNameW(handle, path.data(), kMaxWidePath);
    if (length == 0 || length >= kMaxWidePath)
        return {};
    path.resize(length);
    return path;
}

std::wstring BaseName(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool SameName(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

Module* Adopt(HMODULE handle, const std::string& fileName) {
    for (const auto& module : Modules()) {
        if (module->handle == handle) {
            if (module->fileName.empty())
                module->fileName = fileName;
            return module.get();
        }
    }
    auto module = std::make_unique<Module>();
    module->handle = handle;
    module->fileName = fileName.empty() ? Narrow(BaseName(ModulePath(handle))) : fileName;
    Modules().push_back(std::move(module));
    return Modules().back().get();
}

// The resource's bytes, or an empty view when the module has none of that id.
std::string_view ResourceBytes(HMODULE module, int id, int type) {
    if (module == nullptr)
        return {};
    HRSRC found = ::FindResourceW(module, ResourceName(id), ResourceName(type));
    if (found == nullptr)
        return {};
    HGLOBAL loaded = ::LoadResource(module, found);
    const void* bytes = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (bytes == nullptr)
        return {};
    return {static_cast<const char*>(bytes), ::SizeofResource(module, found)};
}

}  // namespace

HMODULE HandleOf(const Module* module) {
    return module != nullptr ? module->handle : nullptr;
}

HBITMAP HandleOf(const Bitmap* bitmap) {
    const auto found = BitmapHandles().find(bitmap);
    return found != BitmapHandles().end() ? found->second : nullptr;
}

HMODULE FindDialogTemplate(int id) {
    const ModuleState& state = CurrentModuleState();
    for (const Module* module : {state.ResourceModule(), state.OwnModule()}) {
        if (!ResourceBytes(HandleOf(module), id, kTypeDialog).empty())
            return module->handle;
    }
    return nullptr;
}

}  // namespace win32

// The resources are the module's own PE resources; the embedded copies
// only serve the headless backend.
Module* RegisterModule(const EmbeddedResources& resources, const void* anchor) {
    HMODULE handle = nullptr;
    constexpr DWORD kFlags =
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    if (!::GetModuleHandleExW(kFlags, static_cast<LPCWSTR>(anchor), &handle))
        return nullptr;
    return win32::Adopt(handle,
                        resources.moduleFileName != nullptr ? resources.moduleFileName : "");
}

Module* LoadLibrary(const char* path) {
    if (path == nullptr || *path == '\0')
        return nullptr;
    std::wstring file = win32::Widen(path);
    // A bare name would send the loader searching the system folders.
    if (file.find_first_of(L"\\/") == std::wstring::npos)
        file = L".\\" + file;
    // A file that is no library fails quietly, without the system's error box.
    DWORD previousMode = 0;
    ::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    HMODULE handle = ::LoadLibraryW(file.c_str());
    ::SetThreadErrorMode(previousMode, nullptr);
    if (handle == nullptr)
        return nullptr;
    return win32::Adopt(handle, {});
}

void* GetProcAddress(Module* module, const char* name) {
    HMODULE handle = win32::HandleOf(module);
    if (handle == nullptr || name == nullptr)
        return nullptr;
    return reinterpret_cast<void*>(::GetProcAddress(handle, name));
}

Module* FindModule(const char* fileName) {
    if (fileName == nullptr || *fileName == '\0')
        return nullptr;
    const std::wstring wanted = win32::Widen(fileName);
    for (const auto& module : win32::Modules()) {
        if (win32::SameName(win32::Widen(module->fileName), wanted) ||
            win32::SameName(win32::BaseName(win32::ModulePath(module->handle)), wanted))
            return module.get();
    }
    HMODULE handle = ::GetModuleHandleW(wanted.c_str());
    return handle != nullptr ? win32::Adopt(handle, {}) : nullptr;
}

unsigned GetModuleFileName(const Module* module, char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0)
        return 0;
    buffer[0] = '\0';
    if (module == nullptr)
        return 0;
    const std::string path = win32::Narrow(win32::ModulePath(module->handle));
    std::size_t length = path.size() < size - 1 ? path.size() : size - 1;
    // Cut at a character's start, not inside one.
    while (length > 0 && length < path.size() &&
           (static_cast<unsigned char>(path[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(buffer, path.data(), length);
    buffer[length] = '\0';
    return static_cast<unsigned>(length);
}

std::unique_ptr<Bitmap> LoadBitmap(Module* module, int id) {
    HMODULE handle = win32::HandleOf(module);
    // The resource is the info header and the pixels: its own size and depth.
    const std::optional<detail::BitmapShape> shape =
        detail::ReadInfoHeader(win32::ResourceBytes(handle, id, win32::kTypeBitmap));
    if (!shape)
        return nullptr;
    HBITMAP image = ::LoadBitmapW(handle, win32::ResourceName(id));
    if (image == nullptr)
        return nullptr;
    auto bitmap = std::make_unique<Bitmap>(id, shape->width, shape->height, shape->bitsPerPixel);
    win32::BitmapHandles()[bitmap.get()] = image;
    return bitmap;
}

Bitmap::Bitmap(int resourceId, int width, int height, int bitsPerPixel)
    : resourceId_(resourceId), width_(width), height_(height), bitsPerPixel_(bitsPerPixel) {}

Bitmap::~Bitmap() {
    const auto found = win32::BitmapHandles().find(this);
    if (found == win32::BitmapHandles().end())
        return;
    ::DeleteObject(found->second);
    win32::BitmapHandles().erase(found);
}

namespace detail {
bool FindString(Module* module, int id, std::string& text) {
    HMODULE handle = win32::HandleOf(module);
    if (handle == nullptr)
        return false;
    // With no room given, LoadString hands out the text in the resource itself.
    const wchar_t* resource = nullptr;
    const int length =
        ::LoadStringW(handle, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&resource), 0);
    if (length <= 0 || resource == nullptr)
        return false;
    text = win32::Narrow(std::wstring_view(resource, static_cast<std::size_t>(length)));
    return true;
}
}  // namespace detail

}  // namespace ui
