/*
 * Writes play list entries back to back, with no header or count.
 */
#include "datakit/psq.h"

#include "datakit/bytes.h"

namespace datakit {

std::vector<uint8_t> psqFile(const std::vector<PsqEntry>& entries) {
  Bytes b;
  for (const auto& e : entries) b.u32(e.first).u32(e.count).u32(e.spare);
  return b.data;
}

}  // namespace datakit
