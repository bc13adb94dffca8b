// vibrel-host's reports as a user reads them: the keys as CSV, the run as
// JSON and the bounce as SVG, written from a small rig's channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "apps/host/keys_csv.h"
#include "apps/host/plot_svg.h"
#include "apps/host/report_json.h"
#include "rig/parameter_fields.h"
#include "simhost/plugin/scene.h"
#include "svg_reader.h"

using svg_reader::Element;
using svg_reader::ParseSvg;
using svg_reader::Svg;
using vibrel::host::PlotMarks;
using vibrel::host::PlotSeries;
using vibrel::host::RunRecord;

namespace {

// Held as a double so that dividing a tick count by it, as BakeBounce does, keeps the fraction of
// a second.
constexpr double kTicksPerSecond = Time::kTicksPerSecond;
// One frame at 25 frames a second, in whole ticks.
constexpr std::int32_t kFrameTicks = Time::kTicksPerSecond / 25;

// Puts one position key on the bone's translate channel. Callers need not go in tick order: some
// tests store a later tick first to see the writers sort it out.
void Key(simhost::Bone& bone, std::int32_t tick, Vector v) {
    bone.Translate().StoreValue(Time::FromTicks(tick), v, 0);
}

// Collects the writer's whole output in memory, so a test can compare it as one string, line ends
// included.
std::string Csv(const simhost::Model& model) {
    std::ostringstream out;
    vibrel::host::WriteKeysCsv(model, out);
    return out.str();
}

// Cuts at each newline. The newline that ends the text adds no empty last line, so a header alone
// counts as one line. A newline inside a quoted name would cut its row in two, so tests with such
// names compare the whole text instead.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Cuts at each comma and knows nothing of quotes, so it suits only rows whose bone name has no
// comma in it.
std::vector<std::string> Split(const std::string& row) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(row);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    // std::getline reports no field after a final comma: "a,b," would give two fields. The empty
    // third one is added here, so that a missing last value still shows up in the field count.
    if (!row.empty() && row.back() == ',')
        fields.emplace_back();
    return fields;
}

// Parses straight to float, without a detour through double that could round twice. Unlike
// std::stof, std::strtof does not throw for a value near the limits of the range, so the smallest
// denormals can be read back too. Characters left over after the number fail the test.
float ReadFloat(const std::string& text) {
    char* end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    EXPECT_EQ(*end, '\0') << text;
    return f;
}

// Writes the record and parses the result again. parse throws on text that is not JSON, which
// fails the calling test. The ordered kind of document keeps the fields as they were written.
nlohmann::ordered_json Report(const RunRecord& record) {
    std::ostringstream out;
    vibrel::host::WriteReportJson(record, out);
    return nlohmann::ordered_json::parse(out.str());
}

// Draws the chart and reads it back as elements. The raw text is kept next to them for checks on
// size and escaping. If the text does not parse, the failure is recorded and the element list
// stays empty, which ExpectCoordinatesInside then stops at.
Svg Plot(const std::vector<PlotSeries>& series, const PlotMarks& marks = {}) {
    std::ostringstream out;
    vibrel::host::WritePlotSvg(series, marks, out);
    Svg svg{out.str(), {}};
    std::string error;
    auto elements = ParseSvg(svg.text, error);
    EXPECT_TRUE(elements.has_value()) << error;
    if (elements)
        svg.elements = std::move(*elements);
    return svg;
}

// The points of a polyline as (x, y) pairs.
std::vector<std::pair<double, double>> Points(const Element& polyline) {
    // The stream cuts the attribute at white space and the comma cuts each piece: "10,20 30,40"
    // gives (10, 20) and (30, 40).
    std::vector<std::pair<double, double>> points;
    std::istringstream in(polyline.attrs.at("points"));
    for (std::string pair; in >> pair;) {
        const std::size_t comma = pair.find(',');
        points.emplace_back(std::strtod(pair.substr(0, comma).c_str(), nullptr),
                            std::strtod(pair.substr(comma + 1).c_str(), nullptr));
    }
    return points;
}

// Every coordinate is a finite number inside the picture.
void ExpectCoordinatesInside(const Svg& svg) {
    // A failed ASSERT leaves only this helper, not the test that called it. The first element is
    // taken as the root, whose width and height bound the picture.
    ASSERT_FALSE(svg.elements.empty());
    const double width = svg.elements[0].Number("width");
    const double height = svg.elements[0].Number("height");
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    for (const Element& e : svg.elements) {
        for (const auto& [attr, value] : e.attrs) {
            // Only positions are checked here. Sizes such as width are lengths, not places in the
            // picture, and are left out.
            const bool horizontal = attr == "x" || attr == "x1" || attr == "x2" || attr == "cx";
            const bool vertical = attr == "y" || attr == "y1" || attr == "y2" || attr == "cy";
            if (!horizontal && !vertical)
                continue;
            // A percentage is relative to the picture, and std::strtod would stop at its sign and
            // fail the check below.
            if (value.back() == '%')
                continue;
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            EXPECT_EQ(*end, '\0') << e.name << " " << attr << "=" << value;
            EXPECT_TRUE(std::isfinite(v)) << e.name << " " << attr << "=" << value;
            EXPECT_GE(v, 0) << e.name << " " << attr;
            EXPECT_LE(v, horizontal ? width : height) << e.name << " " << attr;
        }
        // A polyline keeps its places in a single attribute, which the loop above does not look
        // at.
        if (e.name == "polyline") {
            for (const auto& [px, py] : Points(e)) {
                EXPECT_TRUE(px >= 0 && px <= width && py >= 0 && py <= height) << px << "," << py;
            }
        }
    }
}

