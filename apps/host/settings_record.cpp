/*
 * Turns the dialog's dump of named values into a typed record by walking the field list rather
 * than the dump. Each field's member type picks the conversion: numbers pass through Number, with
 * Whole after it for integers and times, while the bone and model pointers pass through Name into
 * the record's strings. A missing name or a value of another kind throws out of the whole build,
 * so a caller gets a full record or none.
 */
#include "apps/host/settings_record.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace vibrel::host {

namespace {

using parameter_fields::Field;

// The first entry with the name wins. The reference points into `dump`, so it lasts only as long
// as that vector is left alone.
const ParamValue& Find(const std::vector<NamedParam>& dump, const Field& field, const char* kind) {
    for (const NamedParam& p : dump)
        if (p.name == field.name)
            return p.value;
    throw ParamError("the settings dialog left no " + std::string(kind) + " \"" + field.name +
                     "\"; the plug-in does not match this vibrel-host");
}

[[noreturn]] void WrongKind(const Field& field, const char* kind) {
    throw ParamError("the settings dialog's \"" + std::string(field.name) + "\" is not " + kind +
                     "; the plug-in does not match this vibrel-host");
}

double Number(const std::vector<NamedParam>& dump, const Field& field) {
    const ParamValue& value = Find(dump, field, "number");
    if (const auto* i = std::get_if<long long>(&value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    WrongKind(field, "a number");
}

// A number the dump gave for an int or a Time, which it must hold whole.
template <class T>
T Whole(double value, const Field& field) {
    // The range is tested before the cast, since casting a double outside T's range is undefined.
    // For an int32, 2147483648.0 and 3.5 both fail, and so does NaN; for a bool only 0 and 1 pass.
    const bool fits = value >= static_cast<double>(std::numeric_limits<T>::min()) &&
                      value <= static_cast<double>(std::numeric_limits<T>::max()) &&
                      value == std::trunc(value);
    if (!fits)
        WrongKind(field, "a whole number in range");
    return static_cast<T>(value);
}

std::optional<std::string> Name(const std::vector<NamedParam>& dump, const Field& field) {
    const ParamValue& value = Find(dump, field, "text");
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    // A null pointer gives no name, which is not the same as an empty text: that comes back above
    // as a present, empty string.
    if (std::holds_alternative<std::monostate>(value))
        return std::nullopt;
    WrongKind(field, "a text");
}

}  // namespace

const std::optional<std::string>* SettingsRecord::NameOf(const Field& field) const {
    // The result points into this record and must not outlive it.
    if (std::holds_alternative<HBone * ParameterSet::*>(field.member))
        return &selectedMaster;
    if (std::holds_alternative<HModelCache * ParameterSet::*>(field.member))
        return &model;
    return nullptr;
}

SettingsRecord RecordFromDump(const std::vector<NamedParam>& dump) {
    SettingsRecord record;
    for (const Field& field : parameter_fields::kFields) {
        parameter_fields::VisitMember(field, record.values, [&](auto& member) {
            using T = std::remove_reference_t<decltype(member)>;
            // The dump widened each value exactly; these give it back.
            if constexpr (std::is_same_v<T, Time>)
                member = Time::FromTicks(Whole<std::int32_t>(Number(dump, field), field));
            else if constexpr (std::is_integral_v<T>)
                member = Whole<T>(Number(dump, field), field);
            else if constexpr (std::is_arithmetic_v<T>)
                member = static_cast<T>(Number(dump, field));
            else if constexpr (std::is_same_v<T, HBone*>)
                record.selectedMaster = Name(dump, field);
            else
                record.model = Name(dump, field);
        });
    }
    return record;
}

}  // namespace vibrel::host
