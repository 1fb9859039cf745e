// The track generator's stages and the records handed from one to the next. buildTrack
// (track.cpp) runs them in order; each stage reads the records of the stages before it and
// returns or fills its own. Only the generator's own files include this header.
//
//   file                     stage                                          record
//   track_layout.cpp         sections on pieces, the forks checked           PieceLayout
//   track_centre_line.cpp    the loop scaled to its pieces                   CentreLine
//   track_cameras.cpp        the loop fitted to the TV cameras; their views  TrackModel::tvViews
//   track_cross_sections.cpp one per piece and branch, skirt reaches         CrossSections
//   track_checks.cpp         bends, slopes, crossings; wall window, groups
//   track_sections.cpp       slope codes, signs, visibility groups           SectionMarks
//   track_pieces.cpp         the road pieces in placement order              TrackLevel
//   track_piece_mesh.cpp     one piece: bands, rails, barriers, curtains, gate
//   track_scenery.cpp        floor, gantry, clusters, track-side objects     TrackLevel
//   track_landmarks.cpp      buildings, trains on paths, waterfalls, lakes   TrackLevel
//   track_files.cpp          PLC, MSH, TRI, POS; COL, SHD, TAB, PAN; PIC
//   track_grid.cpp           SRF and the model's ground                      TrackModel::ground
//   track_art.cpp            TEX and TFX
//   track_walk.cpp           the model's sections and gates; the loader's walk checked against them
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "datakit/col.h"
#include "datakit/maths.h"
#include "datakit/msh.h"
#include "datakit/plc.h"
#include "datakit/pos.h"
#include "datakit/track.h"
#include "datakit/tri.h"

