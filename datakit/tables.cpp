/*
 * Each table is filled by calling an entry function once per index in ascending order; the two
 * fixed tables only supply their own function.
 */
#include "datakit/tables.h"

namespace datakit {

std::vector<uint8_t> table256x256(const std::function<uint8_t(int row, int column)>& entry) {
  std::vector<uint8_t> t(TABLE_BYTES);
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 256; ++c) t[size_t(r) * 256 + size_t(c)] = entry(r, c);
  return t;
}

// The sum is an int, so 255 + 255 halves to 255 without wrapping.
std::vector<uint8_t> shdTable() {
  return table256x256([](int r, int c) { return uint8_t((r + c) / 2); });
}

std::vector<uint8_t> panIdentity() {
  return table256x256([](int r, int c) { return uint8_t(r == 0 ? c : r); });
}

std::vector<uint8_t> tabTable(size_t bytes, const std::function<uint8_t(size_t i)>& entry) {
  std::vector<uint8_t> t(bytes);
  for (size_t i = 0; i < bytes; ++i) t[i] = entry(i);
  return t;
}

}  // namespace datakit
