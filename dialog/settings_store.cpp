#include "dialog/settings_store.h"

#include <cmath>
#include <limits>
#include <type_traits>

#include "dynamics/numeric.h"
#include "dynamics/static_relation.h"
#include "host/registry.h"
#include "host/strings.h"
#include "rig/parameter_fields.h"

namespace {

using parameter_fields::Field;
using parameter_fields::ForEachSetting;
using parameter_fields::VisitMember;

// Every call builds its own section and key strings and frees them after it.
// T is float or int: the host's two value forms.
// A String whose allocation failed holds no text; that call is skipped, so
// the value keeps its default (or is not stored) rather than reach the host
// as a null text.
template <class T>
T Get(const char* key, T defaultValue) {
    const String section(kSettingsSection);
    const String name(key);
    if (section.Get() == nullptr || name.Get() == nullptr)
        return defaultValue;
    return GetLocalRegistryValue(section, name, defaultValue);
}

template <class T>
void Set(const char* key, T value) {
    const String section(kSettingsSection);
    const String name(key);
    if (section.Get() == nullptr || name.Get() == nullptr)
        return;
    // A failed store is not the user's problem mid-dialog.
    static_cast<void>(SetLocalRegistryValue(section, name, value));
}

// A double that a float cannot hold (a refused entry still sits in the
// field) is not stored: the previous value is better than infinity.
void SetNarrowed(const char* key, double value) {
    if (!(std::fabs(value) <= std::numeric_limits<float>::max()))
        return;
    Set(key, static_cast<float>(value));
}

double RoundLoaded(double value) {
    return value != 0.0 ? RoundToDecimals(value, kStaticDecimals) : value;
}

float RoundLoaded(float value) {
    return value != 0.0f ? static_cast<float>(RoundToDecimals(value, kStaticDecimals)) : value;
}

// The registry's value form for a member: single precision for numbers,
// int for flags.
template <class T>
constexpr bool kStoredAsFloat = std::is_same_v<T, double> || std::is_same_v<T, float>;

void Load(const Field& field, ParameterSet& p) {
    VisitMember(field, p, [&](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        if constexpr (kStoredAsFloat<T>)
            value = Get(field.registryKey, static_cast<float>(field.registryDefault));
        else if constexpr (std::is_same_v<T, int>)
            value = Get(field.registryKey, static_cast<int>(field.registryDefault));
    });
}

// Single precision in the registry; give the short decimals back.
void Round(const Field& field, ParameterSet& p) {
    VisitMember(field, p, [&](auto& value) {
        using T = std::remove_reference_t<decltype(value)>;
        if constexpr (kStoredAsFloat<T>)
            if (field.roundedOnLoad)
                value = RoundLoaded(value);
    });
}

void Store(const Field& field, const ParameterSet& p) {
    VisitMember(field, p, [&](const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (std::is_same_v<T, double>)
            SetNarrowed(field.registryKey, value);
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, int>)
            Set(field.registryKey, value);
    });
}

}  // namespace

void LoadSettings(ParameterSet& p) {
    ForEachSetting([&](const Field& field) { Load(field, p); });
    ForEachSetting([&](const Field& field) { Round(field, p); });
}

void StoreSettings(const ParameterSet& p) {
    ForEachSetting([&](const Field& field) { Store(field, p); });
}
