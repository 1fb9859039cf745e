// An independent reading of a .SRF file for checks: the owners and primitives of every span that
// contains (x, z), in the order a query scans them (rising list first). False on a malformed file.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

namespace qxtest {

// Finds the spans covering a point through a grid of cells. The header gives the cell size, the
// grid's dimensions and the record counts, from which the place of each table follows. The point
// picks one cell, whose offsets and counts lead into a rising and a falling list; their entries
// are byte offsets of spans, each tested against the point.
struct SrfHit {
  uint32_t ownerSlot;
  uint16_t primitiveWord;
};

inline int32_t srfWord(const std::vector<uint8_t>& f, size_t o) {
  uint32_t v = uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 | uint32_t(f[o + 3]) << 24;
  return int32_t(v);
}

// Clears hits first; a false return partway through can leave the hits found until then.
inline bool srfQuery(const std::vector<uint8_t>& f, int32_t x, int32_t z, std::vector<SrfHit>& hits) {
  hits.clear();
  if (f.size() < 36) return false;
  int32_t depth = srfWord(f, 8), width = srfWord(f, 12), W = srfWord(f, 16), H = srfWord(f, 20);
  int32_t n1 = srfWord(f, 24), n2 = srfWord(f, 28), n3 = srfWord(f, 32);
  if (depth <= 0 || width <= 0 || W <= 0 || H <= 0 || n1 < 0 || n2 < 0 || n3 < 0) return false;
  // With W = 2, H = 1 and n1 = 1, the cells start at 36, the spans at 60 and the falling list at
  // 84.
  size_t cells = 36, spans = cells + 12 * size_t(W) * size_t(H), fallA = spans + 24 * size_t(n1),
         riseA = fallA + 4 * size_t(n2);
  if (riseA + 4 * size_t(n3) != f.size()) return false;
  int32_t row = z / depth, col = x / width;
  // A point off the grid is no error: true, with no hits.
  if (row < 0 || col < 0 || row >= H || col >= W) return true;
  size_t cell = cells + 12 * (size_t(row) * W + col);
  uint32_t rOff = uint32_t(srfWord(f, cell)), fOff = uint32_t(srfWord(f, cell + 4));
  // One word holds both counts: 0x00020003 is 2 rising and 3 falling.
  uint32_t fCount = uint32_t(srfWord(f, cell + 8)) & 0xFFFF, rCount = uint32_t(srfWord(f, cell + 8)) >> 16;
  for (int pass = 0; pass < 2; ++pass) {
    bool rise = pass == 0;
    size_t list = rise ? riseA + rOff : fallA + fOff;
    uint32_t count = rise ? rCount : fCount;
    if (list + 4 * size_t(count) > (rise ? f.size() : riseA)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t so = uint32_t(srfWord(f, list + 4 * i));
      if (spans + so + 24 > fallA) return false;
      size_t s = spans + so;
      int32_t ax = srfWord(f, s), az = srfWord(f, s + 4), s1 = srfWord(f, s + 8), s2 = srfWord(f, s + 12);
      // Sign-extended, so 0xFFFE is -2 and a falling span covers az - 2 to az, both ends included.
      int32_t ext = int16_t(uint32_t(srfWord(f, s + 16)) & 0xFFFF);
      uint16_t prim = uint16_t(uint32_t(srfWord(f, s + 16)) >> 16);
      uint32_t owner = uint32_t(srfWord(f, s + 20));
      if (rise ? !(az <= z && z <= az + ext) : !(az + ext <= z && z <= az)) continue;
      int32_t t = z - az;
      // Slopes are 16.16 fixed point: t = 3 with 0x8000 moves the edge by 1. The unsigned product
      // wraps where a signed one would be undefined.
      int32_t left = ax + (int32_t(uint32_t(t) * uint32_t(s1)) >> 16);
      if (left > x) continue;
      int32_t right = ax + (int32_t(uint32_t(t) * uint32_t(s2)) >> 16);
      if (right < x) continue;
      hits.push_back({owner / 42u, prim});
    }
  }
  return true;
}


}  // namespace qxtest
