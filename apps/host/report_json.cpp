// The run as JSON, its parameters written from the record's field list.
#include "apps/host/report_json.h"

#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "rig/parameter_fields.h"

namespace vibrel::host {
namespace {

// A field as the report writes it: ints and times (in ticks) as integers,
// floats widened to doubles, a bone or the model by its name or null.
nlohmann::ordered_json ParamJson(const SettingsRecord& settings,
                                 const parameter_fields::Field& field) {
    using Json = nlohmann::ordered_json;
    // NameOf tells three cases apart: a null pointer is a field that has no name of its own and
    // goes on to the visitor below, a pointer to an empty optional is a bone or model field with
    // nothing chosen, written as null, and a filled one gives the name.
    if (const std::optional<std::string>* name = settings.NameOf(field))
        return *name ? Json(**name) : Json(nullptr);
    // The visitor gets the member in its own type, so the branch is chosen at compile time. The
    // spelled-out Json return type is needed because the branches return different types.
    return parameter_fields::VisitMember(field, settings.values, [](const auto& value) -> Json {
        using T = std::remove_cvref_t<decltype(value)>;
        // Time is a class and neither integral nor floating-point, so without this branch it would
        // fall through to the last one and be written as null.
        if constexpr (std::is_same_v<T, Time>)
            return static_cast<long long>(value.GetTicks());
        else if constexpr (std::is_integral_v<T>)
            return static_cast<long long>(value);
        else if constexpr (std::is_floating_point_v<T>)
            return static_cast<double>(value);
        else
            return nullptr;  // the pointers: their names stand for them
    });
}

}  // namespace

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Information:
            return "information";
        case Severity::Question:
            return "question";
    }
    // Reached only by a value outside the enumerators, which counts as the gravest. With no
    // default in the switch, a compiler can warn when a new enumerator has no name here.
    return "error";
}

void WriteReportJson(const RunRecord& record, std::ostream& out) {
    using Json = nlohmann::ordered_json;
    // The ordered kind of JSON keeps keys as they are inserted, so the order of the assignments
    // below is the order in the report.
    Json report;
    report["result"] = record.result;
    report["menu"] = record.menu;
    // A default-made Json is null; starting from an array makes a run without messages print []
    // instead.
    Json messages = Json::array();
    // A braced list whose elements are all pairs that begin with a string becomes a JSON object,
    // so each message is one object in the array.
    for (const MessageLine& m : record.messages)
        messages.push_back(Json{{"caption", m.caption},
                                {"text", m.text},
                                {"id", m.id},
                                {"severity", SeverityName(m.severity)}});
    report["messages"] = std::move(messages);
    // Made an object for the same reason: without settings the loop is skipped and the report has
    // {}.
    Json params = Json::object();
    if (record.settings)
        for (const parameter_fields::Field& field : parameter_fields::kFields)
            params[field.name] = ParamJson(*record.settings, field);
    report["params"] = std::move(params);
    Json keys = Json::object();
    if (record.model != nullptr) {
        // Keys are filed under the bone's name, so of two keyed bones with the same name the later
        // count replaces the earlier.
        for (const auto& bone : record.model->Bones()) {
            if (bone->Translate().KeyCount() > 0)
                keys[bone->Name()] = bone->Translate().KeyCount();
        }
    }
    report["keys"] = std::move(keys);
    Json warnings = Json::array();
    // The spring's name tells the two kinds of warning apart: empty means the swing is too short,
    // and the period and frames are written; otherwise the spring and its angle are. The fields of
    // the other kind are left out, not written as 0.
    for (const RunWarning& w : record.warnings)
        warnings.push_back(w.spring.empty() ? Json{{"text", w.text},
                                                   {"periodSeconds", w.periodSeconds},
                                                   {"framesPerSwing", w.framesPerSwing},
                                                   {"id", kSwingWarningId},
                                                   {"severity", SeverityName(Severity::Warning)}}
                                            : Json{{"text", w.text},
                                                   {"spring", w.spring},
                                                   {"turnDegrees", w.turnDegrees},
                                                   {"id", kTurnWarningId},
                                                   {"severity", SeverityName(Severity::Warning)}});
    report["warnings"] = std::move(warnings);
    // Null means no count could be worked out, which differs from a foreseen count of 0.
    report["foreseenKeys"] = record.foreseenKeys ? Json(*record.foreseenKeys) : Json(nullptr);
    report["problems"] = record.problems;
    // Text from a language library may not be UTF-8; replacing the odd byte
    // beats throwing halfway through a run's report.
    constexpr int kIndent = 2;
    out << report.dump(kIndent, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace vibrel::host
