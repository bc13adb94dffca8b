#include "apps/host/host_run.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "apps/common/output_file.h"
#include "apps/common/write_buffer.h"
#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "apps/host/destinations.h"
#include "apps/host/dialog_results.h"
#include "apps/host/reports.h"
#include "apps/host/shown_text.h"
#include "host/hxt.h"
#include "host/strings.h"
#include "simhost/fileio/fileio.h"
#include "simhost/plugin/key_budget.h"
#include "simhost/plugin/session.h"
#include "ui/dialog.h"
#include "ui/headless/headless.h"
#include "ui/module.h"

namespace fs = std::filesystem;

namespace vibrel::host {

namespace {

constexpr const char* kProgram = "vibrel-host";
constexpr const char* kPluginFile = "Vibrel.hxt";
constexpr int kCommandEntry = 0;

// A failure after the command ran: the message names what could not be done.
class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Plugin {
    HxtLoadCommandEntryFunction loadCommandEntry = nullptr;
    HxtOnAddCommandMenuFunction onAddCommandMenu = nullptr;
    HxtOnCommandFunction onCommand = nullptr;
};

fs::path ProgramFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : self.parent_path();
}

// The plug-in beside the program, as in the build tree; else the installed
// tree's plug-in folder, which is also the one a missing plug-in is named by.
fs::path DefaultPlugin() {
    const fs::path folder = ProgramFolder();
    std::error_code ec;
    if (fs::is_regular_file(folder / kPluginFile, ec))
        return folder / kPluginFile;
    return (folder / VIBREL_PLUGINDIR_FROM_BINDIR / kPluginFile).lexically_normal();
}

// Loads the module and finds its three entry points by name, as the host does.
Plugin LoadPlugin(const fs::path& path) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        throw UsageError("cannot load the plug-in " + path.string() + ": no such file");
    ui::Module* module = ui::LoadLibrary(fs::absolute(path).c_str());
    if (module == nullptr)
        throw UsageError("cannot load the plug-in " + path.string() +
                         ": not a loadable module for this machine");
    Plugin plugin;
    plugin.loadCommandEntry = reinterpret_cast<HxtLoadCommandEntryFunction>(
        ui::GetProcAddress(module, kHxtLoadCommandEntry));
    plugin.onAddCommandMenu = reinterpret_cast<HxtOnAddCommandMenuFunction>(
        ui::GetProcAddress(module, kHxtOnAddCommandMenu));
    plugin.onCommand =
        reinterpret_cast<HxtOnCommandFunction>(ui::GetProcAddress(module, kHxtOnCommand));
    if (!plugin.loadCommandEntry || !plugin.onAddCommandMenu || !plugin.onCommand)
        throw UsageError(path.string() + " is not a command plug-in: it lacks " +
                         (!plugin.loadCommandEntry   ? kHxtLoadCommandEntry
                          : !plugin.onAddCommandMenu ? kHxtOnAddCommandMenu
                                                     : kHxtOnCommand));
    int value = 0;
    if (plugin.loadCommandEntry(kCommandEntry, &value) != 1 || value != 1)
        throw UsageError(path.string() + " offers no command");
    return plugin;
}

std::string MenuText(const Plugin& plugin, simhost::Model& model) {
    String menu;
    int first = 0;
    int second = 0;
    if (plugin.onAddCommandMenu(&model, kCommandEntry, &menu, &first, &second) != 1 ||
        menu.Get() == nullptr)
        return {};
    return menu.Get();
}

Destinations DestinationsOf(const Invocation& inv) {
    Destinations destinations;
    for (const ResultOption& result : kResultOptions) {
        const std::optional<fs::path>& path = inv.*result.path;
        if (!path)
            continue;
        const bool toStandardOutput = *path == kStandardOutput;
        if (toStandardOutput && result.kind == ResultKind::Scene)
            throw UsageError(
                "-o -: the scene is written to a .gltf or .glb file; standard output takes "
                "--keys, --report or --plot");
        destinations.all.push_back({result.kind, result.option, *path, toStandardOutput});
    }
    return destinations;
}

std::vector<PlotSeries> MovingBones(const simhost::Model& model, bool attachTop) {
    std::vector<PlotSeries> series;
    for (const std::string& master : SpringMasters(model)) {
        const std::string name = rig_naming::CompanionName(
            attachTop ? rig_naming::kUpperAttachPrefix : rig_naming::kLowerAttachPrefix,
            rig_naming::SpringSuffix(master));
        const simhost::Bone* moving = model.Find(name);
        if (moving != nullptr && moving->Translate().KeyCount() > 0)
            series.push_back({master, moving});
    }
    return series;
}

