// The replacement host's strings, registry and launchers, as tests and host
// programs set them up and inspect them. The plug-in never includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/hostapi.h"

namespace simhost {

// --- Strings -------------------------------------------------------------

struct StringStats {
    std::size_t liveBuffers = 0;  // allocated and not yet freed
    std::size_t allocations = 0;  // successful AllocString calls
    std::size_t failedAllocations = 0;
    // Registry calls that were handed a String holding no text: what a
    // careful plug-in never passes on.
    std::size_t textlessRegistryCalls = 0;
};

HOST_FILEIO_API StringStats GetStringStats();
// Forgets the counters (live buffers stay live).
HOST_FILEIO_API void ResetStringStats();
// The next `count` calls of AllocString return null.
HOST_FILEIO_API void FailNextStringAllocations(std::size_t count);

// --- Messages --------------------------------------------------------------

// Where the host libraries report problems a person should know about
// (a registry file set aside, a launcher that refused an address). The
// default writes a line to standard error.
using MessageSink = std::function<void(const std::string& message)>;
HOST_FILEIO_API void SetMessageSink(MessageSink sink);

// --- Registry --------------------------------------------------------------

#if defined(_WIN32)
// On Windows the registry is the real per-user one: each section is a subkey
// of this key under HKEY_CURRENT_USER, ints are REG_DWORD values and floats
// REG_SZ values holding the shortest text that reads back to the same bits.
inline constexpr const wchar_t* kHostRegistryKey = L"Software\\Vibrel Host";

// Chooses another key under HKEY_CURRENT_USER to hold the sections (tests
// use one of their own); an empty name returns to kHostRegistryKey.
HOST_FILEIO_API void SetRegistryKey(const std::wstring& subKey);
HOST_FILEIO_API std::wstring GetRegistryKey();
#else
// $VIBREL_REGISTRY when set, else $XDG_CONFIG_HOME/vibrel/registry.ini, else
// ~/.config/vibrel/registry.ini.
HOST_FILEIO_API std::filesystem::path DefaultRegistryFile();

// Settings files larger than this are never read.
inline constexpr std::uintmax_t kMaxRegistryBytes = 1024u * 1024u;

// What happens to a file that is not a settings file (it does not parse or
// is too large): one in the usual place is moved aside and the registry
// starts empty; one a person named (on a command line, in VIBREL_REGISTRY)
// may be any file of theirs, mistyped, and is left exactly as it is, the
// settings staying in memory only.
enum class ForeignFile { MoveAside, LeaveAlone };

// Chooses the file behind the registry; its contents are read at the next
// access. Passing an empty path returns to the default, which is left alone
// when VIBREL_REGISTRY names it.
HOST_FILEIO_API void SetRegistryFile(const std::filesystem::path& file,
                                     ForeignFile foreign = ForeignFile::MoveAside);
HOST_FILEIO_API std::filesystem::path GetRegistryFile();

// Whether `file` may serve as the registry: missing, or a regular settings
// file of at most kMaxRegistryBytes that parses. Otherwise says why.
HOST_FILEIO_API bool IsUsableRegistryFile(const std::filesystem::path& file, std::string& reason);

// While a hold lasts, values set are kept in memory (and a Set still says
// whether the file may take them) and the file is not written; when the
// last hold ends, the file gets one save, durable as every save is, if its
// text changed. A host program holds the saves around one command, so that
// a press of OK that stores many values changes the file once. A save that
// fails is reported as at any Set. Outside a hold, every Set that changes
// the file saves it at once; one that leaves its text as it is writes
// nothing.
HOST_FILEIO_API void HoldRegistrySaves();
HOST_FILEIO_API void ReleaseRegistrySaves() noexcept;

class RegistrySaveHold {
public:
    RegistrySaveHold() { HoldRegistrySaves(); }
    ~RegistrySaveHold() { ReleaseRegistrySaves(); }
    RegistrySaveHold(const RegistrySaveHold&) = delete;
    RegistrySaveHold& operator=(const RegistrySaveHold&) = delete;
};

// The settings file as this process last saved it: the text written and
// the identity of the file the save made (a save makes a new file).
struct RegistrySave {
    std::string text;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// None until a save of the current file succeeded.
HOST_FILEIO_API std::optional<RegistrySave> LastRegistrySave();

// Every save holds this lock on the folder of the file it writes (links
// followed), for as long as it writes; a program that checks what the file
// holds and then writes it holds it across both, so no other program's
// save comes between. Waits for the lock; where the folder takes none, it
// holds nothing.
class HOST_FILEIO_API RegistryFolderLock {
public:
    explicit RegistryFolderLock(const std::filesystem::path& file);
    ~RegistryFolderLock();
    RegistryFolderLock(const RegistryFolderLock&) = delete;
    RegistryFolderLock& operator=(const RegistryFolderLock&) = delete;

private:
    int fd_ = -1;
};
#endif

// --- Launchers -------------------------------------------------------------

struct LaunchRequest {
    enum class Kind { EMail, Url };
    Kind kind;
    HWND owner;
    std::string address;  // empty when the host String held no text
    bool hadText;
};

HOST_FILEIO_API std::vector<LaunchRequest> GetLaunchRequests();
HOST_FILEIO_API void ClearLaunchRequests();
#if defined(_WIN32)
// On: addresses that pass the checks go to ShellExecuteW as the file to open,
// so the user's mail program or browser shows them. Off, the default, only
// records.
HOST_FILEIO_API void SetShellLaunching(bool on);
#else
// The program that really opens addresses (for example "xdg-open"); empty,
// the default, only records. It is started with an argument vector, never
// through a shell.
HOST_FILEIO_API void SetLauncherProgram(const std::string& program);
#endif

}  // namespace simhost
