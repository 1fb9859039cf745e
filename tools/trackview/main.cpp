// demo-trackview: chase-camera pictures of the generated tracks, drawn by the engine's world pass
// from the level files as the race reads them (placements, meshes, textures, palette, shade
// table; road pieces re-centred, textured triangles given their cells' draw kinds). Writes
// trackview_<TRACK>_<SECTION>.png for a few sections of each track and prints how much of each
// picture no triangle covered.
//   --track N     only track N (0..6)
//   --every N     a picture every N sections (default: four per track)
//   --data DIR    the data tree (default: the working directory)
//   --out DIR     folder for the pictures (default: the working directory)
//   --low         a low camera looking far ahead instead of the chase pose
//   --tv          the track's three TV cameras instead (trackview_<TRACK>_tv<K>.png)
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datakit/track.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "datakit/tfx.h"
#include "platform/glide/glide.h"
#include "platform/win32/options.h"
#include "tools/mkdata/tracks.h"

namespace {

const char* const kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};
constexpr int kClear = 0;  // the key colour: a pixel left at it was covered by nothing

std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
int32_t rd(const std::vector<uint8_t>& b, size_t o) {
  uint32_t v;
  std::memcpy(&v, b.data() + o, 4);
  return int32_t(v);
}

// Draw kinds of the level's cells: keyed 236..255 and additive 232..235 except on track 6.
void prepareMesh(uint32_t* mesh, int track) {
  uint32_t nv = mesh[0], np = mesh[1];
  uint32_t* rec = mesh + 2 + 3 * nv;
  for (uint32_t p = 0; p < np; ++p) {
    int type = int(rec[0] & 0xFF);
    int size = meshRecordBytes(type) / 4;
    if (size <= 0) return;
    if ((type >= 17 && type <= 19) || (type >= 21 && type <= 23)) {
      int s = int32_t(rec[4]) >> 8, t = int32_t(rec[5]) >> 8, page = int(rec[10] >> 16);
      int cell = page * 16 + (t / 64) * 4 + s / 64;
      if (track != 6 && cell >= 236 && cell < 256) rec[0] = (rec[0] & ~0xFFu) | (type <= 19 ? 18u : 22u);
      if (track != 6 && cell >= 232 && cell < 236) rec[0] = (rec[0] & ~0xFFu) | (type <= 19 ? 24u : 25u);
    }
    rec += size;
  }
}

// Draws the scene from the camera as placed and writes the picture with its uncovered share.
bool shoot(WorldCamera* cam, const uint8_t* pal, const char* name) {
  DrawWord clear[2] = {DRAW_CLEAR, kClear};
  DrawWord* clearList[2] = {clear, nullptr};
  ViewRecord v = worldMainView;
  v.drawList = clearList;
  drawListExecute(&v);
  v.drawList = worldRenderScene();
  drawListExecute(&v);
  grSstIdle();
  grBufferSwap(1);
  const uint16_t* fb = glideFrontBuffer();
  int pitch = glideBufferPitch();
  size_t clearPx = 0;
  uint16_t key = uint16_t(((pal[0] >> 3) << 11) | ((pal[1] >> 2) << 5) | (pal[2] >> 3));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) clearPx += fb[size_t(y) * size_t(pitch) + size_t(x)] == key;
  if (!glideDumpFrontBuffer(name)) return false;
  std::printf("demo-trackview: %s: %d objects visible (%d gathered), %.2f%% not covered\n", name, cam->visibleCount, cam->gatheredCount,
              100.0 * double(clearPx) / (640.0 * 480.0));
  return true;
}

