// The per-user registry: int and float values by section and key, cached in
// memory and kept in a text file that people can read and edit:
//
//     [Vibrel HXT]
//     damping = float 0.1
//     max iterations = int 12
//
// Blank lines and lines starting with '#' or ';' are skipped when reading.
// Every change rewrites the whole file (sections and keys sorted, comments
// not kept); a Set that leaves the text as it is, or one inside a hold,
// writes nothing, and the end of a hold writes what changed in one save.
// A file that does not read cleanly is never overwritten: in the usual
// place it is moved aside and the registry starts empty; a file a person
// named is left as it is. A save holds a lock on the file's folder, so
// that a program that checks the file and then writes it (vibrel-host
// putting back what a failed run stored) is never split by another's save.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "host/registry.h"
#include "simhost/fileio/atomic_file.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"
#include "simhost/fileio/registry_text.h"
#include "simhost/fileio/replaced_file.h"

namespace fs = std::filesystem;

namespace {

using simhost::detail::FormatRegistry;
using simhost::detail::IsValidName;
using simhost::detail::ParseRegistry;
using simhost::detail::Section;
using simhost::detail::Sections;
using simhost::detail::Value;

using ForeignFileChoice = simhost::ForeignFile;

struct Registry {
    std::mutex mutex;
    fs::path file;
    bool fileChosen = false;
    bool loaded = false;
    // Set when the file on disk must not be written this session (it could
    // not be read, or could not be moved aside), so nothing on it is lost.
    bool readOnly = false;
    ForeignFileChoice foreign = simhost::ForeignFile::MoveAside;
    // The file is the usual one in the user's config folder, of which only
    // the vibrel folder is ever made.
    bool inConfigFolder = false;
    // A save that fails is told once, not at every value the command sets.
    bool saveFailureTold = false;
    Sections sections;
    // The file's text as last read or saved, while it is known: a save of
    // the same text would change nothing.
    std::optional<std::string> fileText;
    int holds = 0;
    bool savePending = false;  // a Set during a hold
    // What this process last wrote to the file, and the file it made.
    std::optional<simhost::RegistrySave> lastSave;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

enum class ReadResult { Missing, Read, Failed, TooLarge };

// Reads from the one descriptor that was checked; a FIFO never blocks the
// open, and a huge file is refused from its size alone.
ReadResult ReadWholeFile(const fs::path& file, std::string& text, std::string& reason) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // A folder on the way that is a file: the file cannot exist either.
        if (errno == ENOENT || errno == ENOTDIR)
            return ReadResult::Missing;
        reason = std::generic_category().message(errno);
        return ReadResult::Failed;
    }
    struct stat info {};
    ReadResult result = ReadResult::Read;
    if (::fstat(fd, &info) != 0) {
        reason = std::generic_category().message(errno);
        result = ReadResult::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        reason = "not a regular file";
        result = ReadResult::Failed;
    } else if (static_cast<std::uintmax_t>(info.st_size) > simhost::kMaxRegistryBytes) {
        reason = "larger than 1 MiB";
        result = ReadResult::TooLarge;
    }
    char chunk[1 << 14];
    while (result == ReadResult::Read) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            reason = "reading failed";
            result = ReadResult::Failed;
        } else if (got == 0) {
            break;
        } else if (text.size() + static_cast<std::size_t>(got) > simhost::kMaxRegistryBytes) {
            reason = "larger than 1 MiB";  // it grew while being read
            result = ReadResult::TooLarge;
        } else {
            text.append(chunk, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return result;
}

// `<file>.corrupt`, else `.corrupt.1`, `.corrupt.2`, ...: an earlier kept
// copy is never replaced.
void SetAside(Registry& registry, const std::string& problem, std::vector<std::string>& messages) {
    constexpr int kMaxKeptCopies = 1000;
    const std::string head =
        "Registry file " + registry.file.string() + " cannot be read (" + problem + "); ";
    std::string reason = "all names for a kept copy are taken";
    for (int n = 0; n < kMaxKeptCopies; ++n) {
        fs::path kept = registry.file;
        kept += n == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
        const simhost::detail::MoveResult moved =
            simhost::detail::MoveWithoutReplacing(registry.file, kept, reason);
        if (moved == simhost::detail::MoveResult::Moved) {
            messages.push_back(head + "it was moved to " + kept.string() +
                               " and the registry starts empty.");
            return;
        }
        if (moved == simhost::detail::MoveResult::Failed)
            break;
    }
    registry.readOnly = true;
    messages.push_back(head + "moving it aside failed (" + reason +
                       "); settings stay in memory only and the file is left as it is.");
}

void LeaveAlone(Registry& registry, const std::string& problem,
                std::vector<std::string>& messages) {
    registry.readOnly = true;
    messages.push_back("Registry file " + registry.file.string() + " cannot be read (" + problem +
                       "); settings stay in memory only and the file is left as it is.");
}

void EnsureLoaded(Registry& registry, std::vector<std::string>& messages) {
    if (!registry.fileChosen) {
        registry.file = simhost::DefaultRegistryFile();
        registry.inConfigFolder = EnvironmentValue("VIBREL_REGISTRY").empty();
        if (!registry.inConfigFolder)
            registry.foreign = simhost::ForeignFile::LeaveAlone;
        registry.fileChosen = true;
    }
    if (registry.loaded)
        return;
    registry.loaded = true;
    registry.readOnly = false;
    registry.sections.clear();
    registry.fileText.reset();
    if (registry.file.empty()) {
        registry.readOnly = true;
        messages.push_back(
            "No registry file: none of VIBREL_REGISTRY, XDG_CONFIG_HOME or HOME is set; "
            "settings stay in memory only.");
        return;
    }

    std::string text;
    std::string problem;
    switch (ReadWholeFile(registry.file, text, problem)) {
        case ReadResult::Missing:
            return;
        case ReadResult::Failed:
            LeaveAlone(registry, problem, messages);
            return;
        case ReadResult::TooLarge:
            break;
        case ReadResult::Read: {
            Sections parsed;
            if (ParseRegistry(text, parsed, problem)) {
                registry.sections = std::move(parsed);
                registry.fileText = std::move(text);
                return;
            }
            break;
        }
    }
    if (registry.foreign == simhost::ForeignFile::MoveAside)
        SetAside(registry, problem, messages);
    else
        LeaveAlone(registry, problem, messages);
}

// The folder the file goes in. In the config folder the vibrel folder is
// made, and the config folder itself when it is missing, both private as
// configuration is (the XDG rule), but never the home folder or any other
// above them; a folder a person named is made with its parents. False with
// the reason when there is none.
bool MakeFolder(const Registry& registry, const fs::path& folder, std::string& reason) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec))
        return true;
    if (registry.inConfigFolder) {
        const fs::path config = folder.parent_path();
        for (const fs::path& made : {config, folder}) {
            if (fs::is_directory(made, ec))
                continue;
            if (made == config && !fs::is_directory(config.parent_path(), ec)) {
                reason = "the folder " + config.string() +
                         " does not exist (it is not created); settings stay in memory only";
                return false;
            }
            const int error = ::mkdir(made.c_str(), 0700) == 0 ? 0 : errno;
            if (error != 0 && !(error == EEXIST && fs::is_directory(made, ec))) {
                reason = "cannot create the folder " + made.string() + " (" +
                         std::generic_category().message(error) + ")";
                return false;
            }
        }
        return true;
    }
    fs::create_directories(folder, ec);
    if (ec)
        reason = "cannot create the folder " + folder.string() + " (" + ec.message() + ")";
    return !ec;
}

