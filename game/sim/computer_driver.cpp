// Computer driver routes: a gate per section (two where the road splits) read from the track's
// route file, and the driver records made from the car models' traits.
#include "game/sim/computer_driver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "game/sim/convert.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"
#include "platform/crt/crt.h"

namespace {

// Builds, at load time, the route the computer cars follow and the record each of them drives by.
// InitComputerDrivers fills the trait table, makes the driver records, then reads the route file
// and turns each section's marker into one or two lane entries. A second pass, once all lists
// exist, uses FindRouteNode to link each point to the next one and set its heading. The lists hold
// pointers into shared pools of points and gap markers, so the pools must stay put until
// FreeComputerDrivers releases everything together. Bad route data ends the program with a log
// line.
constexpr double kStartTraits[DRIVER_TRAIT_COLUMNS] = {0.9, 0.4, 0.6, 0.75, 0.5, 5.0, 0.6};
constexpr uint32_t kRouteHead = 4;
constexpr uint32_t kRouteRecord = 500;
constexpr int kSurfaces = 30;

RoutePoint* routePoints = nullptr;
RoutePoint* gapMarkers = nullptr;
// Backing store for all section lists, packed one after another; RouteLists points into it.
RoutePoint** listWords = nullptr;
int32_t pointCount = 0, gapCount = 0, wordCount = 0;
int32_t pointCapacity = 0, gapCapacity = 0, wordCapacity = 0;

// The few fields used from a 500-byte route record.
struct RouteRecordView {
  int8_t surface;
  int16_t p1, p2;
  uint8_t kind;
};

RouteRecordView recordAt(const uint8_t* buffer, int32_t placement) {
  // Records follow the 4-byte head in placement order, so placement 2 starts at byte 1004. The
  // 16-bit values are put together byte by byte, low byte first, which needs no alignment.
  const uint8_t* r = buffer + kRouteHead + kRouteRecord * uint32_t(placement);
  RouteRecordView v;
  v.surface = int8_t(r[0]);
  v.p1 = int16_t(uint16_t(r[1] | (r[2] << 8)));
  v.p2 = int16_t(uint16_t(r[23] | (r[24] << 8)));
  v.kind = r[109];
  return v;
}

[[noreturn]] void refuse(const char* path, int32_t placement, const char* what) {
  logPrintf("Route file %s: placement %d: %s\n", path, int(placement), what);
  GameFatalExit(1);
}

// Vertex i of the placement's mesh in world x and z, route y.
void worldVertex(const PlacementRecord& p, int32_t i, int32_t out[3]) {
  // Does no bounds check of its own: checkRecord must have accepted the record first.
  const Mesh* mesh = reinterpret_cast<const Mesh*>(levelMeshFile.data) + p.meshOffset;
  const int32_t* v = meshVertices(mesh) + 3 * i;
  out[0] = v[0] + p.x + 25600;
  out[1] = v[1] + p.y;
  out[2] = v[2] + p.z + 25600;
}

// A used record must name vertices of its own mesh and a surface the grip table has.
void checkRecord(const char* path, int32_t placement, const RouteRecordView& r) {
  const PlacementRecord& p = Placements[placement];
  const size_t words = levelMeshFile.size / 4;
  // The two header words must lie inside the file before the vertex count is read from them.
  if (p.meshOffset + 2 > words) refuse(path, placement, "no mesh");
  const Mesh* mesh = reinterpret_cast<const Mesh*>(levelMeshFile.data) + p.meshOffset;
  const int32_t n = int32_t(meshVertexCount(mesh));
  if (r.p1 < 0 || r.p1 >= n || r.p2 < 0 || r.p2 >= n) refuse(path, placement, "gate vertex outside the mesh");
  if (r.surface < 0 || r.surface >= kSurfaces) refuse(path, placement, "surface code outside 0..29");
}

// Heading and gate posts stay zero here; the second pass of InitComputerDrivers sets them.
RoutePoint* newPoint(const char* path, int32_t placement, const RouteRecordView& r) {
  if (pointCount >= pointCapacity) refuse(path, placement, "too many route points");
  RoutePoint* q = &routePoints[pointCount++];
  q->gap = 0;
  q->surface = r.surface;
  worldVertex(Placements[placement], r.p1, q->p1);
  worldVertex(Placements[placement], r.p2, q->p2);
  q->kind = r.kind;
  return q;
}

void midpoint(const int32_t a[3], const int32_t b[3], int32_t out[3]) {
  // Whole-number halving truncates toward zero: from 0 to 5 gives 2.
  for (int k = 0; k < 3; ++k) out[k] = a[k] + (b[k] - a[k]) / 2;
}

void pushWord(RoutePoint* w) {
  if (wordCount >= wordCapacity) {
    logPrintf("Route lists full\n");
    GameFatalExit(1);
  }
  listWords[wordCount++] = w;
}

int16_t wrapSection(int32_t s, int32_t n) {
  // The remainder keeps the sign of s, so with 100 sections -1 stays -1 and the added n makes it
  // 99.
  s %= n;
  if (s < 0) s += n;
  return int16_t(s);
}

// A gap marker counts as a second entry too.
int32_t entries(int32_t s) { return RouteLists[s][1] ? 2 : 1; }

}  // namespace

