// The bounce as an SVG chart.
#include "apps/host/plot_svg.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "apps/host/utf8.h"

namespace vibrel::host {
namespace {

// ---------------------------------------------------------------- XML text

constexpr char32_t kReplacementChar = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
    auto byte = [&](char32_t b) { out += static_cast<char>(static_cast<unsigned char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

// Decodes one code point at `s[i]` and advances `i`; a malformed sequence
// gives the replacement character and skips one byte.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    char32_t c = 0;
    const std::size_t length = Utf8Sequence(s, i, c);
    if (length == 0) {
        ++i;
        return kReplacementChar;
    }
    i += length;
    return c;
}

// Text as XML takes it: markup characters escaped, control characters and
// broken UTF-8 shown as U+FFFD, at most `maxChars` characters with an
// ellipsis when cut.
std::string XmlText(std::string_view s,
                    std::size_t maxChars = std::numeric_limits<std::size_t>::max()) {
    constexpr char32_t kEllipsis = 0x2026;
    std::string out;
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (count == maxChars) {
            AppendUtf8(out, kEllipsis);
            break;
        }
        char32_t c = NextCodePoint(s, i);
        ++count;
        if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
            c = kReplacementChar;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                AppendUtf8(out, c);
        }
    }
    return out;
}

// ---------------------------------------------------------------- SVG layout

constexpr int kWidth = 960;
constexpr int kHeight = 540;
constexpr int kLeft = 80;    // room for the y tick labels and title
constexpr int kRight = 210;  // room for the legend
constexpr int kTop = 50;     // room for the chart title
constexpr int kBottom = 60;  // room for the x tick labels and title
constexpr int kPlotWidth = kWidth - kLeft - kRight;
constexpr int kPlotHeight = kHeight - kTop - kBottom;
constexpr int kTitleBaseline = 28;
constexpr int kLegendLine = 18;
constexpr int kLegendSwatch = 22;
constexpr std::size_t kLegendNameChars = 22;
constexpr int kTargetTicks = 7;
constexpr double kCharWidth = 6.6;  // of the 12 px sans-serif labels, roughly
constexpr int kMarkLabelGap = 4;
constexpr int kMarkLabelLine = 16;
// Every curve together keeps to this many points so the file stays small
// however many springs there are; a curve never gets fewer columns than
// kMinColumns.
constexpr std::size_t kMaxCurvePoints = 24000;
constexpr std::size_t kMinColumns = 60;
constexpr double kTicksPerSecond = Time::kTicksPerSecond;

// A mark outside the times a tick can hold is no time of the run; drawing it
// would squash the curves into a sliver.
bool Drawable(double seconds) {
    constexpr double kLongest = std::numeric_limits<std::int32_t>::max() / kTicksPerSecond;
    return std::isfinite(seconds) && std::fabs(seconds) <= kLongest;
}

constexpr std::array<const char*, 10> kPalette = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
    "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22",
};

// Beyond the palette, hues spread by the golden angle stay apart.
std::string SeriesColour(std::size_t index) {
    if (index < kPalette.size())
        return kPalette[index];
    constexpr double kGoldenAngle = 137.50776405;
    constexpr double kFullTurn = 360.0;
    constexpr double kSaturation = 0.65;
    constexpr double kLightness = 0.42;
    const double hue = std::fmod(static_cast<double>(index) * kGoldenAngle, kFullTurn);
    const double chroma = (1.0 - std::fabs(2.0 * kLightness - 1.0)) * kSaturation;
    constexpr double kSextant = 60.0;
    const double hPrime = hue / kSextant;
    const double second = chroma * (1.0 - std::fabs(std::fmod(hPrime, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hPrime)) {
        case 0:
            r = chroma, g = second;
            break;
        case 1:
            r = second, g = chroma;
            break;
        case 2:
            g = chroma, b = second;
            break;
        case 3:
            g = second, b = chroma;
            break;
        case 4:
            r = second, b = chroma;
            break;
        default:
            r = chroma, b = second;
            break;
    }
    const double m = kLightness - chroma / 2.0;
    constexpr double kFull = 255.0;
    auto channel = [&](double v) {
        return static_cast<unsigned>(std::lround(std::clamp(v + m, 0.0, 1.0) * kFull));
    };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", channel(r), channel(g), channel(b));
    return text;
}

std::string Fixed(double v, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v + 0.0);  // + 0.0: no "-0"
    return text;
}

