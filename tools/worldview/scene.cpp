/*
 * Builds a small demo world from code alone: a palette, a shade table, five texture pages and a
 * handful of meshes, all generated by arithmetic. Each mesh builder returns a datakit mesh, keep()
 * turns it into checked words that stay in memory, and place() makes an engine object from those
 * words at a world position. The containers at the top own the storage whose addresses are handed
 * to the engine, so they have to outlive the scene. sceneBuild() runs the steps in order, and a
 * mesh that fails its check travels on as a null pointer that place() reports as failure.
 */
#include "tools/worldview/scene.h"

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "datakit/msh.h"
#include "datakit/tables.h"
#include "datakit/tex.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"

namespace {

// A deque does not move its existing elements when it grows, so mesh pointers returned earlier by
// keep() hold. The uint32_t elements also give the mesh data word alignment.
std::deque<std::vector<uint32_t>> g_meshes;
// place() passes addresses of these elements to the engine, so this vector must not reallocate
// once objects exist; sceneBuild() reserves room first.
std::vector<ObjectHandle> g_handles;
std::vector<uint8_t> g_shade;

// Palette: 0 black (the key colour), 1..63 greens, 64..127 browns, 128..191 greys,
// 192..228 sky blues, 229..252 glow colours, 253..255 white, yellow, red.
void buildPalette(uint8_t pal[768]) {
  for (int i = 0; i < 256; ++i) {
    int r = 0, g = 0, b = 0;
    if (i == 0) {
    } else if (i < 64) {
      // Each ramp stays within a byte: here i = 63 gives 83, 249, 51.
      r = 20 + i, g = 60 + i * 3, b = 20 + i / 2;
    } else if (i < 128) {
      int k = i - 64;
      r = 70 + k * 2, g = 45 + k, b = 20 + k / 2;
    } else if (i < 192) {
      r = g = b = (i - 128) * 4;
    } else if (i < 229) {
      int k = i - 192;
      r = 90 + k * 2, g = 140 + k * 2, b = 200 + k;
    } else if (i < 253) {
      int k = i - 229;
      r = 255, g = 120 + k * 5, b = 30 + k * 4;
    } else {
      static const int last[3][3] = {{255, 255, 255}, {255, 230, 40}, {230, 30, 30}};
      r = last[i - 253][0], g = last[i - 253][1], b = last[i - 253][2];
    }
    pal[3 * i] = uint8_t(r > 255 ? 255 : r);
    pal[3 * i + 1] = uint8_t(g > 255 ? 255 : g);
    pal[3 * i + 2] = uint8_t(b > 255 ? 255 : b);
  }
}

void installPalette(const uint8_t pal[768]) {
  // The display and the RGB332 lookup are fed the same 768 bytes, so a colour index means the same
  // in both.
  glideSetPalette(pal);
  texBuildRgb332(pal);
}

// Copies the serialised mesh into storage that lasts as long as the program and returns its
// address, or null when meshCheck() rejects it.
const Mesh* keep(const datakit::MshMesh& m) {
  std::vector<uint8_t> b = m.bytes();
  // The size is rounded up to whole words: 10 bytes take 3 words, and the 2 spare bytes stay zero
  // because the vector clears its elements.
  auto& w = g_meshes.emplace_back((b.size() + 3) / 4);
  std::memcpy(w.data(), b.data(), b.size());
  return meshCheck(w.data(), w.size()) ? w.data() : nullptr;
}

constexpr int32_t T = 256;  // one texel in 24.8

// A two-sided textured quad a-b-c-d (counter-clockwise seen from the front).
void quad(datakit::MshMesh& m, int type, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int page, bool twoSided) {
  // Corner a gets texel (0, 255), b (255, 255), c (255, 0) and d (0, 0), so row 0 of the page lies
  // along the c-d edge.
  m.textured(type, a, b, c, 0, 255 * T, 255 * T, 255 * T, 255 * T, 0, page);
  m.textured(type, a, c, d, 0, 255 * T, 255 * T, 0, 0, 0, page);
  if (twoSided) {
    // The back uses the same corners and texels with the winding reversed, so the picture appears
    // mirrored from behind.
    m.textured(type, a, c, b, 0, 255 * T, 255 * T, 0, 255 * T, 255 * T, page);
    m.textured(type, a, d, c, 0, 255 * T, 0, 0, 255 * T, 0, page);
  }
}

// 512 x 512 ground piece of 2 x 2 textured tiles (page 0), one type-17 run.
datakit::MshMesh groundPiece() {
  datakit::MshMesh m;
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x) m.vertex(x * 256 - 256, 0, z * 256 - 256);
  for (int z = 0; z < 2; ++z)
    for (int x = 0; x < 2; ++x) {
      // Vertices are numbered row by row, three to a row: the tile at x = 1, z = 1 uses 4, 5, 7
      // and 8.
      uint32_t a = z * 3 + x, b = a + 1, c = a + 3, d = a + 4;
      // Seen from above (mesh y down is world up), with +x appearing on the left.
      m.textured(17, a, c, d, 0, 0, 0, 255 * T, 255 * T, 255 * T, 0);
      m.textured(17, a, d, b, 0, 0, 255 * T, 255 * T, 255 * T, 0, 0);
    }
  return m;
}

