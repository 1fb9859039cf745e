// .SRF: 36-byte header, 12-byte cells, 24-byte spans, then the falling and the rising list areas.
#include "datakit/srf.h"

#include <algorithm>
#include <cmath>

#include "datakit/bytes.h"

namespace datakit {

// A count of -1 stands for the real list size; any other value goes into the header unchanged, so
// header and content can be made to disagree.
std::vector<uint8_t> srfWrite(const SrfFile& f) {
  Bytes b;
  b.i32(f.header0).i32(f.header1).i32(f.cellDepth).i32(f.cellWidth).i32(f.columns).i32(f.rows);
  b.i32(f.spanCount != -1 ? f.spanCount : int32_t(f.spans.size()));
  b.i32(f.fallingCount != -1 ? f.fallingCount : int32_t(f.falling.size()));
  b.i32(f.risingCount != -1 ? f.risingCount : int32_t(f.rising.size()));
  for (const SrfCell& c : f.cells) b.u32(c.risingOffset).u32(c.fallingOffset).u16(c.fallingCount).u16(c.risingCount);
  for (const SrfSpan& s : f.spans)
    b.i32(s.apexX).i32(s.apexZ).i32(s.slope1).i32(s.slope2).i16(s.extent).u16(s.primitive).u32(s.owner);
  for (uint32_t e : f.falling) b.u32(e);
  for (uint32_t e : f.rising) b.u32(e);
  return b.data;
}

namespace {

// A triangle part with one horizontal side, plus the bounds that pick its cells: x of the whole
// triangle, z of the part alone.
struct Half {
  SrfSpan span;
  int64_t minX, maxX, minZ, maxZ;
};

// 16.16 slope of dx over dz, rounded down or up.
int32_t slope(int64_t dx, int64_t dz, bool up) {
  // dz must not be zero; both signs flip when it is negative, so the divisor is positive.
  int64_t n = dx * 65536, d = dz;
  if (d < 0) n = -n, d = -d;
  int64_t q = n / d, r = n % d;
  // Division truncates towards zero, so a step is needed just when that is the wrong direction: 1
  // over 3 gives 21845 down and 21846 up, -1 over 3 gives -21846 and -21845.
  if (r != 0 && (n < 0) != up) q += up ? 1 : -1;
  return static_cast<int32_t>(q);
}

}  // namespace

// Cuts each triangle at its middle vertex into one or two spans, then lists each span in the grid
// cells its bounds touch.
SrfFile srfBuild(const std::vector<SrfTriangle>& tris, int32_t columns, int32_t rows, int32_t cellSize) {
  SrfFile f;
  f.cellDepth = f.cellWidth = cellSize;
  f.columns = columns;
  f.rows = rows;
  std::vector<Half> halves;
  for (const SrfTriangle& t : tris) {
    int o[3] = {0, 1, 2};
    // Orders the vertices by z, ties by index, into A lowest, M middle and C highest.
    std::sort(o, o + 3, [&](int a, int b) { return t.z[a] < t.z[b] || (t.z[a] == t.z[b] && a < b); });
    int64_t ax = t.x[o[0]], az = t.z[o[0]], mx = t.x[o[1]], mz = t.z[o[1]], cx = t.x[o[2]], cz = t.z[o[2]];
    if (cz == az) continue;  // no area
    // x of the long edge A-C at the middle vertex's z
    double longX = double(ax) + double(cx - ax) * double(mz - az) / double(cz - az);
    bool middleLeft = double(mx) < longX;
    int64_t lo = std::min({ax, mx, cx}), hi = std::max({ax, mx, cx});
    SrfSpan base{};
    base.primitive = static_cast<uint16_t>(t.primitive);
    base.owner = 42 * t.ownerSlot;
    // For A (0, 0), M (-100, 50), C (0, 200) the middle lies left of the long edge: this half gets
    // extent 50 and slopes -131072 and 0, the falling one extent -150 and slopes 43691 and 0.
    if (mz > az) {  // rising half: apex lowest, t >= 0, left edge rounded down, right up
      SrfSpan s = base;
      s.apexX = int32_t(ax);
      s.apexZ = int32_t(az);
      s.extent = static_cast<int16_t>(mz - az);
      int32_t toMiddleLo = slope(mx - ax, mz - az, false), toMiddleHi = slope(mx - ax, mz - az, true);
      int32_t longLo = slope(cx - ax, cz - az, false), longHi = slope(cx - ax, cz - az, true);
      s.slope1 = middleLeft ? toMiddleLo : longLo;
      s.slope2 = middleLeft ? longHi : toMiddleHi;
      halves.push_back({s, lo, hi, az, mz});
    }
    if (cz > mz) {  // falling half: apex highest, t <= 0, so the roundings swap
      SrfSpan s = base;
      s.apexX = int32_t(cx);
      s.apexZ = int32_t(cz);
      s.extent = static_cast<int16_t>(mz - cz);
      int32_t toMiddleLo = slope(mx - cx, mz - cz, false), toMiddleHi = slope(mx - cx, mz - cz, true);
      int32_t longLo = slope(ax - cx, az - cz, false), longHi = slope(ax - cx, az - cz, true);
      s.slope1 = middleLeft ? toMiddleHi : longHi;
      s.slope2 = middleLeft ? longLo : toMiddleLo;
      halves.push_back({s, lo, hi, mz, cz});
    }
  }
  size_t cells = size_t(columns) * size_t(rows);
  std::vector<std::vector<uint32_t>> rise(cells), fall(cells);
  for (size_t i = 0; i < halves.size(); ++i) {
    const Half& h = halves[i];
    f.spans.push_back(h.span);
    // Coordinates outside the grid fall into its edge cells: with cell size 1000 and 4 columns,
    // -50 gives 0 and 9000 gives 3.
    auto cell = [&](int64_t v, int32_t n) { return std::clamp<int64_t>(v < 0 ? 0 : v / cellSize, 0, n - 1); };
    // The sign of the extent picks the list; entries are byte offsets of 24-byte spans.
    for (int64_t r = cell(h.minZ, rows); r <= cell(h.maxZ, rows); ++r)
      for (int64_t c = cell(h.minX, columns); c <= cell(h.maxX, columns); ++c)
        (h.span.extent >= 0 ? rise : fall)[size_t(r) * columns + size_t(c)].push_back(uint32_t(24 * i));
  }
  for (size_t c = 0; c < cells; ++c) {
    // The byte offsets must be taken before this cell's entries are appended. A cell without spans
    // still gets a record, with zero counts.
    SrfCell cell{uint32_t(4 * f.rising.size()), uint32_t(4 * f.falling.size()), uint16_t(fall[c].size()),
                 uint16_t(rise[c].size())};
    f.rising.insert(f.rising.end(), rise[c].begin(), rise[c].end());
    f.falling.insert(f.falling.end(), fall[c].begin(), fall[c].end());
    f.cells.push_back(cell);
  }
  return f;
}

}  // namespace datakit
