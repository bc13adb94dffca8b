// The settings that outlive a run (the fields of rig/parameter_fields.h
// with a registry key), kept in the host's per-user registry under one
// section.
#pragma once

#include "rig/parameter_set.h"

inline constexpr const char* kSettingsSection = "Vibrel HXT";

// Reads every setting, each with its default, in the settings' order, and
// rounds the loaded masses, spring constants and deflections back to 8
// decimals.
void LoadSettings(ParameterSet& p);
// Writes every setting in the same order: doubles narrowed to float, the
// deflections as magnitudes, flags as ints.
void StoreSettings(const ParameterSet& p);
