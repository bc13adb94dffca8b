#include "apps/host/host_run.h"

#include <unistd.h>

#include <cinttypes>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/common/output_file.h"
#include "apps/gltf/gltf_scene.h"
#include "apps/host/cli.h"
#include "apps/host/reports.h"
#include "host/hxt.h"
#include "host/strings.h"
#include "resources/resource.h"
#include "simhost/fileio/fileio.h"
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

// The folder an output goes into must exist, and no output may be the model.
void CheckOutput(const std::optional<fs::path>& out, const char* option, const fs::path& model) {
    if (!out)
        return;
    std::error_code ec;
    const fs::path folder = out->has_parent_path() ? out->parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec))
        throw UsageError(std::string(option) + " " + out->string() + ": the folder " +
                         folder.string() + " does not exist");
    if (fs::is_directory(*out, ec))
        throw UsageError(std::string(option) + " " + out->string() + " is a folder");
    if (fs::equivalent(*out, model, ec))
        throw UsageError(std::string(option) + " " + out->string() +
                         " is the model itself; it is never overwritten");
}

ParamValue ToParam(const ui::DumpValue& value) {
    return std::visit([](const auto& v) -> ParamValue { return v; }, value);
}

const ui::headless::DialogView* SettingsView(const std::vector<ui::headless::DialogView>& views) {
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (it->templateId == IDD_SETTINGS)
            return &*it;
    return nullptr;
}

double ParamNumber(const std::vector<NamedParam>& params, const char* name) {
    for (const NamedParam& p : params) {
        if (p.name != name)
            continue;
        if (const auto* i = std::get_if<long long>(&p.value))
            return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&p.value))
            return *d;
    }
    return 0.0;
}

// The springs of the rig by the naming convention, in ascending number.
std::vector<std::string> SpringMasters(const simhost::Model& model) {
    std::vector<std::string> masters;
    for (unsigned n = 1;; ++n) {
        const simhost::Bone* master = model.Find("FMaster_" + std::to_string(n));
        if (master == nullptr)
            return masters;
        masters.push_back(master->Name());
    }
}

std::string Suffix(const std::string& master) {
    const std::size_t underscore = master.find('_');
    return underscore == std::string::npos ? std::string() : master.substr(underscore);
}

std::vector<PlotSeries> MovingBones(const simhost::Model& model, bool attachTop) {
    std::vector<PlotSeries> series;
    for (const std::string& master : SpringMasters(model)) {
        const std::string name = (attachTop ? "Fattach_o" : "Fattach_u") + Suffix(master);
        const simhost::Bone* moving = model.Find(name);
        if (moving != nullptr && moving->Translate().KeyCount() > 0)
            series.push_back({master, moving});
    }
    return series;
}

void QueueSteps(const Invocation& inv, const simhost::Model& model) {
    namespace script = ui::headless;
    for (const DialogStep& step : inv.steps) {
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
                const simhost::Bone* master = model.Find(step.text);
                script::SelectItem(step.control, master ? master->Name() : step.text);
                break;
            }
        }
    }
    script::Click(inv.cancel ? ui::kIdCancelButton : ui::kIdOkButton);
}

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

// Everything the command leaves for the reports, taken from the records.
RunRecord Collect(int result, const std::string& menu, const simhost::Model& model) {
    RunRecord record;
    record.result = result;
    record.menu = menu;
    record.model = &model;
    for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
        record.messages.push_back({box.caption, box.text});
    const std::vector<ui::headless::DialogView> closed = ui::headless::ClosedDialogs();
    if (const ui::headless::DialogView* settings = SettingsView(closed))
        for (const auto& [name, value] : settings->dump)
            record.params.push_back({name, ToParam(value)});
    return record;
}

