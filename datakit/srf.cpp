#include "datakit/srf.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "datakit/bytes.h"

namespace datakit {
namespace {

struct Span {
  int32_t apexX, apexZ, slope1, slope2;
  int16_t extent;
  uint16_t primitiveWord;
  uint32_t owner;
  int32_t minX, maxX, minZ, maxZ;  // bounds for filing into cells
};

// dx/dz in 16.16, rounded down or up so that neighbouring spans overlap rather than leave gaps.
int32_t slope(int32_t dx, int32_t dz, bool up) {
  int64_t n = int64_t(dx) * 65536;
  int64_t q = n / dz;
  if ((n % dz) != 0 && ((n < 0) != (dz < 0)) == !up) q += up ? 1 : -1;
  return int32_t(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

int32_t at(const std::vector<uint8_t>& f, size_t o) {
  uint32_t v;
  std::memcpy(&v, f.data() + o, 4);  // host is little-endian, as the format
  return int32_t(v);
}

}  // namespace

std::vector<uint8_t> srfFile(const SrfGrid& g, const std::vector<GroundTriangle>& tris) {
  std::vector<Span> rising, falling;
  for (const GroundTriangle& t : tris) {
    int o[3] = {0, 1, 2};
    std::sort(o, o + 3, [&](int a, int b) { return t.z[a] != t.z[b] ? t.z[a] < t.z[b] : a < b; });
    int32_t ax = t.x[o[0]], az = t.z[o[0]], bx = t.x[o[1]], bz = t.z[o[1]], cx = t.x[o[2]], cz = t.z[o[2]];
    if (cz == az) continue;  // flat along z: covers no area
    int32_t minX = std::min({ax, bx, cx}), maxX = std::max({ax, bx, cx});
    uint32_t owner = t.ownerSlot * kSrfObjectBytes;
    if (bz > az) {  // rising half: apex A, edges A-B and A-C, t >= 0
      int32_t sab = slope(bx - ax, bz - az, false), sac = slope(cx - ax, cz - az, false);
      int32_t sabU = slope(bx - ax, bz - az, true), sacU = slope(cx - ax, cz - az, true);
      bool bLeft = int64_t(bx - ax) * (cz - az) < int64_t(cx - ax) * (bz - az);
      Span s{ax, az, bLeft ? sab : sac, bLeft ? sacU : sabU, int16_t(bz - az), t.primitiveWord, owner,
             minX, maxX, az, bz};
      rising.push_back(s);
    }
    if (cz > bz) {  // falling half: apex C, edges C-B and C-A, t <= 0 (the larger slope bounds the left)
      int32_t scb = slope(bx - cx, bz - cz, true), sca = slope(ax - cx, az - cz, true);
      int32_t scbD = slope(bx - cx, bz - cz, false), scaD = slope(ax - cx, az - cz, false);
      bool bLeft = int64_t(bx - cx) * (az - cz) > int64_t(ax - cx) * (bz - cz);  // in units of -t
      Span s{cx, cz, bLeft ? scb : sca, bLeft ? scaD : scbD, int16_t(bz - cz), t.primitiveWord, owner,
             minX, maxX, bz, cz};
      falling.push_back(s);
    }
  }
  const int32_t W = g.cellsPerRow, H = g.rowCount;
  std::vector<std::vector<uint32_t>> rl(size_t(W) * H), fl(size_t(W) * H);
  auto file = [&](std::vector<std::vector<uint32_t>>& lists, const Span& s, uint32_t index) {
    int32_t c0 = std::max(0, s.minX / g.cellWidth), c1 = std::min(W - 1, s.maxX / g.cellWidth);
    int32_t r0 = std::max(0, s.minZ / g.cellDepth), r1 = std::min(H - 1, s.maxZ / g.cellDepth);
    for (int32_t r = r0; r <= r1; ++r)
      for (int32_t c = c0; c <= c1; ++c) lists[size_t(r) * W + c].push_back(index * 24);
  };
  std::vector<Span> spans = rising;
  spans.insert(spans.end(), falling.begin(), falling.end());
  for (size_t i = 0; i < rising.size(); ++i) file(rl, rising[i], uint32_t(i));
  for (size_t i = 0; i < falling.size(); ++i) file(fl, falling[i], uint32_t(rising.size() + i));
  size_t n2 = 0, n3 = 0;
  for (size_t c = 0; c < rl.size(); ++c) {
    if (rl[c].size() > 0xFFFF || fl[c].size() > 0xFFFF) throw std::length_error("ground cell lists too long");
    n3 += rl[c].size();
    n2 += fl[c].size();
  }
  Bytes b;
  b.u32(0).u32(0).i32(g.cellDepth).i32(g.cellWidth).i32(W).i32(H);
  b.u32(uint32_t(spans.size())).u32(uint32_t(n2)).u32(uint32_t(n3));
  size_t rOff = 0, fOff = 0;
  for (size_t c = 0; c < rl.size(); ++c) {
    b.u32(uint32_t(rOff * 4)).u32(uint32_t(fOff * 4)).u16(uint32_t(fl[c].size())).u16(uint32_t(rl[c].size()));
    rOff += rl[c].size();
    fOff += fl[c].size();
  }
  for (const Span& s : spans)
    b.i32(s.apexX).i32(s.apexZ).i32(s.slope1).i32(s.slope2).i16(s.extent).u16(s.primitiveWord).u32(s.owner);
  for (const auto& l : fl)
    for (uint32_t e : l) b.u32(e);
  for (const auto& l : rl)
    for (uint32_t e : l) b.u32(e);
  return b.data;
}

bool srfQuery(const std::vector<uint8_t>& f, int32_t x, int32_t z, std::vector<SrfHit>& hits) {
  hits.clear();
  if (f.size() < 36) return false;
  int32_t depth = at(f, 8), width = at(f, 12), W = at(f, 16), H = at(f, 20);
  int32_t n1 = at(f, 24), n2 = at(f, 28), n3 = at(f, 32);
  if (depth <= 0 || width <= 0 || W <= 0 || H <= 0 || n1 < 0 || n2 < 0 || n3 < 0) return false;
  size_t cells = 36, spans = cells + 12 * size_t(W) * size_t(H), fallA = spans + 24 * size_t(n1),
         riseA = fallA + 4 * size_t(n2);
  if (riseA + 4 * size_t(n3) != f.size()) return false;
  int32_t row = z / depth, col = x / width;
  if (row < 0 || col < 0 || row >= H || col >= W) return true;
  size_t cell = cells + 12 * (size_t(row) * W + col);
  uint32_t rOff = uint32_t(at(f, cell)), fOff = uint32_t(at(f, cell + 4));
  uint32_t fCount = uint32_t(at(f, cell + 8)) & 0xFFFF, rCount = uint32_t(at(f, cell + 8)) >> 16;
  for (int pass = 0; pass < 2; ++pass) {
    bool rise = pass == 0;
    size_t list = rise ? riseA + rOff : fallA + fOff;
    uint32_t count = rise ? rCount : fCount;
    if (list + 4 * size_t(count) > (rise ? f.size() : riseA)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t so = uint32_t(at(f, list + 4 * i));
      if (spans + so + 24 > fallA) return false;
      size_t s = spans + so;
      int32_t ax = at(f, s), az = at(f, s + 4), s1 = at(f, s + 8), s2 = at(f, s + 12);
      int32_t ext = int16_t(uint32_t(at(f, s + 16)) & 0xFFFF);
      uint16_t prim = uint16_t(uint32_t(at(f, s + 16)) >> 16);
      uint32_t owner = uint32_t(at(f, s + 20));
      if (rise ? !(az <= z && z <= az + ext) : !(az + ext <= z && z <= az)) continue;
      int32_t t = z - az;
      int32_t left = ax + (int32_t(uint32_t(t) * uint32_t(s1)) >> 16);
      if (left > x) continue;
      int32_t right = ax + (int32_t(uint32_t(t) * uint32_t(s2)) >> 16);
      if (right < x) continue;
      hits.push_back({owner / kSrfObjectBytes, prim});
    }
  }
  return true;
}

}  // namespace datakit