// Tick labels are evenly spaced round numbers: a step of 1, 2 or 5 times a
// power of ten.
void ExpectRoundTicks(const std::vector<std::string>& labels, double from, double to) {
    // With only two labels there is one gap, and the check for even spacing would hold for
    // whatever they say.
    ASSERT_GE(labels.size(), 3u);
    std::vector<double> values;
    for (const std::string& l : labels) {
        char* end = nullptr;
        values.push_back(std::strtod(l.c_str(), &end));
        EXPECT_EQ(*end, '\0') << l;
    }
    // Labels have to come in rising order, since the first gap serves as the step for the rest.
    const double step = values[1] - values[0];
    ASSERT_GT(step, 0);
    // Splits the step into a power of ten and a leading factor: 0.5 has a logarithm of about -0.3,
    // so the magnitude is 0.1 and the factor 5. The small addend helps with exact powers: a
    // logarithm of 1000 that came out just under 3 would otherwise give a magnitude of 100 and a
    // factor of 10.
    const double magnitude = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    const double mantissa = step / magnitude;
    EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                std::fabs(mantissa - 5) < 1e-9)
        << step;
    for (std::size_t k = 1; k < values.size(); ++k)
        EXPECT_NEAR(values[k] - values[k - 1], step, step * 1e-9);
    // Labels must be whole multiples of the step, not just evenly spaced: with a step of 2, the
    // row 0, 2, 4 passes while 1, 3, 5 fails, as 1 / 2 is half a step off.
    for (double v : values)
        EXPECT_NEAR(v / step, std::round(v / step), 1e-9) << v;
    // The labels have to enclose the data, so the outermost ones lie at or beyond its ends.
    EXPECT_LE(values.front(), from);
    EXPECT_GE(values.back(), to);
    EXPECT_LE(values.size(), 16u);
}

// A damped bounce as the plug-in bakes it: one key a frame around the rest
// position, amplitude `amplitude` cm, decay rate 1/s, about 1.6 bounces a
// second.
void BakeBounce(simhost::Bone& bone, double seconds, double amplitude = 10.0) {
    // In radians a second: 9.95 divided by two pi is about 1.58 swings a second.
    constexpr double kOmega = 9.9498743710661994;
    // The end is cut to a whole tick and is itself included, so a bounce whose length is a whole
    // number of frames gets a key at both ends.
    for (std::int32_t tick = 0; tick <= static_cast<std::int32_t>(seconds * kTicksPerSecond);
         tick += kFrameTicks) {
        // The cosine is 1 at time zero, so the first key holds the full amplitude and every later
        // one lies closer to rest.
        const double t = tick / kTicksPerSecond;
        Key(bone, tick,
            {0, static_cast<float>(amplitude * std::exp(-t) * std::cos(kOmega * t)), 0});
    }
}

}  // namespace

// ------------------------------------------------------------ CSV

TEST(KeysCsv, HeaderThenKeyedBonesInModelOrderKeysInTickOrder) {
    simhost::Model model("Rig");
    simhost::Bone& master = model.AddBone("FMaster_1");
    simhost::Bone& upper = model.AddBone("FAttach_o_1", &master);
    simhost::Bone& segment = model.AddBone("FS_0001_1", &master);
    // The later tick is stored first, so the expected text below holds only if rows follow the
    // ticks and not the order of storing. The master has no key and must not appear.
    Key(upper, 5400, {1, 2, 3});
    Key(upper, 0, {0.5f, -2, 0});
    Key(segment, 0, {0, 1.25f, 0});
    EXPECT_EQ(Csv(model),
              "bone,tick,x,y,z\n"
              "FAttach_o_1,0,0.5,-2,0\n"
              "FAttach_o_1,5400,1,2,3\n"
              "FS_0001_1,0,0,1.25,0\n");
}

// A bone alone is not enough for a row: rows come from keys, and the header is written even when
// there are none.
TEST(KeysCsv, ModelWithoutKeysGivesTheHeaderAlone) {
    simhost::Model model("Rig");
    model.AddBone("FMaster_1");
    EXPECT_EQ(Csv(model), "bone,tick,x,y,z\n");
}

// Stores awkward floats and ticks, writes the table and compares each field with the key the
// channel holds. Bits are compared because == calls 0.0f and -0.0f equal and would let a lost sign
// through.
TEST(KeysCsv, EveryFloatAndTickReadsBackToTheSameBits) {
    constexpr float kMax = std::numeric_limits<float>::max();
    const float cases[] = {
        0.1f,
        1e-7f,
        -0.0f,
        0.0f,
        kMax,
        -kMax,
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min() * 3,
        std::numeric_limits<float>::min(),
        1.0f / 3.0f,
        9.80700016f,
        16777217.0f,
        std::nextafter(1.0f, 2.0f),
        123456789.0f,
    };
    // The first five keys take these ticks and the rest use their own index, 5 and up, so no two
    // keys share a tick.
    const std::int32_t ticks[] = {std::numeric_limits<std::int32_t>::min(), -5400, 0, 1,
                                  std::numeric_limits<std::int32_t>::max()};
    simhost::Model model("Rig");
    simhost::Bone& bone = model.AddBone("B");
    std::vector<simhost::Key> stored;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::int32_t tick = i < std::size(ticks) ? ticks[i] : static_cast<std::int32_t>(i);
        const float x = cases[i];
        // The list is walked with an offset of one and two, wrapping at the end, so each value
        // turns up once in each of the three columns.
        const float y = cases[(i + 1) % std::size(cases)];
        const float z = cases[(i + 2) % std::size(cases)];
        Key(bone, tick, {x, y, z});
    }
    // Expected values are read from the channel because the keys were not stored in tick order:
    // the largest tick goes in fifth, before the ticks 5 and up.
    bone.Translate().ForEachKey([&](const simhost::Key& k) { stored.push_back(k); });

    const std::vector<std::string> lines = Lines(Csv(model));
    // One line more than there are keys, for the header. Without this check the loop below could
    // index past the last line.
    ASSERT_EQ(lines.size(), stored.size() + 1);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const std::vector<std::string> f = Split(lines[i + 1]);
        ASSERT_EQ(f.size(), 5u) << lines[i + 1];
        EXPECT_EQ(f[0], "B");
        // Parsed as a 64-bit number, so a tick written outside the 32-bit range would differ
        // rather than wrap to a match.
        EXPECT_EQ(std::stoll(f[1]), stored[i].tick) << f[1];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ReadFloat(f[2])),
                  std::bit_cast<std::uint32_t>(stored[i].x))
            << f[2];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ReadFloat(f[3])),
                  std::bit_cast<std::uint32_t>(stored[i].y))
            << f[3];
        EXPECT_EQ(std::bit_cast<std::uint32_t>(ReadFloat(f[4])),
                  std::bit_cast<std::uint32_t>(stored[i].z))
            << f[4];
    }
}

