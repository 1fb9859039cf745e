// demo-trackview: chase-camera pictures of the generated tracks, drawn by the engine's world pass
// from the level files as the race reads them (the scene of tools/mkdata/level_scene.h). Writes
// trackview_<TRACK>_<SECTION>.png for a few sections of each track and prints how much of each
// picture no triangle covered and how many commands were drawn from points behind the camera.
//   --track N     only track N (0..6)
//   --every N     a picture every N sections (default: four per track)
//   --data DIR    the data tree (default: the working directory)
//   --out DIR     folder for the pictures (default: the working directory)
//   --low         a low camera looking far ahead instead of the chase pose
//   --tv          the track's three TV cameras instead (trackview_<TRACK>_tv<K>.png)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "datakit/track.h"
#include "engine/core/maths.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "tools/common/out_folder.h"
#include "tools/mkdata/level_scene.h"
#include "tools/mkdata/tracks.h"

namespace {

const char* const kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

// Screen points of the vertices the camera has behind it, as the transform projected them (depth
// raised to the near plane). Worked out here in double precision from the objects and the camera,
// not from the engine's own bookkeeping, while the projected vertices are still in place.
std::set<std::pair<int32_t, int32_t>> verticesBehind() {
  std::set<std::pair<int32_t, int32_t>> at;
  const WorldCamera& c = *worldCamera;
  int32_t m[9];
  worldCameraMatrix(m);
  const double r6 = m[6] / 16384.0, r7 = m[7] / 16384.0, r8 = m[8] / 16384.0;
  const double tenth = kPi / 1800.0;
  for (int32_t i = 0; i < c.visibleCount; ++i) {
    const WorldObject* o = worldVisible[i];
    const Mesh* mesh = worldObjectVertices[i].mesh;
    if (!mesh) continue;
    const double a1 = -o->angle1 * tenth, a2 = -o->angle2 * tenth, a3 = o->angle3 * tenth;
    const double sa = std::sin(a1), ca = std::cos(a1), sb = std::sin(a2), cb = std::cos(a2), sc = std::sin(a3),
                 cc = std::cos(a3);
    // The object's rotation of a mesh vertex (y down) into the world (y up).
    const double col0[3] = {sc * sa * sb + cb * cc, -ca * sc, sc * sa * cb - sb * cc};
    const double col1[3] = {cc * sa * sb - cb * sc, -ca * cc, cc * sa * cb + sb * sc};
    const double col2[3] = {ca * sb, sa, ca * cb};
    const int32_t* v = meshVertices(mesh);
    for (uint32_t k = 0; k < meshVertexCount(mesh); ++k, v += 3) {
      double p[3];
      for (int j = 0; j < 3; ++j) p[j] = v[0] * col0[j] + v[1] * col1[j] + v[2] * col2[j];
      const double depth = r6 * (o->x + p[0] - c.x) + r7 * (o->y + p[1] - c.y) + r8 * (o->z + p[2] - c.z);
      // A unit behind is far enough to be sure of the side; nearer ones project almost right.
      if (depth < -1.0) at.insert({worldObjectVertices[i].first[k].x, worldObjectVertices[i].first[k].y});
    }
  }
  return at;
}

// World commands in the draw list with a corner at one of those points: drawn from a projection
// of a point behind the camera.
int drawnFromBehind(const std::set<std::pair<int32_t, int32_t>>& behind) {
  int n = 0;
  for (DrawList l = worldDrawList; l && *l; ++l) {
    const DrawWord* cmd = *l;
    std::vector<std::pair<DrawWord, DrawWord>> corners;
    switch (cmd[0]) {
      case DRAW_POINT: case DRAW_SHADED_POINT: corners = {{cmd[1], cmd[2]}}; break;
      case DRAW_SPRITE: case DRAW_ADDITIVE_SPRITE: case DRAW_SHADOW_SPRITE: corners = {{cmd[3], cmd[4]}}; break;
      case DRAW_LINE: case DRAW_BRIGHT_LINE: corners = {{cmd[1], cmd[2]}, {cmd[3], cmd[4]}}; break;
      case DRAW_FLAT: case DRAW_TRANSLUCENT: case DRAW_ADDITIVE:
        corners = {{cmd[1], cmd[2]}, {cmd[3], cmd[4]}, {cmd[5], cmd[6]}};
        break;
      default: corners = {{cmd[1], cmd[2]}, {cmd[6], cmd[7]}, {cmd[11], cmd[12]}}; break;
    }
    for (const auto& [x, y] : corners)
      if (behind.count({int32_t(x), int32_t(y)})) {
        ++n;
        break;
      }
  }
  return n;
}

// Draws the scene from the camera as placed and writes the picture with its uncovered share (a
// pixel left at the key colour 0 was covered by nothing) and the count of commands drawn from
// behind the camera.
bool shoot(mkdata::LevelScene& scene, const char* name) {
  WorldCamera* cam = scene.camera();
  std::set<std::pair<int32_t, int32_t>> behind;
  scene.render(640, 480, [&] { behind = verticesBehind(); });
  const int fromBehind = drawnFromBehind(behind);
  const uint16_t* fb = glideFrontBuffer();
  const int pitch = glideBufferPitch();
  const uint8_t* pal = scene.palette();
  size_t clearPx = 0;
  const uint16_t key = uint16_t(((pal[0] >> 3) << 11) | ((pal[1] >> 2) << 5) | (pal[2] >> 3));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) clearPx += fb[size_t(y) * size_t(pitch) + size_t(x)] == key;
  if (!glideDumpFrontBuffer(name)) {
    std::fprintf(stderr, "demo-trackview: cannot write %s\n", name);
    return false;
  }
  std::printf("demo-trackview: %s: %d objects visible (%d gathered), %.2f%% not covered, %d drawn from behind\n",
              name, cam->visibleCount, cam->gatheredCount, 100.0 * double(clearPx) / (640.0 * 480.0), fromBehind);
  return true;
}

