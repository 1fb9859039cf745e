/*
 * Turns signed samples into bytes with unchanged bit patterns: -1 becomes 0xFF.
 */
#include "datakit/rw8.h"

namespace datakit {

std::vector<uint8_t> rw8Raw(const std::vector<int8_t>& s) {
  std::vector<uint8_t> out(s.size());
  for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<uint8_t>(s[i]);
  return out;
}

}  // namespace datakit