// A comma, a quote or a newline puts the name in quotes, with inner quotes doubled. A semicolon or
// a space does not. The whole text is compared, as Lines and Split would cut a quoted name apart.
TEST(KeysCsv, NamesWithSeparatorsOrQuotesAreQuoted) {
    struct Case {
        const char* name;
        const char* field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"semi;colon and space", "semi;colon and space"},
    };
    for (const Case& c : cases) {
        simhost::Model model("Rig");
        Key(model.AddBone(c.name), 0, {1, 2, 3});
        EXPECT_EQ(Csv(model), std::string("bone,tick,x,y,z\n") + c.field + ",0,1,2,3\n") << c.name;
    }
}

// Far more text than any buffer: every row arrives whole and in order.
TEST(KeysCsv, LongChannelsAndLongNamesArriveWhole) {
    simhost::Model model("Rig");
    // A single field of 100,000 characters, written twice in a row by the two keys on this bone.
    const std::string longName(100000, 'n');
    simhost::Bone& a = model.AddBone("A");
    simhost::Bone& b = model.AddBone(longName);
    constexpr std::int32_t kKeys = 60000;
    for (std::int32_t k = 0; k < kKeys; ++k)
        Key(a, k * kFrameTicks, {static_cast<float>(k), -static_cast<float>(k) / 7.0f, 0.1f});
    Key(b, 0, {1, 2, 3});
    Key(b, 1, {4, 5, 6});

    const std::vector<std::string> lines = Lines(Csv(model));
    // The header, 60,000 rows for the first bone and two for the second.
    ASSERT_EQ(lines.size(), 1u + kKeys + 2u);
    // ASSERT is used in this loop so that the first bad row ends the test, instead of up to 60,000
    // failures being printed.
    for (std::int32_t k = 0; k < kKeys; ++k) {
        const std::vector<std::string> f = Split(lines[static_cast<std::size_t>(k) + 1]);
        ASSERT_EQ(f.size(), 5u);
        ASSERT_EQ(f[0], "A");
        ASSERT_EQ(std::stoll(f[1]), static_cast<long long>(k) * kFrameTicks);
        ASSERT_EQ(ReadFloat(f[3]), -static_cast<float>(k) / 7.0f);
    }
    EXPECT_EQ(lines[kKeys + 1], longName + ",0,1,2,3");
    EXPECT_EQ(lines[kKeys + 2], longName + ",1,4,5,6");
}

// A table of millions of keys is made on several cores: the same text, in
// model order, as printf's "%.9g" writes each number, with a quoted name, a
// long one, a bone without keys and more bones than cores among them.
TEST(KeysCsv, ATableOfMillionsOfKeysReadsAsOneMadeRowByRow) {
    // The expected table is built here one row at a time from the model's own keys, and the
    // writer's text must match it byte for byte.
    simhost::Model model("Rig");
    const std::vector<std::string> names = {
        "A", "B,\"b\"", "C", std::string(3000, 'd'), "E", "F", "G", "H", "I", "J", "K", "L"};
    constexpr std::int32_t kKeys = 90000;  // 1.08 million in all
    for (std::size_t n = 0; n < names.size(); ++n) {
        simhost::Bone& bone = model.AddBone(names[n]);
        // The keyless bone is added while the reference to the current one is still in use below,
        // which relies on AddBone leaving earlier bones where they are. It lands between the third
        // and the fourth keyed bone.
        if (n == 2)
            model.AddBone("still");  // no keys, no rows
        // Adding the bone's index to each tick gives every bone its own ticks, so rows swapped
        // between two bones would show.
        for (std::int32_t k = 0; k < kKeys; ++k)
            Key(bone, k * kFrameTicks + static_cast<std::int32_t>(n),
                {static_cast<float>(n), std::sin(static_cast<float>(k)) * 37.0f,
                 -static_cast<float>(k) / 3.0f});
    }
    std::string expected = "bone,tick,x,y,z\n";
    // Holds only the tick and the three numbers. The name is appended on its own, so the one with
    // 3000 characters never has to fit in here.
    char row[128];
    for (const auto& bone : model.Bones()) {
        const std::string& name = bone->Name();
        // Just one name in the list needs quotes, so its quoted form is spelled out rather than
        // worked out with the rule under test.
        const std::string field = name.find(',') == std::string::npos ? name : "\"B,\"\"b\"\"\"";
        bone->Translate().ForEachKey([&](const simhost::Key& k) {
            // Nine significant digits are enough to tell any two floats apart, so the text loses
            // nothing.
            std::snprintf(row, sizeof row, ",%d,%.9g,%.9g,%.9g\n", k.tick, static_cast<double>(k.x),
                          static_cast<double>(k.y), static_cast<double>(k.z));
            expected += field;
            expected += row;
        });
    }
    // EXPECT_EQ would print both tables on a mismatch, tens of megabytes of text. A plain truth
    // check keeps the failure short.
    EXPECT_TRUE(Csv(model) == expected);
}

