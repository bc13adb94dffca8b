// The command line of vibrel-host: what to do, on which model, the user's
// answers to the settings dialog in the order given, and where the results go.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vibrel::host {

// A command line that cannot be run; the message says why, for a person.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One thing the user does in the settings dialog.
struct DialogStep {
    enum class Kind {
        Type,        // type `text` into `control` and leave the field
        SetCheck,    // make check box `control` show `checked`
        Click,       // click `control`
        PickSpring,  // pick the entry `text` in the spring list
    };
    Kind kind = Kind::Type;
    int control = 0;
    std::string text;
    bool checked = false;
    std::string option;  // the option it came from, for messages
    // Why the control may be disabled when the step comes, for a person.
    std::string whenDisabled;
};

// The frame rates a run takes: below one frame a second the dialog counts no
// frames; above a thousand the keys outnumber what anyone can play back.
inline constexpr double kMinFps = 1.0;
inline constexpr double kMaxFps = 1000.0;
// The most keys a run may store, whatever the machine's memory.
inline constexpr std::size_t kMaxKeysCap = 1'000'000'000;

struct Invocation {
    enum class Command { Help, Run, Info };
    Command command = Command::Help;
    std::string helpText;

    std::filesystem::path model;
    std::optional<std::filesystem::path> plugin;  // default: beside the program
    std::optional<std::string> language;          // "en" or "de"; default: the locale's

    // Project settings.
    float fps = 25.0f;  // from kMinFps to kMaxFps
    int timeMode = 1;   // frames
    int measurementUnits = 0;
    std::optional<std::filesystem::path> registry;

    std::vector<DialogStep> steps;       // command-line order
    bool cancel = false;                 // Cancel instead of OK at the end
    std::optional<std::size_t> maxKeys;  // default: what fits in half the memory

    std::optional<std::filesystem::path> gltfOut;
    std::optional<std::filesystem::path> keysOut;
    std::optional<std::filesystem::path> keyArraysOut;
    std::optional<std::filesystem::path> reportOut;
    std::optional<std::filesystem::path> plotOut;
};

// The results a run can write, each to the file its option names; the
// table's order is the one the help lists and the summary tells them in.
enum class ResultKind { Scene, Keys, KeyArrays, Report, Plot };

struct ResultOption {
    ResultKind kind;
    const char* names;   // as the command line takes them
    const char* option;  // as messages name it
    const char* help;
    std::optional<std::filesystem::path> Invocation::*path;
};

inline constexpr ResultOption kResultOptions[] = {
    {ResultKind::Scene, "-o,--output", "-o", "Write the animated scene (.gltf or .glb)",
     &Invocation::gltfOut},
    {ResultKind::Keys, "--keys", "--keys",
     "Write the keys as CSV: bone,tick,x,y,z (- for standard output)", &Invocation::keysOut},
    {ResultKind::KeyArrays, "--key-arrays", "--key-arrays",
     "Write the keys as little-endian arrays that scripts read without parsing text "
     "(the Blender add-on reads them)",
     &Invocation::keyArraysOut},
    {ResultKind::Report, "--report", "--report",
     "Write a JSON report of the run (- for standard output)", &Invocation::reportOut},
    {ResultKind::Plot, "--plot", "--plot",
     "Write an SVG plot of the bounce (- for standard output)", &Invocation::plotOut},
};

// Reads the command line. Field texts are checked against the notation the
// dialog reads (the project's units and time mode) so that a typing slip is
// reported here rather than refused in the dialog. Throws UsageError.
Invocation ParseCommandLine(int argc, const char* const* argv);

}  // namespace vibrel::host
