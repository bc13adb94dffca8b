// What vibrel-host writes for people and scripts besides the animated scene:
// the keys as CSV, a JSON report of the run and an SVG plot of the bounce.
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
};

struct RunRecord {
    int result = 0;  // what HxtOnCommand returned
    std::string menu;
    std::vector<MessageLine> messages;
    std::optional<SettingsRecord> settings;  // none when no dialog closed
    std::vector<RunWarning> warnings;
    const simhost::Model* model = nullptr;
};

// Header "bone,tick,x,y,z", then one row per key of every keyed bone, bones in
// model order, keys in tick order, floats as %.9g (they read back to the same
// bits). A name with a comma, quote or line break is quoted as CSV quotes it.
// Rows stream through a small buffer; check `out` afterwards.
void WriteKeysCsv(const simhost::Model& model, std::ostream& out);

// {"result", "menu", "messages": [{"caption", "text"}], "params": {name:
// value} (the record's fields in their order, {} without one), "keys": {bone: count}, "warnings":
// [{"text", "periodSeconds", "framesPerSwing"}]}; doubles print so they read back to the same bits,
// keys lists only keyed bones, in model order. JSON has no NaN or infinity: such a value is written
// as null; text that is not UTF-8 gets U+FFFD for the bad bytes.
void WriteReportJson(const RunRecord& record, std::ostream& out);

// One curve per spring: the moving attach bone's offset (its y key values,
// cm) over time (s).
struct PlotSeries {
    std::string spring;  // the master's name
    const simhost::Bone* moving = nullptr;
};

struct PlotMarks {
    double settleSeconds = 0.0;
    double endSeconds = 0.0;
};

// An SVG chart of the series with the settle time and the end time marked,
// axes labelled in seconds and centimetres. Long curves are cut down to the
// lowest and highest key of each pixel column; keys with a non-finite y and
// non-finite marks are left out. With no keys at all it says so.
void WritePlotSvg(const std::vector<PlotSeries>& series, const PlotMarks& marks, std::ostream& out);

}  // namespace vibrel::host
