// The run as vibrel-host reports it: the command's result, its messages,
// the settings record, the keys per bone and the warnings, and that record
// written as JSON.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/host/settings_record.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

// How a message weighs, as the report names it: a refusal, or something
// the run goes on with. The plug-in's boxes weigh as their icon shows.
enum class Severity { Error, Warning, Information, Question };

// The report's name of a severity: "error", "warning", "information" or
// "question".
const char* SeverityName(Severity severity);

// A message box the plug-in showed: `id` is the string id of its text in
// the plug-in's resources (resources/resource.h), the same in every
// language, 0 for a text of the host's own; caption and text as shown, in
// the run's language.
struct MessageLine {
    std::string caption;
    std::string text;
    int id = 0;
    Severity severity = Severity::Error;
};

// vibrel-host's own warnings, by the names the report gives them: a swing
// too short for the frame rate, and a spring whose axis turns as it follows.
inline constexpr const char* kSwingWarningId = "swingShorterThanTwoFrames";
inline constexpr const char* kTurnWarningId = "axisTurnsWhileFollowing";

// Something the run could do but a person should know: the frame rate is
// too low for the spring's swing, so the keys alias.
struct RunWarning {
    std::string text;
    double periodSeconds = 0.0;   // of one damped swing
    double framesPerSwing = 0.0;  // at the project's whole frame rate
    // A spring whose axis turns while it follows its master: its master's
    // name (none for a swing too short), and the largest angle.
    std::string spring;
    double turnDegrees = 0.0;
};

struct RunRecord {
    int result = 0;  // what HxtOnCommand returned
    std::string menu;
    std::vector<MessageLine> messages;
    std::optional<SettingsRecord> settings;  // none when no dialog closed
    std::vector<RunWarning> warnings;
    const simhost::Model* model = nullptr;
    // The keys the dialog's parameters store (ExpectedKeys); none without
    // a record.
    std::optional<std::size_t> foreseenKeys;
    // Why a run that was refused wrote nothing else, in vibrel-host's words
    // for a person, as it prints them; empty for a run that succeeded.
    std::vector<std::string> problems;
};

// {"result", "menu", "messages": [{"caption", "text", "id", "severity"}],
// "params": {name: value} (the record's fields in their order, {} without
// one), "keys": {bone: count}, "warnings": [{"text", "periodSeconds",
// "framesPerSwing", "id", "severity"}], "foreseenKeys": count or null,
// "problems": [text]}; doubles print so they read back to the same bits,
// keys lists only keyed bones, in model order. JSON has no NaN or infinity:
// such a value is written as null; text that is not UTF-8 gets U+FFFD for
// the bad bytes.
void WriteReportJson(const RunRecord& record, std::ostream& out);

}  // namespace vibrel::host
