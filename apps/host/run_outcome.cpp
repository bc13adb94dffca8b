/*
 * Turns what a finished command left behind, the closed dialog's settings, the message boxes and
 * the keyed bones, into the record and curves the results are written from. Collect serves a run
 * that succeeded and lets unreadable settings throw; RefusedRecord serves a refused one and goes
 * on without them. Both start from RecordOf, so the boxes are reported alike. ShowMessages prints
 * the same boxes for a person, without repeats and with hints.
 */
#include "apps/host/run_outcome.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "apps/host/dialog_results.h"
#include "apps/host/host_run.h"
#include "apps/host/shown_text.h"
#include "rig/naming.h"
#include "ui/headless/headless.h"
#include "ui/message_box.h"

namespace vibrel::host {

namespace {

// Goes from each master to its attach bone by name: the master's suffix is put behind the upper or
// lower prefix, whichever end moves. A spring whose bone is missing or has no keys gets no curve,
// so the result can be shorter than the list of masters.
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

// The springs' curves, each followed by its master's path when the run
// followed it: the spring's keys hold its offset from the master, so the
// two together show the whole motion.
std::vector<PlotSeries> WithMovingMasters(const std::vector<PlotSeries>& moving,
                                          const simhost::Model& paths) {
    std::vector<PlotSeries> series;
    for (const PlotSeries& spring : moving) {
        series.push_back(spring);
        const simhost::Bone* master = paths.Find(spring.spring);
        // Only a master with keys of its own in `paths` gets a second curve; one at rest adds
        // nothing to the spring's offset.
        if (master != nullptr && master->Translate().KeyCount() > 0)
            series.push_back({spring.spring + " (master)", master});
    }
    return series;
}

Severity SeverityOf(const ui::headless::MessageBoxRecord& box) {
    switch (box.Icon()) {
        case ui::kIconError:
            return Severity::Error;
        case ui::kIconWarning:
            return Severity::Warning;
        case ui::kIconQuestion:
            return Severity::Question;
        // The information icon and a box without an icon both end here.
        default:
            return Severity::Information;
    }
}

// What the records hold whether or not the run succeeded: the boxes, by
// their ids, as the plug-in showed them.
RunRecord RecordOf(int result, const std::string& menu, const simhost::Model& model) {
    RunRecord record;
    record.result = result;
    record.menu = menu;
    // The record keeps only a pointer, so the model must outlive it.
    record.model = &model;
    for (const ui::headless::MessageBoxRecord& box : ui::headless::MessageBoxes())
        record.messages.push_back({box.caption, box.text, box.textId, SeverityOf(box)});
    return record;
}

}  // namespace

Outcome Collect(int result, const std::string& menu, const simhost::Model& model,
                const simhost::Model& paths) {
    Outcome outcome;
    RunRecord& record = outcome.record;
    // This assignment replaces the whole record, so it has to come before the settings, counts and
    // warnings are filled in.
    record = RecordOf(result, menu, model);
    // emplace returns the stored record, so `p` refers into the outcome and not to a temporary.
    const ParameterSet& p = record.settings.emplace(ClosedSettings()).values;
    record.foreseenKeys = ExpectedKeys(*record.settings, model);
    if (std::optional<RunWarning> warning = SwingWarning(*record.settings))
        record.warnings.push_back(std::move(*warning));
    outcome.marks.settleSeconds = p.settleTime.Seconds();
    outcome.marks.endSeconds = p.endTime.Seconds();
    outcome.attachTop = p.attachTop != 0;
    outcome.moving = MovingBones(model, outcome.attachTop);
    outcome.plotted = WithMovingMasters(outcome.moving, paths);
    return outcome;
}

RunRecord RefusedRecord(int result, const std::string& menu, const simhost::Model& model,
                        std::vector<std::string> problems) {
    RunRecord record = RecordOf(result, menu, model);
    record.problems = std::move(problems);
    // A command refused before its dialog closed has no settings to read; the record then keeps
    // both settings and foreseen keys empty.
    if (SettingsClosed()) {
        try {
            record.settings = ClosedSettings();
            // This can throw after the settings were already stored, which is why the handler
            // resets them; the foreseen count is then still unset.
            record.foreseenKeys = ExpectedKeys(*record.settings, model);
        } catch (const ParamError&) {
            // A record this program does not read: the report goes without.
            record.settings.reset();
        }
    }
    return record;
}

void ShowMessages(std::FILE* err, const StepPlayer& player, const RefusalScene& scene) {
    std::vector<std::pair<std::string, std::string>> shown;
    const std::vector<ui::headless::MessageBoxRecord> boxes = ui::headless::MessageBoxes();
    // Counted by index because StepOf takes the place in the full list, repeats included. With
    // boxes A, A, B the second A is skipped, yet B is still looked up as 2, though it is the
    // second one printed.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const ui::headless::MessageBoxRecord& box = boxes[i];
        const std::pair<std::string, std::string> message{box.caption, box.text};
        // Caption and text must both match; the same text under another caption is printed again.
        if (std::find(shown.begin(), shown.end(), message) != shown.end())
            continue;
        shown.push_back(message);
        std::fprintf(err, "%s: %s\n", Shown(box.caption).c_str(), Shown(box.text).c_str());
        if (const std::optional<std::string> hint = RefusalHint(box, player.StepOf(i), scene))
            std::fprintf(err, "%s: %s\n", kProgram, Shown(*hint).c_str());
    }
}

}  // namespace vibrel::host
