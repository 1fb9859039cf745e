// Raw signed 8-bit samples (".RW8"): the file is the data, nothing else.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

std::vector<uint8_t> rw8Raw(const std::vector<int8_t>& samples);

}  // namespace datakit
