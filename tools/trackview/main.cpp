// demo-trackview: chase-camera pictures of the generated tracks, drawn by the engine's world pass
// from the level files as the race reads them (the scene of tools/mkdata/level_scene.h). Writes
// trackview_<TRACK>_<SECTION>.png for a few sections of each track and prints how much of each
// picture no triangle covered.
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
#include <string>
#include <vector>

#include "datakit/track.h"
#include "engine/core/maths.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "tools/mkdata/level_scene.h"
#include "tools/mkdata/tracks.h"

namespace {

const char* const kTracks[7] = {"CANADA", "USA", "CARIB", "BRAZIL", "AUSTRIA", "ICELAND", "JAPAN"};

// Draws the scene from the camera as placed and writes the picture with its uncovered share (a
// pixel left at the key colour 0 was covered by nothing).
bool shoot(mkdata::LevelScene& scene, const char* name) {
  WorldCamera* cam = scene.camera();
  scene.render(640, 480);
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
  std::printf("demo-trackview: %s: %d objects visible (%d gathered), %.2f%% not covered\n", name, cam->visibleCount,
              cam->gatheredCount, 100.0 * double(clearPx) / (640.0 * 480.0));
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
