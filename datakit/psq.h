// .PSQ play lists: 12-byte entries {u32 first frame, u32 frame count, u32 spare}; the entry count
// is the file size / 12.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

struct PsqEntry {
  uint32_t first = 0, count = 0, spare = 0;
};

std::vector<uint8_t> psqFile(const std::vector<PsqEntry>& entries);

}  // namespace datakit