std::optional<simhost::RegistrySave> SavedFile(const fs::path& file, std::string text) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return std::nullopt;
    return simhost::RegistrySave{std::move(text), static_cast<std::uint64_t>(info.st_dev),
                                 static_cast<std::uint64_t>(info.st_ino)};
}

bool SaveRegistry(Registry& registry, std::vector<std::string>& messages) {
    if (registry.readOnly)
        return false;
    std::string text = FormatRegistry(registry.sections);
    if (registry.fileText == text)
        return true;
    std::string reason;
    if (MakeFolder(registry, registry.file.parent_path(), reason)) {
        const simhost::RegistryFolderLock lock(registry.file);
        if (simhost::detail::WriteFileAtomically(registry.file, text, reason)) {
            registry.saveFailureTold = false;
            registry.lastSave = SavedFile(registry.file, text);
            registry.fileText = std::move(text);
            return true;
        }
    }
    if (!registry.saveFailureTold)
        messages.push_back("Cannot save the registry to " + registry.file.string() + ": " + reason +
                           ".");
    registry.saveFailureTold = true;
    return false;
}

void Report(const std::vector<std::string>& messages) {
    for (const std::string& message : messages)
        simhost::detail::ReportMessage(message);
}

template <typename T>
T GetValue(const String& section, const String& key, T defaultValue) {
    if (section.Get() == nullptr || key.Get() == nullptr) {
        simhost::detail::NoteTextlessRegistryCall();
        return defaultValue;
    }
    if (!IsValidName(section.Get()) || !IsValidName(key.Get()))
        return defaultValue;
    Registry& registry = TheRegistry();
    std::vector<std::string> messages;
    T result = defaultValue;
    {
        std::lock_guard lock(registry.mutex);
        EnsureLoaded(registry, messages);
        const auto s = registry.sections.find(std::string_view(section.Get()));
        if (s != registry.sections.end()) {
            const auto k = s->second.find(std::string_view(key.Get()));
            if (k != s->second.end() && std::holds_alternative<T>(k->second)) {
                result = std::get<T>(k->second);
            }
        }
    }
    Report(messages);
    return result;
}

