#include "dialog/settings_store.h"

#include <cmath>
#include <limits>

#include "dynamics/numeric.h"
#include "dynamics/static_relation.h"
#include "host/registry.h"
#include "host/strings.h"

namespace {

// The keys, in the order both operations visit them.
constexpr const char* kMassKey = "Gewicht";
constexpr const char* kWeightDeflectionKey = "GAuslenkung";
constexpr const char* kDampingKey = "Daempfungskonstante";
constexpr const char* kSpringConstantKey = "Federkonstante";
constexpr const char* kExtraDeflectionKey = "EAuslenkung";
constexpr const char* kAttachTopKey = "Anhaengung";
constexpr const char* kWeightDirectionKey = "GRichtung";
constexpr const char* kExtraDirectionKey = "ERichtung";
constexpr const char* kFollowMasterKey = "MasterFolgen";

constexpr float kDefaultMass = 1.0f;
constexpr float kDefaultWeightDeflection = 1.0f;
constexpr float kDefaultDamping = 2.0f;
constexpr float kDefaultSpringConstant = 0.0f;
constexpr float kDefaultExtraDeflection = 0.0f;
constexpr int kDefaultFlag = 0;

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

}  // namespace

void LoadSettings(ParameterSet& p) {
    p.massKg = Get(kMassKey, kDefaultMass);
    p.weightDeflection = Get(kWeightDeflectionKey, kDefaultWeightDeflection);
    p.damping = Get(kDampingKey, kDefaultDamping);
    p.springConstant = Get(kSpringConstantKey, kDefaultSpringConstant);
    p.extraDeflection = Get(kExtraDeflectionKey, kDefaultExtraDeflection);
    p.attachTop = Get(kAttachTopKey, kDefaultFlag);
    p.weightDeflectionNegative = Get(kWeightDirectionKey, kDefaultFlag);
    p.extraDeflectionNegative = Get(kExtraDirectionKey, kDefaultFlag);
    p.followMaster = Get(kFollowMasterKey, kDefaultFlag);

    // Single precision in the registry; give the short decimals back.
    p.springConstant = RoundLoaded(p.springConstant);
    p.massKg = RoundLoaded(p.massKg);
    p.weightDeflection = RoundLoaded(p.weightDeflection);
    p.extraDeflection = RoundLoaded(p.extraDeflection);
}

void StoreSettings(const ParameterSet& p) {
    SetNarrowed(kMassKey, p.massKg);
    Set(kWeightDeflectionKey, p.weightDeflection);
    SetNarrowed(kDampingKey, p.damping);
    SetNarrowed(kSpringConstantKey, p.springConstant);
    Set(kExtraDeflectionKey, p.extraDeflection);
    Set(kAttachTopKey, p.attachTop);
    Set(kWeightDirectionKey, p.weightDeflectionNegative);
    Set(kExtraDirectionKey, p.extraDeflectionNegative);
    Set(kFollowMasterKey, p.followMaster);
}
