// The per-user registry: int and float values by section and key, cached in
// memory and kept in a text file that people can read and edit:
//
//     [Vibrel HXT]
//     damping = float 0.1
//     max iterations = int 12
//
// Blank lines and lines starting with '#' or ';' are skipped when reading.
// Every change rewrites the whole file (sections and keys sorted, comments
// not kept). A file that does not read cleanly is never overwritten: it is
// moved aside and the registry starts empty.

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

namespace fs = std::filesystem;

namespace {

using simhost::detail::FormatRegistry;
using simhost::detail::IsValidName;
using simhost::detail::ParseRegistry;
using simhost::detail::Section;
using simhost::detail::Sections;
using simhost::detail::Value;

struct Registry {
    std::mutex mutex;
    fs::path file;
    bool fileChosen = false;
    bool loaded = false;
    // Set when the file on disk must not be written this session (it could
    // not be read, or could not be moved aside), so nothing on it is lost.
    bool readOnly = false;
    Sections sections;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::string EnvironmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

enum class ReadResult { Missing, Read, Failed };

ReadResult ReadWholeFile(const fs::path& file, std::string& text, std::string& reason) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found)
        return ReadResult::Missing;
    if (ec) {
        reason = ec.message();
        return ReadResult::Failed;
    }
    if (!fs::is_regular_file(status)) {
        reason = "not a regular file";
        return ReadResult::Failed;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        reason = "cannot be opened";
        return ReadResult::Failed;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = "reading failed";
        return ReadResult::Failed;
    }
    return ReadResult::Read;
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

void EnsureLoaded(Registry& registry, std::vector<std::string>& messages) {
    if (!registry.fileChosen) {
        registry.file = simhost::DefaultRegistryFile();
        registry.fileChosen = true;
    }
    if (registry.loaded)
        return;
    registry.loaded = true;
    registry.readOnly = false;
    registry.sections.clear();
    if (registry.file.empty()) {
        registry.readOnly = true;
        messages.push_back(
            "No registry file: none of VIBREL_REGISTRY, XDG_CONFIG_HOME or HOME is set; "
            "settings stay in memory only.");
        return;
    }

    std::string text;
    std::string reason;
    switch (ReadWholeFile(registry.file, text, reason)) {
        case ReadResult::Missing:
            return;
        case ReadResult::Failed:
            registry.readOnly = true;
            messages.push_back("Registry file " + registry.file.string() + " cannot be read (" +
                               reason +
                               "); settings stay in memory only and the file is left as it is.");
            return;
        case ReadResult::Read:
            break;
    }
    Sections parsed;
    std::string problem;
    if (ParseRegistry(text, parsed, problem)) {
        registry.sections = std::move(parsed);
    } else {
        SetAside(registry, problem, messages);
    }
}

bool SaveRegistry(Registry& registry, std::vector<std::string>& messages) {
    if (registry.readOnly)
        return false;
    std::string reason;
    std::error_code ec;
    const fs::path folder = registry.file.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            reason = "cannot create the folder " + folder.string() + " (" + ec.message() + ")";
    }
    if (reason.empty() && simhost::detail::WriteFileAtomically(
                              registry.file, FormatRegistry(registry.sections), reason)) {
        return true;
    }
    messages.push_back("Cannot save the registry to " + registry.file.string() + ": " + reason +
                       ".");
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
        saved = SaveRegistry(registry, messages);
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

void SetRegistryFile(const fs::path& file) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    registry.file = file.empty() ? DefaultRegistryFile() : file;
    registry.fileChosen = true;
    registry.loaded = false;
    registry.readOnly = false;
    registry.sections.clear();
}

fs::path GetRegistryFile() {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    return registry.fileChosen ? registry.file : DefaultRegistryFile();
}

}  // namespace simhost
