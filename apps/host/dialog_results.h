// What the settings dialog leaves for vibrel-host once it has closed: its
// parameters, the springs of the rig they concern, how many keys the run
// will store and whether the frame rate can show the spring's swing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "apps/host/report_json.h"
#include "apps/host/settings_record.h"
#include "rig/naming.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

// Whether a settings dialog has closed since the script was reset: the
// plug-in opens it only for a rig it accepts.
bool SettingsClosed();

// The record of the last settings dialog that closed. Throws ParamError when
// none has, or when its dump does not hold the record's fields.
SettingsRecord ClosedSettings();

// The rig's springs by the naming convention, in ascending number.
std::vector<std::string> SpringMasters(const simhost::Model& model);

// The number of segments of that master's spring: its dummy's children.
std::size_t SegmentCount(const simhost::Model& model, const std::string& master);

// The keys a run with these parameters stores: for each spring it animates,
// one per frame of the window for the moving attach bone and every segment,
// and one for the fixed attach bone. An estimate from above where frames
// fall on the same tick.
std::size_t ExpectedKeys(const SettingsRecord& settings, const simhost::Model& model);

// The phases of the run's progress, each spring's creation of channels
// and then its keys, as shares of the run's work: what the progress bar
// needs to show the whole run (simhost::ProgressBar::PlanRun).
std::vector<double> RunPhases(const SettingsRecord& settings, const simhost::Model& model);

// Keys one frame apart cannot show a swing shorter than two frames: they
// sample it into a slower wobble. The warning says so; none for a spring
// that does not swing or a rate that shows it.
std::optional<RunWarning> SwingWarning(const SettingsRecord& settings);

}  // namespace vibrel::host
