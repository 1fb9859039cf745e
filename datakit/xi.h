// XI instrument (".XI") with one sample; the writer delta-codes the sample values it is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct XiSample {
  std::vector<int16_t> values;  // sample values (8-bit ones in -128..127)
  bool sixteenBit = false;
  uint32_t loopStart = 0;   // bytes
  uint32_t loopLength = 0;  // bytes
  uint8_t loopType = 0;     // 0 none, 1 forward
  int64_t lengthOverride = -1;  // >= 0: this byte length is written instead (malformed fixtures)
};

constexpr size_t kXiSampleHeader = 298;
constexpr size_t kXiDataStart = 338;

std::vector<uint8_t> xiInstrument(const XiSample& sample);

}  // namespace datakit
