// .SRF ground grids: nine header words (two spare, cell depth, cell width, cells per row, rows,
// span, falling-entry and rising-entry counts), 12-byte cells (rising-list byte offset,
// falling-list byte offset, u16 falling count, u16 rising count), 24-byte spans, then the falling
// and the rising list areas (byte offsets of spans). Each ground triangle gives a rising span from
// its lowest-z vertex and a falling span from its highest-z vertex, split at the middle vertex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace datakit {

struct GroundTriangle {
  int32_t x[3], z[3];      // world x and z of the three vertices
  uint32_t ownerSlot;      // the owner's slot in the world object pool (creation order)
  uint16_t primitiveWord;  // word index of the primitive inside the owner's mesh
};

struct SrfGrid {
  int32_t cellDepth = 512, cellWidth = 512;
  int32_t cellsPerRow = 100, rowCount = 100;
};

constexpr uint32_t kSrfObjectBytes = 42;  // stride of the owner offsets

std::vector<uint8_t> srfFile(const SrfGrid& grid, const std::vector<GroundTriangle>& triangles);

// The scanners' containment test on a file's bytes, for checks: the codes and owners of every
// span that contains (x, z), in query order (rising list first). Returns false on a malformed file.
struct SrfHit {
  uint32_t ownerSlot;
  uint16_t primitiveWord;
};
bool srfQuery(const std::vector<uint8_t>& file, int32_t x, int32_t z, std::vector<SrfHit>& hits);

}  // namespace datakit
