#include "apps/host/cli.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <map>
#include <utility>

#include "host/scene.h"
#include "resources/resource.h"
#include "simhost/fileio/time_text.h"
#include "simhost/plugin/length_text.h"
#include "ui/data_exchange.h"
#include "vibrel_version.h"

namespace vibrel::host {

namespace {

constexpr const char* kExamples = R"(
Examples:
  vibrel-host info examples/spring-1.gltf
  vibrel-host run examples/spring-1.gltf --mass 1 --spring-constant 100 --damping 2 \
      --attach top -o out/spring-1.gltf --keys out/keys.csv --report out/report.json \
      --plot out/bounce.svg
  vibrel-host run examples/spring-3.gltf --all-springs --weight-deflection "2 cm" \
      --mass 0.5 --stop-at-end --end 250 -o out/spring-3.glb

The field options type their text into the dialog's field and leave it, in the
order given, so the dialog derives the third of mass, weight deflection and
spring constant as it does for a person. Fields not given keep what the dialog
shows at its start (the settings stored by the last OK).
)";

enum class FieldForm { Number, Length, Time };

constexpr const char* kNotTakenNow = "the dialog does not take it at this point";

struct Field {
    const char* option;
    int control;
    FieldForm form;
    const char* help;
    // Why the dialog may have the field disabled, in the options' words.
    const char* whenDisabled = kNotTakenNow;
};

constexpr Field kFields[] = {
    {"--mass", IDC_MASS, FieldForm::Number, "Mass, in kg (lb with imperial --units), e.g. 1"},
    {"--weight-deflection", IDC_WEIGHT_DEFLECTION, FieldForm::Length,
     "Static deflection under the mass, in the project's unit or with one, e.g. \"9.8 cm\""},
    {"--spring-constant", IDC_SPRING_CONSTANT, FieldForm::Number,
     "Spring constant, in N/m (lbf/ft with imperial --units), e.g. 100"},
    {"--damping", IDC_DAMPING, FieldForm::Number, "Damping constant in kg/s, e.g. 2"},
    {"--extra-deflection", IDC_EXTRA_DEFLECTION, FieldForm::Length,
     "Extra deflection the motion starts with, e.g. \"5 cm\""},
    {"--begin", IDC_BEGIN_TIME, FieldForm::Time,
     "Begin time in the project's notation, e.g. 0 (frames) or 00:00:01:00 (smpte)"},
    {"--end", IDC_END_TIME, FieldForm::Time, "End time in the project's notation, e.g. 250",
     "the end time can be typed only with --stop-at-end"},
};

const std::map<std::string, int> kTimeModes = {
    {"smpte", kTimeModeSmpte}, {"frames", kTimeModeFrames}, {"cels", kTimeModeCels}};

void CheckFieldText(const Field& field, const std::string& text, const Invocation& inv) {
    const int fps = static_cast<int>(inv.fps);
    bool ok = false;
    std::string form;
    switch (field.form) {
        case FieldForm::Number: {
            double value = 0.0;
            ok = ui::ParseDouble(text, value);
            form = "a number";
            break;
        }
        case FieldForm::Length: {
            float cm = 0.0f;
            ok = simhost::ParseLength(text, inv.measurementUnits, cm);
            form = simhost::LengthFormMessage(inv.measurementUnits);
            break;
        }
        case FieldForm::Time: {
            Time time;
            ok = simhost::ParseTime(text, fps, inv.timeMode, time);
            form = simhost::TimeFormMessage(fps, inv.timeMode);
            break;
        }
    }
    if (!ok)
        throw UsageError(std::string(field.option) + " \"" + text + "\" does not read: " + form);
}

}  // namespace