// ------------------------------------------------------------ JSON

TEST(ReportJson, FieldsInOrderWithEveryKindOfParameter) {
    simhost::Model model("Spring");
    simhost::Bone& master = model.AddBone("FMaster_1");
    model.AddBone("FAttach_u_1", &master);
    simhost::Bone& upper = model.AddBone("FAttach_o_1", &master);
    model.AddBone("FSDummy_1", &master);
    simhost::Bone& segment = model.AddBone("FS_0001_1", &master);
    // The segment gets its key before the upper bone does, though it comes later in the model, so
    // the order of storing cannot pass for model order.
    Key(segment, 0, {});
    Key(upper, 0, {});
    Key(upper, kFrameTicks, {});
    Key(upper, 2 * kFrameTicks, {});

    RunRecord record;
    record.result = 1;
    record.menu = "Vibrel...";
    // The first message has a newline and quotes that JSON must escape. The second has an empty
    // caption, an id of 0 and letters outside ASCII.
    record.messages = {{"Vibrel", "Line one\nline \"two\"", 11, vibrel::host::Severity::Error},
                       {"", "Gr\u00fc\u00dfe \u2013 ok", 0, vibrel::host::Severity::Warning}};
    // The settings are optional, and emplace is what makes them present. Without it the report's
    // params object is empty.
    vibrel::host::SettingsRecord& settings = record.settings.emplace();
    settings.values.massKg = 1.0;
    settings.values.weightDeflection = 9.80665016f;
    settings.values.settleTime = Time::FromTicks(159);
    settings.values.beginTime = Time::FromTicks(-42);
    settings.values.framesPerSecond = 25;
    settings.values.attachTop = 1;
    settings.model = "Spring";
    record.model = &model;
    // The numbers agree with the 25 frames a second set above: a swing of 0.025 s covers 0.025 *
    // 25 = 0.625 frames.
    record.warnings = {{"too fast", 0.025, 0.625, "", 0.0}};
    // More than the 4,294,967,295 that 32 unsigned bits can hold, so a narrowed count would come
    // back as another number.
    record.foreseenKeys = 12345678901;
    record.problems = {"nothing written"};

    std::ostringstream out;
    vibrel::host::WriteReportJson(record, out);
    const auto json = nlohmann::ordered_json::parse(out.str());

    std::vector<std::string> fields;
    // Collected in document order, so the comparison below covers the order of the fields as well
    // as their names.
    for (const auto& [key, value] : json.items())
        fields.push_back(key);
    EXPECT_EQ(fields, (std::vector<std::string>{"result", "menu", "messages", "params", "keys",
                                                "warnings", "foreseenKeys", "problems"}));
    ASSERT_EQ(json["warnings"].size(), 1u);
    EXPECT_EQ(json["warnings"][0]["text"], "too fast");
    EXPECT_EQ(json["warnings"][0]["periodSeconds"].get<double>(), 0.025);
    EXPECT_EQ(json["warnings"][0]["framesPerSwing"].get<double>(), 0.625);
    // Neither the id nor the severity is set in the record's warning above: the writer supplies
    // both.
    EXPECT_EQ(json["warnings"][0]["id"], vibrel::host::kSwingWarningId);
    EXPECT_EQ(json["warnings"][0]["severity"], "warning");
    // A count beyond 32 bits stays a whole number.
    EXPECT_TRUE(json["foreseenKeys"].is_number_unsigned());
    EXPECT_EQ(json["foreseenKeys"].get<std::uint64_t>(), 12345678901u);
    EXPECT_EQ(json["problems"], nlohmann::ordered_json::array({"nothing written"}));
    EXPECT_EQ(json["result"], 1);
    EXPECT_EQ(json["menu"], "Vibrel...");
    ASSERT_EQ(json["messages"].size(), 2u);
    EXPECT_EQ(json["messages"][0]["caption"], "Vibrel");
    EXPECT_EQ(json["messages"][0]["text"], "Line one\nline \"two\"");
    EXPECT_EQ(json["messages"][0]["id"], 11);
    EXPECT_EQ(json["messages"][0]["severity"], "error");
    EXPECT_EQ(json["messages"][1]["text"], "Gr\u00fc\u00dfe \u2013 ok");
    EXPECT_EQ(json["messages"][1]["id"], 0);
    EXPECT_EQ(json["messages"][1]["severity"], "warning");

    // The record's fields, in its order, each as its kind.
    std::vector<std::string> params;
    for (const auto& [key, value] : json["params"].items())
        params.push_back(key);
    // The expected names come from the field table itself, so a field added there is expected in
    // the report without a change here.
    std::vector<std::string> names;
    for (const parameter_fields::Field& field : parameter_fields::kFields)
        names.push_back(field.name);
    EXPECT_EQ(params, names);
    EXPECT_EQ(params.front(), "massKg");
    // A mass of 1 must be written with a decimal point or an exponent: a bare "1" would parse as
    // an integer and change the field's kind.
    EXPECT_TRUE(json["params"]["massKg"].is_number_float());
    EXPECT_EQ(json["params"]["massKg"].get<double>(), 1.0);
    // The setting is a float, so the number to expect is that float widened to double, not the
    // decimal 9.80665016.
    EXPECT_EQ(json["params"]["weightDeflection"].get<double>(), static_cast<double>(9.80665016f));
    // Times are reported as whole ticks, negative ones included, and not as seconds.
    EXPECT_TRUE(json["params"]["settleTime"].is_number_integer());
    EXPECT_EQ(json["params"]["settleTime"], 159);
    EXPECT_EQ(json["params"]["beginTime"], -42);
    EXPECT_TRUE(json["params"]["framesPerSecond"].is_number_integer());
    EXPECT_EQ(json["params"]["framesPerSecond"], 25);
    EXPECT_EQ(json["params"]["attachTop"], 1);
    EXPECT_EQ(json["params"]["model"], "Spring");
    // This text was never set, and it still appears in the report, as null.
    EXPECT_TRUE(json["params"]["selectedMaster"].is_null());

    // Only keyed bones, in model order, not in key-count or name order.
    std::vector<std::pair<std::string, std::size_t>> keys;
    // Each entry maps a bone's name to the number of its keys.
    for (const auto& [key, value] : json["keys"].items())
        keys.emplace_back(key, value.get<std::size_t>());
    EXPECT_EQ(keys, (std::vector<std::pair<std::string, std::size_t>>{{"FAttach_o_1", 3},
                                                                      {"FS_0001_1", 1}}));
}