// Plays the answers as a person gives them: a look at the control first,
// and an answer the dialog cannot take at that point is told in the
// options' words instead of being typed into a disabled control. Each look
// queues the next step, so every look sees the dialog as the steps before
// it left it.
class StepPlayer {
public:
    StepPlayer(const Invocation& inv, const simhost::Model& model) : inv_(inv), model_(model) {}
    StepPlayer(const StepPlayer&) = delete;
    StepPlayer& operator=(const StepPlayer&) = delete;

    void Start() { QueueLook(0); }
    const std::vector<std::string>& Refused() const { return refused_; }

private:
    void QueueLook(std::size_t next) {
        ui::headless::Inspect([this, next](const ui::headless::DialogView& view) {
            if (next == inv_.steps.size()) {
                ui::headless::Click(inv_.cancel ? ui::kIdCancel : ui::kIdOk);
                return;
            }
            const DialogStep& step = inv_.steps[next];
            if (Disabled(view, step.control))
                refused_.push_back(step.option + ": " + step.whenDisabled);
            else
                QueueAction(step);
            QueueLook(next + 1);
        });
    }

    static bool Disabled(const ui::headless::DialogView& view, int control) {
        for (const ui::headless::ControlView& c : view.controls)
            if (c.id == control)
                return !c.enabled;
        return false;  // the step itself reports a control the dialog lacks
    }

    void QueueAction(const DialogStep& step) const {
        namespace script = ui::headless;
        switch (step.kind) {
            case DialogStep::Kind::Type:
                script::TypeText(step.control, step.text);
                script::PressTab();
                break;
            case DialogStep::Kind::SetCheck:
                script::SetCheck(step.control, step.checked);
                break;
            case DialogStep::Kind::Click:
                script::Click(step.control);
                break;
            case DialogStep::Kind::PickSpring: {
                // The list shows the masters' names as the model spells them.
                const simhost::Bone* master = model_.Find(step.text);
                script::SelectItem(step.control, master ? master->Name() : step.text);
                break;
            }
        }
    }

    const Invocation& inv_;
    const simhost::Model& model_;
    std::vector<std::string> refused_;
};

void CheckSprings(const Invocation& inv, const simhost::Model& model) {
    const std::vector<std::string> masters = SpringMasters(model);
    for (const DialogStep& step : inv.steps) {
        if (step.kind != DialogStep::Kind::PickSpring)
            continue;
        const simhost::Bone* bone = model.Find(step.text);
        bool found = false;
        for (const std::string& m : masters)
            found = found || (bone != nullptr && bone->Name() == m);
        if (!found) {
            std::string known;
            for (const std::string& m : masters)
                known += (known.empty() ? "" : ", ") + m;
            throw UsageError("--spring " + step.text + ": the model has no such spring (" +
                             (known.empty() ? "it has none" : "springs: " + known) + ")");
        }
    }
}

// The run as the results show it, worked out before anything is written.
struct Outcome {
    RunRecord record;
    PlotMarks marks;
    bool attachTop = false;
    std::vector<PlotSeries> moving;  // the springs' keyed moving attach bones
};

// Everything the command leaves for the results, taken from the records.
Outcome Collect(int result, const std::string& menu, const simhost::Model& model) {
    Outcome outcome;
    RunRecord& record = outcome.record;
    record.result = result;
    record.menu = menu;
    record.model = &model;
    for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
        record.messages.push_back({box.caption, box.text});
    record.params = SettingsParams();
    if (std::optional<RunWarning> warning = SwingWarning(record.params))
        record.warnings.push_back(std::move(*warning));
    outcome.marks.settleSeconds = ParamNumber(record.params, "settleTime") / Time::kTicksPerSecond;
    outcome.marks.endSeconds = ParamNumber(record.params, "endTime") / Time::kTicksPerSecond;
    outcome.attachTop = ParamNumber(record.params, "attachTop") != 0.0;
    outcome.moving = MovingBones(model, outcome.attachTop);
    return outcome;
}

