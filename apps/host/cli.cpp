/*
 * Turns the command line into an Invocation: help text, an info request, or a run with an ordered
 * list of dialog steps. The options are declared on a CLI11 app that stores what it reads in a
 * Parsed and, for a few, straight in the Invocation. Two tables, kFields and kAnswers, describe
 * the options that act on the dialog, and Parsed maps each declared option back to its row. After
 * the parse, FillRun takes over the project settings and then builds the steps, because typed
 * times and lengths are checked against those settings. A line that does not read ends in a
 * UsageError.
 */
#include "apps/host/cli.h"

#include <CLI/CLI.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "apps/host/help_format.h"
#include "apps/host/language.h"
#include "host/scene.h"
#include "resources/resource.h"
#include "simhost/fileio/time_text.h"
#include "simhost/plugin/length_text.h"
#include "ui/data_exchange.h"
#include "vibrel_version.h"

namespace vibrel::host {

namespace {

// Picks the parser CheckFieldText tries on the text. The step still carries the text as typed, not
// the parsed value.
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

// A row is all a new field needs: DeclareAnswers declares it and StepsInOrder finds it again by
// its option. A row without a fifth entry keeps kNotTakenNow as its reason.
constexpr Field kFields[] = {
    {"--mass", IDC_MASS, FieldForm::Number, "Mass, in kg (lb with imperial --units), e.g. 1"},
    {"--weight-deflection", IDC_WEIGHT_DEFLECTION, FieldForm::Length,
     "Static deflection under the mass, in the project's unit or with one, e.g. \"9.8 cm\""},
    {"--spring-constant", IDC_SPRING_CONSTANT, FieldForm::Number,
     "Spring constant, in N/m (lbf/ft with imperial --units), e.g. 100"},
    {"--damping", IDC_DAMPING, FieldForm::Number, "Damping constant in kg/s, e.g. 2"},
    {"--extra-deflection", IDC_EXTRA_DEFLECTION, FieldForm::Length,
     "Extra deflection the motion starts with, e.g. \"5 cm\"; negative starts below rest "
     "(the dialog's arrow)"},
    {"--begin", IDC_BEGIN_TIME, FieldForm::Time,
     "Begin time in the project's notation, e.g. 0 (frames) or 00:00:01:00 (smpte)"},
    {"--end", IDC_END_TIME, FieldForm::Time, "End time in the project's notation, e.g. 250",
     "the end time can be typed only with --stop-at-end"},
};

DialogStep Step(DialogStep::Kind kind, int control, const char* whenDisabled = kNotTakenNow) {
    DialogStep step;
    step.kind = kind;
    step.control = control;
    step.whenDisabled = whenDisabled;
    return step;
}

// The wanted state travels in the step, so "on" and "off" make the same kind of step and differ
// only in `checked`.
DialogStep Check(int control, bool checked, const char* whenDisabled = kNotTakenNow) {
    DialogStep step = Step(DialogStep::Kind::SetCheck, control, whenDisabled);
    step.checked = checked;
    return step;
}

// The dialog's other answers: what follows the option, and the step it
// makes of that (a flag's value is not read).
struct Answer {
    enum class Takes { Nothing, Choice, Name };
    const char* option;
    const char* help;
    Takes takes;
    // Both are null for the other kinds, so only the Choice branch may make strings of them.
    std::array<const char*, 2> words;  // a choice's
    DialogStep (*step)(const std::string& value);
};

constexpr Answer kAnswers[] = {
    {"--attach",
     "Where the model hangs: top or bottom",
     Answer::Takes::Choice,
     {"top", "bottom"},
     [](const std::string& value) {
         // DeclareAnswer lets only the two words through, so anything but "top" is "bottom" here.
         // A word changed in the row must be changed in this comparison too.
         return Step(DialogStep::Kind::Click, value == "top" ? IDC_TOP : IDC_BOTTOM);
     }},
    {"--consider-weight-deflection",
     "Whether the motion starts from the deflection under the weight",
     Answer::Takes::Choice,
     {"on", "off"},
     [](const std::string& value) {
         return Check(IDC_CONSIDER_WEIGHT, value == "on",
                      "it can be set only after a non-zero --extra-deflection");
     }},
    {"--follow-master",
     "Whether each spring answers its master's motion (\"follow master motion\"); the "
     "model's animations move the masters, through their parents",
     Answer::Takes::Choice,
     {"on", "off"},
     [](const std::string& value) { return Check(IDC_FOLLOW_MASTER, value == "on"); }},
    {"--stop-at-end",
     "Check \"Stop at endtime\": keys end at the end time",
     Answer::Takes::Nothing,
     {},
     [](const std::string&) { return Check(IDC_STOP_AT_ENDTIME, true); }},
    {"--all-springs",
     "Check \"all springs the same\": animate every spring",
     Answer::Takes::Nothing,
     {},
     [](const std::string&) { return Check(IDC_ALL_SPRINGS_SAME, true); }},
    {"--spring",
     "Pick that spring's master in the list, e.g. FMaster_2",
     Answer::Takes::Name,
     {},
     [](const std::string& value) {
         DialogStep step =
             Step(DialogStep::Kind::PickSpring, IDC_MASTER_LIST,
                  "a spring can be picked only on a rig of several springs, without --all-springs");
         // The name is passed on unchecked, since the springs of the model are not known while the
         // line is read.
         step.text = value;
         return step;
     }},
    {"--calculate",
     "Press \"Calculate\" at this point",
     Answer::Takes::Nothing,
     {},
     [](const std::string&) { return Step(DialogStep::Kind::Click, IDC_CALCULATE); }},
};

// In the order the help lists them.
constexpr std::pair<const char*, int> kTimeModes[] = {
    {"smpte", kTimeModeSmpte}, {"frames", kTimeModeFrames}, {"cels", kTimeModeCels}};

// A number as the help writes it: 25, 1000, 0.5.
std::string HelpNumber(double value) {
    // Room enough: 15 digits with sign, point and a three-digit exponent take 22 characters. %g
    // also drops trailing zeros, so 25.0 prints as 25.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

// "0 cm, 1 mm, ..., 6 km": the host's unit codes with their suffixes.
std::string UnitList() {
    std::string list;
    // Counts through the codes, so they must stay consecutive from centimetre to kilometre. The
    // range check on --units uses the same two ends.
    for (int code = kUnitCentimetre; code <= kUnitKilometre; ++code)
        list += (list.empty() ? "" : ", ") + std::to_string(code) + " " +
                simhost::LengthUnitFor(code).suffix;
    return list;
}

// "from 1 to 1000": the frame rates a run takes.
std::string FpsRange() {
    return "from " + HelpNumber(kMinFps) + " to " + HelpNumber(kMaxFps);
}

// Where the options leave what they read, until the whole line is read.
struct Parsed {
    // Both commands belong to the CLI::App; these pointers and the option pointers below are good
    // only while it lives.
    CLI::App* info = nullptr;
    CLI::App* run = nullptr;
    std::string plugin;
    std::string language;
    std::string infoModel;
    std::string runModel;
    // Must be a name in kTimeModes: FillRun looks it up there and leaves the Invocation's mode
    // alone when nothing matches.
    std::string timeMode = "frames";
    double fps = Invocation{}.fps;
    CLI::Option* fpsOption = nullptr;
    std::size_t maxKeys = 0;
    // Tells whether the option was given at all, so that the 0 above is not taken for a limit.
    CLI::Option* maxKeysOption = nullptr;
    std::string registry;
    // Entry i belongs to kResultOptions[i], both when declared and when copied in FillRun.
    std::array<std::string, std::size(kResultOptions)> results;
    // The options that answer the dialog, by what they become.
    std::map<const CLI::Option*, const Field*> fields;
    // The rows pointed to are in the constant tables, so the pointers do not go stale.
    std::map<const CLI::Option*, const Answer*> answers;
};

void CheckFieldText(const Field& field, const std::string& text, const Invocation& inv) {
    // The time parser takes a whole rate, so the fraction is cut off: 29.97 is read as 29. FillRun
    // has checked the range by now, which keeps the conversion defined.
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
            // The value in cm is dropped; only whether the text reads in this unit matters here.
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

CLI::Option* DeclareAnswer(CLI::App& run, const Answer& answer) {
    switch (answer.takes) {
        case Answer::Takes::Nothing:
            return run.add_flag(answer.option)->description(answer.help);
        case Answer::Takes::Name:
            // TakeAll keeps the value of every occurrence, where CLI11 would otherwise refuse a
            // repeated option. StepsInOrder needs them all to give each step its own value.
            return run.add_option(answer.option, answer.help)
                ->type_name("NAME")
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        case Answer::Takes::Choice: {
            const std::vector<std::string> words(answer.words.begin(), answer.words.end());
            // IsMember refuses other words during the parse, so "--attach left" never reaches the
            // row's step function.
            return run.add_option(answer.option, answer.help)
                ->check(CLI::IsMember(words))
                ->option_text(words[0] + "|" + words[1])
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        }
    }
    return nullptr;
}

// The program's own options and the info command.
void DeclareProgram(CLI::App& app, Parsed& parsed) {
    // Formatter and footer are set before the commands are added because a CLI11 subcommand copies
    // them from its parent when it is created.
    app.formatter(MakeHelpFormatter());
    app.footer(HelpFooter());
    // Zero commands are allowed at this stage so that ParseCommandLine can refuse such a line in
    // its own words.
    app.require_subcommand(0, 1);
    app.set_version_flag("--version", std::string("vibrel-host ") + kVibrelVersion);
    app.add_option("--plugin", parsed.plugin,
                   std::string("The plug-in module to load (default: ") + kPluginFileName +
                       " beside this program, else in " VIBREL_PLUGINDIR_FROM_BINDIR
                       " from its folder)")
        ->option_text("FILE");
    app.add_option("--language", parsed.language,
                   "The plug-in's language, with its library in lang/de/ beside it (default: de "
                   "where the locale, LC_ALL, LC_MESSAGES or LANG, is German, else en)")
        ->check(CLI::IsMember({kLanguageEnglish, kLanguageGerman}))
        ->option_text("en|de");
    parsed.info = app.add_subcommand(
        "info", "Lists the model's bones and springs and whether the rig passes the check");
    // Lets the program's own options follow the command too, as in "info MODEL --plugin FILE".
    parsed.info->fallthrough();
    parsed.info->add_option("model", parsed.infoModel, "glTF (.gltf) or binary glTF (.glb) file")
        ->required();
}

// The run command's answers to the dialog, in the order the help lists them.
void DeclareAnswers(CLI::App& run, Parsed& parsed, Invocation& inv) {
    for (const Field& field : kFields) {
        CLI::Option* option = run.add_option(field.option, field.help);
        option->type_name("TEXT")->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // The option's address is the key by which StepsInOrder recognises it in the parse order.
        parsed.fields[option] = &field;
    }
    for (const Answer& answer : kAnswers)
        parsed.answers[DeclareAnswer(run, answer)] = &answer;
    // Goes straight into the Invocation and makes no step, so its place among the other options
    // does not matter.
    run.add_flag("--cancel", inv.cancel, "Press Cancel instead of OK at the end");
}

// The run command's project settings, limit and results.
void DeclareProject(CLI::App& run, Parsed& parsed, Invocation& inv) {
    // The default shown comes from a fresh Invocation, the same source that Parsed starts from, so
    // help and behaviour agree.
    parsed.fpsOption = run.add_option("--fps", parsed.fps,
                                      "Project frame rate, " + FpsRange() +
                                          " (default: " + HelpNumber(Invocation{}.fps) + ")")
                           ->option_text("FPS");
    std::vector<std::string> modes;
    for (const auto& [name, mode] : kTimeModes)
        modes.emplace_back(name);
    run.add_option("--time-mode", parsed.timeMode, "Project time notation (default: frames)")
        ->check(CLI::IsMember(modes))
        ->option_text("smpte|frames|cels");
    // Written directly into the Invocation, so the unit is already in place when FillRun has the
    // lengths checked.
    run.add_option("--units", inv.measurementUnits,
                   "Project length unit: " + UnitList() +
                       " (default: " + std::to_string(Invocation{}.measurementUnits) + ")")
        ->check(CLI::Range(static_cast<int>(kUnitCentimetre), static_cast<int>(kUnitKilometre)))
        ->option_text(std::to_string(kUnitCentimetre) + "-" + std::to_string(kUnitKilometre));
    parsed.maxKeysOption =
        run.add_option("--max-keys", parsed.maxKeys,
                       "The most keys the run may store; a larger run is refused (default: "
                       "what fits in half the memory, at most " +
                           std::to_string(kMaxKeysCap) + ")")
            ->check(CLI::PositiveNumber)
            ->option_text("N");
    run.add_option("--registry", parsed.registry,
                   "Settings file (default: vibrel/registry.ini in the XDG config folder)")
        ->option_text("FILE");
    for (std::size_t i = 0; i < std::size(kResultOptions); ++i)
        run.add_option(kResultOptions[i].names, parsed.results[i], kResultOptions[i].help)
            ->option_text("FILE");
}

// Reads the line; the help or version text when it asks for one.
std::optional<std::string> Parse(CLI::App& app, int argc, const char* const* argv) {
    // CLI11 reports help and version requests as exceptions derived from ParseError, so that
    // clause has to come last or it would turn them into usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // The program's own help shows every subcommand's options too.
        return app.get_subcommands().empty() ? app.help("", CLI::AppFormatMode::All) : app.help();
    } catch (const CLI::CallForAllHelp&) {
        return app.help("", CLI::AppFormatMode::All);
    } catch (const CLI::CallForVersion&) {
        return app.version() + "\n";
    } catch (const CLI::ParseError& error) {
        throw UsageError(std::string(error.what()) + " (see vibrel-host --help)");
    }
    return std::nullopt;
}

// The answers in the order given, each occurrence with its own value.
std::vector<DialogStep> StepsInOrder(const Parsed& parsed, const Invocation& inv) {
    std::vector<DialogStep> steps;
    std::map<const CLI::Option*, std::size_t> used;
    for (const CLI::Option* option : parsed.run->parse_order()) {
        // Counts this option's earlier occurrences. With "--end 50 --calculate --end 100" the
        // first --end takes value 0, "50", and the second value 1, "100", with the press of
        // Calculate between them.
        const std::size_t n = used[option]++;
        const std::vector<std::string>& values = option->results();
        const std::string value = n < values.size() ? values[n] : std::string();
        DialogStep step;
        if (const auto field = parsed.fields.find(option); field != parsed.fields.end()) {
            CheckFieldText(*field->second, value, inv);
            step =
                Step(DialogStep::Kind::Type, field->second->control, field->second->whenDisabled);
            step.text = value;
        } else if (const auto answer = parsed.answers.find(option);
                   answer != parsed.answers.end()) {
            step = answer->second->step(value);
        } else {
            // The model and the project options come through here as well, since the parse order
            // holds whatever the run command read.
            continue;  // not a dialog step
        }
        // Set for both kinds of step, so each one carries the name of the option it came from.
        step.option = option->get_name();
        steps.push_back(std::move(step));
    }
    return steps;
}

// The run as read: the project first, since the fields are read in its
// notation.
void FillRun(const Parsed& parsed, Invocation& inv) {
    inv.command = Invocation::Command::Run;
    inv.model = parsed.runModel;
    for (const auto& [name, mode] : kTimeModes)
        if (parsed.timeMode == name)
            inv.timeMode = mode;
    // Also refuses NaN and infinities, before any conversion to a whole rate.
    if (!(parsed.fps >= kMinFps && parsed.fps <= kMaxFps))
        throw UsageError("--fps " + parsed.fpsOption->results().back() +
                         ": the frame rate must be " + FpsRange() + " frames per second");
    // Narrowed only after the check above, which is made on the double as parsed.
    inv.fps = static_cast<float>(parsed.fps);
    if (*parsed.maxKeysOption)
        inv.maxKeys = parsed.maxKeys;
    if (!parsed.registry.empty())
        inv.registry = parsed.registry;
    // `path` is a pointer to a member of Invocation, so each row names the member its file goes
    // to. An empty name counts as not given.
    for (std::size_t i = 0; i < std::size(kResultOptions); ++i)
        if (!parsed.results[i].empty())
            inv.*kResultOptions[i].path = parsed.results[i];
    // Has to stay last: in "--end 00:00:01:00 --time-mode smpte" the mode comes after the time,
    // yet is already set when the time is checked.
    inv.steps = StepsInOrder(parsed, inv);
}

}  // namespace

Invocation ParseCommandLine(int argc, const char* const* argv) {
    // Both are declared before the app because its options write into them by reference during the
    // parse.
    Invocation inv;
    Parsed parsed;
    CLI::App app{"Runs the Vibrel spring plug-in on a rig in a glTF file, as the host does.",
                 "vibrel-host"};
    DeclareProgram(app, parsed);
    parsed.run = app.add_subcommand(
        "run",
        "Runs the command on the model: answers the settings dialog from the options and "
        "writes the results");
    parsed.run->fallthrough();
    parsed.run->add_option("model", parsed.runModel, "glTF (.gltf) or binary glTF (.glb) file")
        ->required();
    DeclareAnswers(*parsed.run, parsed, inv);
    DeclareProject(*parsed.run, parsed, inv);

    // Returns before any field text is checked, so a request for help is answered even beside a
    // value that would not read.
    if (std::optional<std::string> help = Parse(app, argc, argv)) {
        inv.command = Invocation::Command::Help;
        inv.helpText = std::move(*help);
        return inv;
    }
    // Taken over before the commands part ways, so plug-in and language apply to info as well as
    // run.
    if (!parsed.plugin.empty())
        inv.plugin = parsed.plugin;
    if (!parsed.language.empty())
        inv.language = parsed.language;
    // A CLI::App converts to true once it was named on the line. At most one command can be, so
    // the order of these tests does not matter.
    if (*parsed.info) {
        inv.command = Invocation::Command::Info;
        inv.model = parsed.infoModel;
        return inv;
    }
    if (!*parsed.run)
        throw UsageError("say what to do: run MODEL or info MODEL (see vibrel-host --help)");
    FillRun(parsed, inv);
    return inv;
}

}  // namespace vibrel::host