// A value whose save fails is still kept in memory: the session goes on
// seeing what it set, and the next save that works writes it too. When the
// file is off limits for the session (reported once, at loading) a Set
// quietly returns 0 rather than repeating that report every time.
template <typename T>
int SetValue(const String& section, const String& key, T value) {
    if (section.Get() == nullptr || key.Get() == nullptr) {
        simhost::detail::NoteTextlessRegistryCall();
        return 0;
    }
    if (!IsValidName(section.Get()) || !IsValidName(key.Get()))
        return 0;
    Registry& registry = TheRegistry();
    std::vector<std::string> messages;
    bool saved = false;
    {
        std::lock_guard lock(registry.mutex);
        EnsureLoaded(registry, messages);
        registry.sections[section.Get()].insert_or_assign(key.Get(), Value(value));
        if (registry.holds > 0) {
            registry.savePending = true;
            saved = !registry.readOnly;
        } else {
            saved = SaveRegistry(registry, messages);
        }
    }
    Report(messages);
    return saved ? 1 : 0;
}

}  // namespace

int GetLocalRegistryValue(const String& section, const String& key, int defaultValue) {
    return GetValue(section, key, defaultValue);
}

float GetLocalRegistryValue(const String& section, const String& key, float defaultValue) {
    return GetValue(section, key, defaultValue);
}

int SetLocalRegistryValue(const String& section, const String& key, int value) {
    return SetValue(section, key, value);
}

// No NaN or infinity is ever stored: it could not be read back.
int SetLocalRegistryValue(const String& section, const String& key, float value) {
    if (!std::isfinite(value))
        return 0;
    return SetValue(section, key, value);
}

namespace simhost {

fs::path DefaultRegistryFile() {
    const std::string chosen = EnvironmentValue("VIBREL_REGISTRY");
    if (!chosen.empty())
        return fs::path(chosen);
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
    const std::string config = EnvironmentValue("XDG_CONFIG_HOME");
    if (!config.empty() && fs::path(config).is_absolute()) {
        return fs::path(config) / "vibrel" / "registry.ini";
    }
    const std::string home = EnvironmentValue("HOME");
    if (!home.empty())
        return fs::path(home) / ".config" / "vibrel" / "registry.ini";
    return {};
}

void SetRegistryFile(const fs::path& file, ForeignFile foreign) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.file = file.empty() ? DefaultRegistryFile() : file;
    registry.foreign = file.empty() && !EnvironmentValue("VIBREL_REGISTRY").empty()
                           ? ForeignFile::LeaveAlone
                           : foreign;
    registry.inConfigFolder = file.empty() && EnvironmentValue("VIBREL_REGISTRY").empty();
    registry.fileChosen = true;
    registry.loaded = false;
    registry.readOnly = false;
    registry.saveFailureTold = false;
    registry.savePending = false;  // the values held belonged to the other file
    registry.lastSave.reset();
    registry.sections.clear();
}

bool IsUsableRegistryFile(const fs::path& file, std::string& reason) {
    std::string text;
    switch (ReadWholeFile(file, text, reason)) {
        case ReadResult::Missing:
            return true;
        case ReadResult::Failed:
        case ReadResult::TooLarge:
            return false;
        case ReadResult::Read:
            break;
    }
    Sections parsed;
    std::string problem;
    if (ParseRegistry(text, parsed, problem))
        return true;
    reason = "not a settings file: " + problem;
    return false;
}

void HoldRegistrySaves() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    ++registry.holds;
}

// Runs at the end of a command, perhaps one that ran out of memory: a save
// that cannot even be tried leaves the file as it was.
void ReleaseRegistrySaves() noexcept {
    Registry& registry = TheRegistry();
    try {
        std::vector<std::string> messages;
        {
            std::lock_guard lock(registry.mutex);
            if (registry.holds == 0 || --registry.holds > 0 || !registry.savePending)
                return;
            registry.savePending = false;
            SaveRegistry(registry, messages);
        }
        Report(messages);
    } catch (...) {
    }
}

std::optional<RegistrySave> LastRegistrySave() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.lastSave;
}

// Best effort: a folder that takes no lock (some network file systems)
// leaves the saves as they were before locks.
RegistryFolderLock::RegistryFolderLock(const fs::path& file) {
    const std::optional<fs::path> resolved = replaced_file::ResolveLinks(file);
    const fs::path folder = resolved ? resolved->parent_path() : file.parent_path();
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0)
        return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        ::close(fd_);
        fd_ = -1;
        return;
    }
}

RegistryFolderLock::~RegistryFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);  // the lock goes with the descriptor
}

fs::path GetRegistryFile() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.fileChosen ? registry.file : DefaultRegistryFile();
}

}  // namespace simhost
