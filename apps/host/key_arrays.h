// The keys as arrays a script reads without parsing text: for each keyed
// bone its name and four columns (ticks, x, y, z), little-endian, so that a
// reader hands each column to its arrays in one copy.
//
//   "VIBRELKA"                      8 bytes
//   u32 format (1), u32 bones
//   per bone, in model order:
//     u32 name bytes, the name in UTF-8
//     u32 keys n, then i32 tick[n], f32 x[n], f32 y[n], f32 z[n]
#pragma once

#include <cstdint>
#include <ostream>

#include "simhost/plugin/scene.h"

namespace vibrel::host {

inline constexpr char kKeyArraysMagic[8] = {'V', 'I', 'B', 'R', 'E', 'L', 'K', 'A'};
inline constexpr std::uint32_t kKeyArraysFormat = 1;

// Writes every keyed bone's keys in tick order, values in the host's
// centimetres as the channels hold them. Check `out` afterwards.
void WriteKeyArrays(const simhost::Model& model, std::ostream& out);

}  // namespace vibrel::host
