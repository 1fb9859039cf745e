// The menus' backdrop data: the art of the menu texture file (16 pages) and the backdrop
// animation, a slow looping flight along a valley compiled frame by frame from a small 3D scene
// (terrain, lake, river and waterfall, forest, road and its bridge, lamps, a sign, a cabin and its
// smoke) into a 2D vector animation.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "datakit/col.h"
#include "datakit/pfm.h"
#include "datakit/psq.h"

namespace mkdata {

constexpr int kMenuFlightPeriod = 339;  // frames of one loop; the file holds one more (= frame 0)
constexpr int kMenuFlightFrames = kMenuFlightPeriod + 1;

// CANADA.TEX: 16 pages in the given palette. Keyed cells hold art with colour-0 gaps; page 5's
// cells 5..8 a pattern the level's tile patch replaces.
std::vector<uint8_t> menuTexturePages(const datakit::Palette& palette);

// The valley's ground, world units, y up: one mesh of rings round the lake. The ring road is one
// row of it, the river two of its columns from a spring down over a cliff and under the road into
// the lake, the lake its inner rows.
enum class MenuSurface { kLand, kRoad, kWater, kFall };  // kFall: water with the fall's sheet over it
struct MenuGroundTriangle {
  std::array<std::array<double, 3>, 3> p;
  MenuSurface surface;
  datakit::PfmTriangleDef texels;  // corner texels in the order of p, and the page
};
constexpr double kMenuRoadRadius = 1150.0;   // the road's middle line
constexpr double kMenuRoadHalfWidth = 75.0;
constexpr double kMenuLakeLevel = 40.0;
std::vector<MenuGroundTriangle> menuValleyGround();

// The backdrop's built pieces besides the ground, world units, y up: the sign by the road (its
// board and its two posts) and the bridge's two parapets where the road crosses the river.
enum class MenuPieceKind { kSignBoard, kSignPost, kParapet };
struct MenuPiece {
  MenuPieceKind kind;
  int index;  // which post; which parapet (0 on the road's inner edge)
  std::vector<std::array<std::array<double, 3>, 3>> triangles;
  std::vector<datakit::PfmTriangleDef> texels;  // a textured piece's, triangle by triangle
};
std::vector<MenuPiece> menuValleyPieces();

// The backdrop's sprites by what they show. Each kind is drawn as its layers, in order, at one
// place and one scale: the effect pages' cells each have their own blend (additive, darkening or
// translucent), and a darkening layer under lightening ones of the same cell blends the
// picture toward a colour, which no single cell does.
enum class MenuSpriteRole { kLamp, kSmoke, kDarkSmoke, kTreeShadow, kSparkle, kBird };
struct MenuSpriteKind {
  MenuSpriteRole role;
  std::vector<datakit::PfmSpriteDef> layers;  // the file's sprite definitions, in this order
};
// Every kind, in the order of the file's definitions (the layers of one kind follow each other).
std::vector<MenuSpriteKind> menuSpriteKinds();

struct MenuFlight {
  std::vector<uint8_t> file;  // the animation
  int frames = 0;
  std::vector<datakit::PsqEntry> playList;
  size_t largestFramePayload = 0;
};
MenuFlight buildMenuFlight(const datakit::Palette& palette);

}  // namespace mkdata