// An axis from `lo` to `hi`, both whole multiples of a round step.
struct Axis {
    double lo = 0.0;
    double hi = 1.0;
    double step = 1.0;
    int decimals = 0;  // of the tick labels
    bool scientific = false;

    // Both ends take in zero, so labels never need more digits than the
    // values have; an empty or non-finite span falls back to a unit one.
    static Axis Around(double lo, double hi, double emptyHalfSpan) {
        Axis a;
        lo = std::min(lo, 0.0);
        hi = std::max(hi, 0.0);
        if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(hi - lo))
            return a;
        if (hi - lo <= 0.0) {  // everything at zero
            lo = -emptyHalfSpan;
            hi = emptyHalfSpan;
        }
        a.step = NiceStep((hi - lo) / kTargetTicks);
        a.lo = std::floor(lo / a.step) * a.step;
        a.hi = std::ceil(hi / a.step) * a.step;
        if (!std::isfinite(a.lo) || !std::isfinite(a.hi) || a.hi <= a.lo)
            return Axis{};
        constexpr double kPlainLimit = 1e6;
        constexpr int kMaxDecimals = 6;
        const double largest = std::max(std::fabs(a.lo), std::fabs(a.hi));
        const int decimals = -static_cast<int>(std::floor(std::log10(a.step)));
        a.scientific = largest >= kPlainLimit || decimals > kMaxDecimals;
        a.decimals = std::max(decimals, 0);
        return a;
    }

    static double NiceStep(double raw) {
        const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
        const double fraction = raw / magnitude;
        constexpr double kToTwo = 1.5, kToFive = 3.0, kToTen = 7.0;
        const double nice = fraction < kToTwo    ? 1.0
                            : fraction < kToFive ? 2.0
                            : fraction < kToTen  ? 5.0
                                                 : 10.0;
        return nice * magnitude;
    }

    long long FirstTick() const { return std::llround(lo / step); }
    long long LastTick() const { return std::llround(hi / step); }

    std::string Label(long long tick) const {
        const double v = static_cast<double>(tick) * step;
        if (scientific) {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", v);
            return text;
        }
        return Fixed(v, decimals);
    }

    // Position along a span of `pixels`, from 0 at lo.
    double Map(double v, int pixels) const { return (v - lo) / (hi - lo) * pixels; }
};

// One curve cut down to the lowest and highest key of each pixel column, in
// the order they came, so that a bounce too fast for the pixels still shows
// its envelope.
struct Column {
    bool used = false;
    bool minFirst = true;
    double tMin = 0, vMin = 0, tMax = 0, vMax = 0;
};

struct SeriesData {
    std::size_t keys = 0;  // finite ones
    double tFirst = 0, tLast = 0, vLow = 0, vHigh = 0;
};

// Which of a key's values a curve draws: y along the spring's axis, x and z
// the sway across it.
using Component = float simhost::Key::*;

bool Finite(const simhost::Key& k, Component c) {
    return std::isfinite(k.*c);
}

SeriesData Survey(const simhost::Bone* bone, Component c = &simhost::Key::y) {
    SeriesData d;
    if (bone == nullptr)
        return d;
    bone->Translate().ForEachKey([&](const simhost::Key& k) {
        if (!Finite(k, c))
            return;
        const double t = k.tick / kTicksPerSecond;
        const double v = k.*c;
        if (d.keys == 0) {
            d.tFirst = d.tLast = t;
            d.vLow = d.vHigh = v;
        }
        d.tFirst = std::min(d.tFirst, t);
        d.tLast = std::max(d.tLast, t);
        d.vLow = std::min(d.vLow, v);
        d.vHigh = std::max(d.vHigh, v);
        ++d.keys;
    });
    return d;
}