bool viewTrack(int track, int every, bool low, bool tv, const std::string& data, const std::string& out) {
  // The tree may spell its folders in either case (the start-up data writes "levels\\japan").
  std::string lower = kTracks[track];
  for (char& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  std::string base = data + "/LEVELS/" + kTracks[track] + "/" + kTracks[track];
  for (const std::string& b : {data + "/levels/" + lower + "/" + kTracks[track], data + "/levels/" + kTracks[track] + "/" + kTracks[track],
                               data + "/LEVELS/" + lower + "/" + kTracks[track]})
    if (std::ifstream(b + ".PLC").good()) base = b;
  std::string texPath = base + ".TEX";
  if (!std::ifstream(texPath).good()) texPath = base.substr(0, base.size() - lower.size()) + lower + ".tex";
  std::vector<uint8_t> plc = readFile(base + ".PLC"), mshBytes = readFile(base + ".MSH"), tex = readFile(texPath),
                       col = readFile(base + ".COL"), shd = readFile(base + ".SHD");
  if (plc.size() < 4 || mshBytes.size() < 8 || tex.size() < 65536 || col.size() != 776 || shd.size() != 65536) {
    std::fprintf(stderr, "demo-trackview: %s: level files missing (run mkdata first)\n", kTracks[track]);
    return false;
  }
  datakit::WalkResult walk = datakit::walkSections(plc, mshBytes);
  if (!walk.error.empty()) {
    std::fprintf(stderr, "demo-trackview: %s: %s\n", kTracks[track], walk.error.c_str());
    return false;
  }
  std::vector<uint32_t> msh(mshBytes.size() / 4);
  std::memcpy(msh.data(), mshBytes.data(), msh.size() * 4);
  int32_t count = rd(plc, 0);

  WorldCamera* cam = worldInit();
  if (!cam || worldCreateGrid(51200, 51200, 1500) != 0) return false;
  worldMainView = ViewRecord{};
  worldMainView.clipX1 = 639;
  worldMainView.clipY1 = 479;
  worldSetProjection(640, 480);
  cam->xScale = cam->yScale = 425;
  cam->nearDistance = 10;
  uint8_t pal[768];
  std::memcpy(pal, col.data() + 8, 768);
  glideSetPalette(pal);
  texBuildRgb332(pal);
  worldShadeTable = shd.data();
  // The tile patches, as the loader copies them (destination tiles in source order).
  std::vector<uint8_t> tfx = readFile(base + ".TFX");
  if (!tfx.empty()) {
    const std::vector<int> tiles = mkdata::demoTracks()[size_t(track)].tfxTiles;
    for (size_t s = 0; s < tiles.size(); ++s)
      if (datakit::tileOffset(s) + 63 * 256 + 64 <= tfx.size()) datakit::copyTile(tex, size_t(tiles[s]), tfx, s);
  }
  int pages = int(std::min<size_t>(tex.size() / 65536, 16));
  for (int p = 0; p < pages; ++p) TextureIdTable[p] = texUploadPage(tex.data() + size_t(p) * 65536);

  // Re-centre road pieces as the loader does, and place every object.
  std::vector<ObjectHandle> handles(static_cast<size_t>(count));
  std::vector<double> sx, sy, sz;
  for (int32_t i = 0; i < count; ++i) {
    size_t o = 4 + 20 * size_t(i);
    uint32_t off = uint32_t(rd(plc, o)), kind = uint32_t(rd(plc, o + 4)) & 4095;
    int32_t px = rd(plc, o + 8), py = rd(plc, o + 12), pz = rd(plc, o + 16);
    if (meshFileCheck(msh.data(), msh.size(), off) != 1) {
      std::fprintf(stderr, "demo-trackview: %s: placement %d has a bad mesh\n", kTracks[track], i);
      return false;
    }
    uint32_t* mesh = msh.data() + off;
    if (kind <= 50) {
      uint32_t nv = mesh[0], np = mesh[1];
      int32_t* v = reinterpret_cast<int32_t*>(mesh + 2);
      for (uint32_t k = 0; k < nv; ++k) v[3 * k] += px, v[3 * k + 1] -= py, v[3 * k + 2] += pz;
      int64_t s[3] = {0, 0, 0}, n = 0;
      const uint32_t* rec = mesh + 2 + 3 * nv;
      for (int pass = 0; pass < 3 && n == 0; ++pass)
        for (uint32_t p = 0; p < np; ++p) {
          int code = int16_t(rec[11 * p] >> 16);
          bool take = pass == 0 ? (code < 40 && code >= 0 && (code % 10 <= 4 || code % 10 == 6)) : pass == 1 ? code < 40 : true;
          if (!take) continue;
          for (int k = 0; k < 3; ++k) {
            uint32_t vi = rec[11 * p + 1 + k];
            s[0] += v[3 * vi], s[1] += v[3 * vi + 1], s[2] += v[3 * vi + 2], ++n;
          }
        }
      int32_t q[3] = {int32_t(s[0] / n), int32_t(s[1] / n), int32_t(s[2] / n)};
      for (uint32_t k = 0; k < nv; ++k) v[3 * k] -= q[0], v[3 * k + 1] += q[1], v[3 * k + 2] -= q[2];
      px = q[0], py = q[1], pz = q[2];
    }
    if (kind >= 300 && kind < 350) continue;  // zones are never drawn
    prepareMesh(mesh, track);
    ObjectHandle& h = handles[size_t(i)];
    h = ObjectHandle{};
    h.x = px + 25600, h.y = py, h.z = pz + 25600;
    if (QU_CREATEOBJECT(&h, mesh, 0, int32_t(kind), 0, -1, 0) != 0 || QU_PLACEOBJECT(&h) != 0) {
      std::fprintf(stderr, "demo-trackview: %s: placement %d could not be placed\n", kTracks[track], i);
      return false;
    }
    (void)sx, (void)sy, (void)sz;
  }
  if (tv) {
    // The race's TV cameras: fixed position and angles, no aiming.
    const std::vector<datakit::TvCameraPlan> cams = mkdata::demoTracks()[size_t(track)].tvCameras;
    for (size_t k = 0; k < cams.size(); ++k) {
      cam->aimFlag = 0;
      cam->x = cams[k].x;
      cam->y = cams[k].y;
      cam->z = cams[k].z;
      cam->pitch = cams[k].pitch * 1800 / 3.14159265358979;
      cam->yaw = cams[k].heading * 1800 / 3.14159265358979;
      cam->roll = 0;
      char name[512];
      std::snprintf(name, sizeof name, "%s%strackview_%s_tv%zu.png", out.c_str(), out.empty() ? "" : "/", kTracks[track], k);
      if (!shoot(cam, pal, name)) return false;
    }
    worldFree();
    return true;
  }
  int sections = int(walk.markers.size());
  if (every <= 0) every = std::max(1, sections / 4);
  for (int s = 0; s < sections; s += every) {
    auto posOf = [&](int sec) {
      const ObjectHandle& h = handles[size_t(walk.markers[size_t(((sec % sections) + sections) % sections)])];
      return std::array<double, 3>{double(h.x), double(-h.y), double(h.z)};
    };
    auto a = posOf(s), b = posOf(s + 1);
    double dx = b[0] - a[0], dz = b[2] - a[2], len = std::max(1.0, std::hypot(dx, dz));
    dx /= len, dz /= len;
    cam->aimFlag = 1;
    // The chase pose: 200 behind, 400 up, about 42 degrees down; --low: a driver's eye.
    double back = low ? 300 : 200, up = low ? 170 : 400, ahead = low ? 1200 : 250;
    cam->x = a[0] - back * dx;
    cam->z = a[2] - back * dz;
    cam->y = a[1] + up;
    cam->targetX = int32_t(a[0] + ahead * dx);
    cam->targetY = int32_t(a[1]);
    cam->targetZ = int32_t(a[2] + 250 * dz);
    char name[512];
    std::snprintf(name, sizeof name, "%s%strackview_%s_%03d.png", out.c_str(), out.empty() ? "" : "/", kTracks[track], s);
    if (!shoot(cam, pal, name)) return false;
  }
  worldFree();
  return true;
}

ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = "demo-trackview";
  p.summary = "Chase-camera pictures of the generated tracks (trackview_<TRACK>_<SECTION>.png).";
  p.options = {
      {"track", "N", "only track N (0..6)", true, 0, 6},
      {"every", "N", "a picture every N sections (default: four per track)", true, 0, 100000},
      {"data", "DIR", "the data tree (default: the working directory)"},
      {"out", "DIR", "folder for the pictures (default: the working directory)"},
      {"low", "", "a low camera looking far ahead instead of the chase pose"},
      {"tv", "", "the track's three TV cameras instead (trackview_<TRACK>_tv<K>.png)"},
      {"headless", "", "accepted (the tool never opens a window)"},
  };
  p.add(glideOptions());
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  const int only = optionInt("track", -1), every = optionInt("every", 0);
  const bool low = optionFlag("low"), tv = optionFlag("tv");
  const std::string data = optionValue("data") ? optionValue("data") : ".";
  const std::string out = optionValue("out") ? optionValue("out") : "";
  memInit();
  GlideConfig cfg = glideDefaultConfig();
  glideConfigure(cfg);
  grGlideInit();
  if (!grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0)) {
    std::fprintf(stderr, "demo-trackview: the 3D card did not open\n");
    return 1;
  }
  grRenderBuffer(GR_BUFFER_BACKBUFFER);
  gfxPalettedTextures = 1;
  for (int t = 0; t < 7; ++t)
    if (only < 0 || only == t)
      if (!viewTrack(t, every, low, tv, data, out)) return 1;
  grSstWinClose();
  return 0;
}
