/*
 * Joins the placed parts of a car set into one mesh per model, and draws such a mesh in software
 * as a small palette picture. mergedCarMeshes reads the placement records and copies each part
 * through appendMesh. carPicture merges the set afresh for each picture, then turns, lights and
 * textures the triangles into a depth-buffered image three times the size, and last shrinks that
 * and matches it to the allowed palette entries. No state outlives a call, so the calls need no
 * order.
 */
#include "tools/mkdata/car_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "datakit/palette.h"
#include "engine/core/maths.h"

namespace mkdata {
namespace {

uint32_t word(const std::vector<uint8_t>& b, size_t w) {
  const size_t o = 4 * w;
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

// Appends the mesh at `offset` words of a car .MSH image, moved by (dx, dy, dz); false when the
// mesh is not whole or holds other than textured triangles.
bool appendMesh(datakit::MshMesh& out, const std::vector<uint8_t>& msh, uint32_t offset, int32_t dx, int32_t dy,
                int32_t dz) {
  const size_t words = msh.size() / 4;
  if (size_t(offset) + 2 > words) return false;
  const uint32_t v = word(msh, offset), p = word(msh, offset + 1);
  size_t at = offset + 2;
  // Three words a vertex and eleven a triangle must fit before any is read: v = 8 and p = 12 need
  // 24 + 132 words after the two counts.
  if (at + 3 * size_t(v) + 11 * size_t(p) > words) return false;
  // Taken before the vertices go in: a part's indices count from its own first vertex, so with 40
  // vertices already merged its index 3 becomes 43.
  const uint32_t base = uint32_t(out.vertexCount());
  for (uint32_t i = 0; i < v; ++i, at += 3)
    out.vertex(int32_t(word(msh, at)) + dx, int32_t(word(msh, at + 1)) + dy, int32_t(word(msh, at + 2)) + dz);
  for (uint32_t i = 0; i < p; ++i, at += 11) {
    // The vertices are in `out` by now, so a false here leaves the mesh part filled;
    // mergedCarMeshes then drops the whole result.
    if ((word(msh, at) & 0xFFFF) != 17) return false;
    out.textured(17, base + word(msh, at + 1), base + word(msh, at + 2), base + word(msh, at + 3),
                 int32_t(word(msh, at + 4)), int32_t(word(msh, at + 5)), int32_t(word(msh, at + 6)),
                 int32_t(word(msh, at + 7)), int32_t(word(msh, at + 8)), int32_t(word(msh, at + 9)),
                 int32_t(word(msh, at + 10) >> 16));
  }
  return true;
}

struct V3 {
  double x, y, z;
};

}  // namespace

// Gives eleven meshes, indexed by model, or an empty vector as soon as one part fails to append. A
// model without records keeps an empty mesh in its place.
std::vector<datakit::MshMesh> mergedCarMeshes(const datakit::CarSet& set) {
  const std::vector<uint8_t>& plc = set.files.at("PLC");
  const std::vector<uint8_t>& msh = set.files.at("MSH");
  const uint32_t count = word(plc, 0);
  std::vector<datakit::MshMesh> meshes(11);
  // The bodies' positions are gathered in a pass of their own, so that a wheel's record may stand
  // before its body's.
  std::vector<int32_t> bodyX(11, 0);
  auto field = [&](uint32_t record, int k) { return word(plc, 1 + 5 * size_t(record) + size_t(k)); };
  for (uint32_t i = 0; i < count; ++i) {
    // The low 12 bits hold ten times the model plus the part, part 0 being the body: 30 is the
    // body of model 3, 32 another part of it.
    const uint32_t kind = field(i, 1) & 0xFFF;
    if (kind % 10 == 0 && kind / 10 < 11) bodyX[kind / 10] = int32_t(field(i, 2));
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = field(i, 1) & 0xFFF, model = kind / 10;
    if (model >= 11) continue;
    // Only x is made relative to the body: with the body at 5000 a part at 5300 lands at 300,
    // while y and z stay as placed.
    if (!appendMesh(meshes[model], msh, field(i, 0), int32_t(field(i, 2)) - bodyX[model], int32_t(field(i, 3)),
                    int32_t(field(i, 4))))
      return {};
  }
  return meshes;
}

std::vector<uint8_t> sharedPictureColours() {
  std::vector<uint8_t> v;
  // Order counts when two entries are equally close to a colour: carPicture keeps the first, so
  // these win over the fixed ones.
  for (int i = 16; i < 64; ++i) v.push_back(uint8_t(i));
  for (uint8_t f : datakit::kPalFixed) v.push_back(f);
  return v;
}

datakit::Picture carPicture(const datakit::CarSet& set, int model, int w, int h, const CarView& view,
                            const datakit::Palette& palette, const std::vector<uint8_t>& allowed) {
  datakit::Picture out(w, h, 0);
  const std::vector<datakit::MshMesh> meshes = mergedCarMeshes(set);
  // A set that did not merge, or a model out of range, gives a blank picture and no error.
  if (meshes.empty() || model < 0 || model >= int(meshes.size())) return out;
  const std::vector<uint8_t> mesh = meshes[size_t(model)].bytes();
  const std::vector<uint8_t>& tex = set.files.at("TEX");
  const uint32_t nv = word(mesh, 0), np = word(mesh, 1);

  // View: turn about the vertical, then tip toward the viewer; screen y down, depth away.
  const double yaw = view.yawDegrees * kPi / 180, pitch = view.pitchDegrees * kPi / 180;
  std::vector<V3> v(nv);
  for (uint32_t i = 0; i < nv; ++i) {
    const double x = int32_t(word(mesh, 2 + 3 * i)), y = int32_t(word(mesh, 3 + 3 * i)),
                 z = int32_t(word(mesh, 4 + 3 * i));
    const double xr = x * std::cos(yaw) + z * std::sin(yaw), zr = -x * std::sin(yaw) + z * std::cos(yaw);
    // With y down and z away, a positive pitch lifts far points up the picture and moves low ones
    // back, hence the view from above.
    v[i] = {xr, y * std::cos(pitch) - zr * std::sin(pitch), zr * std::cos(pitch) + y * std::sin(pitch)};
  }
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const V3& p : v) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  // Drawn three times larger, then each 3 x 3 block averaged.
  constexpr int S = 3;
  const int W = w * S, H = h * S;
  // The smaller ratio makes both extents fit, with one final pixel free on each side at zoom 1: a
  // 150 x 52 picture leaves 444 x 150 samples. A larger zoom is cut off by the bounds taken for
  // each triangle.
  const double scale = view.zoom * std::min((W - 2.0 * S) / (x1 - x0), (H - 2.0 * S) / (y1 - y0));
  const double ox = W / 2.0 - scale * (x0 + x1) / 2, oy = H / 2.0 - scale * (y0 + y1) / 2;
  std::vector<double> depth(size_t(W) * H, std::numeric_limits<double>::infinity());
  std::vector<std::array<double, 3>> rgb(size_t(W) * H, {0, 0, 0});
  const V3 light = [] {
    const double l = std::sqrt(0.5 * 0.5 + 1.0 + 0.7 * 0.7);
    return V3{-0.5 / l, -1.0 / l, -0.7 / l};  // from upper left, in front
  }();