datakit::MshMesh tree() {
  datakit::MshMesh m;
  // Two upright quads cross at right angles, one along x and one along z, each 320 wide and 640
  // high, so the tree shows from every side. Height is negative y.
  for (int k = 0; k < 2; ++k) {
    int dx = k ? 0 : 160, dz = k ? 160 : 0;
    uint32_t a = m.vertex(-dx, 0, -dz), b = m.vertex(dx, 0, dz), c = m.vertex(dx, -640, dz), d = m.vertex(-dx, -640, -dz);
    quad(m, 18, a, b, c, d, 1, true);
  }
  return m;
}

datakit::MshMesh pane() {
  datakit::MshMesh m;
  uint32_t a = m.vertex(-250, -20, 0), b = m.vertex(250, -20, 0), c = m.vertex(250, -380, 0), d = m.vertex(-250, -380, 0);
  quad(m, 19, a, b, c, d, 2, true);
  // A frame of lines round the glass.
  m.line(a, b, 253).line(b, c, 253).line(c, d, 253).line(d, a, 253);
  return m;
}

datakit::MshMesh glow() {
  datakit::MshMesh m;
  // A keyed additive halo and an additive diamond at its heart.
  uint32_t a = m.vertex(-200, -150, 0), b = m.vertex(200, -150, 0), c = m.vertex(200, -550, 0), d = m.vertex(-200, -550, 0);
  quad(m, 24, a, b, c, d, 3, true);
  uint32_t t = m.vertex(0, -450, 0), l = m.vertex(-80, -350, 0), r = m.vertex(80, -350, 0), u = m.vertex(0, -250, 0);
  // Each half of the diamond is listed twice with opposite winding, so it shows from both sides.
  for (auto [p, q, s] : {std::array<uint32_t, 3>{t, l, r}, {l, u, r}, {t, r, l}, {l, r, u}}) m.triangle(28, p, q, s, 40);
  m.brightLine(t, u, 0, 0, 0);
  return m;
}

datakit::MshMesh fireflies() {
  datakit::MshMesh m;
  for (int i = 0; i < 60; ++i) {
    // The radius runs from 300 to 1199 and the height from 150 to 549: i = 10 gives radius 670 and
    // y = -280.
    double a = i * 2.39996, r = 300 + (i * 37) % 900;
    uint32_t v = m.vertex(int32_t(std::cos(a) * r), -150 - (i * 53) % 400, int32_t(std::sin(a) * r));
    if (i % 2) m.point(v, 254);
    else m.shadedPoint(v, 254);
  }
  // Fence posts: lines from the ground up.
  for (int i = 0; i < 12; ++i) {
    int x = -1100 + i * 200;
    uint32_t lo = m.vertex(x, 0, 900), hi = m.vertex(x, -120, 900);
    m.line(lo, hi, 70);
    // Each post adds its foot and then its top, so hi - 2 is the previous post's top. The first
    // post has none to join.
    if (i) m.line(hi, hi - 2, 70);
  }
  return m;
}

datakit::MshMesh sprite() {
  datakit::MshMesh m;
  uint32_t v = m.vertex(0, -700, 0);
  int32_t size = 45 * 425 * 2048;  // a star some 150 world units across at scale 425
  m.sprite(7, v, 0, 0, 255 * T, 255 * T, 230, size, size);
  return m;
}

std::vector<uint8_t> groundPage() {
  return datakit::texPage([](int x, int y) {
    // Squares are 32 texels wide. The noise adds 0 to 7, which keeps both greens, 20 to 27 and 34
    // to 41, inside the green ramp.
    bool check = ((x >> 5) ^ (y >> 5)) & 1;
    int noise = ((x * 7 + y * 13) ^ (x * y)) & 7;
    if (x < 6 || y < 6) return uint8_t(70 + noise);  // path edges in brown
    return uint8_t((check ? 20 : 34) + noise);
  });
}

