// The nine settings that outlive a run, kept in the host's per-user
// registry under one section.
#pragma once

#include "rig/parameter_set.h"

inline constexpr const char* kSettingsSection = "Vibrel HXT";

// Reads the nine values, each with its default, and rounds the loaded
// masses, spring constants and deflections back to 8 decimals.
void LoadSettings(ParameterSet& p);
// Writes the nine values: the three doubles narrowed to float, the two
// deflections as magnitudes, the four flags as ints.
void StoreSettings(const ParameterSet& p);
