// The six intro clips: scenes of the generated tracks with the car set's cars, drawn by the
// engine's world pass at twice the clips' 320 x 200 and halved, then coded as CDP clips in the
// track's palette. The pass sizes its sprites for a picture of the race's width whatever the
// projection: drawn at 320 x 200 the trees would stand twice their size beside the road. A
// flight along a track, the grid, cars passing three cameras and a finish, 88 frames each: the
// intro shows about 15 frames a second and times its fade to white for the last clip's end, so the
// six fill its 35 s (shorter clips end it with a cut from the picture to white).
#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/cdp.h"
#include "datakit/col.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/level_scene.h"

namespace {

constexpr int kWidth = 320, kHeight = 200, kFrames = 88;
// Each shot's action is told in 48 steps (speeds are per step), shown over the clip's frames.
constexpr double kSteps = 48.0;

struct Racer {
  int model;
  double start, speed, side;  // distance along the lap at the start, units per step, lane
};

enum class Camera { Flight, Fixed, Chase };

struct Shot {
  const char* path;
  int track;
  Camera camera;
  double at;              // Flight: start distance; Fixed: the camera's place; Chase: the racer followed
  double speed;           // Flight: units per step
  double back, up, side;  // camera offsets: behind the racer (Chase), above, to the right
  double ahead;           // the aim: this far along the road from the camera's place
  std::vector<Racer> racers;
  int holdFrames = 0;    // racers stand still this many steps (the grid)
};

const Shot kShots[6] = {
    // Over CANADA's first bends, the pack ahead.
    {"marvolin\\data\\vnt1.cdp", 0, Camera::Flight, 0, 30, 0, 230, 0, 420,
     {{0, 210, 31, -55}, {3, 280, 32, 50}, {5, 400, 33, -10}, {9, 520, 34, 55}}},
    // The grid on USA: two by two, seen from ahead; the lights go out and they come on.
    {"marvolin\\data\\vnt2.cdp", 1, Camera::Fixed, 420, 0, 0, 170, 0, -420,
     {{1, 0, 0, -45}, {4, 0, 0, 45}, {2, -110, 0, -45}, {7, -110, 0, 45}, {10, -220, 0, -45}, {6, -220, 0, 45}},
     16},
    // CARIB: a camera above the roadside as three cars pass.
    {"marvolin\\data\\skd3_0.cdp", 2, Camera::Fixed, 900, 0, 0, 420, 300, 60,
     {{8, 150, 36, -25}, {0, 60, 38, 20}, {3, -60, 37, -10}}},
    // AUSTRIA's snow behind the leader.
    {"marvolin\\data\\skd3_1.cdp", 4, Camera::Chase, 0, 0, 420, 260, 0, 560,
     {{5, 1200, 36, 10}, {9, 1420, 35, -20}, {1, 1600, 36, 25}}},
    // JAPAN from high above a bend.
    {"marvolin\\data\\skd3_2.cdp", 6, Camera::Fixed, 1500, 0, 0, 620, 420, 0,
     {{10, 760, 40, -45}, {4, 600, 39, 40}, {7, 420, 41, -10}, {2, 250, 40, 50}}},
    // ICELAND's line: the winner and the pack cross it.
    {"marvolin\\data\\skd3_3.cdp", 5, Camera::Fixed, -260, 0, 0, 330, -300, 260,
     {{3, -900, 40, 0}, {6, -1080, 39, -60}, {0, -1200, 39, 60}, {8, -1450, 38, 0}}},
};

bool drawShot(const std::string& root, const Shot& s) {
  mkdata::LevelScene scene;
  std::string error;
  if (!scene.load(root, s.track, true, &error)) {
    std::fprintf(stderr, "intro: %s\n", error.c_str());
    return false;
  }
  std::vector<int> cars;
  for (const Racer& r : s.racers) cars.push_back(scene.addCar(r.model));
  WorldCamera* cam = scene.camera();
  std::vector<std::vector<uint8_t>> pictures;
  for (int f = 0; f < kFrames; ++f) {
    const double step = f * kSteps / kFrames;
    const double moving = std::max(0.0, step - s.holdFrames);
    std::vector<double> at;
    for (size_t k = 0; k < s.racers.size(); ++k) {
      const Racer& r = s.racers[k];
      // From the grid the cars pull away, faster every frame.
      const double run = s.holdFrames ? 0.7 * moving * moving : r.speed * step;
      const double d = r.start + run;
      double heading = 0;
      const std::array<double, 3> point = scene.along(d, r.side, &heading);
      scene.place(cars[k], point, heading);
      at.push_back(d);
    }
    const double road = s.camera == Camera::Flight ? s.at + s.speed * step
                        : s.camera == Camera::Chase  ? at[size_t(s.at)] - s.back
                                                     : s.at;
    double heading = 0;
    const std::array<double, 3> eye = scene.along(road, s.side, &heading);
    const std::array<double, 3> aim =
        scene.along(s.camera == Camera::Fixed ? s.at + s.ahead : road + s.ahead, 0, nullptr);
    cam->aimFlag = 1;
    cam->x = eye[0];
    cam->z = eye[2];
    cam->y = eye[1] + s.up;
    cam->targetX = int32_t(aim[0]);
    cam->targetY = int32_t(aim[1]);
    cam->targetZ = int32_t(aim[2]);
    pictures.push_back(scene.drawSmoothed(kWidth, kHeight));
  }
  datakit::Palette palette;
  for (int i = 0; i < 256; ++i)
    palette[size_t(i)] = {scene.palette()[3 * i], scene.palette()[3 * i + 1], scene.palette()[3 * i + 2]};
  const std::vector<uint8_t> clip = datakit::encodeCdp(palette, pictures, 0);
  if (!datakit::writeFile(mkdata::caseKeptPath(root, s.path), clip)) {
    std::fprintf(stderr, "intro: cannot write %s\n", s.path);
    return false;
  }
  return true;
}

bool generateIntro(const std::string& root) {
  if (!mkdata::LevelScene::openBoard()) {
    std::fprintf(stderr, "intro: the 3D board did not open\n");
    return false;
  }
  bool ok = true;
  for (const Shot& s : kShots) ok = ok && drawShot(root, s);
  mkdata::LevelScene::closeBoard();
  if (ok) std::printf("mkdata: intro, %zu clips of %d frames\n", std::size(kShots), kFrames);
  return ok;
}

}  // namespace

QX_MKDATA_GENERATOR("intro clips", 75, generateIntro);
