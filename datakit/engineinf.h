// ENGINE.INF of a car's sound program: four tables of 200 signed bytes indexed by 2 x revs, in
// order voice-1 pitch, voice-1 volume, voice-2 pitch, voice-2 volume (800 bytes).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

constexpr size_t kEngineTableEntries = 200;
constexpr size_t kEngineInfBytes = 4 * kEngineTableEntries;

struct EngineTables {
  std::array<int8_t, kEngineTableEntries> voice1Pitch{}, voice1Volume{}, voice2Pitch{}, voice2Volume{};
};

// The four tables in order; `length` bytes written (fewer cut the file short, more add zeros).
std::vector<uint8_t> engineInfFile(const EngineTables& tables, size_t length = kEngineInfBytes);

// A table running linearly from `first` (entry 0) to `last` (entry 199), truncated toward zero.
std::array<int8_t, kEngineTableEntries> engineRamp(int first, int last);

}  // namespace datakit
