#include "apps/host/host_run.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/host/cli.h"
#include "apps/host/destinations.h"
#include "apps/host/dialog_results.h"
#include "apps/host/followed_masters.h"
#include "apps/host/info.h"
#include "apps/host/memory_reserve.h"
#include "apps/host/outputs.h"
#include "apps/host/run_budget.h"
#include "apps/host/run_outcome.h"
#include "apps/host/session.h"
#include "apps/host/settings_guard.h"
#include "apps/host/shown_text.h"
#include "apps/host/step_player.h"
#include "apps/host/stop_signals.h"
#include "simhost/fileio/fileio.h"
#include "simhost/plugin/session.h"
#include "ui/headless/headless.h"

namespace fs = std::filesystem;

namespace vibrel::host {

namespace {

// Runs the command with the answers queued; a bar the run left open (it
// was stopped) is closed, so a terminal gets its line back.
int RunCommand(const Session& session, simhost::Model& model, std::FILE* err) {
    simhost::ProgressBar& bar = simhost::CurrentProgressBar();
    bar.DrawTo(isatty(fileno(err)) ? err : nullptr);
    // One bar for the whole run: the dialog has closed when the keys begin.
    // Asked inside the plug-in's call, so it throws nothing: a record this
    // program does not read leaves each phase on its own.
    bar.PlanRun([&model]() -> std::vector<double> {
        try {
            return SettingsClosed() ? RunPhases(ClosedSettings(), model) : std::vector<double>{};
        } catch (const std::exception&) {
            return {};
        }
    });
    const int result = session.plugin.onCommand(&model, kHxtCommandEntry);
    if (bar.Active())
        bar.Uninitialize();
    bar.DrawTo(nullptr);
    bar.PlanRun(nullptr);
    return result;
}

// Why nothing (but the report) is written after a command that returned 0
// or answers the dialog did not take, as vibrel-host's lines; none when the
// run succeeded. A refusal of the plug-in alone adds no line: its messages
// say why.
std::optional<std::vector<std::string>> NotChangedReasons(const Invocation& inv, int result,
                                                          const StepPlayer& player,
                                                          const char* nothingWritten) {
    std::vector<std::string> lines = player.Refused();
    const std::vector<std::string> problems = ui::headless::StepProblems();
    for (const std::string& problem : problems)
        lines.push_back("the dialog did not take an answer: " + problem);
    if (result == 1 && lines.empty())
        return std::nullopt;
    if (result != 1 && inv.cancel && SettingsClosed())
        lines.push_back(std::string("the dialog was cancelled; ") + nothingWritten);
    else if (result == 1)
        lines.emplace_back(nothingWritten);
    return lines;
}

// Writes a refused run's report when one is asked for, with the lines that
// told why; `status` unless the report cannot be written.
int ReportRefusal(int status, std::vector<std::string> lines, const Destinations& destinations,
                  const Session& session, int result, std::FILE* out, std::FILE* err) {
    const RunRecord record = RefusedRecord(result, session.menu, *session.model, std::move(lines));
    if (const OutputsWritten written =
            WriteRefusalReport(destinations, record, *session.model, out, err);
        !written.error.empty()) {
        std::fprintf(err, "%s: %s; %s\n", kProgram, Shown(written.error).c_str(),
                     written.filesInPlace ? "the report is written" : "nothing written");
        return kUnusable;
    }
    return status;
}

// After the command: tells why nothing is written, or writes the results.
int Finish(const Invocation& inv, const Destinations& destinations, const Session& session,
           int result, const StepPlayer& player, const FollowedMasters& masters, std::FILE* out,
           std::FILE* err) {
    if (auto reasons = NotChangedReasons(inv, result, player, NothingWritten(destinations))) {
        for (const std::string& line : *reasons)
            std::fprintf(err, "%s: %s\n", kProgram, Shown(line).c_str());
        return ReportRefusal(kNotChanged, std::move(*reasons), destinations, session, result, out,
                             err);
    }
    const simhost::Model& model = *session.model;
    Outcome outcome = Collect(result, session.menu, model, masters.Paths());
    std::vector<std::string> springs;
    for (const PlotSeries& spring : outcome.moving)
        springs.push_back(spring.spring);
    for (RunWarning& warning : masters.TurnWarnings(springs, outcome.record.settings->values))
        outcome.record.warnings.push_back(std::move(warning));
    for (const RunWarning& warning : outcome.record.warnings)
        std::fprintf(err, "%s: warning: %s\n", kProgram, Shown(warning.text).c_str());
    if (inv.gltfOut)
        if (const std::size_t kept = vibrel::gltf::OwnAnimationsNamedAsABake(session.scene))
            std::fprintf(err,
                         "%s: warning: %zu animation(s) of the model named \"Vibrel\" are no "
                         "bake of this program (they move more than the spring's bones), so %s "
                         "keeps them beside the new bake; \"Vibrel\" is the name a bake uses\n",
                         kProgram, kept, Shown(inv.gltfOut->string()).c_str());
    if (const OutputsWritten written =
            WriteOutputs(inv, destinations, outcome, session.scene, model, out, err);
        !written.error.empty()) {
        std::fprintf(err, "%s: %s; %s\n", kProgram, Shown(written.error).c_str(),
                     written.filesInPlace ? "the files are written" : "nothing written");
        return kUnusable;
    }
    // The summary must not mix into a result: it goes to the stream of the
    // two that carries none, if one does not.
    std::FILE* summary = !destinations.AnyThrough(fileno(out))   ? out
                         : !destinations.AnyThrough(fileno(err)) ? err
                                                                 : nullptr;
    if (summary != nullptr)
        PrintSummary(summary, destinations, outcome, model);
    return kChanged;
}

int Run(const Invocation& inv, const char* registryNamedBy, std::FILE* out, std::FILE* err) {
    const Destinations destinations = DestinationsOf(inv, out, err);
    Session session = Open(inv, registryNamedBy);
    CheckDestinations(destinations, session.scene.inputs, simhost::GetRegistryFile(),
                      registryNamedBy);
    simhost::Model& model = *session.model;
    CheckSprings(inv, model);

    ui::headless::Reset();
    std::exception_ptr unreadParams;
    const auto modelBytes = static_cast<std::size_t>(session.scene.memoryBytes);
    // One memory for the model, the masters' paths and the run's keys.
    const auto setBudget = [&](std::size_t pathBytes) {
        SetBudget(inv, model, modelBytes + pathBytes, unreadParams);
    };
    FollowedMasters masters(session.scene, model, inv, KeyLimit(inv, modelBytes), setBudget);
    StepPlayer player(inv, model, masters);
    player.Start();
    setBudget(0);
    int result = 0;
    {
        // Every value the dialog stores goes into the settings file in one
        // save, when the command is back.
        const simhost::RegistrySaveHold oneSave;
        result = RunCommand(session, model, err);
    }
    ThrowIfStopped();

    if (!masters.Failure().empty()) {
        std::fprintf(err, "%s: %s; nothing written\n", kProgram, Shown(masters.Failure()).c_str());
        ReleaseKeys(model);
        return kUnusable;
    }
    if (char stop[256]; KeyStopText(stop, sizeof stop, NothingWritten(destinations))) {
        // Told before anything else needs memory: the run may have run out.
        std::fprintf(err, "%s: %s\n", kProgram, stop);
        ReleaseKeys(model);
        try {
            return ReportRefusal(kUnusable, {stop}, destinations, session, result, out, err);
        } catch (const std::bad_alloc&) {
            return kUnusable;  // told already; the report is what is lost
        }
    }
    if (unreadParams)
        std::rethrow_exception(unreadParams);
    try {
        RefusalScene scene{&model, inv.model.string(), std::nullopt};
        if (SettingsClosed())
            try {
                scene.settings = ClosedSettings();
            } catch (const ParamError&) {
                // Collect tells it below; the hints go without the record.
            }
        ShowMessages(err, player, scene);
        masters.Withdraw(inv.plotOut.has_value());
        return Finish(inv, destinations, session, result, player, masters, out, err);
    } catch (const std::bad_alloc&) {
        ReleaseKeys(model);
        throw;
    }
}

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

// A run with the settings file guarded: a run that fails, also one stopped
// by a signal, leaves it as it found it.
int GuardedRun(const Invocation& inv, std::FILE* out, std::FILE* err) {
    const char* registryNamedBy = ChooseRegistry(inv);
    CatchStopSignals();
    SettingsGuard settings(simhost::GetRegistryFile(), err);
    int status = kUnusable;
    try {
        status = Run(inv, registryNamedBy, out, err);
    } catch (const RunStopped& stop) {
        std::fprintf(err, "%s: %s; nothing written\n", kProgram, stop.what());
    }
    // A signal after the last safe point still fails the run.
    if (status == kChanged && StopSignal() != 0) {
        std::fprintf(err, "%s: stopped by %s\n", kProgram, SignalName(StopSignal()).c_str());
        status = kUnusable;
    }
    settings.Settle(status);
    return status;
}

int Dispatch(const Invocation& inv, std::FILE* out, std::FILE* err) {
    switch (inv.command) {
        case Invocation::Command::Help:
            std::fputs(inv.helpText.c_str(), out);
            return kChanged;
        case Invocation::Command::Info:
            return Info(inv, ChooseRegistry(inv), out);
        case Invocation::Command::Run:
            return GuardedRun(inv, out, err);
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
    // A stopped run leaves what it buffered: the reader may be gone, or
    // slow, and the run is to end now.
    if (StopSignal() == 0)
        status = CheckStandardOutput(status, out, err);
    // Cleaned up: the signal that stopped the run now ends the program.
    EndByStopSignal();
    return status;
}

}  // namespace vibrel::host