// Sends each value through one setting, the writer and the parser. The list has both zeros, the
// ends of the range and numbers with no exact binary form, where a digit too few would give a
// neighbouring double.
TEST(ReportJson, DoublesReadBackToTheSameBits) {
    const double cases[] = {
        0.1,
        1.0 / 3.0,
        -0.0,
        0.0,
        std::numeric_limits<double>::max(),
        std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::denorm_min(),
        std::numeric_limits<double>::min(),
        1e23,
        9007199254740993.0,
        static_cast<double>(9.80665016f),  // a float widened, as the dialog's values are
        static_cast<double>(0.1f),
        9.9498743710661994,
        std::nextafter(1.0, 2.0),
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        RunRecord record;
        record.settings.emplace().values.dampedAngularFrequency = cases[i];
        const auto json = Report(record);
        const auto& v = json["params"]["dampedAngularFrequency"];
        // Whole values such as 0.0 must also stay floating point. An integer zero would have no
        // sign, and -0.0 would be lost.
        ASSERT_TRUE(v.is_number_float()) << i << ": " << v.dump();
        EXPECT_EQ(std::bit_cast<std::uint64_t>(v.get<double>()),
                  std::bit_cast<std::uint64_t>(cases[i]))
            << i << ": " << v.dump();
    }
}

// Covers both ways to have no keys: no model at all, then a model whose only bone is unkeyed. The
// remaining checks show what an otherwise untouched record gives: empty lists and objects, and
// null for the count.
TEST(ReportJson, WithoutModelOrKeysTheKeysObjectIsEmpty) {
    RunRecord record;
    EXPECT_EQ(Report(record)["keys"], nlohmann::ordered_json::object());
    simhost::Model model("Spring");
    model.AddBone("FMaster_1");
    record.model = &model;
    const auto json = Report(record);
    EXPECT_EQ(json["keys"], nlohmann::ordered_json::object());
    EXPECT_EQ(json["messages"], nlohmann::ordered_json::array());
    EXPECT_EQ(json["params"], nlohmann::ordered_json::object());
    EXPECT_TRUE(json["foreseenKeys"].is_null());
    EXPECT_EQ(json["problems"], nlohmann::ordered_json::array());
}

// JSON has no NaN or infinity, and text that is not UTF-8 must not stop the
// report: both still give a document that parses.
TEST(ReportJson, NonFiniteNumbersAndBrokenTextStillParse) {
    RunRecord record;
    // Each broken text fails in its own way: 0xff occurs nowhere in UTF-8, 0x80 continues a
    // character that never began, and 0xc3 begins one that is cut off.
    record.menu = "Vibrel\xff";
    record.messages = {{"caption\x80", "text"}};
    vibrel::host::SettingsRecord& settings = record.settings.emplace();
    settings.values.massKg = std::numeric_limits<double>::quiet_NaN();
    settings.values.damping = std::numeric_limits<double>::infinity();
    settings.values.weightDeflection = -std::numeric_limits<float>::infinity();
    settings.selectedMaster = "bone\xc3";
    std::ostringstream out;
    // The JSON library's dump throws on invalid UTF-8 unless told to replace or skip it, so the
    // writer has to choose one of those.
    ASSERT_NO_THROW(vibrel::host::WriteReportJson(record, out));
    const auto json = nlohmann::ordered_json::parse(out.str());
    EXPECT_TRUE(json["params"]["massKg"].is_null());
    EXPECT_TRUE(json["params"]["damping"].is_null());
    EXPECT_TRUE(json["params"]["weightDeflection"].is_null());
    // Only the readable start of the text is checked. What stands in for the broken byte is left
    // open.
    EXPECT_EQ(json["params"]["selectedMaster"].get<std::string>().rfind("bone", 0), 0u);
    // A value that cannot be written becomes null but keeps its field, so the count still matches
    // the table.
    EXPECT_EQ(json["params"].size(), parameter_fields::kFields.size());
    EXPECT_EQ(json["menu"].get<std::string>().rfind("Vibrel", 0), 0u);
}

// ------------------------------------------------------------ SVG