std::vector<uint8_t> treePage() {
  return datakit::texPage([](int x, int y) {
    int cx = x - 128;
    if (y > 180) return uint8_t(std::abs(cx) < 14 ? 80 + (y & 7) : 0);  // trunk
    int dy = y - 100;
    // The crown is an ellipse round (128, 100). Subtracting up to 1023 from its squared radius of
    // 12100 frays the edge, and texels outside take the key colour 0.
    if (cx * cx + dy * dy * 3 / 2 < 110 * 110 - ((x * 31 + y * 17) & 1023)) return uint8_t(10 + ((x ^ y) & 15));
    return uint8_t(0);
  });
}

std::vector<uint8_t> glassPage() {
  // Red diagonal stripes 6 texels wide repeat every 64; the rest stays within 205 to 224, inside
  // the sky blues.
  return datakit::texPage([](int x, int y) { return uint8_t((x + y) % 64 < 6 ? 255 : 205 + ((x + 2 * y) >> 5) % 20); });
}

std::vector<uint8_t> glowPage() {
  return datakit::texPage([](int x, int y) {
    int d = int(std::sqrt(double((x - 128) * (x - 128) + (y - 128) * (y - 128))));
    // The centre gets 252 and the rim at distance 123 gets 230, so the halo stays in the glow
    // colours; from 124 outwards it is keyed out.
    return uint8_t(d >= 124 ? 0 : 252 - d * 23 / 124);
  });
}

std::vector<uint8_t> spritePage() {
  return datakit::texPage([](int x, int y) {
    int cx = x - 128, cy = y - 128;
    double r = std::sqrt(double(cx * cx + cy * cy));
    double a = std::atan2(double(cy), double(cx));
    // The outline radius swings between 20 and 120 five times round the centre, which makes the
    // five points.
    double star = 70 + 50 * std::cos(5 * a);
    return uint8_t(r < star ? (r < 30 ? 254 : 253) : 0);
  });
}

bool place(const Mesh* m, int32_t x, int32_t y, int32_t z, int32_t kind, int32_t yaw = 0) {
  ObjectHandle& h = g_handles.emplace_back();
  h = ObjectHandle{};
  h.x = x, h.y = y, h.z = z, h.angle2 = yaw;
  // The chain stops at the first failure: a null mesh does not reach the engine, and an object
  // that was not created is not placed.
  return m && QU_CREATEOBJECT(&h, m, kind, 0, 0, -1, 0) == 0 && QU_PLACEOBJECT(&h) == 0;
}
}  // namespace

bool sceneBuild() {
  uint8_t pal[768];
  buildPalette(pal);
  installPalette(pal);
  g_shade = datakit::shdTable();
  worldShadeTable = g_shade.data();

  // Kind 0: ground, tree, glass, glow pages; kind 1: the sprite's page 0.
  std::vector<uint8_t> pages[5] = {groundPage(), treePage(), glassPage(), glowPage(), spritePage()};
  for (int p = 0; p < 4; ++p) TextureIdTable[p] = texUploadPage(pages[p].data());
  // Kind 0 fills slots 0 to 3, while page 0 of kind 1 is slot 32.
  TextureIdTable[32] = texUploadPage(pages[4].data());

  // The scene needs 111 handles: 100 ground pieces, 7 trees and 4 single objects.
  g_handles.reserve(256);
  const Mesh* ground = keep(groundPiece());
  bool ok = true;
  // Pieces are 512 wide and centred on their own origin, so the offset of 256 makes them abut; ten
  // a side cover -2560 to 2560 round the scene's centre. Using &= attempts every piece even after
  // a failure.
  for (int gz = -5; gz < 5; ++gz)
    for (int gx = -5; gx < 5; ++gx) ok &= place(ground, kSceneX + gx * 512 + 256, 0, kSceneZ + gz * 512 + 256, 0);
  const Mesh* t = keep(tree());
  for (int i = 0; i < 7; ++i) {
    // The trees spiral outwards: tree 0 stands at radius 700, tree 6 at 1240 with yaw 1800.
    double a = i * 0.9;
    ok &= place(t, kSceneX + int32_t(std::cos(a) * (700 + 90 * i)), 0, kSceneZ + int32_t(std::sin(a) * (700 + 90 * i)), 0, i * 300);
  }
  ok &= place(keep(pane()), kSceneX - 300, 0, kSceneZ + 200, 0, 300);
  ok &= place(keep(glow()), kSceneX + 350, 0, kSceneZ - 150, 0, 0);
  ok &= place(keep(fireflies()), kSceneX, 0, kSceneZ, 0);
  ok &= place(keep(sprite()), kSceneX, 0, kSceneZ + 400, 1);
  return ok;
}
