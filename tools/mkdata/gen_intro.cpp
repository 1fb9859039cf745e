// The six intro clips: scenes of the generated tracks with the car set's cars, drawn by the
// engine's world pass at twice the clips' 320 x 200 and halved, then coded as CDP clips in the
// track's palette. The pass sizes its sprites for a picture of the race's width whatever the
// projection: drawn at 320 x 200 the trees would stand twice their size beside the road. A
// flight along a track, the grid, cars passing three cameras and a finish, 88 frames each: the
// intro shows about 15 frames a second and times its fade to white for the last clip's end, so the
// six fill its 35 s (shorter clips end it with a cut from the picture to white).
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/cdp.h"
#include "datakit/col.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/intro_clips.h"
#include "tools/mkdata/level_scene.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The race gathers the cells of a footprint ahead of its low cameras. An object is found in the
// cell of its origin alone, so a ground tile whose middle lies outside the footprint is not drawn
// even where it fills the view: the clips' cameras, higher and looking farther, gather a square
// of cells as wide as the world (200 cells of 256), reaching two thirds of it ahead.
constexpr int kGatherCells = 200;

bool drawClip(const std::string& root, size_t k) {
  const mkdata::IntroClip& c = mkdata::introClips()[k];
  mkdata::LevelScene scene;
  std::string error;
  if (!scene.load(root, c.track, true, &error)) {
    std::fprintf(stderr, "intro: %s\n", error.c_str());
    return false;
  }
  const std::vector<mkdata::IntroFrame> frames = mkdata::introFrames(scene, k);
  std::vector<int> cars;
  for (const mkdata::IntroCar& car : frames.front().cars) cars.push_back(scene.addCar(car.model));
  WorldCamera* cam = scene.camera();
  std::vector<std::vector<uint8_t>> pictures;
  for (const mkdata::IntroFrame& f : frames) {
    for (size_t i = 0; i < cars.size(); ++i) scene.place(cars[i], f.cars[i].at, f.cars[i].heading);
    cam->aimFlag = 1;
    cam->gatherSquare = kGatherCells;
    cam->x = f.eye[0];
    cam->z = f.eye[2];
    cam->y = f.eye[1];
    cam->targetX = int32_t(f.aim[0]);
    cam->targetY = int32_t(f.aim[1]);
    cam->targetZ = int32_t(f.aim[2]);
    pictures.push_back(scene.drawSmoothed(kWidth, kHeight));
  }
  datakit::Palette palette;
  for (int i = 0; i < 256; ++i)
    palette[size_t(i)] = {scene.palette()[3 * i], scene.palette()[3 * i + 1], scene.palette()[3 * i + 2]};
  const std::vector<uint8_t> clip = datakit::encodeCdp(palette, pictures, 0);
  if (!datakit::writeFile(mkdata::caseKeptPath(root, c.path), clip)) {
    std::fprintf(stderr, "intro: cannot write %s\n", c.path);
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
  for (size_t k = 0; k < mkdata::introClips().size(); ++k) ok = ok && drawClip(root, k);
  mkdata::LevelScene::closeBoard();
  if (ok) std::printf("mkdata: intro, %zu clips of %d frames\n", mkdata::introClips().size(), mkdata::kIntroClipFrames);
  return ok;
}

}  // namespace

QX_MKDATA_GENERATOR("intro clips", 75, generateIntro);
