#include "engine/gfx2d/raster.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/gfx2d/imagestore.h"

const uint16_t rasterLowColours[10] = {0xFFFF, 0xC618, 0x8410, 0x630C, 0xFFFF,
                                       0xC618, 0x8410, 0x630C, 0x4208, 0x3186};

namespace {

// One row of an edge: texture position (24.8) and the whole pixel column. 64-bit so that edges
// far outside the surface (a large scaled sprite) neither overflow nor wrap.
struct EdgeRow {
  int64_t v, u, x;
};

// Both sides of the triangle being filled, indexed by row - first row.
struct EdgeBuffers {
  bool ready = false;
  std::vector<EdgeRow> left, right;
};
EdgeBuffers g_transparent, g_plain;
constexpr size_t kEdgeRows = 700;

void initBuffers(EdgeBuffers& b) {
  if (b.ready) return;
  b.left.resize(kEdgeRows);
  b.right.resize(kEdgeRows);
  b.ready = true;
}

struct Corner {
  int64_t x, y, u, v;
};

// Texture gradients of one triangle (16.16 texels per pixel) and the right side's sub-pixel
// corrections by eighths of a pixel.
struct Gradients {
  int64_t dudx, dvdx;
  int64_t corrU[8], corrV[8];
};

int64_t mulShift32(int64_t a, int64_t t) {
  return static_cast<int64_t>((static_cast<__int128>(a) * t) >> 32);
}

Gradients qx_ComputeDirectionOverGfxAsm(const Corner& t, const Corner& m, const Corner& b) {
  const int64_t hm = m.y - t.y;
  int64_t hb = b.y - t.y;
  int64_t frac;  // 0.31
  if (hm == hb) {
    frac = 0x7FFFFFFF;
  } else {
    if (hb == 0) hb = 1;
    frac = static_cast<int64_t>((static_cast<__int128>(hm) << 32) / hb) >> 1;
  }
  const int64_t xL = mulShift32(2 * (b.x - t.x), frac);
  const int64_t uL = mulShift32(2 * (b.u - t.u), frac);
  const int64_t vL = mulShift32(2 * (b.v - t.v), frac);
  int64_t d = xL - (m.x - t.x);
  if (d >= -2 && d <= 2) d = d >= 0 ? 4 : -4;
  Gradients g;
  g.dudx = ((uL + t.u - m.u) * 65536) / d;
  g.dvdx = ((vL + t.v - m.v) * 65536) / d;
  for (int k = 0; k < 8; ++k) {
    g.corrU[k] = -k * (g.dudx / 8);
    g.corrV[k] = -k * (g.dvdx / 8);
  }
  return g;
}

int64_t slope64(int64_t xa, int64_t ya, int64_t xb, int64_t yb) {
  if (ya == yb) return xa > xb ? static_cast<int32_t>(0x80010000u) : 0x7FFF0000;
  int64_t s = ((xa - xb) * 256) / (ya - yb);
  return std::clamp<int64_t>(s, INT32_MIN + 1, INT32_MAX);
}

// Walks one edge into a side buffer, keeping only rows in [rowLo, rowHi). Rows before rowLo are
// stepped over by multiplication, which gives exactly what row-by-row stepping gives.
void walkEdge(const Corner& s, const Corner& e, bool rightSide, const Gradients& g, EdgeRow* buf,
              int64_t bufFirst, int64_t rowLo, int64_t rowHi) {
  const int64_t first = s.y >> 8;
  const int64_t count = (e.y >> 8) - first;
  if (count <= 0) return;
  int64_t dy = e.y - s.y;
  if (dy <= 64) dy = std::llabs(e.x - s.x) <= 65536 ? 65 : std::max<int64_t>(dy, 3);
  const int64_t dx = ((e.x - s.x) * 65536) / dy;
  const int64_t du = ((e.u - s.u) * 65536) / dy;
  const int64_t dv = ((e.v - s.v) * 65536) / dy;
  const int64_t f = 256 - (s.y & 255);
  int64_t x = s.x * 256 + f * (dx >> 8);
  int64_t u = s.u * 256 + ((f * du) >> 8);
  int64_t v = s.v * 256 + ((f * dv) >> 8);
  int64_t r0 = std::max(first, rowLo);
  const int64_t r1 = std::min(first + count, rowHi);
  if (r0 >= r1) return;
  const int64_t skip = r0 - first;
  x += skip * dx;
  u += skip * du;
  v += skip * dv;
  for (int64_t r = r0; r < r1; ++r) {
    EdgeRow& row = buf[r - bufFirst];
    row.x = x >> 16;
    if (rightSide) {
      const int k = static_cast<int>((x >> 13) & 7);
      row.u = (u + g.corrU[k]) >> 8;
      row.v = (v + g.corrV[k]) >> 8;
    } else {
      row.u = u >> 8;
      row.v = v >> 8;
    }
    x += dx;
    u += du;
    v += dv;
  }
}

enum class Family { Transparent, Plain };

struct SpanDrawer {
  const uint8_t* page;
  const uint8_t* table;
  const uint16_t* palette;
  Family family;

