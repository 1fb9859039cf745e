// The track generator: from a description (a closed centre line through control points, road
// width, surfaces, forks and landmarks) to a race's level files (.PLC, .MSH, .TEX, .TFX, .COL,
// .SHD, .TAB, .PAN, .POS, .SRF, .TRI, .PIC) and a model of what it built (sections, gates, ground)
// for checks and maps. A description that cannot make a drivable track is refused with a message
// naming the track and the place. Its stages are in track_stages.h.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "datakit/plc.h"
#include "datakit/tri.h"

namespace datakit {

class TrackRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ControlPoint {
  double x, z;  // drawing units; the generator scales the loop to its length
  double h;     // road height (up), world units
};

// A fork: the fork piece is section `section`; the second branch stands beside sections
// section .. section + length - 1 and joins at section + length.
struct ForkPlan {
  int section;
  int length;
  int side;  // -1 the second branch leaves on the left (p1's side), +1 on the right
  bool walked = true;  // false: the second branch is road without sections (kind 50)
};

// Sections from..to (inclusive) share a property.
struct SectionRange {
  int from, to;
  int value;
};

enum class Scenery { Trees, Palms, Pines, Rocks, Buildings, Stands, Lamps, Cacti };

struct LandmarkPlan {
  int section;  // beside this section
  int side;     // -1 left, +1 right
  int kind;     // placement kind (>= 100)
  int shape;    // 0 box building, 1 tower, 2 tank/dome, 3 train (moves on a path), 4 waterfall, 5 lake
  int size;     // footprint half-size
  // Where a fixed camera must see it: the distance of its centre from the centre line (0: by its
  // size, beyond the verge), and the pieces it reaches along the road (a lake then lies on the
  // road's own curve, `size` across, over the pieces section - along .. section + along; a train's
  // path runs along that many pieces; 0: a square lake, a path of 12).
  int offset = 0;
  int along = 0;
};

// A TV camera of the race, as its table gives it: world position (x, z with the world's 25600
// offset, y up), pitch down and heading (0 looks along +z, pi / 2 along +x), radians.
struct TvCameraPlan {
  double x, y, z, pitch, heading;
};

struct TrackPlan {
  std::string name;  // "CANADA": LEVELS\NAME\NAME.*
  int index = 0;     // 0..6
  std::vector<ControlPoint> control;
  int sections = 100;           // section count of the walk
  int width = 400;              // road width, 320..480
  int surface = 0;              // main road code
  std::vector<SectionRange> surfaces;  // road code by range
  int verge = 40;               // skirt code, 40..79
  int window = 350;             // the track's wall window (heights within 600 stay inside it less 25)
  std::vector<ForkPlan> forks;
  std::vector<SectionRange> jumps;     // a crest before from, a dip from..to
  std::vector<SectionRange> dips;      // a gully: the road sinks by value over from..to
  std::vector<SectionRange> rails;     // tram rails set in the road (the cars ride over them)
  std::vector<int> bridges;            // a kind-50 piece between markers s and s + 1 over water
  std::vector<SectionRange> overpasses;  // sections from..to: a deck (kerbs, no skirt) over the road it crosses
  std::vector<SectionRange> groups;    // visibility groups (value 1..15) on long stretches
  std::vector<LandmarkPlan> landmarks;
  std::vector<Scenery> scenery;
  int sceneryDensity = 3;              // clusters every n sections and side
  std::vector<int> ambient;            // ambient samples placed (kinds 400 + k)
  std::vector<int> zones;              // zone kinds placed beside the road (300..305)
  std::vector<int> emitters;           // emitter kinds placed (350..359)
  int obstacles = 6;                   // movable objects at corners (150, 152..154)
  bool keyedArt = true;                // false: no keyed or additive texture art (track 6)
  int texturePages = 16;
  int hill = 900;                      // height the hills rise to beyond the verge
  TrackColours colours{};
  uint32_t seed = 1;
  std::vector<int> tfxTiles;           // destination tiles of the .TFX patch, in source order
  int animationFrames = 4;             // frames of the animated surface (kind 250)
  bool lavaSurface = false;            // its frames (and every water cell) are glowing lava
  // The layout is turned, moved and bent so that each camera's view axis meets the road.
  std::vector<TvCameraPlan> tvCameras;
};

// What the generator built, for checks and maps (track coordinates; heights up).
struct TrackModel {
  struct Section {
    int marker;     // placement index
    int alt = -1;   // placement index of the second branch's piece beside it, or -1
    double x, z, h; // centre of the road piece
    int code;       // road code
    int slope = 0, sign = 0, group = 0;
  };
  struct Gate {
    int placement;
    double x1, z1, h1, x2, z2, h2;  // p1 and p2 in track coordinates
    int lane;
  };
  struct GroundTri {
    double x[3], z[3], h[3];
    int code;
    int placement;
    bool inGrid;
  };
  struct Object {
    int placement, kind;
    double x, z, h;
  };
  std::vector<Section> sections;
  std::vector<Gate> gates;
  std::vector<GroundTri> ground;
  std::vector<Object> objects;
  std::vector<std::vector<std::pair<double, double>>> paths;  // scenery paths (x, z)
  double length = 0;          // centre-line length of the main loop
  int placements = 0, roadPieces = 0;
  std::vector<int> walkOrder;  // the section markers in walk order (from the generator's own walk)
  struct TvView {
    double x, z, h;      // where the camera's view axis meets the road (track coordinates)
    double offCentre;    // its distance from the centre line
    int section;         // the nearest section
  };
  std::vector<TvView> tvViews;
  int objectsLeft = 0;         // room left in the 500 placements + flares budget
};

struct TrackBuild {
  std::map<std::string, std::vector<uint8_t>> files;  // by extension: "PLC", "MSH", ...
  TrackModel model;
};

// Called as each stage of the generator ends, with the stage's name ("centre line", "cross
// sections", "pieces", "checks", "scenery", "writers", "ground grid", "art", "tables", "walk"):
// the benchmark times the stages by it.
using TrackStageDone = std::function<void(const char* stage)>;

// Builds every level file. Throws TrackRefused.
TrackBuild buildTrack(const TrackPlan& plan, const TrackStageDone& stageDone = {});

// The section walk of a placement and mesh image as the race loader builds it: re-centres road
// pieces and walks from the start line. Returns the markers of sections 0.. in order and each
// section's alternative (-1 none, -2 a first-branch section without a partner), or an error text.
struct WalkResult {
  std::vector<int> markers, alternatives;
  std::string error;
};
WalkResult walkSections(const std::vector<uint8_t>& plc, const std::vector<uint8_t>& msh);

}  // namespace datakit
