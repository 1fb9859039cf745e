#include "game/sim/placements.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/log.h"
#include "engine/world/world.h"
#include "game/state/utils.h"


namespace {


void* raceCalloc(size_t bytes) {
  void* p = memCalloc(raceGroup, uint32_t(bytes));
  if (!p) FatalOutOfMemory();
  return p;
}

int32_t kindOf(int32_t i) { return int32_t(levelPlacements[i].type); }

// Moves a road piece's origin to the centre of its road surface; the world positions of its
// vertices stay exactly where they were. The loader has kept placements and vertices inside the
// world, so the moved vertices fit; the sums are taken in 64 bits all the same. Whatever the words
// hold, nothing past the mesh is read or written: a mesh whose vertices leave the file keeps its
// origin, and a triangle naming a vertex the mesh does not have is left out.
void recentre(PlacementRecord& p) {
  const size_t fileWords = levelMeshFile.data ? levelMeshFile.size / 4 : 0;
  if (p.meshOffset >= fileWords || fileWords - p.meshOffset < 2) return;
  auto* mesh = reinterpret_cast<uint32_t*>(levelMeshFile.data) + p.meshOffset;
  const size_t words = fileWords - p.meshOffset;
  const uint32_t v = mesh[0], prims = mesh[1];
  if (2 + 3 * uint64_t(v) > words) return;
  auto* vert = reinterpret_cast<int32_t*>(mesh + 2);
  // World position of vertex i along axis a (y points the other way in the mesh).
  auto world = [&](uint32_t i, int a) -> int64_t {
    const int64_t w = vert[3 * size_t(i) + size_t(a)];
    return a == 0 ? w + p.x : a == 1 ? w - p.y : w + p.z;
  };
  // The primitives by their own sizes, to where the list or the file ends; only triangles count.
  struct Tri {
    uint32_t code, a, b, c;
  };
  std::vector<Tri> tris;
  size_t at = 2 + 3 * size_t(v);
  for (uint32_t k = 0; k < prims && at < words; ++k) {
    const uint32_t* rec = mesh + at;
    const int type = int8_t(rec[0] & 0xFF);
    const int bytes = meshRecordBytes(type);
    if (bytes == 0 || at + size_t(bytes) / 4 > words) break;
    if ((bytes == 44 || bytes == 20) && rec[1] < v && rec[2] < v && rec[3] < v)
      tris.push_back({rec[0] >> 16, rec[1], rec[2], rec[3]});
    at += size_t(bytes) / 4;
  }
  auto pick = [&](int pass, const Tri& t) {
    if (pass == 0) {
      const uint32_t m = t.code % 10;
      return t.code < 40 && (m <= 4 || m == 6);
    }
    return pass == 2 || t.code < 40;
  };
  int64_t sx = 0, sy = 0, sz = 0, n = 0;
  for (int pass = 0; pass < 3 && n == 0; ++pass)
    for (const Tri& t : tris) {
      if (!pick(pass, t)) continue;
      for (uint32_t idx : {t.a, t.b, t.c}) {
        sx += world(idx, 0);
        sy += world(idx, 1);
        sz += world(idx, 2);
        ++n;
      }
    }
  // No triangles: the piece keeps its origin.
  if (n == 0) return;
  const int64_t qx = sx / n, qy = sy / n, qz = sz / n;
  for (uint32_t i = 0; i < v; ++i) {
    const int64_t x = world(i, 0) - qx, y = world(i, 1) + qy, z = world(i, 2) - qz;
    vert[3 * size_t(i)] = int32_t(x);
    vert[3 * size_t(i) + 1] = int32_t(y);
    vert[3 * size_t(i) + 2] = int32_t(z);
  }
  p.x = int32_t(qx);
  p.y = int32_t(qy);
  p.z = int32_t(qz);
}

struct Walker {
  const char* plcName;
  std::vector<uint8_t> visited = std::vector<uint8_t>(MAX_PLACEMENTS, 0);

  // Nearest unvisited placement of the given kinds, -1 when there is none.
  int32_t nearest(int32_t from, std::initializer_list<int32_t> kinds) const {
    const PlacementRecord& a = levelPlacements[from];
    double best = 99999999.0;
    int32_t found = -1;
    for (int32_t i = 0; i < levelPlacementCount; ++i) {
      if (i == from || visited[size_t(i)]) continue;
      bool wanted = false;
      for (int32_t k : kinds) wanted |= kindOf(i) == k;
      if (!wanted) continue;
      const PlacementRecord& b = levelPlacements[i];
      const double dy = 2.0 * (double(a.y) - b.y), dx = double(a.x) - b.x, dz = double(a.z) - b.z;
      const double d = std::sqrt(dy * dy + dx * dx + dz * dz);
      if (d < best) {
        best = d;
        found = i;
      }
    }
    return found;
  }
  int fail(int32_t at) const {
    logPrintf("%s: the track's path cannot be followed from placement %d\n", plcName, int(at));
    return 1;
  }
};

}  // namespace