  // u in 16.16, v in 8.8, taken modulo 2^64: only the texel's 8 integer bits are read, so
  // wrapping arithmetic gives the same texel as exact arithmetic and no product can overflow.
  uint8_t texel(uint64_t u, uint64_t v88) const {
    return page[(((v88 >> 8) & 255) << 8) | ((u >> 16) & 255)];
  }
  void put(uint8_t* row, int64_t x, uint8_t s) const {
    if (palette) {
      uint16_t* p = reinterpret_cast<uint16_t*>(row) + x;
      if (family == Family::Plain) *p = palette[s];
      else if (s >= 16) *p = palette[s];
      else if (s >= 6) *p = rasterLowColours[s - 6];
      return;
    }
    uint8_t* p = row + x;
    if (family == Family::Plain) *p = s;
    else if (table) *p = table[s * 256 + *p];
    else if (s) *p = s;
  }
};

// One span [lx, rx): pixels rx-1 down to lx+1 step leftwards from the right edge's texture
// position; the pixel at lx takes the left edge's own. Columns outside [cx0, cx1) are stepped over
// (by multiplication) but not drawn, so a clipped span matches the unclipped one where both draw.
// v steps in 8.8 by the negated gradient's whole 1/256 texels: a v gradient below 1/256 texel per
// pixel moves v by one step or none, as the span drawer's own stepping does.
void drawSpan(const SpanDrawer& d, uint8_t* row, const EdgeRow& L, const EdgeRow& R, const Gradients& g,
              int64_t cx0, int64_t cx1) {
  const int64_t lx = L.x, rx = R.x;
  if (rx <= lx) return;
  const int64_t hi = std::min(rx, cx1);
  const int64_t lo = std::max(lx, cx0);
  if (lo >= hi) return;
  const int64_t stepLo = std::max(lo, lx + 1);
  if (hi - 1 >= stepLo) {
    const uint64_t du = static_cast<uint64_t>(g.dudx);
    const uint64_t dv88 = static_cast<uint64_t>((-g.dvdx) >> 8);
    const uint64_t k = static_cast<uint64_t>(rx - (hi - 1));
    uint64_t u = static_cast<uint64_t>(R.u) * 256 - k * du;
    uint64_t v = static_cast<uint64_t>(R.v) + k * dv88;
    for (int64_t p = hi - 1; p >= stepLo; --p) {
      d.put(row, p, d.texel(u, v));
      u -= du;
      v += dv88;
    }
  }
  if (lo == lx) d.put(row, lx, d.texel(static_cast<uint64_t>(L.u) * 256, static_cast<uint64_t>(L.v)));
}

void fillTriangle(const RasterTarget& tg, const RasterTriangle& tri, Family family, bool clipped) {
  EdgeBuffers& buf = family == Family::Transparent ? g_transparent : g_plain;
  initBuffers(buf);
  Corner c[3] = {{tri.x0, tri.y0, tri.u0, tri.v0}, {tri.x1, tri.y1, tri.u1, tri.v1}, {tri.x2, tri.y2, tri.u2, tri.v2}};
  const int64_t minX = std::min({c[0].x, c[1].x, c[2].x});
  const int64_t maxX = std::max({c[0].x, c[1].x, c[2].x});
  if (c[0].y > c[2].y) std::swap(c[0], c[2]);
  if (c[1].y < c[0].y) std::swap(c[0], c[1]);
  else if (c[1].y > c[2].y) std::swap(c[1], c[2]);
  const Corner &top = c[0], &mid = c[1], &bot = c[2];

  const int64_t cx0 = tg.clipX0, cy0 = tg.clipY0, cx1 = tg.clipX1, cy1 = tg.clipY1;
  if (!clipped && (top.y < cy0 * 256 || bot.y > cy1 * 256 || maxX > cx1 * 256 || minX < cx0 * 256))
    clipped = true;
  if (clipped && (bot.y <= cy0 * 256 || top.y >= cy1 * 256 || maxX <= cx0 * 256 || minX >= cx1 * 256))
    return;

  const Gradients g = qx_ComputeDirectionOverGfxAsm(top, mid, bot);
  int64_t rowLo = top.y >> 8, rowHi = bot.y >> 8;
  if (clipped) {
    rowLo = std::max(rowLo, cy0);
    rowHi = std::min(rowHi, cy1);
  }
  if (rowLo >= rowHi) return;
  const size_t rows = static_cast<size_t>(rowHi - rowLo);
  if (buf.left.size() < rows) {
    buf.left.resize(rows);
    buf.right.resize(rows);
  }
  EdgeRow* L = buf.left.data();
  EdgeRow* R = buf.right.data();
  const int64_t sLong = slope64(top.x, top.y, bot.x, bot.y);
  const int64_t sShort = slope64(top.x, top.y, mid.x, mid.y);
  const bool shortLeft = sShort < sLong;
  EdgeRow* shortSide = shortLeft ? L : R;
  EdgeRow* longSide = shortLeft ? R : L;
  walkEdge(top, bot, shortLeft, g, longSide, rowLo, rowLo, rowHi);
  walkEdge(top, mid, !shortLeft, g, shortSide, rowLo, rowLo, rowHi);
  walkEdge(mid, bot, !shortLeft, g, shortSide, rowLo, rowLo, rowHi);

  SpanDrawer d{reinterpret_cast<const uint8_t*>(tri.pageBase),
               family == Family::Transparent ? tri.colourTable : nullptr, tg.palette565, family};
  for (int64_t r = rowLo; r < rowHi; ++r) {
    uint8_t* row = tg.pixels + r * static_cast<int64_t>(tg.pitch);
    drawSpan(d, row, L[r - rowLo], R[r - rowLo], g, cx0, cx1);
  }
}

// A sprite's texture rectangle must lie in a live page of the image store: an image that was
// never packed (too large) or whose page is gone is not drawn.
bool geometryDrawable(const SpriteGeometry& gm) {
  if (gm.pageBase == 0 || (gm.pageBase & 0xFFFF) != 0) return false;
  const int32_t col = gm.left >> 8, row = gm.top >> 8;
  const int32_t w = (gm.right >> 8) - col, h = (gm.bottom >> 8) - row;
  if (col < 0 || row < 0 || w < 0 || h < 0 || col + w > 256 || row + h > 256) return false;
  return imagePageIsLive(gm.pageBase);
}

const uint8_t* g_looseFirst = nullptr;
const uint8_t* g_looseEnd = nullptr;

// A straight draw of the loose image named for this draw: its rows at the page pitch, inside it.
bool looseDrawable(const SpriteGeometry& gm) {
  if (!g_looseFirst) return false;
  const int64_t w = (gm.right >> 8) - (gm.left >> 8), h = (gm.bottom >> 8) - (gm.top >> 8);
  const uint8_t* first = reinterpret_cast<const uint8_t*>(gm.pageBase) + gm.top + (gm.left >> 8);
  return w > 0 && h > 0 && first == g_looseFirst && (g_looseEnd - first) >= (h - 1) * 256 + w;
}

struct StraightClip {
  int64_t x0, y0, x1, y1;  // destination rectangle inside the clip
  const uint8_t* src;      // texel of (x0, y0)
};

bool clipStraight(const RasterTarget& tg, const SpriteBlitRecord& rec, StraightClip* out) {
  const SpriteGeometry& gm = *rec.geometry;
  const int64_t w = (gm.right >> 8) - (gm.left >> 8);
  const int64_t h = (gm.bottom >> 8) - (gm.top >> 8);
  const int64_t x = (static_cast<int64_t>(rec.pos->x) - gm.originX) >> 8;
  const int64_t y = (static_cast<int64_t>(rec.pos->y) - gm.originY) >> 8;
  out->x0 = std::max<int64_t>(x, tg.clipX0);
  out->y0 = std::max<int64_t>(y, tg.clipY0);
  out->x1 = std::min<int64_t>(x + w, tg.clipX1);
  out->y1 = std::min<int64_t>(y + h, tg.clipY1);
  if (out->x0 >= out->x1 || out->y0 >= out->y1) return false;
  out->src = reinterpret_cast<const uint8_t*>(gm.pageBase) + gm.top + (gm.left >> 8) +
             (out->y0 - y) * 256 + (out->x0 - x);
  return true;
}

int64_t mulShift16(int64_t a, int64_t b) { return static_cast<int32_t>((a * b) >> 16); }

}  // namespace

