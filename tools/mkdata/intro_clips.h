// The six intro clips' plan: for every frame, where the camera stands and looks and where each
// car stands on the clip's track. gen_intro draws and codes the frames; the tests check the plan.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

namespace mkdata {

class LevelScene;

constexpr int kIntroClipFrames = 88;

struct IntroCar {
  int model;                  // 0..10
  std::array<double, 3> at;   // world x, height, z
  double heading;             // radians, as LevelScene::along gives it
};

struct IntroFrame {
  std::array<double, 3> eye, aim;
  std::vector<IntroCar> cars;
};

struct IntroClip {
  const char* path;  // the game's name of the clip file
  int track;         // 0..6
};

const std::vector<IntroClip>& introClips();

// Clip k's frames over its track, loaded with its cars in `scene`.
std::vector<IntroFrame> introFrames(const LevelScene& scene, size_t k);

}  // namespace mkdata