// The curve's points in plot pixels, "x,y x,y ...".
std::string CurvePoints(const simhost::Bone& bone, Component component, const Axis& x,
                        const Axis& y, std::size_t columns, std::size_t& pointCount) {
    std::vector<Column> cells(columns);
    bone.Translate().ForEachKey([&](const simhost::Key& k) {
        if (!Finite(k, component))
            return;
        const double t = k.tick / kTicksPerSecond;
        const double v = k.*component;
        const double at = x.Map(t, 1) * static_cast<double>(columns);
        const auto index = static_cast<std::size_t>(
            std::clamp(std::floor(at), 0.0, static_cast<double>(columns - 1)));
        Column& c = cells[index];
        if (!c.used) {
            c = {true, true, t, v, t, v};
            return;
        }
        if (v < c.vMin) {
            c.vMin = v, c.tMin = t, c.minFirst = false;
        } else if (v > c.vMax) {
            c.vMax = v, c.tMax = t, c.minFirst = true;
        }
    });
    std::string points;
    pointCount = 0;
    auto add = [&](double t, double v) {
        if (!points.empty())
            points += ' ';
        points += Fixed(kLeft + x.Map(t, kPlotWidth));
        points += ',';
        points += Fixed(kTop + kPlotHeight - y.Map(v, kPlotHeight));
        ++pointCount;
    };
    for (const Column& c : cells) {
        if (!c.used)
            continue;
        if (c.tMin == c.tMax && c.vMin == c.vMax) {
            add(c.tMin, c.vMin);
        } else if (c.minFirst) {
            add(c.tMin, c.vMin);
            add(c.tMax, c.vMax);
        } else {
            add(c.tMax, c.vMax);
            add(c.tMin, c.vMin);
        }
    }
    return points;
}

// The sway's two curves, dashed and dotted in the spring's colour, drawn
// only where the bone moves across its axis.
struct SwayCurve {
    Component component;
    const char* legend;
    const char* dashes;
};
constexpr std::array<SwayCurve, 2> kSwayCurves = {{
    {&simhost::Key::x, "x, across (dashed)", "6 3"},
    {&simhost::Key::z, "z, across (dotted)", "1.5 3"},
}};

void Open(std::string& svg) {
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(kWidth) +
           "\" height=\"" + std::to_string(kHeight) + "\" viewBox=\"0 0 " + std::to_string(kWidth) +
           " " + std::to_string(kHeight) + "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
}

void Title(std::string& svg, std::string_view text) {
    svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(kTitleBaseline) +
           "\" text-anchor=\"middle\" font-size=\"16\" font-weight=\"bold\" "
           "class=\"title\">" +
           XmlText(text) + "</text>\n";
}

