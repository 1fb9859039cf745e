/*
 * Builds route files in memory: a zero word, then one fixed-size record per entry, either laid out
 * from fields or copied from raw bytes.
 */
#include "datakit/tri.h"

#include <stdexcept>

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> triFile(const std::vector<RouteRecord>& records) {
  Bytes b;
  b.u32(0);
  for (const RouteRecord& r : records) {
    size_t at = b.size();
    b.zeros(kTriRecordBytes);
    // The zeroed record is already appended, so skipping here keeps later records at their index.
    if (!r.used) continue;
    b.data[at] = uint8_t(r.code);
    b.putU16(at + 1, uint16_t(r.p1));
    b.putU16(at + 23, uint16_t(r.p2));
    b.data[at + 109] = r.lane;
  }
  return b.data;
}

std::vector<uint8_t> triRaw(const std::vector<std::vector<uint8_t>>& records) {
  Bytes b;
  b.u32(0);
  for (const auto& r : records) {
    if (r.size() != kTriRecordBytes) throw std::invalid_argument("route record must be 500 bytes");
    b.raw(r);
  }
  return b.data;
}

}  // namespace datakit
