// The record the settings dialog leaves when it closes, as vibrel-host holds
// it: the plug-in's parameter set, typed, built from the dialog's dump in
// one place. The dump's names are the record's field list, so a name it does
// not hold is an error rather than a zero: a field renamed on one side cannot
// quietly change what the host works out on the other.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rig/parameter_fields.h"
#include "rig/parameter_set.h"

namespace vibrel::host {

// A value as the dialog dumps it: none (a null pointer), an int, a double
// (floats widen exactly) or a text (a bone's or model's name).
using ParamValue = std::variant<std::monostate, long long, double, std::string>;

struct NamedParam {
    std::string name;
    ParamValue value;
};

// The dump lacks a field of the record, or holds it as another kind; the
// message names the field.
class ParamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SettingsRecord {
    // Every number, flag and time; the pointers stay null, the names below
    // stand for them.
    ParameterSet values;
    std::optional<std::string> selectedMaster;  // none for a null bone
    std::optional<std::string> model;

    // The name a Name field holds; null for a field of another kind.
    const std::optional<std::string>* NameOf(const parameter_fields::Field& field) const;
};

// Every field of the record from the dump. Throws ParamError when a field is
// missing or of another kind.
SettingsRecord RecordFromDump(const std::vector<NamedParam>& dump);

}  // namespace vibrel::host
