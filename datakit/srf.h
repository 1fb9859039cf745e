// Ground grid files (.SRF): a raw writer that takes any values (for corrupt fixtures) and a builder
// that files world triangles into a grid.
#pragma once
#include <cstdint>
#include <vector>

namespace datakit {

struct SrfCell {
  uint32_t risingOffset;   // bytes into the rising-list area
  uint32_t fallingOffset;  // bytes into the falling-list area
  uint16_t fallingCount, risingCount;
};
struct SrfSpan {
  int32_t apexX, apexZ;
  int32_t slope1, slope2;  // 16.16; slope1 is the left edge
  int16_t extent;
  uint16_t primitive;  // word index in the owner's mesh
  uint32_t owner;      // 42 x pool slot
};
struct SrfFile {
  int32_t header0 = 0, header1 = 0;
  int32_t cellDepth = 256, cellWidth = 256;
  int32_t columns = 0, rows = 0;
  std::vector<SrfCell> cells;         // rows x columns, row by row
  std::vector<SrfSpan> spans;
  std::vector<uint32_t> falling;      // byte offsets of span records
  std::vector<uint32_t> rising;
  // Header counts; -1 writes the vectors' sizes, any other value is written as it is.
  int32_t spanCount = -1, fallingCount = -1, risingCount = -1;
};

// The file bytes exactly as described (no checks).
std::vector<uint8_t> srfWrite(const SrfFile& f);

// A ground triangle in world coordinates (x, z used; the grid ignores heights).
struct SrfTriangle {
  uint32_t ownerSlot;
  uint32_t primitive;  // word offset of the primitive in the owner's mesh
  int32_t x[3], z[3];
};
// Splits each triangle at its middle vertex in z into a rising and a falling span (a half of zero
// extent is left out), rounds slopes outward so that neighbours leave no gap at integer points,
// and lists each span in every cell its bounding box touches.
SrfFile srfBuild(const std::vector<SrfTriangle>& tris, int32_t columns, int32_t rows, int32_t cellSize = 256);

}  // namespace datakit
