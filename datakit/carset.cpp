#include "datakit/carset.h"

#include <algorithm>
#include <cmath>

#include "datakit/maths.h"
#include "datakit/msh.h"
#include "datakit/noise.h"
#include "datakit/palette.h"
#include "datakit/plc.h"
#include "datakit/tex.h"

namespace datakit {

const char* const kCarModels[11] = {"COMPACT", "ROADSTER", "OFFROAD", "COP",    "MUSCLE", "SCHOOL",
                                    "VAN",     "BUBBLE",   "TRUCK",   "PICKUP", "STOCKCAR"};

namespace {

// Cells of page 0: liveries 0..10 by model, then glass, tyre, hub, lights, trim.
constexpr int kGlass = 11, kTyre = 12, kHub = 13, kLights = 14, kTrim = 15;

// The shapes below are drawn in a designer's units and scaled to the game's world on the way out:
// a car 4.6 m long, 2 m wide and 1.5 m tall (21.76 units to the metre). The game assumes cars of
// that size: the grid's lanes stand 120 units apart and its rows 180, every body's collision box
// must lie inside a circle of 4 m, the truck's exhaust smoke rises at 22 units either side and the
// police car's roof lights shine 25 units up. Cars twice that size filled the grid nose to tail,
// overlapped unseen past the 4 m circle and carried their smoke inside the body.
struct Scale {
  double x, y, z;
};
constexpr Scale kCarScale = {0.6, 0.4, 0.5};

struct V3 {
  double x, y, z;  // y down
};

struct Builder {
  MshMesh m;
  std::vector<V3> verts;
  int prims = 0;
  Scale scale{1, 1, 1};  // applied to every vertex and `inside` point given in the shape's units
  uint32_t v(double x, double y, double z) {
    x *= scale.x, y *= scale.y, z *= scale.z;
    verts.push_back({x, y, z});
    return m.vertex(int32_t(std::lround(x)), int32_t(std::lround(y)), int32_t(std::lround(z)));
  }
  // A triangle turned so that it faces away from `inside` (front faces are those whose normal in
  // x, up, z points to the viewer).
  void tri(uint32_t a, uint32_t b, uint32_t c, V3 inside, int cell, int page = 0) {
    auto up = [&](uint32_t i) { return V3{verts[i].x, -verts[i].y, verts[i].z}; };
    V3 A = up(a), B = up(b), C = up(c);
    V3 u{B.x - A.x, B.y - A.y, B.z - A.z}, w{C.x - A.x, C.y - A.y, C.z - A.z};
    V3 n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
    V3 out{A.x - inside.x * scale.x, A.y + inside.y * scale.y, A.z - inside.z * scale.z};
    if (n.x * out.x + n.y * out.y + n.z * out.z < 0) std::swap(b, c);
    int s0 = (cell % 4) * 64 * 256 + 512, t0 = ((cell % 16) / 4) * 64 * 256 + 512, s1 = s0 + 62 * 256 - 512,
        t1 = t0 + 62 * 256 - 512;
    m.textured(17, a, b, c, s0, t0, s1, t0, s1, t1, page);
    ++prims;
  }
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d, V3 inside, int cell) {
    tri(a, b, c, inside, cell);
    tri(a, c, d, inside, cell);
  }
};

// A hull through stations along x: at each, bottom y, top y and half width (y down: negative up).
struct Station {
  double x, bottom, top, half;
};

void hull(Builder& b, const std::vector<Station>& st, int sideCell, int topCell, int capCellFront, int capCellRear) {
  std::vector<uint32_t> lb, lt, rb, rt;
  double cx = 0, cy = 0;
  for (const Station& s : st) cx += s.x, cy += (s.bottom + s.top) / 2;
  V3 inside{cx / double(st.size()), cy / double(st.size()), 0};
  for (const Station& s : st) {
    lb.push_back(b.v(s.x, s.bottom, -s.half));
    lt.push_back(b.v(s.x, s.top, -s.half * 0.92));
    rb.push_back(b.v(s.x, s.bottom, s.half));
    rt.push_back(b.v(s.x, s.top, s.half * 0.92));
  }
  for (size_t i = 0; i + 1 < st.size(); ++i) {
    V3 in{(st[i].x + st[i + 1].x) / 2, (st[i].bottom + st[i].top) / 2, 0};
    b.quad(lb[i], lb[i + 1], lt[i + 1], lt[i], in, sideCell);
    b.quad(rb[i], rt[i], rt[i + 1], rb[i + 1], in, sideCell);
    b.quad(lt[i], lt[i + 1], rt[i + 1], rt[i], in, topCell);
    b.quad(lb[i], rb[i], rb[i + 1], lb[i + 1], in, kTrim);
  }
  size_t e = st.size() - 1;
  b.quad(lb[e], rb[e], rt[e], lt[e], inside, capCellFront);
  b.quad(lb[0], lt[0], rt[0], rb[0], inside, capCellRear);
}

void box(Builder& b, double x0, double x1, double y0, double y1, double z0, double z1, int cell) {
  uint32_t v[8];
  for (int i = 0; i < 8; ++i) v[i] = b.v((i & 1) ? x1 : x0, (i & 2) ? y1 : y0, (i & 4) ? z1 : z0);
  V3 in{(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
  b.quad(v[0], v[1], v[3], v[2], in, cell);
  b.quad(v[4], v[6], v[7], v[5], in, cell);
  b.quad(v[0], v[2], v[6], v[4], in, cell);
  b.quad(v[1], v[5], v[7], v[3], in, cell);
  b.quad(v[2], v[3], v[7], v[6], in, cell);
  b.quad(v[0], v[4], v[5], v[1], in, cell);
}

struct Shape {
  std::vector<Station> body, cabin;
  double wheelX, wheelZ, radius, width;
};

Shape shapeOf(int model) {
  switch (model) {
    case 0: return {{{-62, 0, -34, 38}, {-60, 0, -44, 40}, {50, 0, -40, 40}, {66, 0, -30, 38}},
                    {{-56, -44, -80, 34}, {-40, -44, -86, 34}, {20, -42, -84, 34}, {36, -42, -44, 34}}, 42, 36, 16, 10};
    case 1: return {{{-80, 0, -30, 40}, {-70, 0, -36, 42}, {40, 0, -32, 42}, {84, 0, -22, 38}},
                    {{-30, -36, -40, 36}, {-14, -36, -58, 34}, {0, -34, -40, 34}}, 54, 38, 16, 10};
    case 2: return {{{-72, 0, -50, 42}, {-70, 0, -58, 44}, {60, 0, -56, 44}, {76, 0, -44, 42}},
                    {{-56, -58, -96, 38}, {-40, -58, -100, 38}, {26, -56, -98, 38}, {40, -56, -58, 38}}, 50, 42, 22, 14};
    // A low interceptor: its roof stands under the lights' bar (see bodyMesh).
    case 3: return {{{-80, 0, -30, 40}, {-74, 0, -34, 42}, {64, 0, -32, 42}, {82, 0, -24, 40}},
                    {{-44, -34, -52, 36}, {-30, -34, -56, 36}, {18, -32, -56, 36}, {34, -32, -36, 36}}, 54, 38, 17, 11};
    case 4: return {{{-84, 0, -36, 44}, {-76, 0, -42, 45}, {56, 0, -38, 45}, {84, 0, -30, 44}},
                    {{-36, -42, -66, 40}, {-20, -42, -70, 40}, {14, -38, -68, 40}, {30, -38, -40, 40}}, 56, 40, 18, 12};
    case 5: return {{{-84, 0, -46, 44}, {-82, 0, -100, 44}, {76, 0, -100, 44}, {84, 0, -50, 44}},
                    {{-78, -60, -92, 45}, {70, -60, -92, 45}}, 60, 38, 18, 12};
    case 6: return {{{-80, 0, -40, 42}, {-78, 0, -96, 42}, {44, 0, -96, 42}, {80, 0, -46, 42}},
                    {{30, -46, -90, 43}, {60, -46, -56, 43}}, 54, 38, 18, 12};
    case 7: return {{{-48, 0, -30, 34}, {-40, 0, -56, 36}, {10, 0, -66, 36}, {44, 0, -44, 34}, {54, 0, -24, 30}},
                    {{-30, -50, -64, 30}, {0, -56, -70, 30}, {30, -44, -56, 28}}, 34, 32, 14, 10};
    case 8: return {{{-84, 0, -40, 44}, {-82, 0, -52, 44}, {40, 0, -52, 44}, {46, 0, -110, 44}, {84, 0, -104, 44}},
                    {{50, -100, -112, 40}, {80, -96, -108, 40}}, 58, 40, 22, 14};
    case 9: return {{{-82, 0, -38, 42}, {-80, 0, -46, 42}, {10, 0, -46, 42}, {70, 0, -44, 42}, {84, 0, -34, 40}},
                    {{0, -46, -86, 38}, {16, -46, -90, 38}, {40, -44, -88, 38}, {52, -44, -48, 38}}, 56, 40, 18, 12};
    default: return {{{-84, 0, -28, 44}, {-76, 0, -34, 45}, {60, 0, -30, 45}, {84, 0, -20, 42}},
                     {{-30, -32, -56, 36}, {-14, -32, -60, 36}, {16, -28, -56, 36}, {28, -28, -32, 36}}, 56, 40, 17, 12};
  }
}

MshMesh bodyMesh(int model, const Scale& scale, CarModelInfo& info) {
  Shape s = shapeOf(model);
  Builder b;
  b.scale = scale;
  hull(b, s.body, model, model, kLights, kLights);
  hull(b, s.cabin, kGlass, model, kGlass, kGlass);
  switch (model) {
    // The roof bar, on the roof's middle: the race's light sprites flash at (0, -25, +-12), on
    // its top face.
    case 3: box(b, -14, 14, -62.5, -56, -32, 32, kLights); break;
    case 8:  // exhaust stacks behind the cab, where the game puffs the black smoke
      box(b, -46, -38, -128, -52, -47, -41, kTrim);
      box(b, -46, -38, -128, -52, 41, 47, kTrim);
      break;
    case 10: box(b, -84, -74, -52, -46, -40, 40, kTrim); break;  // rear wing
    case 1: box(b, -80, -72, -40, -34, -36, 36, kTrim); break;
    case 9: box(b, -80, -6, -58, -46, -42, -38, model); box(b, -80, -6, -58, -46, 38, 42, model); break;  // bed sides
    default: break;
  }
  info.minX = info.minY = info.minZ = 1 << 30;
  info.maxX = info.maxY = info.maxZ = -(1 << 30);
  for (const V3& v : b.verts) {
    info.minX = std::min(info.minX, int(std::lround(v.x))), info.maxX = std::max(info.maxX, int(std::lround(v.x)));
    info.minY = std::min(info.minY, int(std::lround(v.y))), info.maxY = std::max(info.maxY, int(std::lround(v.y)));
    info.minZ = std::min(info.minZ, int(std::lround(v.z))), info.maxZ = std::max(info.maxZ, int(std::lround(v.z)));
  }
  info.bodyWords = int(2 + 3 * b.m.vertexCount() + 11 * b.m.primitiveCount());
  return b.m;
}

MshMesh wheelMesh(double r, double width) {
  Builder b;
  const int n = 10;
  std::vector<uint32_t> in, out;
  for (int i = 0; i < n; ++i) {
    double a = 2 * kPi * i / n;
    double x = r * std::cos(a), y = -r + r * std::sin(a);
    in.push_back(b.v(x, y, -width / 2));
    out.push_back(b.v(x, y, width / 2));
  }
  V3 centre{0, -r, 0};
  for (int i = 0; i < n; ++i) {
    int j = (i + 1) % n;
    b.quad(in[size_t(i)], in[size_t(j)], out[size_t(j)], out[size_t(i)], centre, kTyre);
  }
  for (int i = 1; i + 1 < n; ++i) {
    b.tri(in[0], in[size_t(i)], in[size_t(i + 1)], centre, kHub);
    b.tri(out[0], out[size_t(i + 1)], out[size_t(i)], centre, kHub);
  }
  return b.m;
}

}  // namespace

CarSet buildCarSet(double magnify) {
  CarSet set;
  const Scale scale{kCarScale.x * magnify, kCarScale.y * magnify, kCarScale.z * magnify};
  std::vector<MshMesh> meshes;
  std::vector<Placement> placements;
  for (int model = 0; model < 11; ++model) {
    CarModelInfo info{};
    Shape s = shapeOf(model);
    int32_t bx = model * 1000 - 5000;  // the models stand apart in the set's own frame
    meshes.push_back(bodyMesh(model, scale, info));
    placements.push_back({0, plcType(uint32_t(10 * model)), bx, 0, 0});
    for (int w = 0; w < 4; ++w) {
      // Round wheels: the radius takes the height's scale.
      MshMesh wm = wheelMesh(s.radius * scale.y, s.width * scale.z);
      info.wheelWords[w] = int(2 + 3 * wm.vertexCount() + 11 * wm.primitiveCount());
      meshes.push_back(wm);
      double x = (w < 2 ? s.wheelX : -s.wheelX) * scale.x;
      double z = ((w % 2 == 0) ? -s.wheelZ : s.wheelZ) * scale.z;
      placements.push_back({0, plcType(uint32_t(10 * model + 1 + w)), bx + int32_t(x), 0, int32_t(z)});
    }
    info.wheelRadius = int(std::lround(s.radius * scale.y));
    set.models.push_back(info);
  }
  std::vector<uint32_t> offsets;
  set.files["MSH"] = mshFile(meshes, &offsets);
  for (size_t i = 0; i < placements.size(); ++i) placements[i].meshOffset = offsets[i];
  set.files["PLC"] = plcFile(placements);
  // Textures: six pages of liveries (the shared car ramps 17..31 of the palette plan), glass,
  // tyres, hubs, lights and trim; later pages are dirtier copies for the same cells.
  static const uint8_t paint[11] = {17, 20, 26, 29, 23, 23, 29, 20, 17, 26, 20};
  static const uint8_t stripe[11] = {16, 16, 1, 1, 1, 1, 23, 16, 29, 16, 23};
  NoisePainter noise(4242);
  std::vector<std::vector<uint8_t>> pages;
  for (int pg = 0; pg < kCarPages; ++pg)
    pages.push_back(texPage([&](int x, int y) -> uint8_t {
      int cell = (y / 64) * 4 + x / 64, cx = x % 64, cy = y % 64;
      int n = noise.smooth(x + pg * 256, y, 8);
      bool dirt = pg > 0 && n < 40 + pg * 12;
      if (cell <= 10) {
        uint8_t base = uint8_t(paint[cell] + (n > 150 ? 2 : 1));
        bool band = (cell == 3 && cy > 20 && cy < 44) || (cell == 10 && (cx / 8) % 2 == 0 && cy < 12) ||
                    (cell == 4 && std::abs(cx - 32) < 6) || (cell == 0 && cy > 28 && cy < 34) ||
                    (cell == 8 && cy > 48) || (cell == 2 && (cx + cy) % 16 < 3);
        uint8_t c = band ? stripe[cell] : base;
        return dirt ? uint8_t(44) : c;
      }
      switch (cell) {
        case kGlass: return uint8_t(44 + (cx + cy) % 16 / 4 + (cy < 8 ? 8 : 0));
        case kTyre: return (cy % 8 < 2) ? uint8_t(42) : uint8_t(41);
        case kHub: return ((cx - 32) * (cx - 32) + (cy - 32) * (cy - 32) < 300) ? uint8_t(58) : uint8_t(41);
        case kLights: return (cx < 20 || cx > 44) ? uint8_t(196) : uint8_t(45);
        default: return uint8_t(43 + (n >> 6));
      }
    }));
  set.files["TEX"] = texFile(pages);
  return set;
}

}  // namespace datakit