void rasterInitTransparent() { initBuffers(g_transparent); }
void rasterInitPlain() { initBuffers(g_plain); }
void qx_geInitSprite() {
  rasterInitTransparent();
  rasterInitPlain();
}

int32_t rasterEdgeSlope(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  return static_cast<int32_t>(slope64(xa, ya, xb, yb));
}

void straightSprite(const RasterTarget& tg, const SpriteBlitRecord& rec) {
  StraightClip c;
  if (!clipStraight(tg, rec, &c)) return;
  const uint8_t* table = rec.geometry->colourTable;
  const int64_t w = c.x1 - c.x0;
  for (int64_t y = c.y0; y < c.y1; ++y) {
    uint8_t* d = tg.pixels + y * tg.pitch + c.x0;
    const uint8_t* s = c.src + (y - c.y0) * 256;
    if (table) {
      for (int64_t i = w - 1; i >= 0; --i) d[i] = table[s[i] * 256 + d[i]];
    } else {
      // No table set: colour 0 is still transparent.
      for (int64_t i = w - 1; i >= 0; --i) if (s[i]) d[i] = s[i];
    }
  }
}

void straightSprite2(const RasterTarget& tg, const SpriteBlitRecord& rec) {
  StraightClip c;
  if (!clipStraight(tg, rec, &c) || !tg.palette565) return;
  for (int64_t y = c.y0; y < c.y1; ++y) {
    uint16_t* d = reinterpret_cast<uint16_t*>(tg.pixels + y * tg.pitch) + c.x0;
    const uint8_t* s = c.src + (y - c.y0) * 256;
    for (int64_t i = 0; i < c.x1 - c.x0; ++i) {
      const uint8_t t = s[i];
      if (t >= 16) d[i] = tg.palette565[t];
      else if (t >= 6) d[i] = rasterLowColours[t - 6];
    }
  }
}