TEST(PlotSvg, DampedBounceReadsAsAChart) {
    // Draws one bounce of 6.32 s with both marks and checks the chart part by part: titles,
    // legend, axis labels, curve, zero line and marks.
    simhost::Model model("Spring");
    simhost::Bone& upper = model.AddBone("FAttach_o_1");
    BakeBounce(upper, 6.32);
    const Svg svg = Plot({{"FMaster_1", &upper}}, {6.32, 6.36});

    ExpectCoordinatesInside(svg);
    EXPECT_EQ(svg.Texts("title").size(), 1u);
    EXPECT_EQ(svg.Texts("x-title"), std::vector<std::string>{"time (s)"});
    EXPECT_EQ(svg.Texts("y-title"), std::vector<std::string>{"offset (cm)"});
    EXPECT_EQ(svg.Texts("legend"), std::vector<std::string>{"FMaster_1"});
    EXPECT_TRUE(svg.With("text", "empty").empty());
    ExpectRoundTicks(svg.Texts("x-labels"), 0.0, 6.36);
    // Both start at 0, so the labels are asked to take in the rest position as well as the keys,
    // which run from about -7.3 to 10.
    float low = 0, high = 0;
    upper.Translate().ForEachKey([&](const simhost::Key& k) {
        low = std::min(low, k.y);
        high = std::max(high, k.y);
    });
    ExpectRoundTicks(svg.Texts("y-labels"), low, high);

    // One key a frame fits the pixels: the curve keeps every key.
    ASSERT_EQ(svg.With("polyline").size(), 1u);
    EXPECT_EQ(Points(*svg.With("polyline")[0]).size(), upper.Translate().KeyCount());

    // The zero line sits at the y axis label "0".
    const auto zero = svg.With("line", "zero");
    ASSERT_EQ(zero.size(), 1u);
    bool labelled = false;
    // The label must read exactly "0", and its height may differ from the line's by less than half
    // a unit.
    for (const Element* t : svg.With("text", "y-labels"))
        if (t->text == "0")
            labelled = std::fabs(t->Number("y") - zero[0]->Number("y1")) < 0.5;
    EXPECT_TRUE(labelled);
    EXPECT_EQ(zero[0]->Number("y1"), zero[0]->Number("y2"));

    // Dashed lines for the settle time and the end, in time order, labelled.
    const auto settled = svg.With("line", "settled");
    const auto end = svg.With("line", "end");
    ASSERT_EQ(settled.size(), 1u);
    ASSERT_EQ(end.size(), 1u);
    EXPECT_TRUE(settled[0]->attrs.count("stroke-dasharray"));
    EXPECT_TRUE(end[0]->attrs.count("stroke-dasharray"));
    EXPECT_LT(settled[0]->Number("x1"), end[0]->Number("x1"));
    EXPECT_EQ(settled[0]->Number("x1"), settled[0]->Number("x2"));
    ASSERT_EQ(svg.Texts("settled").size(), 1u);
    ASSERT_EQ(svg.Texts("end").size(), 1u);
    // rfind with position 0 tests for a beginning, so the label may go on after this word, for
    // example with a time.
    EXPECT_EQ(svg.Texts("settled")[0].rfind("settled", 0), 0u);
    EXPECT_EQ(svg.Texts("end")[0].rfind("end", 0), 0u);
}

// A mark later than the last key stretches the time axis to take it in.
TEST(PlotSvg, MarksBeyondTheKeysStayInsideThePlot) {
    simhost::Model model("Spring");
    simhost::Bone& upper = model.AddBone("FAttach_o_1");
    BakeBounce(upper, 2.0);
    // The keys end at 2 s, while the marks stand at 3 s and 12.5 s.
    const Svg svg = Plot({{"FMaster_1", &upper}}, {3.0, 12.5});
    ExpectCoordinatesInside(svg);
    const auto plot = svg.With("rect", "plot");
    ASSERT_EQ(plot.size(), 1u);
    const double left = plot[0]->Number("x");
    // The bounds are those of the plot area, which is stricter than the picture's own edges
    // checked above.
    const double right = left + plot[0]->Number("width");
    for (const char* mark : {"settled", "end"}) {
        const auto line = svg.With("line", mark);
        ASSERT_EQ(line.size(), 1u) << mark;
        EXPECT_GE(line[0]->Number("x1"), left) << mark;
        EXPECT_LE(line[0]->Number("x1"), right) << mark;
    }
    ExpectRoundTicks(svg.Texts("x-labels"), 0.0, 12.5);
}

TEST(PlotSvg, OneCurveAndLegendLinePerSpringInDistinctColours) {
    simhost::Model model("Springs");
    std::vector<PlotSeries> series;
    constexpr int kSprings = 12;
    for (int n = 1; n <= kSprings; ++n) {
        simhost::Bone& bone = model.AddBone("FAttach_o_" + std::to_string(n));
        // Amplitudes run from 2 to 24 cm, so no two curves coincide.
        BakeBounce(bone, 3.0, 2.0 * n);
        // The series holds a pointer to the bone, so bones must stay in place while later ones are
        // added, and the model must outlive the drawing.
        series.push_back({"FMaster_" + std::to_string(n), &bone});
    }
    const Svg svg = Plot(series, {2.5, 3.0});
    ExpectCoordinatesInside(svg);
    std::vector<std::string> names;
    for (const PlotSeries& s : series)
        names.push_back(s.spring);
    EXPECT_EQ(svg.Texts("legend"), names);

    const auto curves = svg.With("polyline");
    ASSERT_EQ(curves.size(), static_cast<std::size_t>(kSprings));
    std::set<std::string> colours;
    for (const Element* c : curves)
        colours.insert(c->attrs.at("stroke"));
    // A set drops duplicates, so twelve entries mean twelve different colours.
    EXPECT_EQ(colours.size(), static_cast<std::size_t>(kSprings));
    // The legend's swatches use the curves' colours, in the same order.
    const auto swatches = svg.With("line", "legend");
    ASSERT_EQ(swatches.size(), static_cast<std::size_t>(kSprings));
    for (std::size_t i = 0; i < swatches.size(); ++i)
        EXPECT_EQ(swatches[i]->attrs.at("stroke"), curves[i]->attrs.at("stroke"));
}