double DriverTraits[11][DRIVER_TRAIT_COLUMNS];
ComputerDriverRecord* ComputerDrivers = nullptr;
RoutePoint*** RouteLists = nullptr;

// Walks from the given section in the direction of step to the first entry a car can aim at, and
// returns where it is. UpdateComputerDriver's look-ahead and the heading pass both go through it.
RouteNode FindRouteNode(int16_t section, int16_t lane, int16_t step) {
  const int32_t n = SectionsPerLap;
  if (n <= 0 || !RouteLists) return {0, 0};
  int32_t s = wrapSection(section, n);
  int32_t l = lane == 1 ? 1 : 0;
  const int32_t st = step < 0 ? -1 : 1;
  // Every section is looked at twice at most: then the start's lane 0 stands in.
  for (int32_t tries = 0; tries < 2 * n; ++tries) {
    RoutePoint** list = RouteLists[s];
    // The change of lane lasts for the rest of the walk, not just for this section.
    if (!list[l]) l = 1 - l;
    const RoutePoint* e = list[l];
    // A gap marker is passed over, so a lane with gaps leads on to its next real point.
    bool accept = e && e->gap == 0;
    // The single section right after a two-entry one is skipped: if 10 has two entries and 11 has
    // one, a search from 11 goes on to 12. Section 0 is compared with itself and so passes.
    if (accept && entries(s) == 1 && entries(s == 0 ? 0 : s - 1) == 2) accept = false;
    if (accept && raceTrack == 0 && s >= 171 && s <= 173) accept = false;
    if (accept) return {int16_t(s), int16_t(l)};
    s = wrapSection(s + st, n);
  }
  return {0, 0};
}