// Every output is complete on disk before the first is renamed into place,
// so a failure leaves none of them behind.
void WriteOutputs(const Invocation& inv, const RunRecord& record,
                  const vibrel::gltf::SceneFile& scene, const simhost::Model& model) {
    try {
        std::vector<std::unique_ptr<vibrel::files::OutputFile>> files;
        const auto write = [&files](const std::optional<fs::path>& target, auto&& body) {
            if (!target)
                return;
            files.push_back(std::make_unique<vibrel::files::OutputFile>(*target));
            body(files.back()->Stream());
            files.back()->Finish();
        };
        write(inv.keysOut, [&](std::ostream& out) { WriteKeysCsv(model, out); });
        write(inv.reportOut, [&](std::ostream& out) { WriteReportJson(record, out); });
        write(inv.plotOut, [&](std::ostream& out) {
            PlotMarks marks;
            marks.settleSeconds = ParamNumber(record.params, "settleTime") / Time::kTicksPerSecond;
            marks.endSeconds = ParamNumber(record.params, "endTime") / Time::kTicksPerSecond;
            const bool top = ParamNumber(record.params, "attachTop") != 0.0;
            WritePlotSvg(MovingBones(model, top), marks, out);
        });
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
void PrintSummary(std::FILE* out, const Invocation& inv, const RunRecord& record,
                  const simhost::Model& model) {
    std::size_t bones = 0;
    std::size_t keys = 0;
    for (const auto& bone : model.Bones()) {
        const std::size_t n = bone->Translate().KeyCount();
        bones += n > 0 ? 1 : 0;
        keys += n;
    }
    const bool top = ParamNumber(record.params, "attachTop") != 0.0;
    std::fprintf(out, "%s: %zu keys in %zu bones of %zu spring(s), attached at the %s\n",
                 model.GetName(), keys, bones, MovingBones(model, top).size(),
                 top ? "top" : "bottom");
    std::fprintf(out, "settles at %.6g s, keys end at %.6g s\n",
                 ParamNumber(record.params, "settleTime") / Time::kTicksPerSecond,
                 ParamNumber(record.params, "endTime") / Time::kTicksPerSecond);
    for (const auto& file : {inv.gltfOut, inv.keysOut, inv.reportOut, inv.plotOut})
        if (file)
            std::fprintf(out, "wrote %s\n", file->string().c_str());
}

void ShowMessages(std::FILE* err) {
    for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
        std::fprintf(err, "%s: %s\n", box.caption.c_str(), box.text.c_str());
}

struct Session {
    simhost::Model* model = nullptr;
    vibrel::gltf::SceneFile scene;
    Plugin plugin;
    std::string menu;
};

Session Open(const Invocation& inv) {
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
    session.plugin = LoadPlugin(inv.plugin ? *inv.plugin : DefaultPlugin());
    session.menu = MenuText(session.plugin, *session.model);
    return session;
}

void PrintBone(std::FILE* out, const simhost::Bone& bone, int depth) {
    const Vector p = bone.Pivot();
    std::fprintf(out, "  %*s%s  (%.9g, %.9g, %.9g) cm\n", depth * 2, "", bone.Name().c_str(),
                 static_cast<double>(p.x), static_cast<double>(p.y), static_cast<double>(p.z));
    for (const simhost::Bone* child = bone.FirstChild(); child; child = child->NextSibling())
        PrintBone(out, *child, depth + 1);
}

int Info(const Invocation& inv, std::FILE* out) {
    Session session = Open(inv);
    const simhost::Model& model = *session.model;
    std::fprintf(out, "%s: %zu bones\n", inv.model.string().c_str(), model.Bones().size());
    for (const auto& bone : model.Bones())
        if (bone->Parent() == nullptr)
            PrintBone(out, *bone, 0);

    const std::vector<std::string> masters = SpringMasters(model);
    std::fprintf(out, "springs: %zu\n", masters.size());
    for (const std::string& master : masters) {
        const std::string s = Suffix(master);
        const simhost::Bone* dummy = model.Find("FSDummy" + s);
        int segments = 0;
        for (const simhost::Bone* b = dummy ? dummy->FirstChild() : nullptr; b;
             b = b->NextSibling())
            ++segments;
        std::string missing;
        for (const std::string& name : {"Fattach_o" + s, "Fattach_u" + s, "FSDummy" + s})
            if (model.Find(name) == nullptr)
                missing += " " + name;
        std::fprintf(out, "  %s: %d segments%s%s\n", master.c_str(), segments,
                     missing.empty() ? "" : ", missing:", missing.c_str());
    }

    // The plug-in's own check: its dialog opens only for a rig it accepts.
    ui::headless::Reset();
    ui::headless::Click(ui::kIdCancelButton);
    session.plugin.onCommand(session.model, kCommandEntry);
    const bool opened = SettingsView(ui::headless::ClosedDialogs()) != nullptr;
    if (opened) {
        std::fprintf(out, "rig check: passed (menu \"%s\")\n", session.menu.c_str());
    } else {
        std::string why;
        for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
            why += (why.empty() ? "" : "; ") + box.text;
        std::fprintf(out, "rig check: failed%s%s%s\n", why.empty() ? "" : " (", why.c_str(),
                     why.empty() ? "" : ")");
    }
    return opened ? kChanged : kNotChanged;
}

int Run(const Invocation& inv, std::FILE* out, std::FILE* err) {
    CheckOutput(inv.gltfOut, "-o", inv.model);
    CheckOutput(inv.keysOut, "--keys", inv.model);
    CheckOutput(inv.reportOut, "--report", inv.model);
    CheckOutput(inv.plotOut, "--plot", inv.model);

    Session session = Open(inv);
    simhost::Model& model = *session.model;
    CheckSprings(inv, model);

    ui::headless::Reset();
    QueueSteps(inv, model);
    simhost::ProgressBar& bar = simhost::CurrentProgressBar();
    bar.DrawTo(isatty(fileno(err)) ? err : nullptr);
    const int result = session.plugin.onCommand(&model, kCommandEntry);
    bar.DrawTo(nullptr);

    ShowMessages(err);
    const std::vector<std::string> problems = ui::headless::StepProblems();
    for (const std::string& problem : problems)
        std::fprintf(err, "%s: the dialog did not take an answer: %s\n", kProgram, problem.c_str());
    if (result != 1 || !problems.empty()) {
        if (result == 1)
            std::fprintf(err, "%s: nothing written\n", kProgram);
        return kNotChanged;
    }

    const RunRecord record = Collect(result, session.menu, model);
    try {
        WriteOutputs(inv, record, session.scene, model);
    } catch (const OutputError& error) {
        std::fprintf(err, "%s: %s; nothing written\n", kProgram, error.what());
        return kUnusable;
    }
    PrintSummary(out, inv, record, model);
    return kChanged;
}

}  // namespace

int RunHost(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
    try {
        const Invocation inv = ParseCommandLine(argc, argv);
        // Problems of the host's own files (a settings file kept aside) are
        // told once, on stderr.
        simhost::SetMessageSink([err](const std::string& message) {
            std::fprintf(err, "%s: %s\n", kProgram, message.c_str());
        });
        simhost::SetRegistryFile(inv.registry ? *inv.registry : fs::path());
        switch (inv.command) {
            case Invocation::Command::Help:
                std::fputs(inv.helpText.c_str(), out);
                return kChanged;
            case Invocation::Command::Info:
                return Info(inv, out);
            case Invocation::Command::Run:
                return Run(inv, out, err);
        }
    } catch (const UsageError& error) {
        std::fprintf(err, "%s: %s\n", kProgram, error.what());
        return kUnusable;
    } catch (const std::exception& error) {
        std::fprintf(err, "%s: %s\n", kProgram, error.what());
        return kUnusable;
    }
    return kUnusable;
}

}  // namespace vibrel::host
