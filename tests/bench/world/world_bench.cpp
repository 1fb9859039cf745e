// One race-sized world pass: 1500 objects of track-like meshes in front of the camera.
#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
#include <vector>

#include "datakit/msh.h"
#include "datakit/tex.h"
#include "engine/gfx2d/display.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"

namespace {

// Builds a scene of 1500 objects from three small meshes, then times making the draw list and
// executing it, with the window open and closed. Meshes are turned into 32-bit words, which the
// world's objects refer to directly, so Scene owns both words and handles. Memory, world, view,
// graphics window, palette and textures are set up before the objects are placed. World and window
// are global, so only one Scene may exist at a time.
std::vector<uint32_t> words(const datakit::MshMesh& m) {
  std::vector<uint8_t> b = m.bytes();
  // Rounds up to whole words: 5 bytes take 2 words, and the unused bytes at the end stay zero.
  std::vector<uint32_t> w((b.size() + 3) / 4);
  std::memcpy(w.data(), b.data(), b.size());
  return w;
}

// A 256 x 256 road tile: 3 x 3 vertices, 8 textured triangles in one run.
datakit::MshMesh roadTile() {
  datakit::MshMesh m;
  // Vertices go in row by row, so the one at column x of row z has number z * 3 + x. The triangle
  // loop counts on this: its last square uses 4, 5, 7 and 8.
  for (int z = 0; z < 3; ++z)
    for (int x = 0; x < 3; ++x) m.vertex(x * 128 - 128, 0, z * 128 - 128);
  for (int z = 0; z < 2; ++z)
    for (int x = 0; x < 2; ++x) {
      uint32_t a = z * 3 + x, b = a + 1, c = a + 3, d = a + 4;
      // Both triangles run along the diagonal from a to d and give those corners the same texture
      // coordinates, so the picture continues across it.
      m.textured(17, a, d, b, 0, 0, 32768, 32768, 32768, 0, 0);
      m.textured(17, a, c, d, 0, 0, 0, 32768, 32768, 32768, 0);
    }
  return m;
}

// A tree: two crossed keyed quads.
datakit::MshMesh tree() {
  datakit::MshMesh m;
  for (int k = 0; k < 2; ++k) {
    // The first quad stands along x and the second along z. Both reach from y = 0 to y = -400, as
    // up is negative here.
    int dx = k ? 0 : 100, dz = k ? 100 : 0;
    uint32_t a = m.vertex(-dx, 0, -dz), b = m.vertex(dx, 0, dz), c = m.vertex(dx, -400, dz),
             d = m.vertex(-dx, -400, -dz);
    // The second side repeats the quad with its corners in the opposite order, so there is a face
    // in each direction: 2 quads x 2 sides x 2 triangles = 8.
    for (int side = 0; side < 2; ++side) {
      if (side == 0) {
        m.textured(18, a, b, c, 0, 65280, 65280, 65280, 65280, 0, 1);
        m.textured(18, a, c, d, 0, 65280, 65280, 0, 0, 0, 1);
      } else {
        m.textured(18, a, c, b, 0, 65280, 65280, 0, 65280, 65280, 1);
        m.textured(18, a, d, c, 0, 65280, 0, 0, 65280, 0, 1);
      }
    }
  }
  return m;
}

// A box house: 8 vertices, 10 flat and textured faces.
datakit::MshMesh house() {
  datakit::MshMesh m;
  // The loop order fixes the numbering that the face table uses: 0 to 3 are the bottom corners, 4
  // to 7 the top ones, and x changes fastest. The last face, 4-5-7-6, is the roof; there is no
  // floor.
  for (int y : {0, -200})
    for (int z : {-100, 100})
      for (int x : {-100, 100}) m.vertex(x, y, z);
  const int f[5][4] = {{0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}, {4, 5, 7, 6}};
  for (int i = 0; i < 5; ++i) {
    // Faces 1 and 3 are flat and the other three textured, which gives 4 flat and 6 textured
    // triangles. The type changes often within the mesh, unlike the single run of the road tile.
    if (i % 2) {
      m.triangle(15, f[i][0], f[i][1], f[i][2], 40 + i).triangle(15, f[i][0], f[i][2], f[i][3], 40 + i);
    } else {
      m.textured(21, f[i][0], f[i][1], f[i][2], 0, 0, 65280, 0, 65280, 65280, 2);
      m.textured(17, f[i][0], f[i][2], f[i][3], 0, 0, 65280, 65280, 0, 65280, 2);
    }
  }
  return m;
}

struct Scene {
  std::deque<std::vector<uint32_t>> meshes;
  std::vector<ObjectHandle> handles;
  Scene() {
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    WorldCamera* cam = worldInit();
    worldCreateGrid(51200, 51200, 1500);
    worldMainView = ViewRecord{};
    // The clip edges are inclusive, so a width of 640 ends at 639.
    worldMainView.clipX1 = 639;
    worldMainView.clipY1 = 479;
    worldSetProjection(640, 480);
    cam->xScale = cam->yScale = 425;
    cam->nearDistance = 10;
    glideConfigure(GlideConfig{});
    grGlideInit();
    grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0);
    grRenderBuffer(GR_BUFFER_BACKBUFFER);
    // The mask matters only for entry 255, whose product 0x10100FD passes 24 bits and is cut to
    // 0x0100FD.
    for (int i = 0; i < 256; ++i) PaletteRgb32[i] = uint32_t(i * 0x010203) & 0xFFFFFF;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, PaletteRgb32);
    gfxPalettedTextures = 1;
    for (int p = 0; p < 3; ++p) {
      // Page 1 is the one the tree's quads name; its 40 left columns are index 0, so the keyed
      // drawing meets a broad band of that index.
      std::vector<uint8_t> page = datakit::texPage([p](int x, int y) { return uint8_t(p == 1 && x < 40 ? 0 : x ^ y); });
      TextureIdTable[p] = texUploadPage(page.data());
    }
    const Mesh* road = meshes.emplace_back(words(roadTile())).data();
    const Mesh* tr = meshes.emplace_back(words(tree())).data();
    const Mesh* hs = meshes.emplace_back(words(house())).data();
    // Sized once, before any object is created, so the handle addresses passed on below stay
    // valid.
    handles.resize(1500);
    // A road strip ahead of the camera with trees and houses beside it, all in gathered cells.
    int n = 0;
    // The full grid would hold 18 x 19 x 5 = 1710 objects, so the limit on n ends it early: 15
    // rows are filled and the next stops after 15 columns.
    for (int row = -1; row < 17 && n < 1500; ++row)
      for (int col = -9; col <= 9 && n < 1500; ++col) {
        for (int k = 0; k < 5 && n < 1500; ++k) {
          ObjectHandle& h = handles[n++];
          h = ObjectHandle{};
          h.x = 25600 + col * 256 + 40 * k + 20;
          h.z = 25600 + row * 256 + 50 * k + 20;
          h.angle2 = (k * 700) % 3600;
          // Each cell gets three road tiles, a tree and a house: 900, 300 and 300 in all.
          const Mesh* m = k < 3 ? road : (k == 3 ? tr : hs);
          QU_CREATEOBJECT(&h, m, 0, 0, 0, -1, 0);
          QU_PLACEOBJECT(&h);
        }
      }
    cam->aimFlag = 0;
    cam->x = 25600 + 128;
    cam->y = 300;
    cam->z = 25600 - 300;
    cam->pitch = 3550;
    cam->yaw = 0;
  }
  ~Scene() {
    // The world is freed while the meshes and handles it refers to still exist; members are
    // destroyed only after this body.
    worldFree();
    grSstWinClose();
  }
};