void qx_gm_Sprite(const RasterTarget& tg, const SpritePos& pos, const SpriteGeometry& gm,
                  const SpriteMatrix& m) {
  // The far edges are pulled in by 1/16 texel so that no corner samples the next image.
  const int32_t left = gm.left, top = gm.top, right = gm.right - 16, bottom = gm.bottom - 16;
  const int64_t W = right - left, H = bottom - top;
  const int64_t ulx = -mulShift16(gm.originX, m.m0) - mulShift16(gm.originY, m.m2) + pos.x;
  const int64_t uly = -mulShift16(gm.originX, m.m1) - mulShift16(gm.originY, m.m3) + pos.y;
  const int64_t urx = ulx + mulShift16(W, m.m0), ury = uly + mulShift16(W, m.m1);
  const int64_t llx = ulx + mulShift16(H, m.m2), lly = uly + mulShift16(H, m.m3);
  const int64_t lrx = llx + mulShift16(W, m.m0), lry = lly + mulShift16(W, m.m1);
  auto i32 = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(int64_t{1} << 30), int64_t{1} << 30)); };
  RasterTriangle a{0, i32(ulx), i32(uly), i32(urx), i32(ury), i32(llx), i32(lly),
                   left, top, right, top, left, bottom, gm.pageBase, gm.colourTable};
  RasterTriangle b{0, i32(urx), i32(ury), i32(llx), i32(lly), i32(lrx), i32(lry),
                   right, top, left, bottom, right, bottom, gm.pageBase, gm.colourTable};
  fillTriangle(tg, a, Family::Transparent, false);
  fillTriangle(tg, b, Family::Transparent, false);
}

void rasterSetLooseImage(const uint8_t* first, const uint8_t* end) {
  g_looseFirst = first && end > first ? first : nullptr;
  g_looseEnd = g_looseFirst ? end : nullptr;
}

void qx_geSprite(const RasterTarget& tg, const SpriteBlitRecord& rec) {
  if (!rec.geometry || !rec.pos || !tg.pixels) return;
  if (!geometryDrawable(*rec.geometry) && (rec.matrix || !looseDrawable(*rec.geometry))) return;
  if (rec.matrix) qx_gm_Sprite(tg, *rec.pos, *rec.geometry, *rec.matrix);
  else if (tg.palette565) straightSprite2(tg, rec);
  else straightSprite(tg, rec);
}

void rasterTriTransparent(const RasterTarget& t, const RasterTriangle& tri) { fillTriangle(t, tri, Family::Transparent, false); }
void rasterTriTransparentClip(const RasterTarget& t, const RasterTriangle& tri) { fillTriangle(t, tri, Family::Transparent, true); }
void rasterTriPlain(const RasterTarget& t, const RasterTriangle& tri) { fillTriangle(t, tri, Family::Plain, false); }
void rasterTriPlainClip(const RasterTarget& t, const RasterTriangle& tri) { fillTriangle(t, tri, Family::Plain, true); }