bool viewTrack(int track, int every, bool low, bool tv, const std::string& data, const std::string& out) {
  mkdata::LevelScene scene;
  std::string error;
  if (!scene.load(data, track, false, &error)) {
    std::fprintf(stderr, "demo-trackview: %s (run mkdata first)\n", error.c_str());
    return false;
  }
  WorldCamera* cam = scene.camera();
  if (tv) {
    // The race's TV cameras: fixed position and angles, no aiming.
    const std::vector<datakit::TvCameraPlan> cams = mkdata::demoTracks()[size_t(track)].tvCameras;
    for (size_t k = 0; k < cams.size(); ++k) {
      cam->aimFlag = 0;
      cam->x = cams[k].x;
      cam->y = cams[k].y;
      cam->z = cams[k].z;
      cam->pitch = cams[k].pitch * 1800 / kPi;
      cam->yaw = cams[k].heading * 1800 / kPi;
      cam->roll = 0;
      char name[512];
      std::snprintf(name, sizeof name, "%s%strackview_%s_tv%zu.png", out.c_str(), out.empty() ? "" : "/", kTracks[track], k);
      if (!shoot(scene, name)) return false;
    }
    return true;
  }
  const auto& markers = scene.markers();
  const int sections = int(markers.size());
  if (every <= 0) every = std::max(1, sections / 4);
  for (int s = 0; s < sections; s += every) {
    const auto& a = markers[size_t(s)];
    const auto& b = markers[size_t((s + 1) % sections)];
    double dx = b[0] - a[0], dz = b[2] - a[2], len = std::max(1.0, std::hypot(dx, dz));
    dx /= len, dz /= len;
    cam->aimFlag = 1;
    // The chase pose: 200 behind, 400 up, about 42 degrees down; --low: a driver's eye.
    const double back = low ? 300 : 200, up = low ? 170 : 400, ahead = low ? 1200 : 250;
    cam->x = a[0] - back * dx;
    cam->z = a[2] - back * dz;
    cam->y = a[1] + up;
    cam->targetX = int32_t(a[0] + ahead * dx);
    cam->targetY = int32_t(a[1]);
    cam->targetZ = int32_t(a[2] + 250 * dz);
    char name[512];
    std::snprintf(name, sizeof name, "%s%strackview_%s_%03d.png", out.c_str(), out.empty() ? "" : "/", kTracks[track], s);
    if (!shoot(scene, name)) return false;
  }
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
      {"out", "DIR", "folder for the pictures, made when missing (default: the working directory)"},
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
  if (!makeOutFolder("demo-trackview", out)) return 1;
  if (!mkdata::LevelScene::openBoard(glideDefaultConfig())) {
    std::fprintf(stderr, "demo-trackview: the 3D card did not open\n");
    return 1;
  }
  for (int t = 0; t < 7; ++t)
    if (only < 0 || only == t)
      if (!viewTrack(t, every, low, tv, data, out)) return 1;
  mkdata::LevelScene::closeBoard();
  return 0;
}
