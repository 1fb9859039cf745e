// .TRI route files: a 4-byte head (zero), then one 500-byte record per placement: i8 road code at
// 0, i16 gate vertex p1 at 1, i16 gate vertex p2 at 23, u8 lane kind at 109, the rest zero.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct RouteRecord {
  bool used = false;  // false: the record stays all zeros (pieces that are no markers, scenery)
  int8_t code = 0;
  int16_t p1 = 0, p2 = 0;
  uint8_t lane = 0;  // 0 one lane; 1 or 2 a gate split in two (second branch on p1's / p2's side)
};

constexpr size_t kTriRecordBytes = 500;

std::vector<uint8_t> triFile(const std::vector<RouteRecord>& records);
// A route file of raw records (fixtures that put bytes where the reader does not look).
std::vector<uint8_t> triRaw(const std::vector<std::vector<uint8_t>>& records);

}  // namespace datakit