void BM_WorldPass(benchmark::State& state) {
  Scene scene;
  DrawList list = nullptr;
  for (auto _ : state) {
    list = worldRenderScene();
    benchmark::DoNotOptimize(list);
  }
  // A null entry ends the draw list. The counters describe the last pass, which is the same view
  // as every other.
  int n = 0;
  while (list[n]) ++n;
  state.counters["visible"] = worldCamera->visibleCount;
  state.counters["vertices"] = worldCamera->projectedCount;
  state.counters["commands"] = n;
}
BENCHMARK(BM_WorldPass)->Unit(benchmark::kMicrosecond);

void BM_DrawListExecute(benchmark::State& state) {
  Scene scene;
  ViewRecord view = worldMainView;
  // The list is made once, outside the timing, and each iteration executes that same list.
  view.drawList = worldRenderScene();
  for (auto _ : state) drawListExecute(&view);
}
BENCHMARK(BM_DrawListExecute)->Unit(benchmark::kMicrosecond);

// The executor alone: with the card's window closed the stand-in takes the calls without drawing.
void BM_DrawListExecuteCallsOnly(benchmark::State& state) {
  Scene scene;
  ViewRecord view = worldMainView;
  view.drawList = worldRenderScene();
  // Closed only after the list is built, so the list is the same as in the benchmark that draws.
  grSstWinClose();
  for (auto _ : state) drawListExecute(&view);
}
BENCHMARK(BM_DrawListExecuteCallsOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