// Needs the section table, placements, level meshes, player rows and CarRecords to be loaded, as
// it reads all of them.
void InitComputerDrivers() {
  const int32_t cup = raceCup >= 0 && raceCup < 4 ? raceCup : 0;
  for (int m = 0; m < 11; ++m) std::memcpy(DriverTraits[m], kStartTraits, sizeof kStartTraits);
  // Models driven by computer players get their awareness by cup: 0.4, 0.59, 0.78 and 0.97.
  for (int32_t i = 0; i < carCount; ++i)
    if (PlayerKind(i) == 1) DriverTraits[std::clamp(PlayerModel(i), 0, 10)][4] = 0.4 + 0.19 * cup;
  // A driver record per car, from its model's traits and the cup.
  FreeComputerDrivers();
  ComputerDrivers = static_cast<ComputerDriverRecord*>(std::calloc(size_t(std::max(carCount, 1)), sizeof(ComputerDriverRecord)));
  if (!ComputerDrivers) FatalOutOfMemory();
  // Scales the pace trait: 0.9 stays 0.9 in the first cup, becomes 0.63 in the second and 0.36 in
  // the last two.
  const double cupFactor = cup == 0 ? 1.0 : cup == 1 ? 0.7 : 0.4;
  // Car 0 keeps its zeroed record.
  for (int32_t i = 1; i < carCount; ++i) {
    const double* t = DriverTraits[std::clamp(PlayerModel(i), 0, 10)];
    ComputerDriverRecord& d = ComputerDrivers[i];
    d.pace = t[0] * cupFactor;
    d.caution = t[1];
    d.urge = t[2];
    d.boldness = t[3];
    d.awareness = t[4];
    d.cornerWeight = t[5];
    d.hillWeight = t[6];
  }
  // The shared generator is seeded with car 0's x on the grid.
  crtSrand(uint32_t(int32_t(int16_t(TruncInt(CarRecords && carCount > 0 ? CarRecords[0].x : 0)))));
  // The route's storage, sized from the lap: two points, a gap marker and three list words a section at most
  const int32_t n = std::max<int32_t>(SectionsPerLap, 0);
  pointCapacity = 2 * n;
  gapCapacity = n;
  wordCapacity = 3 * n;
  // At least one element is requested, because calloc may return null for zero elements and that
  // would be taken for a lack of memory.
  routePoints = static_cast<RoutePoint*>(std::calloc(size_t(std::max(pointCapacity, 1)), sizeof(RoutePoint)));
  gapMarkers = static_cast<RoutePoint*>(std::calloc(size_t(std::max(gapCapacity, 1)), sizeof(RoutePoint)));
  listWords = static_cast<RoutePoint**>(std::calloc(size_t(std::max(wordCapacity, 1)), sizeof(RoutePoint*)));
  RouteLists = static_cast<RoutePoint***>(std::calloc(size_t(std::max(n, 1)), sizeof(RoutePoint**)));
  if (!routePoints || !gapMarkers || !listWords || !RouteLists) FatalOutOfMemory();
  // The route file: a record per placement.
  char path[96];
  std::snprintf(path, sizeof path, "LEVELS\\%s%s.TRI", trackDirectory, trackBaseName);
  const uint32_t bytes = kRouteHead + kRouteRecord * uint32_t(std::max(placementCount, 0));
  auto* buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
  if (!buffer) FatalOutOfMemory();
  if (fileExists(path) != 1) {
    logPrintf("Error while trying to read %s\n", path);
    GameFatalExit(1);
  }
  if (fileReadAt(path, buffer, bytes, 0) != 1) {
    const uint32_t size = fileSize(path);
    // Finds the first record that is not complete: a file of 1204 bytes holds placements 0 and 1,
    // so placement 2 is reported.
    const int32_t first = size < kRouteHead ? 0 : int32_t((size - kRouteHead) / kRouteRecord);
    std::free(buffer);
    refuse(path, first, "the file ends before its record");
  }
  // Each section's lanes: its marker's points (a split marker gives two), then a gap or the
  // alternative marker's point.
  for (int32_t i = 0; i < n; ++i) {
    // A list takes two words for one lane and three for two, null included. Entry 1 can therefore
    // be read for every section.
    RouteLists[i] = listWords + wordCount;
    const SectionRow& row = SectionTable[i];
    const int32_t marker = row.marker;
    if (marker < 0 || marker >= placementCount) refuse(path, marker, "section marker outside the placements");
    const RouteRecordView r = recordAt(buffer, marker);
    checkRecord(path, marker, r);
    RoutePoint* q = newPoint(path, marker, r);
    if (r.kind == 1 || r.kind == 2) {
      RoutePoint* h = newPoint(path, marker, r);
      int32_t mid[3];
      // The middle is taken before either half is changed. For a gate from x 0 to 100, kind 1
      // gives lane 0 the part 50 to 100 and lane 1 the part 0 to 50; kind 2 swaps them.
      midpoint(q->p1, q->p2, mid);
      if (r.kind == 1) {
        std::memcpy(q->p1, mid, sizeof mid);
        std::memcpy(h->p2, mid, sizeof mid);
      } else {
        std::memcpy(q->p2, mid, sizeof mid);
        std::memcpy(h->p1, mid, sizeof mid);
      }
      pushWord(q);
      pushWord(h);
    } else {
      pushWord(q);
      const int32_t alt = row.alternativeMarker;
      // -2 marks a gap in the second lane, and zero or more names the placement of its point.
      // Other negative values leave the section with one lane.
      if (alt == -2) {
        if (gapCount >= gapCapacity) refuse(path, marker, "too many gap markers");
        RoutePoint* g = &gapMarkers[gapCount++];
        // Only the gap flag is set, so code must test it before using any other field of the
        // entry.
        g->gap = 1;
        pushWord(g);
      } else if (alt >= 0) {
        if (alt >= placementCount) refuse(path, alt, "alternative outside the placements");
        const RouteRecordView ra = recordAt(buffer, alt);
        checkRecord(path, alt, ra);
        pushWord(newPoint(path, alt, ra));
      }
    }
    pushWord(nullptr);
  }
  // Each point's heading to the next section's point on its lane, and its gate posts.
  for (int32_t i = 0; i < n; ++i)
    for (int lane = 0; lane < 2; ++lane) {
      // Runs after all lists are built, because the search looks at sections ahead and at the one
      // before. Lane 0 always holds a real point, so even the search's fallback can be used.
      RoutePoint* q = RouteLists[i][lane];
      if (!q || q->gap) continue;
      const RouteNode next = FindRouteNode(int16_t(i + 1 >= n ? i + 1 - n : i + 1), int16_t(lane), 1);
      const RoutePoint* p = RouteLists[next.section][next.lane];
      int32_t a[3], b[3];
      midpoint(q->p1, q->p2, a);
      midpoint(p->p1, p->p2, b);
      // Measured from gate middle to gate middle in the x-z plane, with 0 along x.
      q->heading = float(std::atan2(double(b[2] - a[2]), double(b[0] - a[0])));
      const double e = std::atan2(double(q->p2[2] - q->p1[2]), double(q->p2[0] - q->p1[0]));
      const double f = std::atan2(double(q->p1[2] - q->p2[2]), double(q->p1[0] - q->p2[0]));
      // The posts stand 18 units inside the gate's ends: a gate from x 0 to 100 gets posts at 18
      // and 82. The second value of each post is z, not y.
      q->gateA[0] = TruncInt(q->p1[0] + 18 * std::cos(e));
      q->gateA[1] = TruncInt(q->p1[2] + 18 * std::sin(e));
      q->gateB[0] = TruncInt(q->p2[0] + 18 * std::cos(f));
      q->gateB[1] = TruncInt(q->p2[2] + 18 * std::sin(f));
    }
  // The points hold copies of what they need, so the file image can go.
  std::free(buffer);
}

// Also called at the start of InitComputerDrivers, so the pools begin empty. Clearing the pointers
// makes a repeated call harmless, and null tells UpdateComputerDriver and FindRouteNode that there
// is no route.
int32_t FreeComputerDrivers() {
  std::free(ComputerDrivers);
  std::free(routePoints);
  std::free(gapMarkers);
  std::free(listWords);
  std::free(RouteLists);
  ComputerDrivers = nullptr;
  routePoints = gapMarkers = nullptr;
  listWords = nullptr;
  RouteLists = nullptr;
  pointCount = gapCount = wordCount = 0;
  pointCapacity = gapCapacity = wordCapacity = 0;
  return 1;
}