// Hands a stream's bytes to standard output and keeps the first failure.
class StandardOutputBuffer : public vibrel::files::WriteBuffer {
public:
    explicit StandardOutputBuffer(std::FILE* out) : out_(out) {}
    // Flushes; the reason of the first failure, or "" when all went out.
    std::string Finish() {
        if (error_.empty() && std::fflush(out_) != 0)
            error_ = std::generic_category().message(errno);
        if (error_.empty() && std::ferror(out_))
            error_ = "a write failed";
        return error_;
    }

protected:
    bool Put(const char* data, std::size_t size) override {
        if (!error_.empty())
            return false;
        if (std::fwrite(data, 1, size, out_) != size) {
            error_ = std::generic_category().message(errno);
            return false;
        }
        return true;
    }

private:
    std::FILE* out_;
    std::string error_;
};

// One of the results other than the scene.
void WriteResult(ResultKind kind, std::ostream& out, const Outcome& outcome,
                 const simhost::Model& model) {
    switch (kind) {
        case ResultKind::Keys:
            WriteKeysCsv(model, out);
            break;
        case ResultKind::Report:
            WriteReportJson(outcome.record, out);
            break;
        case ResultKind::Plot:
            WritePlotSvg(outcome.moving, outcome.marks, out);
            break;
        case ResultKind::Scene:
            break;  // the scene has its own writer
    }
}

// Every output is complete on disk, and what goes to standard output has
// gone out, before the first file is put in place, so a failure leaves none
// of them behind.
void WriteOutputs(const Invocation& inv, const Destinations& destinations, const Outcome& outcome,
                  const vibrel::gltf::SceneFile& scene, const simhost::Model& model,
                  std::FILE* out) {
    try {
        std::vector<std::unique_ptr<vibrel::files::OutputFile>> files;
        for (const Destination& d : destinations.all) {
            if (d.toStandardOutput || d.kind == ResultKind::Scene)
                continue;
            files.push_back(std::make_unique<vibrel::files::OutputFile>(d.path));
            WriteResult(d.kind, files.back()->Stream(), outcome, model);
            files.back()->Finish();
        }
        for (const Destination& d : destinations.all) {
            if (!d.toStandardOutput)
                continue;
            StandardOutputBuffer buffer(out);
            std::ostream stream(&buffer);
            WriteResult(d.kind, stream, outcome, model);
            if (const std::string error = buffer.Finish(); !error.empty())
                throw OutputError(std::string(d.option) + " -: cannot write to standard output (" +
                                  error + ")");
        }
        if (inv.gltfOut)
            vibrel::gltf::ExportAnimated(scene, model, *inv.gltfOut);
        for (auto& file : files)
            file->Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        throw OutputError(error.what());
    } catch (const vibrel::gltf::GltfError& error) {
        throw OutputError(error.what());
    }
}

// What a person wants to see after a run: what was keyed, when the spring
// settles, and where the results went.
void PrintSummary(std::FILE* out, const Destinations& destinations, const Outcome& outcome,
                  const simhost::Model& model) {
    std::size_t bones = 0;
    std::size_t keys = 0;
    for (const auto& bone : model.Bones()) {
        const std::size_t n = bone->Translate().KeyCount();
        bones += n > 0 ? 1 : 0;
        keys += n;
    }
    std::fprintf(out, "%s: %zu keys in %zu bones of %zu spring(s), attached at the %s\n",
                 Shown(model.GetName()).c_str(), keys, bones, outcome.moving.size(),
                 outcome.attachTop ? "top" : "bottom");
    std::fprintf(out, "settles at %.6g s, keys end at %.6g s\n", outcome.marks.settleSeconds,
                 outcome.marks.endSeconds);
    for (const Destination& d : destinations.all) {
        if (d.toStandardOutput)
            std::fprintf(out, "wrote %s to standard output\n", d.option);
        else
            std::fprintf(out, "wrote %s\n", Shown(d.path.string()).c_str());
    }
}

// Each message once: the dialog tells a person again at each field left and
// at OK, but the command line typed its answer once. The report keeps every
// box as the dialog showed it.
void ShowMessages(std::FILE* err) {
    std::vector<std::pair<std::string, std::string>> shown;
    for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes()) {
        const std::pair<std::string, std::string> message{box.caption, box.text};
        if (std::find(shown.begin(), shown.end(), message) != shown.end())
            continue;
        shown.push_back(message);
        std::fprintf(err, "%s: %s\n", Shown(box.caption).c_str(), Shown(box.text).c_str());
    }
}

struct Session {
    simhost::Model* model = nullptr;
    vibrel::gltf::SceneFile scene;
    Plugin plugin;
    std::string menu;
};

