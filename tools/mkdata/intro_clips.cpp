#include "tools/mkdata/intro_clips.h"

#include <algorithm>
#include <cmath>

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

// The markers' line turns at each marker: a pose takes its heading over a stretch either side of
// its point and its lane across that heading, so that cars and cameras turn smoothly rather than
// snap round each marker (and, off the middle of the road, jump sideways).
constexpr double kTurnStretch = 60;

IntroCar pose(const LevelScene& scene, int model, double distance, double side) {
  const std::array<double, 3> back = scene.along(distance - kTurnStretch, 0, nullptr),
                              ahead = scene.along(distance + kTurnStretch, 0, nullptr),
                              middle = scene.along(distance, 0, nullptr);
  const double heading = std::atan2(ahead[2] - back[2], ahead[0] - back[0]);
  return {model, {middle[0] - side * std::sin(heading), middle[1], middle[2] + side * std::cos(heading)}, heading};
}

// Every camera looks down far enough that the top of its picture stays below the horizon (the
// scenes have no sky: past the ground the picture is black), stands clear of the scenery and the
// cars, and the cars keep clear of each other.
const std::vector<Shot>& shots() {
  static const std::vector<Shot> kShots = {
      // Over CANADA's first bends, the pack ahead; high enough that the trees on the verge are
      // seen whole rather than cut off by the top of the picture beside the camera.
      {{"marvolin\\data\\vnt1.cdp", 0}, Camera::Flight, 200, 30, 0, 560, -220, 650,
       {{0, 500, 31, -70}, {3, 590, 32, 60}, {5, 770, 33, -5}, {9, 950, 34, 60}}},
      // The grid on USA, lanes and rows as far apart as the race's, seen from ahead and above: the
      // lights go out and the cars come on and pass below the camera.
      {{"marvolin\\data\\vnt2.cdp", 1}, Camera::Fixed, 600, 0, 0, 300, 0, -600,
       {{1, 0, 0, -60}, {4, 0, 0, 60}, {2, -180, 0, -60}, {7, -180, 0, 60}, {10, -360, 0, -60}, {6, -360, 0, 60}},
       16},
      // CARIB: a camera above the roadside as three cars pass.
      {{"marvolin\\data\\skd3_0.cdp", 2}, Camera::Fixed, 900, 0, 0, 420, 300, 60,
       {{8, 30, 36, -50}, {0, -60, 38, 50}, {3, -180, 37, -50}}},
      // AUSTRIA's snow behind the leader.
      {{"marvolin\\data\\skd3_1.cdp", 4}, Camera::Chase, 0, 0, 420, 300, 0, 460,
       {{5, 1200, 36, 10}, {9, 1500, 35, -30}, {1, 1750, 36, 30}}},
      // JAPAN from high above a bend.
      {{"marvolin\\data\\skd3_2.cdp", 6}, Camera::Fixed, 1500, 0, 0, 620, 420, 0,
       {{10, 560, 40, -55}, {4, 400, 39, 55}, {7, 220, 41, -55}, {2, 50, 40, 55}}},
      // ICELAND's line, seen from beyond it over the gantry's banner: the winner and the pack cross
      // it.
      {{"marvolin\\data\\skd3_3.cdp", 5}, Camera::Fixed, 450, 0, 0, 650, -120, -650,
       {{3, -1000, 40, 0}, {6, -1250, 39, -60}, {0, -1370, 39, 60}, {8, -1600, 38, 0}}},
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
      frame.cars.push_back(pose(scene, r.model, d, r.side));
      at.push_back(d);
    }
    const double road = s.camera == Camera::Flight ? s.at + s.speed * step
                        : s.camera == Camera::Chase  ? at[size_t(s.at)] - s.back
                                                     : s.at;
    frame.eye = pose(scene, 0, road, s.side).at;
    frame.eye[1] += s.up;
    frame.aim = pose(scene, 0, s.camera == Camera::Fixed ? s.at + s.ahead : road + s.ahead, 0).at;
    frames.push_back(frame);
  }
  return frames;
}

}  // namespace mkdata
