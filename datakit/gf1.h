// GF1 patch (".PAT") with one instrument, one layer and one wave.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct Gf1Wave {
  std::vector<uint8_t> data;  // sample bytes as stored (16-bit little-endian when mode bit 0)
  uint32_t loopStart = 0;     // bytes
  uint32_t loopEnd = 0;       // bytes
  uint16_t rate = 22050;
  uint8_t modes = 0;          // bit 0 16-bit, bit 1 unsigned, bit 2 looping
  int64_t waveSizeOverride = -1;  // >= 0: this wave size is written instead (malformed fixtures)
};

constexpr size_t kGf1HeaderBytes = 335;  // the data of the first wave start here

std::vector<uint8_t> gf1Patch(const Gf1Wave& wave);

}  // namespace datakit
