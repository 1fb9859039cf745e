// The cars as the menus and the result pages show them: each model's body and wheels merged into
// one mesh (the menu's 3D cars), and pictures drawn from those meshes in the race's own textures
// (the car page's pictures, the thumbnails), so that a car looks the same wherever it appears.
#pragma once
#include <cstdint>
#include <vector>

#include "datakit/carset.h"
#include "datakit/col.h"
#include "datakit/msh.h"
#include "datakit/pic.h"

namespace mkdata {

// Model m's body with its four wheels in place, in the body's frame (+x forward, y down).
std::vector<datakit::MshMesh> mergedCarMeshes(const datakit::CarSet& set);

struct CarView {
  double yawDegrees = 25;    // front turned toward the viewer
  double pitchDegrees = 18;  // seen from above
  double zoom = 1.0;         // 1: the car fills the picture's width or height
  bool ghost = false;        // pale and bluish, the time trial's ghost car
};

// Model m in a w x h picture with colour 0 around it; colours only from `allowed` (indices of
// `palette`), so that a picture drawn in several palettes keeps its colours.
datakit::Picture carPicture(const datakit::CarSet& set, int model, int w, int h, const CarView& view,
                            const datakit::Palette& palette, const std::vector<uint8_t>& allowed);

// Indices that mean the same colour in every palette of the plan and draw through the palette
// (16 and up): the cars', the effects' and the fixed ones.
std::vector<uint8_t> sharedPictureColours();

}  // namespace mkdata