Invocation ParseCommandLine(int argc, const char* const* argv) {
    Invocation inv;
    CLI::App app{"Runs the Vibrel spring plug-in on a rig in a glTF file, as the host does.",
                 "vibrel-host"};
    app.footer(kExamples);
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("vibrel-host ") + kVibrelVersion);

    std::string plugin;
    app.add_option("--plugin", plugin,
                   "The plug-in module to load (default: Vibrel.hxt beside "
                   "this program, else in " VIBREL_PLUGINDIR_FROM_BINDIR " from its folder)");

    CLI::App* info = app.add_subcommand(
        "info", "Lists the model's bones and springs and whether the rig passes the check");
    info->fallthrough();
    std::string infoModel;
    info->add_option("model", infoModel, "glTF (.gltf) or binary glTF (.glb) file")->required();

    CLI::App* run = app.add_subcommand(
        "run",
        "Runs the command on the model: answers the settings dialog from the options and "
        "writes the results");
    run->fallthrough();
    std::string runModel;
    run->add_option("model", runModel, "glTF (.gltf) or binary glTF (.glb) file")->required();

    std::map<const CLI::Option*, const Field*> fieldOf;
    for (const Field& field : kFields) {
        CLI::Option* option = run->add_option(field.option, field.help);
        option->type_name("TEXT")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        fieldOf[option] = &field;
    }
    CLI::Option* attach = run->add_option("--attach", "Where the model hangs: top or bottom")
                              ->type_name("top|bottom")
                              ->check(CLI::IsMember({"top", "bottom"}))
                              ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* consider =
        run->add_option("--consider-weight-deflection",
                        "Whether the motion starts from the deflection under the weight")
            ->type_name("on|off")
            ->check(CLI::IsMember({"on", "off"}))
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* stopAtEnd =
        run->add_flag("--stop-at-end")
            ->description("Check \"Stop at endtime\": keys end at the end time");
    CLI::Option* allSprings =
        run->add_flag("--all-springs")
            ->description("Check \"all springs the same\": animate every spring");
    CLI::Option* spring =
        run->add_option("--spring", "Pick that spring's master in the list, e.g. FMaster_2")
            ->type_name("NAME")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    CLI::Option* calculate =
        run->add_flag("--calculate")->description("Press \"Calculate\" at this point");
    run->add_flag("--cancel", inv.cancel, "Press Cancel instead of OK at the end");

    std::string timeMode = "frames";
    double fps = inv.fps;
    CLI::Option* fpsOption =
        run->add_option("--fps", fps, "Project frame rate, from 1 to 1000")->capture_default_str();
    run->add_option("--time-mode", timeMode, "Project time notation")
        ->check(CLI::IsMember({"smpte", "frames", "cels"}))
        ->capture_default_str();
    run->add_option("--units", inv.measurementUnits,
                    "Project length unit: 0 cm, 1 mm, 2 m, 3 in, 4 ft, 5 yd, 6 km")
        ->check(CLI::Range(0, 6))
        ->capture_default_str();
    std::size_t maxKeys = 0;
    CLI::Option* maxKeysOption =
        run->add_option("--max-keys", maxKeys,
                        "The most keys the run may store; a larger run is refused (default: "
                        "what fits in half the memory, at most 1000000000)")
            ->check(CLI::PositiveNumber);
    std::string registry;
    run->add_option("--registry", registry,
                    "Settings file (default: vibrel/registry.ini in the XDG config folder)");

    std::string gltfOut;
    std::string keysOut;
    std::string reportOut;
    std::string plotOut;
    run->add_option("-o,--output", gltfOut, "Write the animated scene (.gltf or .glb)");
    run->add_option("--keys", keysOut,
                    "Write the keys as CSV: bone,tick,x,y,z (- for standard output)");
    run->add_option("--report", reportOut,
                    "Write a JSON report of the run (- for standard output)");
    run->add_option("--plot", plotOut, "Write an SVG plot of the bounce (- for standard output)");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The program's own help shows every subcommand's options too.
        inv.command = Invocation::Command::Help;
        inv.helpText =
            app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help();
        return inv;
    } catch (const CLI::CallForAllHelp&) {
        inv.command = Invocation::Command::Help;
        inv.helpText = app.help("", CLI::AppFormatMode::All);
        return inv;
    } catch (const CLI::CallForVersion&) {
        inv.command = Invocation::Command::Help;
        inv.helpText = app.version() + "\n";
        return inv;
    } catch (const CLI::ParseError& error) {
        throw UsageError(std::string(error.what()) + " (see vibrel-host --help)");
    }
    if (!plugin.empty())
        inv.plugin = plugin;

    if (*info) {
        inv.command = Invocation::Command::Info;
        inv.model = infoModel;
        return inv;
    }
    if (!*run)
        throw UsageError("say what to do: run MODEL or info MODEL (see vibrel-host --help)");

    inv.command = Invocation::Command::Run;
    inv.model = runModel;
    inv.timeMode = kTimeModes.at(timeMode);
    // Also refuses NaN and infinities, before any conversion to a whole rate.
    if (!(fps >= kMinFps && fps <= kMaxFps))
        throw UsageError("--fps " + fpsOption->results().back() +
                         ": the frame rate must be from 1 to 1000 frames per second");
    inv.fps = static_cast<float>(fps);
    if (*maxKeysOption)
        inv.maxKeys = maxKeys;
    if (!registry.empty())
        inv.registry = registry;
    if (!gltfOut.empty())
        inv.gltfOut = gltfOut;
    if (!keysOut.empty())
        inv.keysOut = keysOut;
    if (!reportOut.empty())
        inv.reportOut = reportOut;
    if (!plotOut.empty())
        inv.plotOut = plotOut;

    // The options in the order given, each occurrence with its own value.
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : run->parse_order()) {
        const std::size_t n = used[option]++;
        const std::vector<std::string>& values = option->results();
        const std::string value = n < values.size() ? values[n] : std::string();
        DialogStep step;
        step.option = option->get_name();
        step.whenDisabled = kNotTakenNow;
        if (const auto field = fieldOf.find(option); field != fieldOf.end()) {
            CheckFieldText(*field->second, value, inv);
            step.kind = DialogStep::Kind::Type;
            step.control = field->second->control;
            step.text = value;
            step.whenDisabled = field->second->whenDisabled;
        } else if (option == attach) {
            step.kind = DialogStep::Kind::Click;
            step.control = value == "top" ? IDC_TOP : IDC_BOTTOM;
        } else if (option == consider) {
            step.kind = DialogStep::Kind::SetCheck;
            step.control = IDC_CONSIDER_WEIGHT;
            step.checked = value == "on";
            step.whenDisabled = "it can be set only after a non-zero --extra-deflection";
        } else if (option == stopAtEnd) {
            step.kind = DialogStep::Kind::SetCheck;
            step.control = IDC_STOP_AT_ENDTIME;
            step.checked = true;
        } else if (option == allSprings) {
            step.kind = DialogStep::Kind::SetCheck;
            step.control = IDC_ALL_SPRINGS_SAME;
            step.checked = true;
        } else if (option == spring) {
            step.kind = DialogStep::Kind::PickSpring;
            step.control = IDC_MASTER_LIST;
            step.text = value;
            step.whenDisabled =
                "a spring can be picked only on a rig of several springs, without --all-springs";
        } else if (option == calculate) {
            step.kind = DialogStep::Kind::Click;
            step.control = IDC_CALCULATE;
        } else {
            continue;  // not a dialog step
        }
        inv.steps.push_back(std::move(step));
    }
    return inv;
}

}  // namespace vibrel::host
