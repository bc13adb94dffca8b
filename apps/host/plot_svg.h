// The bounce of a run as an SVG chart: each spring's moving attach bone
// over time, with the settle time and the end time marked.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "simhost/plugin/scene.h"

namespace vibrel::host {

// One curve per spring: the moving attach bone's offset (its y key values,
// cm) over time (s); beside it, dashed and dotted, its x and z where the
// spring sways across its axis.
struct PlotSeries {
    std::string spring;  // the master's name
    const simhost::Bone* moving = nullptr;
    // Whether its x and z are drawn where they move: a spring's moving end
    // sways, a master's own path across the axis is what it sways from.
    bool showsSway = true;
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
