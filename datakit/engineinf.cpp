/*
 * Serialises four engine tables back to back and builds linear ramps to fill them.
 */
#include "datakit/engineinf.h"

#include <stdexcept>

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> engineInfFile(const EngineTables& tables, size_t length) {
  Bytes b;
  for (const auto* t : {&tables.voice1Pitch, &tables.voice1Volume, &tables.voice2Pitch, &tables.voice2Volume})
    for (int8_t v : *t) b.i8(v);
  b.data.resize(length, 0);
  return b.data;
}

std::array<int8_t, kEngineTableEntries> engineRamp(int first, int last) {
  if (first < -128 || first > 127 || last < -128 || last > 127)
    throw std::out_of_range("engine table entries are signed bytes");
  std::array<int8_t, kEngineTableEntries> t{};
  // Multiplying before dividing keeps the fraction: from 0 to 100, entry 100 is 100 * 100 / 199 =
  // 50. Entry 199 lands exactly on `last`.
  for (int k = 0; k < int(kEngineTableEntries); ++k) t[size_t(k)] = int8_t(first + k * (last - first) / 199);
  return t;
}

}  // namespace datakit
