// The run as its results show it, worked out from the closed dialog's record
// and the message boxes before anything is written.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "apps/host/plot_svg.h"
#include "apps/host/refusal_hints.h"
#include "apps/host/report_json.h"
#include "apps/host/step_player.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

// The run as the results show it, worked out before anything is written.
struct Outcome {
    RunRecord record;
    PlotMarks marks;
    bool attachTop = false;
    std::vector<PlotSeries> moving;   // the springs' keyed moving attach bones
    std::vector<PlotSeries> plotted;  // those, and the masters that move
};

// Everything the command leaves for the results, taken from the records;
// `paths` holds the followed masters' paths by their names, for the plot.
// Throws ParamError when the dialog's record does not match this program.
Outcome Collect(int result, const std::string& menu, const simhost::Model& model,
                const simhost::Model& paths);

// The record of a run that was refused, for its report: the boxes, the
// dialog's record when one closed and reads, with the keys it foresaw, and
// `problems`, vibrel-host's lines on why nothing else is written.
RunRecord RefusedRecord(int result, const std::string& menu, const simhost::Model& model,
                        std::vector<std::string> problems);

// Each message once: the dialog tells a person again at each field left and
// at OK, but the command line typed its answer once. After a refusal, a
// line on what to change. The report keeps every box as the dialog showed it.
void ShowMessages(std::FILE* err, const StepPlayer& player, const RefusalScene& scene);

}  // namespace vibrel::host