  for (uint32_t p = 0; p < np; ++p) {
    const size_t r = 2 + 3 * size_t(nv) + 11 * size_t(p);
    const uint32_t ia = word(mesh, r + 1), ib = word(mesh, r + 2), ic = word(mesh, r + 3);
    // An index beyond the vertices would read outside `v`; only that triangle is left out.
    if (ia >= nv || ib >= nv || ic >= nv) continue;
    const int page = int(word(mesh, r + 10) >> 16);
    const double st[3][2] = {{int32_t(word(mesh, r + 4)) / 256.0, int32_t(word(mesh, r + 5)) / 256.0},
                             {int32_t(word(mesh, r + 6)) / 256.0, int32_t(word(mesh, r + 7)) / 256.0},
                             {int32_t(word(mesh, r + 8)) / 256.0, int32_t(word(mesh, r + 9)) / 256.0}};
    const V3 a = v[ia], b = v[ib], c = v[ic];
    V3 n{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y), (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
         (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
    const double nl = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    if (nl <= 0) continue;
    n = {n.x / nl, n.y / nl, n.z / nl};
    if (n.z > 0) n = {-n.x, -n.y, -n.z};  // the side that faces the viewer
    // Runs from 0.5 in shade to 1.25 facing the light, so a channel can pass 255; it is capped
    // only just before quantize.
    const double lit = 0.5 + 0.75 * std::max(0.0, n.x * light.x + n.y * light.y + n.z * light.z);
    const double sx[3] = {ox + scale * a.x, ox + scale * b.x, ox + scale * c.x};
    const double sy[3] = {oy + scale * a.y, oy + scale * b.y, oy + scale * c.y};
    const double sz[3] = {a.z, b.z, c.z};
    const double area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
    if (std::fabs(area) < 1e-9) continue;
    const int bx0 = std::max(0, int(std::floor(std::min({sx[0], sx[1], sx[2]})))),
              bx1 = std::min(W - 1, int(std::ceil(std::max({sx[0], sx[1], sx[2]})))),
              by0 = std::max(0, int(std::floor(std::min({sy[0], sy[1], sy[2]})))),
              by1 = std::min(H - 1, int(std::ceil(std::max({sy[0], sy[1], sy[2]}))));
    for (int y = by0; y <= by1; ++y)
      for (int x = bx0; x <= bx1; ++x) {
        const double px = x + 0.5, py = y + 0.5;
        // Dividing by the signed area makes the weights positive inside for either winding.
        // Without perspective, the same weights serve depth and texture coordinates uncorrected.
        const double w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
        const double w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
        const double w2 = 1 - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0) continue;
        const double d = w0 * sz[0] + w1 * sz[1] + w2 * sz[2];
        const size_t at = size_t(y) * W + x;
        if (d >= depth[at]) continue;
        depth[at] = d;
        const int s = std::clamp(int(w0 * st[0][0] + w1 * st[1][0] + w2 * st[2][0]), 0, 255);
        const int t = std::clamp(int(w0 * st[0][1] + w1 * st[1][1] + w2 * st[2][1]), 0, 255);
        // Pages lie one after another, 65536 bytes each: page 2, t 3, s 4 is byte 131844. A texel
        // past the end takes palette entry 0.
        const size_t texel = size_t(page) * 65536 + size_t(t) * 256 + size_t(s);
        const datakit::Rgb c0 = palette[texel < tex.size() ? tex[texel] : 0];
        rgb[at] = {c0.r * lit, c0.g * lit, c0.b * lit};
      }
  }

  // Average each block; a block mostly covered becomes a pixel, its edge darkened a little.
  auto quantize = [&](double r, double g, double b) -> uint8_t {
    // The start value lies above the largest possible distance, 9 * 255 * 255 = 585225, so the
    // first entry is always taken; an empty `allowed` gives 0.
    int best = 0, bestD = 1 << 30;
    for (uint8_t i : allowed) {
      const int dr = palette[i].r - int(r), dg = palette[i].g - int(g), db = palette[i].b - int(b);
      const int d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < bestD) bestD = d, best = i;
    }
    return uint8_t(best);
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int dy = 0; dy < S; ++dy)
        for (int dx = 0; dx < S; ++dx) {
          const size_t at = size_t(y * S + dy) * W + size_t(x * S + dx);
          if (depth[at] == std::numeric_limits<double>::infinity()) continue;
          r += rgb[at][0], g += rgb[at][1], b += rgb[at][2], ++covered;
        }
      // Five of the nine samples are needed: with four, 8 < 9 leaves the pixel at colour 0.
      if (covered * 2 < S * S) continue;
      // Divided by the samples hit, not by nine, so that empty ones do not darken the colour.
      r /= covered, g /= covered, b /= covered;
      if (covered < S * S) r *= 0.6, g *= 0.6, b *= 0.6;
      if (view.ghost) {
        // Keeps the brightness alone, after the edge darkening: grey 200 becomes (160, 190, 230)
        // and black (90, 110, 140), so the darkest parts stay pale too.
        const double grey = 0.3 * r + 0.59 * g + 0.11 * b;
        r = 0.35 * grey + 90, g = 0.4 * grey + 110, b = 0.45 * grey + 140;
      }
      out.at(x, y) = quantize(std::min(r, 255.0), std::min(g, 255.0), std::min(b, 255.0));
    }
  return out;
}

}  // namespace mkdata
