/*
 * Packs type words and writes placements as a counted list of 20-byte records.
 */
#include "datakit/plc.h"

#include "datakit/bytes.h"

namespace datakit {

uint32_t plcType(uint32_t kind, uint32_t group, uint32_t slope, uint32_t spare) {
  // The masks keep an oversized field out of its neighbours; kind 12 in group 3 gives 0x300C.
  return (kind & 0xFFF) | ((group & 15) << 12) | ((slope & 255) << 16) | ((spare & 255) << 24);
}

std::vector<uint8_t> plcFile(const std::vector<Placement>& placements) {
  Bytes b;
  b.u32(uint32_t(placements.size()));
  for (const Placement& p : placements) b.u32(p.meshOffset).u32(p.type).i32(p.x).i32(p.y).i32(p.z);
  return b.data;
}

}  // namespace datakit