TEST(PlotSvg, NamesAreEscapedAndCleanedForXml) {
    simhost::Model model("Spring");
    simhost::Bone& a = model.AddBone("A");
    simhost::Bone& b = model.AddBone("B");
    BakeBounce(a, 1.0);
    BakeBounce(b, 1.0);
    const Svg svg = Plot({{"<b>&\"x\"'", &a}, {"bad\xff\x01utf8", &b}}, {0.5, 1.0});
    ASSERT_FALSE(svg.elements.empty());
    const auto legend = svg.Texts("legend");
    ASSERT_EQ(legend.size(), 2u);
    // The reader turns the escapes back into characters, so the name comes out as it went in.
    EXPECT_EQ(legend[0], "<b>&\"x\"'");
    // The invalid byte and the control character each become one replacement character. XML 1.0
    // does not allow U+0001 even as a character reference, so escaping it would not do.
    EXPECT_EQ(legend[1], "bad\uFFFD\uFFFDutf8");
    // These three look at the raw text, where an unescaped name would have become an element of
    // its own.
    EXPECT_EQ(svg.text.find("<b>"), std::string::npos);
    EXPECT_EQ(svg.text.find('\xff'), std::string::npos);
    EXPECT_EQ(svg.text.find('\x01'), std::string::npos);
}

TEST(PlotSvg, LongNamesAreCutInTheLegend) {
    simhost::Model model("Spring");
    simhost::Bone& a = model.AddBone("A");
    BakeBounce(a, 1.0);
    // The name has 210 bytes, the last two forming a single character. The legend may show fewer
    // than 40 of them, and they must be the name's beginning.
    const std::string name = "FMaster_" + std::string(200, 'x') + "\u00e9";
    const Svg svg = Plot({{name, &a}});
    const auto legend = svg.Texts("legend");
    ASSERT_EQ(legend.size(), 1u);
    EXPECT_LT(legend[0].size(), 40u);
    EXPECT_EQ(legend[0].rfind("FMaster_x", 0), 0u);
}

// Hundreds of thousands of keys: each pixel column keeps its lowest and
// highest key, so the envelope reaches the same heights as the peaks of a
// short curve with the same extremes, and the file stays small.
TEST(PlotSvg, LongSeriesKeepTheirEnvelopeInASmallFile) {
    constexpr std::int32_t kKeys = 400000;
    constexpr std::int32_t kStep = 1000;  // ticks, a fast frame rate
    constexpr float kPeak = 10.0f;
    simhost::Model model("Spring");
    simhost::Bone& fast = model.AddBone("Fast");
    simhost::Bone& slow = model.AddBone("Slow");
    for (std::int32_t k = 0; k < kKeys; ++k)
        Key(fast, k * kStep, {0, (k % 2 == 0 ? kPeak : -kPeak) * 0.999f, 0});
    // These two stores fall on ticks the loop has already keyed, and put the exact peaks of 10 and
    // -10 among keys of 9.99 and -9.99. Each peak stands on one key out of 400,000, so thinning
    // that skipped it would make this curve lower than the slow one.
    Key(fast, 1 * kStep, {0, -kPeak, 0});
    Key(fast, (kKeys - 2) * kStep, {0, kPeak, 0});
    Key(slow, 0, {0, kPeak, 0});
    Key(slow, kKeys / 2 * kStep, {0, -kPeak, 0});
    Key(slow, (kKeys - 1) * kStep, {0, kPeak, 0});
    const PlotMarks marks{1000.0, (kKeys - 1) * kStep / kTicksPerSecond};

    const Svg svg = Plot({{"Fast", &fast}, {"Slow", &slow}}, marks);
    ExpectCoordinatesInside(svg);
    EXPECT_LT(svg.text.size(), 100u * 1024u);
    const auto curves = svg.With("polyline");
    ASSERT_EQ(curves.size(), 2u);
    // SVG heights grow downwards, so the lower number is the top of the curve.
    auto yRange = [](const Element& c) {
        double lo = std::numeric_limits<double>::max(), hi = std::numeric_limits<double>::lowest();
        for (const auto& [px, py] : Points(c)) {
            lo = std::min(lo, py);
            hi = std::max(hi, py);
        }
        return std::pair{lo, hi};
    };
    // Exact equality is intended: both curves have the same extremes on the same axis, so these
    // must land on the same heights.
    EXPECT_EQ(yRange(*curves[0]), yRange(*curves[1]));
    // The envelope is a band, not a single line: most columns span it.
    const auto points = Points(*curves[0]);
    const auto [top, bottom] = yRange(*curves[0]);
    // Counts points in the top hundredth of the band. Keys of 9.99 are 0.01 below the peak in a
    // span of 20, or 0.05 percent, and so are included.
    const auto nearTop = std::count_if(points.begin(), points.end(), [&](const auto& p) {
        return p.second < top + 0.01 * (bottom - top);
    });
    // With a low and a high point for each column, about half of the points lie near the top. A
    // third leaves some room.
    EXPECT_GT(nearTop, static_cast<long>(points.size() / 3));
}