double PlacementHeading(const PlacementRecord& a, const PlacementRecord& b) {
  double h = -std::atan2(double(a.x) - b.x, double(a.z) - b.z);
  if (h < 0) h += kGameTwoPi;
  if (h >= kGameTwoPi) h -= kGameTwoPi;
  return h;
}

void DecodePlacementTypes() {
  PlacementTypeFields = static_cast<PlacementTypeRow*>(
      raceCalloc(sizeof(PlacementTypeRow) * size_t(levelPlacementCount + 1)));
  for (int32_t i = 0; i < levelPlacementCount; ++i) {
    const uint32_t t = levelPlacements[i].type;
    PlacementTypeFields[i] = {(t >> 12) & 15u, (t >> 16) & 255u, t >> 24};
    levelPlacements[i].type = t & 4095u;
  }
}

int BuildSectionTable() {
  static char plcName[96];
  TrackFilePath(plcName, sizeof plcName, ".PLC");
  PlacementSections = static_cast<PlacementSection*>(raceCalloc(sizeof(PlacementSection) * MAX_PLACEMENTS));
  SectionTable = static_cast<SectionRow*>(raceCalloc(sizeof(SectionRow) * MAX_PLACEMENTS));
  SectionsPerLap = 0;
  int32_t markers = 0;
  for (int32_t i = 0; i < levelPlacementCount; ++i) {
    const int32_t kind = kindOf(i);
    if (kind > 50) continue;
    recentre(levelPlacements[i]);
    if (kind < 50 && kind != 8) ++markers;
  }
  Walker w{plcName};
  for (int32_t i = 0; i < MAX_PLACEMENTS; ++i) PlacementSections[i].section = NO_SECTION;
  auto heading = [](int32_t a, int32_t b) { return PlacementHeading(levelPlacements[a], levelPlacements[b]); };

  int32_t S = -1, A = -1;
  for (int32_t i = 0; i < levelPlacementCount; ++i) {
    if (S < 0 && kindOf(i) == 0) S = i;
    if (A < 0 && kindOf(i) == 1) A = i;
  }
  if (S < 0 || A < 0) {
    logPrintf("%s: no start line or no piece after it\n", plcName);
    return 1;
  }
  w.visited[size_t(S)] = 1;
  PlacementSections[S] = {0, heading(S, A)};
  SectionTable[0] = {S, heading(S, A), -1, -1.0};
  int32_t n = 1, cur = A;
  // Each row set takes a section; a lap never has more sections than placements.
  auto put = [&](int32_t at, int32_t to, int32_t alt, double altHeading) {
    PlacementSections[at] = {n, heading(at, to)};
    SectionTable[n] = {at, heading(at, to), alt, altHeading};
    ++n;
  };
  for (int32_t k = 0; k < markers - 3; ++k) {
    const int32_t next0 = w.nearest(cur, {2, 3, 7, 9});
    if (next0 < 0 || n >= MAX_PLACEMENTS - 1) return w.fail(cur);
    int32_t next = next0;
    w.visited[size_t(cur)] = 1;
    put(cur, next, -1, -1.0);
    if (kindOf(next) == 3) {
      const int32_t f = n;
      int32_t at = next;
      for (;;) {
        const int32_t m = w.nearest(at, {4, 6});
        if (m < 0 || n >= MAX_PLACEMENTS - 1) return w.fail(at);
        w.visited[size_t(at)] = 1;
        put(at, m, -2, -2.0);
        if (kindOf(m) == 6) break;
        ++k;
        at = m;
      }
      at = next;
      int32_t s = -f, r = f;
      int32_t join = -1;
      for (;;) {
        const int32_t m = w.nearest(at, {5, 6});
        if (m < 0 || r >= n) return w.fail(at);
        w.visited[size_t(at)] = 1;
        PlacementSections[at] = {s, heading(at, m)};
        SectionTable[r].alternativeMarker = at;
        SectionTable[r].alternativeHeading = heading(at, m);
        --s;
        if (kindOf(m) == 6) {
          join = m;
          break;
        }
        ++k;
        ++r;
        at = m;
      }
      next = join;
    }
    if (kindOf(next) == 7) {
      const int32_t p = w.nearest(next, {7});
      if (p < 0 || n >= MAX_PLACEMENTS - 1) return w.fail(next);
      w.visited[size_t(next)] = 1;
      put(next, p, -1, -1.0);
      next = p;
    }
    cur = next;
  }
  w.visited[size_t(cur)] = 1;
  put(cur, S, -1, -1.0);
  SectionsPerLap = n;
  return 0;
}

void ForgetSections() {
  PlacementTypeFields = nullptr;
  PlacementSections = nullptr;
  SectionTable = nullptr;
  SectionsPerLap = 0;
}
