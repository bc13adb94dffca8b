// Short names for the host's unit codes and time modes in tables of cases.
#pragma once

#include "host/scene.h"

namespace fixture {

constexpr int kCm = kUnitCentimetre;
constexpr int kMm = kUnitMillimetre;
constexpr int kM = kUnitMetre;
constexpr int kIn = kUnitInch;
constexpr int kFt = kUnitFoot;
constexpr int kYd = kUnitYard;
constexpr int kKm = kUnitKilometre;

constexpr int kSmpte = kTimeModeSmpte;
constexpr int kFrames = kTimeModeFrames;
constexpr int kCels = kTimeModeCels;

}  // namespace fixture
