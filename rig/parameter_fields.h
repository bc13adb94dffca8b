// The parameter set's fields, listed once: name, member, kind and unit, and
// for the settings that outlive a run their registry key and default. The
// dialog's dump, the settings' load and store, vibrel-host's typed record
// and its report all loop over this list, so a field is named in one place.
// Header-only: the host programs read the record by it without the plug-in.
#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <variant>

#include "rig/parameter_set.h"

namespace parameter_fields {

// What a field holds; its C++ type is the member's.
enum class Kind {
    Number,   // a double or float
    Flag,     // an int holding 0 or 1
    Integer,  // an int count or code
    Ticks,    // a Time
    Name,     // a bone or the model, known to hosts by its name
};

using Member =
    std::variant<double ParameterSet::*, float ParameterSet::*, int ParameterSet::*,
                 Time ParameterSet::*, HBone * ParameterSet::*, HModelCache * ParameterSet::*>;

struct Field {
    const char* name;
    Member member;
    Kind kind;
    const char* unit;  // "" for none
    // Persisted fields only: the place in the order both settings operations
    // visit them (1 to kSettingCount; 0 for a field kept in memory), the registry key,
    // the default when the key is absent, and whether a loaded value is
    // rounded back to short decimals.
    int settingOrder = 0;
    const char* registryKey = nullptr;
    double registryDefault = 0.0;
    bool roundedOnLoad = false;
};

// In the record's declared order.
inline constexpr auto kFields = std::to_array<Field>({
    {"massKg", &ParameterSet::massKg, Kind::Number, "kg", 1, "Gewicht", 1.0, true},
    {"springConstant", &ParameterSet::springConstant, Kind::Number, "N/m", 4, "Federkonstante", 0.0,
     true},
    {"weightDeflection", &ParameterSet::weightDeflection, Kind::Number, "cm", 2, "GAuslenkung", 1.0,
     true},
    {"extraDeflection", &ParameterSet::extraDeflection, Kind::Number, "cm", 5, "EAuslenkung", 0.0,
     true},
    {"weightDeflectionNegative", &ParameterSet::weightDeflectionNegative, Kind::Flag, "", 7,
     "GRichtung", 0.0},
    {"extraDeflectionNegative", &ParameterSet::extraDeflectionNegative, Kind::Flag, "", 8,
     "ERichtung", 0.0},
    {"attachTop", &ParameterSet::attachTop, Kind::Flag, "", 6, "Anhaengung", 0.0},
    {"considerWeightDeflection", &ParameterSet::considerWeightDeflection, Kind::Flag, ""},
    {"multipleSprings", &ParameterSet::multipleSprings, Kind::Flag, ""},
    {"allSpringsSame", &ParameterSet::allSpringsSame, Kind::Flag, ""},
    {"selectedMaster", &ParameterSet::selectedMaster, Kind::Name, ""},
    {"model", &ParameterSet::model, Kind::Name, ""},
    // Not rounded on load: the damping constant is kept as entered.
    {"damping", &ParameterSet::damping, Kind::Number, "kg/s", 3, "Daempfungskonstante", 2.0},
    {"beginTime", &ParameterSet::beginTime, Kind::Ticks, "ticks"},
    {"endTime", &ParameterSet::endTime, Kind::Ticks, "ticks"},
    {"settleTime", &ParameterSet::settleTime, Kind::Ticks, "ticks"},
    {"halfPeriod", &ParameterSet::halfPeriod, Kind::Ticks, "ticks"},
    {"metricUnits", &ParameterSet::metricUnits, Kind::Flag, ""},
    {"displayMass", &ParameterSet::displayMass, Kind::Number, "kg or lb"},
    {"displaySpringConstant", &ParameterSet::displaySpringConstant, Kind::Number, "N/m or lbf/ft"},
    {"signedWeightDeflection", &ParameterSet::signedWeightDeflection, Kind::Number, "cm"},
    {"signedExtraDeflection", &ParameterSet::signedExtraDeflection, Kind::Number, "cm"},
    {"framesPerSecond", &ParameterSet::framesPerSecond, Kind::Integer, "1/s"},
    {"timeMode", &ParameterSet::timeMode, Kind::Integer, ""},
    {"measurementUnits", &ParameterSet::measurementUnits, Kind::Integer, ""},
    {"maximumDeflection", &ParameterSet::maximumDeflection, Kind::Number, "cm"},
    {"dampedAngularFrequency", &ParameterSet::dampedAngularFrequency, Kind::Number, "rad/s"},
    {"decayRate", &ParameterSet::decayRate, Kind::Number, "1/s"},
    {"followMaster", &ParameterSet::followMaster, Kind::Flag, "", 9, "MasterFolgen", 0.0},
});

// How many fields outlive a run: those with a place in the settings' order.
inline constexpr int kSettingCount = static_cast<int>(
    std::ranges::count_if(kFields, [](const Field& field) { return field.settingOrder != 0; }));

// Whether the persisted fields of `fields` are numbered 1 to their count,
// each once, and each has a registry key, which no field kept in memory has.
constexpr bool SettingOrderIsComplete(std::span<const Field> fields) {
    int count = 0;
    for (const Field& field : fields) {
        if ((field.settingOrder != 0) != (field.registryKey != nullptr))
            return false;
        count += field.settingOrder != 0 ? 1 : 0;
    }
    for (int order = 1; order <= count; ++order)
        if (std::ranges::count(fields, order, &Field::settingOrder) != 1)
            return false;
    return true;
}
static_assert(SettingOrderIsComplete(kFields),
              "the settings' orders must run from 1 to their count without gaps or repeats");

// Calls f(field) for the persisted fields, in the order the settings are
// loaded and stored.
template <class F>
void ForEachSetting(F&& f) {
    for (int order = 1; order <= kSettingCount; ++order)
        for (const Field& field : kFields)
            if (field.settingOrder == order)
                f(field);
}

// Calls f with a reference to the field's member of `p`, typed as it is.
template <class Record, class F>
decltype(auto) VisitMember(const Field& field, Record& p, F&& f) {
    return std::visit([&](auto member) -> decltype(auto) { return f(p.*member); }, field.member);
}

}  // namespace parameter_fields