// Imports the model, checks that the settings file is none of the files it
// read, and loads the plug-in.
Session Open(const Invocation& inv, const char* registryNamedBy) {
    Session session;
    simhost::ResetSession();
    simhost::Project& project = simhost::CurrentProject();
    project.fps = inv.fps;
    project.timeMode = inv.timeMode;
    project.measurementUnits = inv.measurementUnits;
    session.model = &project.AddModel(inv.model.stem().string());
    try {
        session.scene = vibrel::gltf::ImportModel(inv.model, *session.model);
    } catch (const vibrel::gltf::GltfError& error) {
        throw UsageError(error.what());
    }
    CheckRegistryIsNoInput(simhost::GetRegistryFile(), registryNamedBy, session.scene.inputs);
    session.plugin = LoadPlugin(inv.plugin ? *inv.plugin : DefaultPlugin());
    session.menu = MenuText(session.plugin, *session.model);
    return session;
}

// The tree under `root`, depth first, each bone indented by its level. A
// walk with its own stack rather than a call per level: the stack of calls
// is the program's to keep however deep a model goes.
void PrintTree(std::FILE* out, const simhost::Bone& root) {
    std::vector<std::pair<const simhost::Bone*, int>> pending = {{&root, 0}};
    while (!pending.empty()) {
        const auto [bone, depth] = pending.back();
        pending.pop_back();
        const Vector p = bone->Pivot();
        std::fprintf(out, "  %*s%s  (%.9g, %.9g, %.9g) cm\n", depth * 2, "",
                     Shown(bone->Name()).c_str(), static_cast<double>(p.x),
                     static_cast<double>(p.y), static_cast<double>(p.z));
        // Children go on in reverse, so the first comes off first.
        const std::size_t mark = pending.size();
        for (const simhost::Bone* child = bone->FirstChild(); child; child = child->NextSibling())
            pending.emplace_back(child, depth + 1);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
}

int Info(const Invocation& inv, const char* registryNamedBy, std::FILE* out) {
    Session session = Open(inv, registryNamedBy);
    const simhost::Model& model = *session.model;
    std::fprintf(out, "%s: %zu bones\n", Shown(inv.model.string()).c_str(), model.Bones().size());
    for (const auto& bone : model.Bones())
        if (bone->Parent() == nullptr)
            PrintTree(out, *bone);

    const std::vector<std::string> masters = SpringMasters(model);
    std::fprintf(out, "springs: %zu\n", masters.size());
    for (const std::string& master : masters) {
        const std::string s = rig_naming::SpringSuffix(master);
        std::string missing;
        for (const std::string_view prefix :
             {rig_naming::kUpperAttachPrefix, rig_naming::kLowerAttachPrefix,
              rig_naming::kDummyPrefix}) {
            const std::string name = rig_naming::CompanionName(prefix, s);
            if (model.Find(name) == nullptr)
                missing += " " + name;
        }
        std::fprintf(out, "  %s: %zu segments%s%s\n", Shown(master).c_str(),
                     SegmentCount(model, master),
                     missing.empty() ? "" : ", missing:", missing.c_str());
    }

    // The plug-in's own check: its dialog opens only for a rig it accepts.
    ui::headless::Reset();
    ui::headless::Click(ui::kIdCancel);
    session.plugin.onCommand(session.model, kCommandEntry);
    const bool opened = SettingsClosed();
    if (opened) {
        std::fprintf(out, "rig check: passed (menu \"%s\")\n", Shown(session.menu).c_str());
    } else {
        std::string why;
        for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
            why += (why.empty() ? "" : "; ") + box.text;
        std::fprintf(out, "rig check: failed%s%s%s\n", why.empty() ? "" : " (", Shown(why).c_str(),
                     why.empty() ? "" : ")");
    }
    return opened ? kChanged : kNotChanged;
}

// The run's key budget: the limit, and the figure the dialog's results give
// when the generator stores its first key. The channels ask for the figure
// inside the command and run on without one that fails, so parameters that
// cannot be read are kept in `failure`, to be told once the command is back.
void SetBudget(const Invocation& inv, const simhost::Model& model, std::exception_ptr& failure) {
    simhost::KeyBudget budget;
    budget.limit = inv.maxKeys ? *inv.maxKeys : simhost::KeysFittingHalfTheMemory(kMaxKeysCap);
    budget.expected = [&model, &failure] {
        try {
            return ExpectedKeys(SettingsParams(), model);
        } catch (const ParamError&) {
            failure = std::current_exception();
            throw;
        }
    };
    simhost::SetKeyBudget(std::move(budget));
}

// Tells why the channels stopped the run, if they did. Nothing here may
// need memory: the run may have ended because there was none.
bool ToldKeyStop(std::FILE* err) {
    const simhost::KeyStop stop = simhost::KeyStoreStop();
    switch (stop.reason) {
        case simhost::KeyStop::Reason::None:
            return false;
        case simhost::KeyStop::Reason::OverLimit:
            if (stop.foreseen)
                std::fprintf(err,
                             "%s: the run would store %zu keys, more than the limit of %zu "
                             "(--max-keys); nothing written\n",
                             kProgram, stop.figure, stop.limit);
            else
                std::fprintf(err,
                             "%s: the run stores more keys than the limit of %zu (--max-keys); "
                             "nothing written\n",
                             kProgram, stop.limit);
            return true;
        case simhost::KeyStop::Reason::OutOfMemory:
            std::fprintf(err,
                         "%s: out of memory with %zu keys stored; nothing written (--max-keys "
                         "sets a smaller limit)\n",
                         kProgram, stop.figure);
            return true;
    }
    return false;
}

// Runs the command with the answers queued; a bar the run left open (it
// was stopped) is closed, so a terminal gets its line back.
int RunCommand(const Session& session, simhost::Model& model, std::FILE* err) {
    simhost::ProgressBar& bar = simhost::CurrentProgressBar();
    bar.DrawTo(isatty(fileno(err)) ? err : nullptr);
    const int result = session.plugin.onCommand(&model, kCommandEntry);
    if (bar.Active())
        bar.Uninitialize();
    bar.DrawTo(nullptr);
    return result;
}

// Says why nothing is written after a command that returned 0 or answers
// the dialog did not take; true when there is such a reason.
bool ToldNotChanged(const Invocation& inv, int result, const StepPlayer& player, std::FILE* err) {
    for (const std::string& refused : player.Refused())
        std::fprintf(err, "%s: %s\n", kProgram, Shown(refused).c_str());
    const std::vector<std::string> problems = ui::headless::StepProblems();
    for (const std::string& problem : problems)
        std::fprintf(err, "%s: the dialog did not take an answer: %s\n", kProgram,
                     Shown(problem).c_str());
    if (result == 1 && problems.empty() && player.Refused().empty())
        return false;
    if (result != 1 && inv.cancel && SettingsClosed())
        std::fprintf(err, "%s: the dialog was cancelled; nothing written\n", kProgram);
    else if (result == 1)
        std::fprintf(err, "%s: nothing written\n", kProgram);
    return true;
}

// Gives the keys' memory back, so that what is torn down after a stopped
// run (the scene's JSON frees its nodes with a stack of its own) has room.
void ReleaseKeys(simhost::Model& model) noexcept {
    for (const auto& bone : model.Bones())
        bone->Translate().Clear();
}

// After the command: tells why nothing is written, or writes the results.
int Finish(const Invocation& inv, const Destinations& destinations, const Session& session,
           int result, const StepPlayer& player, std::FILE* out, std::FILE* err) {
    if (ToldNotChanged(inv, result, player, err))
        return kNotChanged;
    const simhost::Model& model = *session.model;
    const Outcome outcome = Collect(result, session.menu, model);
    for (const RunWarning& warning : outcome.record.warnings)
        std::fprintf(err, "%s: warning: %s\n", kProgram, Shown(warning.text).c_str());
    try {
        WriteOutputs(inv, destinations, outcome, session.scene, model, out);
    } catch (const OutputError& error) {
        std::fprintf(err, "%s: %s; nothing written\n", kProgram, Shown(error.what()).c_str());
        return kUnusable;
    }
    // Standard output carries a result: the summary must not mix into it.
    PrintSummary(destinations.AnyToStandardOutput() ? err : out, destinations, outcome, model);
    return kChanged;
}

int Run(const Invocation& inv, const char* registryNamedBy, std::FILE* out, std::FILE* err) {
    const Destinations destinations = DestinationsOf(inv);
    Session session = Open(inv, registryNamedBy);
    CheckDestinations(destinations, session.scene.inputs, simhost::GetRegistryFile());
    simhost::Model& model = *session.model;
    CheckSprings(inv, model);

    ui::headless::Reset();
    StepPlayer player(inv, model);
    player.Start();
    std::exception_ptr unreadParams;
    SetBudget(inv, model, unreadParams);
    int result = 0;
    {
        // Every value the dialog stores goes into the settings file in one
        // save, when the command is back.
        const simhost::RegistrySaveHold oneSave;
        result = RunCommand(session, model, err);
    }

    if (ToldKeyStop(err)) {
        ReleaseKeys(model);
        return kUnusable;
    }
    if (unreadParams)
        std::rethrow_exception(unreadParams);
    try {
        ShowMessages(err);
        return Finish(inv, destinations, session, result, player, out, err);
    } catch (const std::bad_alloc&) {
        ReleaseKeys(model);
        throw;
    }
}

// Memory held back from the start and given up at the first allocation
// that fails, so that the unwinding after it (destructors that allocate,
// the message) has room to run. The next failure throws as usual.
class MemoryReserve {
public:
    MemoryReserve() {
        block_ = new (std::nothrow) char[kBytes];
        std::set_new_handler(&GiveUp);
    }
    ~MemoryReserve() {
        std::set_new_handler(nullptr);
        delete[] block_;
        block_ = nullptr;
    }
    MemoryReserve(const MemoryReserve&) = delete;
    MemoryReserve& operator=(const MemoryReserve&) = delete;

private:
    static constexpr std::size_t kBytes = 64u << 20;

    static void GiveUp() {
        std::set_new_handler(nullptr);
        delete[] block_;
        block_ = nullptr;
    }

    static inline char* block_ = nullptr;
};

// A settings file a person named, on the command line or in the
// environment, may be any file of theirs: it is used only if it is one.
const char* ChooseRegistry(const Invocation& inv) {
    const char* environment = std::getenv("VIBREL_REGISTRY");
    const char* namedBy = inv.registry                                  ? "--registry"
                          : environment != nullptr && *environment != 0 ? "VIBREL_REGISTRY"
                                                                        : nullptr;
    simhost::SetRegistryFile(
        inv.registry ? *inv.registry : fs::path(),
        namedBy ? simhost::ForeignFile::LeaveAlone : simhost::ForeignFile::MoveAside);
    std::string reason;
    const fs::path file = simhost::GetRegistryFile();
    if (namedBy != nullptr && !simhost::IsUsableRegistryFile(file, reason))
        throw UsageError(std::string(namedBy) + " " + file.string() + ": " + reason +
                         "; it is left as it is");
    return namedBy != nullptr ? namedBy : "the settings file";
}

int Dispatch(const Invocation& inv, std::FILE* out, std::FILE* err) {
    switch (inv.command) {
        case Invocation::Command::Help:
            std::fputs(inv.helpText.c_str(), out);
            return kChanged;
        case Invocation::Command::Info:
            return Info(inv, ChooseRegistry(inv), out);
        case Invocation::Command::Run:
            return Run(inv, ChooseRegistry(inv), out, err);
    }
    return kUnusable;
}

// Whatever the command printed must have reached standard output.
int CheckStandardOutput(int status, std::FILE* out, std::FILE* err) {
    const bool failed = std::ferror(out) != 0;
    if (std::fflush(out) == 0 && !failed)
        return status;
    const std::string reason =
        failed ? std::string("a write failed") : std::generic_category().message(errno);
    std::fprintf(err, "%s: cannot write to standard output (%s)\n", kProgram, reason.c_str());
    return kUnusable;
}

}  // namespace

int RunHost(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    const MemoryReserve reserve;
    int status = kUnusable;  // unless the command comes back
    try {
        const Invocation inv = ParseCommandLine(argc, argv);
        // Problems of the host's own files (a settings file kept aside) are
        // told once, on stderr.
        simhost::SetMessageSink([err](const std::string& message) {
            std::fprintf(err, "%s: %s\n", kProgram, Shown(message).c_str());
        });
        status = Dispatch(inv, out, err);
    } catch (const std::bad_alloc&) {
        // Told without building a message: there is no memory for one.
        std::fputs("vibrel-host: out of memory; nothing written\n", err);
    } catch (const std::exception& error) {
        // The command line or the model cannot be used, or the plug-in's
        // dialog left parameters this program does not read.
        std::fprintf(err, "%s: %s\n", kProgram, Shown(error.what()).c_str());
    } catch (...) {
        std::fputs("vibrel-host: stopped by an unknown error; nothing written\n", err);
    }
    return CheckStandardOutput(status, out, err);
}

}  // namespace vibrel::host
