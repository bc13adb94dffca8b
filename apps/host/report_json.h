// The run as vibrel-host reports it: the command's result, its messages,
// the settings record, the keys per bone and the warnings, and that record
// written as JSON.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "apps/host/settings_record.h"
#include "simhost/plugin/scene.h"

namespace vibrel::host {

struct MessageLine {
    std::string caption;
    std::string text;
};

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
};

// {"result", "menu", "messages": [{"caption", "text"}], "params": {name:
// value} (the record's fields in their order, {} without one), "keys": {bone: count}, "warnings":
// [{"text", "periodSeconds", "framesPerSwing"}]}; doubles print so they read back to the same bits,
// keys lists only keyed bones, in model order. JSON has no NaN or infinity: such a value is written
// as null; text that is not UTF-8 gets U+FFFD for the bad bytes.
void WriteReportJson(const RunRecord& record, std::ostream& out);

}  // namespace vibrel::host
