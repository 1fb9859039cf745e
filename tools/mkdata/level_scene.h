// A generated track set up in the engine's world as the race reads it (placements, meshes,
// textures with their tile patches, palette, shade table; road pieces re-centred, textured
// triangles given their cells' draw kinds), with the car set's cars beside it, for pictures drawn
// by the engine's world pass: the intro clips and the track views.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"

namespace mkdata {

class LevelScene {
 public:
  // Opens the headless 3D board the scenes draw on (once per program).
  static bool openBoard(const GlideConfig& cfg = GlideConfig{});
  static void closeBoard();

  // Loads track `track` (0..6) from the data tree at `root` into a fresh world; with `cars`,
  // also the car set's meshes and pages (CARS\CARS.MSH, .PLC and .TEX). False with `error` set
  // when a file is missing or bad.
  bool load(const std::string& root, int track, bool cars, std::string* error);
  ~LevelScene();

  WorldCamera* camera() const { return camera_; }
  const uint8_t* palette() const { return palette_.data(); }  // 768 bytes
  // The track's section markers, as world points (x, height up, z), in driving order.
  const std::vector<std::array<double, 3>>& markers() const { return markers_; }
  // A point `distance` along the markers' line (wrapping round the lap), `side` to the right of
  // it, and the heading there (radians, 0 = +x, turning toward +z).
  std::array<double, 3> along(double distance, double side, double* heading) const;
  double lapLength() const { return lapLength_; }

  // Adds a car of model m (0..10) and returns its index for place().
  int addCar(int model);
  // Puts car i at a world point, heading in radians as along() gives it.
  void place(int car, const std::array<double, 3>& at, double heading);
  // Draws the scene into the w x h rectangle at the board's top left and shows it (the front
  // buffer holds it). `afterEmit`, when given, runs between the world pass's emission and its
  // flattening, while the projected vertices are still in place.
  void render(int width, int height, const std::function<void()>& afterEmit = {});
  // The same, returned as colour indices of the track's palette.
  std::vector<uint8_t> draw(int width, int height);
  // Drawn at twice the size and halved, each pixel the mean of its four: edges and the texels of
  // things seen close up come out smoothed.
  std::vector<uint8_t> drawSmoothed(int width, int height);

  // How near a world point comes to what the level draws: its triangles, and its sprites as
  // balls of the size they are drawn at in a picture 640 wide. For the checks that no camera
  // stands in or against scenery.
  struct Nearest {
    double distance = 1e30;
    int placement = -1, kind = -1;  // the placement it belongs to, and that placement's kind
  };
  Nearest nearestSurface(const std::array<double, 3>& point) const;
  // Model m's box, wheels included, in its own frame: x forward, y up, z to the side.
  struct Box {
    std::array<double, 3> lo{}, hi{};
  };
  Box carBox(int model) const;

 private:
  datakit::Palette trackPalette() const;
  void gatherSurfaces();

  // A placement's drawn surfaces in world points (x, height up, z), inside their bounds.
  struct Surface {
    int placement, kind;
    std::array<double, 3> lo, hi;
    std::vector<std::array<std::array<double, 3>, 3>> triangles;
    std::vector<std::array<double, 4>> balls;  // sprites: centre and radius
  };
  std::vector<Surface> surfaces_;

  WorldCamera* camera_ = nullptr;
  bool world_ = false;
  std::vector<uint8_t> palette_, shade_, plc_, tex_, carTex_, carMsh_;
  std::vector<uint32_t> msh_, carMeshes_;
  std::vector<uint32_t> carMeshAt_;  // word offset in carMeshes_ of each model's merged mesh
  std::vector<ObjectHandle> handles_, cars_;
  std::vector<std::array<double, 3>> markers_;
  std::vector<double> cumulative_;
  double lapLength_ = 0;
  std::vector<int16_t> nearest_;  // RGB565 -> palette index + 1, filled as met
};

}  // namespace mkdata