void Axes(std::string& svg, const Axis& x, const Axis& y) {
    const int bottom = kTop + kPlotHeight;
    const int right = kLeft + kPlotWidth;
    constexpr int kTickLength = 5;
    constexpr int kXLabelDrop = 18;
    constexpr int kYLabelGap = 8;
    std::string grid = "<g class=\"grid\" stroke=\"#e4e4e4\" stroke-width=\"1\">\n";
    std::string xLabels = "<g class=\"x-labels\" fill=\"#333\" text-anchor=\"middle\">\n";
    std::string yLabels = "<g class=\"y-labels\" fill=\"#333\" text-anchor=\"end\">\n";
    for (long long i = x.FirstTick(); i <= x.LastTick(); ++i) {
        const std::string px = Fixed(kLeft + x.Map(static_cast<double>(i) * x.step, kPlotWidth));
        grid += "<line x1=\"" + px + "\" y1=\"" + std::to_string(kTop) + "\" x2=\"" + px +
                "\" y2=\"" + std::to_string(bottom + kTickLength) + "\"/>\n";
        xLabels += "<text x=\"" + px + "\" y=\"" + std::to_string(bottom + kXLabelDrop) + "\">" +
                   x.Label(i) + "</text>\n";
    }
    for (long long i = y.FirstTick(); i <= y.LastTick(); ++i) {
        const std::string py = Fixed(bottom - y.Map(static_cast<double>(i) * y.step, kPlotHeight));
        grid += "<line x1=\"" + std::to_string(kLeft - kTickLength) + "\" y1=\"" + py + "\" x2=\"" +
                std::to_string(right) + "\" y2=\"" + py + "\"/>\n";
        yLabels += "<text x=\"" + std::to_string(kLeft - kYLabelGap) + "\" y=\"" + py +
                   "\" dy=\"0.35em\">" + y.Label(i) + "</text>\n";
    }
    grid += "</g>\n";
    svg += grid;
    svg += xLabels + "</g>\n" + yLabels + "</g>\n";
    svg += "<rect class=\"plot\" x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) +
           "\" width=\"" + std::to_string(kPlotWidth) + "\" height=\"" +
           std::to_string(kPlotHeight) + "\" fill=\"none\" stroke=\"#666\"/>\n";
    // The rest position.
    const std::string zero = Fixed(bottom - y.Map(0.0, kPlotHeight));
    svg += "<line class=\"zero\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + zero + "\" x2=\"" +
           std::to_string(right) + "\" y2=\"" + zero +
           "\" stroke=\"#222\" stroke-width=\"1.2\"/>\n";
    constexpr int kXTitleDrop = 44;
    constexpr int kYTitleOffset = 58;
    svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
           std::to_string(bottom + kXTitleDrop) +
           "\" text-anchor=\"middle\" font-size=\"13\" class=\"x-title\">time (s)</text>\n";
    const std::string yTitleX = std::to_string(kLeft - kYTitleOffset);
    const std::string yTitleY = std::to_string(kTop + kPlotHeight / 2);
    svg += "<text x=\"" + yTitleX + "\" y=\"" + yTitleY + "\" transform=\"rotate(-90 " + yTitleX +
           " " + yTitleY +
           ")\" text-anchor=\"middle\" font-size=\"13\" class=\"y-title\">offset (cm)</text>\n";
}

// A dashed vertical line with its label beside it near the top, on the left
// unless that would run past the plot's left edge; `row` keeps two labels at
// the same time apart.
void Mark(std::string& svg, const Axis& x, double seconds, std::string_view name, int row) {
    if (!Drawable(seconds))
        return;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds + 0.0);
    const std::string label = std::string(name) + " " + time;
    const double px = kLeft + x.Map(seconds, kPlotWidth);
    const std::string pxText = Fixed(px);
    svg += "<line class=\"mark " + std::string(name) + "\" x1=\"" + pxText + "\" y1=\"" +
           std::to_string(kTop) + "\" x2=\"" + pxText + "\" y2=\"" +
           std::to_string(kTop + kPlotHeight) +
           "\" stroke=\"#444\" stroke-width=\"1.2\" stroke-dasharray=\"6 4\"/>\n";
    const double width = static_cast<double>(label.size()) * kCharWidth;
    const bool left = px - kMarkLabelGap - width >= kLeft;
    svg += "<text class=\"mark " + std::string(name) + "\" x=\"" +
           Fixed(left ? px - kMarkLabelGap : px + kMarkLabelGap) + "\" y=\"" +
           std::to_string(kTop + kMarkLabelLine * (row + 1)) + "\" text-anchor=\"" +
           (left ? "end" : "start") +
           // A halo keeps the label legible where it crosses the other mark.
           "\" fill=\"#444\" stroke=\"white\" stroke-width=\"3\" paint-order=\"stroke\">" +
           XmlText(label) + "</text>\n";
}