// The twelve-spring benchmark: twelve such curves, and still a few hundred
// kilobytes at most; with a hundred springs too.
TEST(PlotSvg, ManyLongSeriesStaySmall) {
    constexpr std::int32_t kStep = 1000;
    for (int springs : {12, 100}) {
        simhost::Model model("Springs");
        std::vector<PlotSeries> series;
        for (int n = 0; n < springs; ++n) {
            simhost::Bone& bone = model.AddBone("B" + std::to_string(n));
            // The hundred springs get fewer keys each, 500,000 in all against 1.2 million for the
            // twelve.
            const int keys = springs == 12 ? 100000 : 5000;
            for (std::int32_t k = 0; k < keys; ++k)
                Key(bone, k * kStep, {0, static_cast<float>(std::sin(k * 0.7) * (n + 1)), 0});
            series.push_back({"FMaster_" + std::to_string(n), &bone});
        }
        const Svg svg = Plot(series, {1.0, 2.0});
        ExpectCoordinatesInside(svg);
        EXPECT_LT(svg.text.size(), 400u * 1024u) << springs;
        // The legend may be cut short, but every spring still has its curve.
        EXPECT_EQ(svg.With("polyline").size(), static_cast<std::size_t>(springs));
        // A legend that cannot hold them all says how many it left out.
        if (springs == 100) {
            EXPECT_TRUE(svg.HasText("more"));
        }
    }
}

TEST(PlotSvg, NothingToPlotStillGivesAValidPicture) {
    simhost::Model model("Spring");
    simhost::Bone& unkeyed = model.AddBone("Unkeyed");
    simhost::Bone& nanOnly = model.AddBone("NanOnly");
    // A key with no usable height: the channel is not empty, yet there is nothing to draw from it.
    Key(nanOnly, 0, {0, std::numeric_limits<float>::quiet_NaN(), 0});
    struct Case {
        const char* what;
        std::vector<PlotSeries> series;
    };
    const Case cases[] = {
        {"no series", {}},
        {"no bone", {{"FMaster_1", nullptr}}},
        {"no keys", {{"FMaster_1", &unkeyed}}},
        {"only NaN", {{"FMaster_1", &nanOnly}, {"FMaster_2", &unkeyed}}},
    };
    for (const Case& c : cases) {
        // One mark is not a number and the other is valid. A valid mark alone must not count as
        // something to plot.
        const Svg svg = Plot(c.series, {std::nan(""), 1.0});
        ExpectCoordinatesInside(svg);
        // Exactly one message, even when two series are both without a usable key.
        EXPECT_EQ(svg.Texts("empty").size(), 1u) << c.what;
        EXPECT_TRUE(svg.HasText("Nothing to plot")) << c.what;
        EXPECT_TRUE(svg.With("polyline").empty()) << c.what;
        EXPECT_EQ(svg.text.back(), '\n');
    }
}

// Each case would make a simple axis divide by zero, overflow or lose its way: no width, no
// height, or values and marks that are not finite. Every case has at least one finite key, so a
// chart is expected and not the message for an empty one.
TEST(PlotSvg, DegenerateRangesGiveFiniteAxes) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::vector<std::pair<std::int32_t, float>> keys;
        PlotMarks marks;
        bool dot;  // a single point shows as a dot
    };
    // In the case with NaN and infinities only the heights 2 and -1 are finite, which is still
    // enough for a line. For the huge values, the span between the two keys is twice the largest
    // float, which overflows a float but not a double.
    const Case cases[] = {
        {"one key", {{0, 5.0f}}, {0.0, 0.0}, true},
        {"one key at zero, no marks", {{0, 0.0f}}, {std::nan(""), std::nan("")}, true},
        {"one key late", {{540000, -3.0f}}, {0.0, 0.0}, true},
        {"all equal", {{0, 5.0f}, {5400, 5.0f}, {10800, 5.0f}}, {0.04, 0.08}, false},
        {"all zero", {{0, 0.0f}, {5400, 0.0f}}, {0.04, 0.04}, false},
        {"negative ticks", {{-10800, 1.0f}, {-5400, -1.0f}}, {-0.04, 0.0}, false},
        {"NaN and infinity among keys",
         {{0, kNaN}, {5400, 2.0f}, {10800, kInf}, {16200, -kInf}, {21600, -1.0f}},
         {0.1, 0.2},
         false},
        {"infinite marks",
         {{0, 1.0f}, {5400, 2.0f}},
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()},
         false},
        {"huge values", {{0, kMax}, {5400, -kMax}}, {0.02, 0.04}, false},
        {"marks past any tick", {{0, 1.0f}, {5400, 2.0f}}, {1e300, -1e300}, false},
        {"tiny values", {{0, 1e-30f}, {5400, -1e-30f}}, {0.04, 0.04}, false},
    };
    for (const Case& c : cases) {
        simhost::Model model("Spring");
        simhost::Bone& bone = model.AddBone("B");
        for (const auto& [tick, y] : c.keys)
            Key(bone, tick, {0, y, 0});
        const Svg svg = Plot({{"FMaster_1", &bone}}, c.marks);
        SCOPED_TRACE(c.what);
        ExpectCoordinatesInside(svg);
        EXPECT_TRUE(svg.Texts("empty").empty());
        // A polyline with one point draws nothing visible, so a lone key is shown as a circle. The
        // two shapes exclude each other here.
        EXPECT_EQ(svg.With("circle").size(), c.dot ? 1u : 0u);
        EXPECT_EQ(svg.With("polyline").size(), c.dot ? 0u : 1u);
        // Two labels are enough for these odd ranges. ExpectRoundTicks, which asks for three, is
        // not applied to them.
        EXPECT_GE(svg.Texts("x-labels").size(), 2u);
        EXPECT_GE(svg.Texts("y-labels").size(), 2u);
        for (const auto& labels : {svg.Texts("x-labels"), svg.Texts("y-labels")}) {
            for (const std::string& l : labels) {
                char* end = nullptr;
                // std::strtod reads "nan" and "inf" as numbers, so the check for leftover
                // characters would let them pass. This one catches them.
                EXPECT_TRUE(std::isfinite(std::strtod(l.c_str(), &end))) << l;
                EXPECT_EQ(*end, '\0') << l;
            }
        }
    }
}
