// Level tables: the .SHD shade table and the .PAN colour-combination table (256 x 256 bytes,
// entry row x 256 + column) and the .TAB colour table.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace datakit {

constexpr size_t TABLE_BYTES = 65536;

// A 256 x 256 table from a function of (row, column).
std::vector<uint8_t> table256x256(const std::function<uint8_t(int row, int column)>& entry);
// Shade table whose row r darkens every colour c toward r (a plain blend of indices, enough for
// fixtures and demo data).
std::vector<uint8_t> shdTable();
// The identity colour-combination table: row 0 the identity, rows 1..255 their row number.
std::vector<uint8_t> panIdentity();
// A colour table of `bytes` bytes (256 or 65536) from a function of the index.
std::vector<uint8_t> tabTable(size_t bytes, const std::function<uint8_t(size_t i)>& entry);

}  // namespace datakit