void Legend(std::string& svg, const std::vector<PlotSeries>& series,
            const std::vector<SeriesData>& data, bool sways) {
    const int x = kLeft + kPlotWidth + 20;
    constexpr int kSwatchGap = 6;
    const std::size_t room =
        static_cast<std::size_t>(kPlotHeight / kLegendLine) - (sways ? kSwayCurves.size() + 1 : 0);
    // With more springs than lines, the last line counts the rest.
    const std::size_t shown = series.size() <= room ? series.size() : room - 1;
    svg += "<g class=\"legend\">\n";
    for (std::size_t i = 0; i < shown; ++i) {
        const int y = kTop + kLegendLine / 2 + static_cast<int>(i) * kLegendLine;
        const std::string ys = std::to_string(y);
        svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + ys + "\" x2=\"" +
               std::to_string(x + kLegendSwatch) + "\" y2=\"" + ys + "\" stroke=\"" +
               SeriesColour(i) + "\" stroke-width=\"3\"/>\n";
        std::string name = XmlText(series[i].spring, kLegendNameChars);
        if (data[i].keys == 0)
            name += " (no keys)";
        svg += "<text x=\"" + std::to_string(x + kLegendSwatch + kSwatchGap) + "\" y=\"" + ys +
               "\" dy=\"0.35em\">" + name + "</text>\n";
    }
    if (shown < series.size()) {
        const int y = kTop + kLegendLine / 2 + static_cast<int>(shown) * kLegendLine;
        svg += "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) +
               "\" dy=\"0.35em\" fill=\"#444\">\xE2\x80\xA6 and " +
               std::to_string(series.size() - shown) + " more</text>\n";
    }
    if (sways) {
        // Below the springs, at the foot of the legend: how the sway is drawn.
        for (std::size_t k = 0; k < kSwayCurves.size(); ++k) {
            const int y = kTop + kPlotHeight - kLegendLine / 2 -
                          static_cast<int>(kSwayCurves.size() - 1 - k) * kLegendLine;
            const std::string ys = std::to_string(y);
            svg += "<line class=\"sway\" x1=\"" + std::to_string(x) + "\" y1=\"" + ys + "\" x2=\"" +
                   std::to_string(x + kLegendSwatch) + "\" y2=\"" + ys +
                   "\" stroke=\"#444\" stroke-width=\"1.5\" stroke-dasharray=\"" +
                   kSwayCurves[k].dashes + "\"/>\n";
            svg += "<text x=\"" + std::to_string(x + kLegendSwatch + kSwatchGap) + "\" y=\"" + ys +
                   "\" dy=\"0.35em\">" + kSwayCurves[k].legend + "</text>\n";
        }
    }
    svg += "</g>\n";
}

// What the chart spans: each series' keys, its sway curves where it sways
// across its axis, and their count.
struct Extent {
    std::vector<SeriesData> data;
    std::vector<std::vector<Component>> across;  // per series
    double tLo = 0, tHi = 0, vLo = 0, vHi = 0;
    std::size_t keyed = 0;   // series with keys
    std::size_t curves = 0;  // all curves drawn
};

Extent SurveyAll(const std::vector<PlotSeries>& series) {
    Extent e;
    e.data.reserve(series.size());
    e.across.resize(series.size());
    for (std::size_t i = 0; i < series.size(); ++i) {
        const PlotSeries& s = series[i];
        e.data.push_back(Survey(s.moving));
        const SeriesData& d = e.data.back();
        if (d.keys == 0)
            continue;
        e.tLo = std::min(e.tLo, d.tFirst);
        e.tHi = std::max(e.tHi, d.tLast);
        e.vLo = std::min(e.vLo, d.vLow);
        e.vHi = std::max(e.vHi, d.vHigh);
        ++e.keyed;
        for (const SwayCurve& sway : kSwayCurves) {
            if (!s.showsSway)
                continue;
            // Drawn only where the bone moves across its axis at all.
            const SeriesData side = Survey(s.moving, sway.component);
            if (!(side.vLow < side.vHigh))
                continue;
            e.vLo = std::min(e.vLo, side.vLow);
            e.vHi = std::max(e.vHi, side.vHigh);
            e.across[i].push_back(sway.component);
        }
        e.curves += 1 + e.across[i].size();
    }
    return e;
}

