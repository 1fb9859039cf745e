#include "tools/mkdata/intro_clips.h"

#include <algorithm>

#include "tools/mkdata/level_scene.h"

namespace mkdata {
namespace {

// Each shot's action is told in 48 steps (speeds are per step), shown over the clip's frames.
constexpr double kSteps = 48.0;

struct Racer {
  int model;
  double start, speed, side;  // distance along the lap at the start, units per step, lane
};

enum class Camera { Flight, Fixed, Chase };

struct Shot {
  IntroClip clip;
  Camera camera;
  double at;              // Flight: start distance; Fixed: the camera's place; Chase: the racer followed
  double speed;           // Flight: units per step
  double back, up, side;  // camera offsets: behind the racer (Chase), above, to the right
  double ahead;           // the aim: this far along the road from the camera's place
  std::vector<Racer> racers;
  int holdFrames = 0;    // racers stand still this many steps (the grid)
};

const std::vector<Shot>& shots() {
  static const std::vector<Shot> kShots = {
      // Over CANADA's first bends, the pack ahead.
      {{"marvolin\\data\\vnt1.cdp", 0}, Camera::Flight, 0, 30, 0, 230, 0, 420,
       {{0, 210, 31, -55}, {3, 280, 32, 50}, {5, 400, 33, -10}, {9, 520, 34, 55}}},
      // The grid on USA: two by two, seen from ahead; the lights go out and they come on.
      {{"marvolin\\data\\vnt2.cdp", 1}, Camera::Fixed, 420, 0, 0, 170, 0, -420,
       {{1, 0, 0, -45}, {4, 0, 0, 45}, {2, -110, 0, -45}, {7, -110, 0, 45}, {10, -220, 0, -45}, {6, -220, 0, 45}},
       16},
      // CARIB: a camera above the roadside as three cars pass.
      {{"marvolin\\data\\skd3_0.cdp", 2}, Camera::Fixed, 900, 0, 0, 420, 300, 60,
       {{8, 150, 36, -25}, {0, 60, 38, 20}, {3, -60, 37, -10}}},
      // AUSTRIA's snow behind the leader.
      {{"marvolin\\data\\skd3_1.cdp", 4}, Camera::Chase, 0, 0, 420, 260, 0, 560,
       {{5, 1200, 36, 10}, {9, 1420, 35, -20}, {1, 1600, 36, 25}}},
      // JAPAN from high above a bend.
      {{"marvolin\\data\\skd3_2.cdp", 6}, Camera::Fixed, 1500, 0, 0, 620, 420, 0,
       {{10, 760, 40, -45}, {4, 600, 39, 40}, {7, 420, 41, -10}, {2, 250, 40, 50}}},
      // ICELAND's line: the winner and the pack cross it.
      {{"marvolin\\data\\skd3_3.cdp", 5}, Camera::Fixed, -260, 0, 0, 330, -300, 260,
       {{3, -900, 40, 0}, {6, -1080, 39, -60}, {0, -1200, 39, 60}, {8, -1450, 38, 0}}},
  };
  return kShots;
}

}  // namespace

const std::vector<IntroClip>& introClips() {
  static const std::vector<IntroClip> kClips = [] {
    std::vector<IntroClip> c;
    for (const Shot& s : shots()) c.push_back(s.clip);
    return c;
  }();
  return kClips;
}

std::vector<IntroFrame> introFrames(const LevelScene& scene, size_t k) {
  const Shot& s = shots().at(k);
  std::vector<IntroFrame> frames;
  for (int f = 0; f < kIntroClipFrames; ++f) {
    IntroFrame frame;
    const double step = f * kSteps / kIntroClipFrames;
    const double moving = std::max(0.0, step - s.holdFrames);
    std::vector<double> at;
    for (const Racer& r : s.racers) {
      // From the grid the cars pull away, faster every frame.
      const double run = s.holdFrames ? 0.7 * moving * moving : r.speed * step;
      const double d = r.start + run;
      IntroCar car{r.model, {}, 0};
      car.at = scene.along(d, r.side, &car.heading);
      frame.cars.push_back(car);
      at.push_back(d);
    }
    const double road = s.camera == Camera::Flight ? s.at + s.speed * step
                        : s.camera == Camera::Chase  ? at[size_t(s.at)] - s.back
                                                     : s.at;
    frame.eye = scene.along(road, s.side, nullptr);
    frame.eye[1] += s.up;
    frame.aim = scene.along(s.camera == Camera::Fixed ? s.at + s.ahead : road + s.ahead, 0, nullptr);
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace mkdata