namespace datakit::trackgen {

constexpr double kTwoPi = 6.2831853071796;
constexpr int kKerb = 120;          // kerb band width
constexpr int kVergeReach = 2500;   // skirt reach where no other stretch is nearer
constexpr int kHillReach = 4200;    // hills beyond the skirt
constexpr int kBarrierHeight = 140;
constexpr double kPieceTarget = 300;  // piece length the loop is scaled to
constexpr int kWorldHalf = 25600;     // track coordinates are world coordinates less this

// Cells of the track's texture plan (cell = page x 16 + row x 4 + column).
enum Cell {
  kCellAsphalt = 0, kCellConcrete = 1, kCellCobbles = 2, kCellGravel = 3,
  kCellWet = 4, kCellKerb = 5, kCellVerge = 6, kCellHill = 7,
  kCellStart = 8, kCellGrid = 9, kCellBarrier = 10, kCellWater0 = 11,
  kCellTree = 12, kCellPalm = 13, kCellRock = 14, kCellDirt = 15,
  kCellWall = 16, kCellWindows = 17, kCellRoof = 18, kCellSeats = 19,
  kCellSignL = 20, kCellSignR = 21, kCellBanner = 22, kCellWood = 23,
  kCellWater1 = 24, kCellLava = 27, kCellSnow = 28, kCellSand = 29, kCellConcreteWall = 30, kCellRail = 31,
  kCellGlow = 232, kCellFence = 236, kCellKeyedObject = 249,
};

// Texture position (24.8) of a point (f in 0..1 across or down) inside a cell.
int32_t texS(int cell, double f);
int32_t texT(int cell, double f);

// Throws TrackRefused naming the track and the place.
[[noreturn]] void refuse(const TrackPlan& plan, const std::string& place, const std::string& why);

struct P3 {
  double x, z, h;
};

// ---------------------------------------------------------------- layout
struct PieceLayout {
  int sections = 0;               // S: sections of the walk
  int pieces = 0;                 // Q: main road pieces
  std::vector<int> pieceSection;  // per main piece: its section, -1 a kind-50 bridge piece, -2 the closing piece
  std::vector<int> sectionPiece;  // per section: its main piece
  std::vector<int> forkAt;        // per section: the fork whose pieces it holds, or -1
};
// Checks the description's counts and forks. Throws TrackRefused.
PieceLayout layOutPieces(const TrackPlan& plan);

// ---------------------------------------------------------------- centre line
struct LinePoint {
  double x, z, h, s;  // position, height, arc length
};
struct CentreLine {
  std::vector<LinePoint> points;  // dense samples of the closed loop
  double total = 0;               // loop length
  double pieceLength = 0;         // L: total / pieces
};
// The loop through the control points, scaled to the layout's pieces and fitted to the TV
// cameras. Throws TrackRefused when pieces would be too long.
CentreLine traceCentreLine(const TrackPlan& plan, const PieceLayout& layout);
LinePoint pointAt(const CentreLine& line, double s);
// Sets each point's arc length from the first.
void arcLengths(std::vector<LinePoint>& points);

// ---------------------------------------------------------------- cameras
// Where a TV camera's view axis meets the height h, in track coordinates.
void tvTarget(const TvCameraPlan& c, double h, double* x, double* z);
// Turns, moves and bends the sampled loop onto the points the cameras look at.
void fitToTvCameras(const TrackPlan& plan, std::vector<LinePoint>& line);

// ---------------------------------------------------------------- cross sections
struct CrossSection {
  double x, z, h;    // centre of the main road
  double tx, tz;     // unit direction of travel
  double lx, lz;     // unit left normal (the side a decreasing heading turns to)
  double off = 0;    // lateral offset of this stretch from the main centre line (branches)
  double ext[2] = {kVergeReach, kVergeReach};  // reach on the left (0) and the right (1)
  double hill[2] = {0, 0};                      // hill reach beyond the skirt (0 none)
  bool bridge = false;  // no skirt (a deck over water)
};

inline P3 at(const CrossSection& c, double u, double dh) {
  double U = c.off + u;
  return {c.x + U * c.lx, c.z + U * c.lz, c.h + dh};
}

// A fork's second branch: cross-sections beside the main ones, offset sideways.
struct Branch {
  int fork;
  int firstPiece;                // main piece index of the fork piece
  std::vector<CrossSection> cs;  // k = 0 .. length - 1 at main pieces firstPiece + 1 + k
};

struct CrossSections {
  std::vector<CrossSection> main;  // per main piece
  std::vector<Branch> branches;    // per fork, in the description's order
  std::vector<char> overpass;      // per main piece: a deck over another stretch
};
// Places the main road's cross-sections: heights with jumps and dips, bridges and decks.
// Throws TrackRefused for a feature outside the lap.
CrossSections placeCrossSections(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line);
// Each TV camera's view on the road; refuses a camera that looks beside it or stands too low.
std::vector<TrackModel::TvView> viewsOnRoad(const TrackPlan& plan, const PieceLayout& layout,
                                            const CrossSections& cs);
// Adds the second branches and sets every cross-section's skirt and hill reach.
void addBranchesAndReach(const TrackPlan& plan, const PieceLayout& layout, CrossSections& cs);

// ---------------------------------------------------------------- sections
struct SectionMarks {
  std::vector<int> slope, sign, group;  // per section
};
SectionMarks markSections(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
                          const CrossSections& cs);
// The section a zone (its index in the description's list) stands beside.
int zoneSection(size_t zone, int sections);
// The road code of a section.
int roadCode(const TrackPlan& plan, int section);

// ---------------------------------------------------------------- the level being built
struct PieceTri {
  uint32_t v[3];  // vertex indices in the piece's mesh
  int code;
  bool inGrid;
  P3 w[3];        // the unrounded points
};

// Every placement so far, in file order, with its mesh: the road pieces first (pool slot =
// placement index), then scenery and objects.
struct TrackLevel {
  std::vector<Placement> placements;
  std::vector<int> kinds;
  std::vector<MshMesh> meshes;
  std::vector<RouteRecord> routes;
  std::vector<std::vector<PieceTri>> tris;                   // per placement (road pieces only)
  std::vector<std::vector<std::array<int32_t, 3>>> verts;    // world x, y (down), z of tris' vertices
  std::map<size_t, ScenePath> paths;                         // placement -> scenery path
  int roadPieces = 0;
  std::vector<int> sectionMarker, sectionAlt;  // per section: its piece, and the second branch's beside it
};

// ---------------------------------------------------------------- piece meshes
// Profile points of one side of a cross-section, from the road edge outward.
struct Side {
  std::vector<P3> kerb, vergeIn, vergeOut, hill;
  P3 barrierBase, barrierTop;
  bool barrier;
  double outer = 0;  // lateral reach of the last band from the stretch's centre (0 on a deck)
};
// side 0 left, 1 right.
Side sideOf(const TrackPlan& plan, const CrossSection& c, int side);
// How far the ground has risen towards the hills `u` from the centre line.
double riseAt(const TrackPlan& plan, double u);

struct PieceGeom {
  std::vector<P3> nearRoad, farRoad;  // left to right
  Side nearL, nearR, farL, farR;
  // The route gate's ends among farRoad's points (-1: its last point).
  int gateFrom = 0, gateTo = -1;
  // The stretch's own road edges (left, centre, right), before a fork or join widens them.
  std::vector<P3> ownNear, ownFar;
};
// A plain piece of road from cross-section n to f.
PieceGeom pieceBetween(const TrackPlan& plan, const CrossSection& n, const CrossSection& f);

struct PieceOrder {
  int kind;
  int section;  // -1 none (kind 50, or a branch without sections)
  int code;
  uint32_t type;
  int lane;
};
// Builds a road piece's mesh and route gate and appends its placement. Returns its index.
int emitPiece(const TrackPlan& plan, const PieceGeom& g, const PieceOrder& order, double curtainFoot,
              TrackLevel& level);

// ---------------------------------------------------------------- pieces
// Every main and second-branch road piece.
void buildRoadPieces(const TrackPlan& plan, const PieceLayout& layout, const CrossSections& cs,
                     const SectionMarks& marks, TrackLevel& level);

// ---------------------------------------------------------------- checks
// No bend under radius 300, no slope too steep, no crossing but a deck high enough above.
void checkLoop(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line, const CrossSections& cs);
// Road within 600 of road keeps inside the wall window; visibility groups stay apart.
void checkRoadPieces(const TrackPlan& plan, const PieceLayout& layout, const CentreLine& line,
                     const TrackLevel& level);

// ---------------------------------------------------------------- scenery
struct SceneryContext {
  const TrackPlan& plan;
  const PieceLayout& layout;
  const CentreLine& line;
  const CrossSections& cs;
  const SectionMarks& marks;
  TrackLevel& level;
  TrackModel& model;
};
// Appends a placed object with its mesh. Returns its placement index.
int addObject(SceneryContext& x, MshMesh m, int kind, P3 pos);
// The ground `u` beside a main piece's centre line on the given side.
P3 groundBeside(const SceneryContext& x, int piece, int side, double u);
// Textured quads, both windings when twoSided; a closed box of them (y down, y0 ground).
void addQuad(MshMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int cell, bool twoSided);
void addBox(MshMesh& m, int32_t cx, int32_t cz, int32_t hx, int32_t hz, int32_t y0, int32_t y1, int wallCell,
            int roofCell);

// The floor tiles, the start gantry and the clusters of trees and buildings.
void placeFloorAndScenery(SceneryContext& x);
// The description's landmarks (buildings, trains on their paths, waterfalls, lakes).
void placeLandmarks(SceneryContext& x);
// Water under bridges, obstacles, zones, emitters, ambient sources, the animated surface; then
// the placement budget. Throws TrackRefused.
void placeTrackside(SceneryContext& x);

// ---------------------------------------------------------------- writers, grid, art, walk
// PLC, MSH, TRI and POS; sets the placements' mesh offsets.
void writeLevelFiles(TrackLevel& level, std::map<std::string, std::vector<uint8_t>>& files);
// The model's ground and the SRF grid of every road, kerb and skirt triangle. Throws TrackRefused.
void buildGroundGrid(const TrackPlan& plan, const TrackLevel& level, TrackModel& model,
                     std::map<std::string, std::vector<uint8_t>>& files);
// TEX, and TFX when the description patches tiles.
void paintTextures(const TrackPlan& plan, std::map<std::string, std::vector<uint8_t>>& files);
// COL, SHD, TAB and PAN.
void writeColourTables(const Palette& pal, std::map<std::string, std::vector<uint8_t>>& files);
// PIC: the loading picture, the model's ground seen from above.
void drawLoadingPicture(const TrackPlan& plan, const TrackModel& model,
                        std::map<std::string, std::vector<uint8_t>>& files);
// The model's sections and gates.
void describeSections(const TrackPlan& plan, const PieceLayout& layout, const CrossSections& cs,
                      const SectionMarks& marks, const TrackLevel& level, TrackModel& model);
// Runs the loader's walk over the written files and refuses a track it walks otherwise.
void checkWalk(const TrackPlan& plan, const TrackLevel& level, TrackModel& model,
               const std::map<std::string, std::vector<uint8_t>>& files);

}  // namespace datakit::trackgen