// Each series' curve in its colour, a lone key as a dot, and its sway
// dashed and dotted beside it.
void Curves(std::string& svg, const std::vector<PlotSeries>& series, const Extent& e, const Axis& x,
            const Axis& y) {
    const std::size_t columns = std::clamp(kMaxCurvePoints / (2 * e.curves), kMinColumns,
                                           static_cast<std::size_t>(kPlotWidth));
    svg += "<g class=\"curves\" fill=\"none\" stroke-width=\"1.5\" stroke-linejoin=\"round\">\n";
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (e.data[i].keys == 0)
            continue;
        std::size_t count = 0;
        const std::string points =
            CurvePoints(*series[i].moving, &simhost::Key::y, x, y, columns, count);
        const std::string colour = SeriesColour(i);
        if (count == 1) {
            // A lone key draws no line; a dot shows it.
            const auto comma = points.find(',');
            constexpr int kDotRadius = 3;
            svg += "<circle cx=\"" + points.substr(0, comma) + "\" cy=\"" +
                   points.substr(comma + 1) + "\" r=\"" + std::to_string(kDotRadius) +
                   "\" fill=\"" + colour + "\"/>\n";
        } else {
            svg += "<polyline stroke=\"" + colour + "\" points=\"" + points + "\"/>\n";
        }
        for (const SwayCurve& sway : kSwayCurves) {
            const auto& drawn = e.across[i];
            if (std::find(drawn.begin(), drawn.end(), sway.component) == drawn.end())
                continue;
            std::size_t swayCount = 0;
            svg += "<polyline class=\"sway\" stroke=\"" + colour + "\" stroke-dasharray=\"" +
                   sway.dashes + "\" points=\"" +
                   CurvePoints(*series[i].moving, sway.component, x, y, columns, swayCount) +
                   "\"/>\n";
        }
    }
    svg += "</g>\n";
}

constexpr std::string_view kChartTitle = "Spring bounce: offset of the moving attach bone";

}  // namespace

void WritePlotSvg(const std::vector<PlotSeries>& series, const PlotMarks& marks,
                  std::ostream& out) {
    Extent e = SurveyAll(series);
    std::string svg;
    Open(svg);
    Title(svg, kChartTitle);
    if (e.keyed == 0) {
        svg += "<text x=\"" + std::to_string(kLeft + kPlotWidth / 2) + "\" y=\"" +
               std::to_string(kTop + kPlotHeight / 2) +
               "\" text-anchor=\"middle\" font-size=\"16\" fill=\"#444\" class=\"empty\">Nothing "
               "to plot: " +
               (series.empty() ? "no springs" : "no spring has keys") + "</text>\n";
        svg += "</svg>\n";
        out << svg;
        return;
    }

    for (double mark : {marks.settleSeconds, marks.endSeconds}) {
        if (Drawable(mark)) {
            e.tLo = std::min(e.tLo, mark);
            e.tHi = std::max(e.tHi, mark);
        }
    }
    constexpr double kEmptyTimeSpan = 0.5;    // s, either side of a lone key at zero
    constexpr double kEmptyOffsetSpan = 1.0;  // cm, around a curve flat at zero
    const Axis x = Axis::Around(e.tLo, e.tHi, kEmptyTimeSpan);
    const Axis y = Axis::Around(e.vLo, e.vHi, kEmptyOffsetSpan);
    Axes(svg, x, y);
    Curves(svg, series, e, x, y);
    Mark(svg, x, marks.settleSeconds, "settled", 0);
    Mark(svg, x, marks.endSeconds, "end", 1);
    Legend(svg, series, e.data, e.curves > e.keyed);
    svg += "</svg>\n";
    out << svg;
}

}  // namespace vibrel::host
