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

namespace fs = std::filesystem;

namespace {

using Value = std::variant<int, float>;
using Section = std::map<std::string, Value, std::less<>>;
using Sections = std::map<std::string, Section, std::less<>>;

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

// Names go into the file as they are, so anything that would change how a
// line reads is refused rather than escaped.
bool IsValidName(std::string_view name) {
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    if (name.front() == '#' || name.front() == ';')
        return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '[' || c == ']' || c == '=')
            return false;
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "int 42" or "float 0.1"; nothing else on the line, no value the other
// form's range cannot hold, no NaN or infinity.
std::optional<Value> ParseValue(std::string_view text) {
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos)
        return std::nullopt;
    const std::string_view form = text.substr(0, gap);
    const std::string_view number = Trim(text.substr(gap));
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (form == "int") {
        int value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || end != last)
            return std::nullopt;
        return Value(value);
    }
    if (form == "float") {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
        if (ec != std::errc() || end != last || !std::isfinite(value))
            return std::nullopt;
        return Value(value);
    }
    return std::nullopt;
}

// Fills `sections` from the file's text, or says which line is wrong and why.
// A key given twice in a section is refused: which one the person meant
// cannot be told, and keeping the file aside loses neither.
bool ParseRegistry(std::string_view text, Sections& sections, std::string& problem) {
    Section* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            const std::string_view name =
                line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view();
            if (!IsValidName(name)) {
                problem = where + "not a valid section header";
                return false;
            }
            current = &sections[std::string(name)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = where + "expected a [section] or 'key = int N' / 'key = float X'";
            return false;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (!IsValidName(key)) {
            problem = where + "not a valid key name";
            return false;
        }
        if (current == nullptr) {
            problem = where + "a value before any [section]";
            return false;
        }
        const std::optional<Value> value = ParseValue(Trim(line.substr(equals + 1)));
        if (!value) {
            problem = where + "expected 'int N' or 'float X' with a finite number in range";
            return false;
        }
        if (!current->emplace(std::string(key), *value).second) {
            problem = where + "the key '" + std::string(key) + "' appears twice in its section";
            return false;
        }
    }
    return true;
}

std::string FormatRegistry(const Sections& sections) {
    std::string text;
    for (const auto& [sectionName, section] : sections) {
        if (section.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += '[';
        text += sectionName;
        text += "]\n";
        for (const auto& [key, value] : section) {
            // Shortest text that reads back to the same bits.
            char number[64];
            const auto [end, ec] =
                std::holds_alternative<int>(value)
                    ? std::to_chars(number, number + sizeof number, std::get<int>(value))
                    : std::to_chars(number, number + sizeof number, std::get<float>(value));
            text += key;
            text += std::holds_alternative<int>(value) ? " = int " : " = float ";
            text.append(number, ec == std::errc() ? end : number);
            text += '\n';
        }
    }
    return text;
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
    if (section.Get() == nullptr || key.Get() == nullptr)
        return defaultValue;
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
    if (section.Get() == nullptr || key.Get() == nullptr)
        return 0;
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
