// .PLC placement lists: u32 count, then per placement u32 mesh offset (32-bit words into the
// level's .MSH image), u32 type word, i32 x, y, z.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct Placement {
  uint32_t meshOffset = 0;
  uint32_t type = 0;
  int32_t x = 0, y = 0, z = 0;
};

constexpr size_t kPlcRecordBytes = 20;

// Type word: kind in bits 0-11, visibility group 12-15, slope code 16-23, spare (sign) 24-31.
uint32_t plcType(uint32_t kind, uint32_t group = 0, uint32_t slope = 0, uint32_t spare = 0);
std::vector<uint8_t> plcFile(const std::vector<Placement>& placements);

}  // namespace datakit
