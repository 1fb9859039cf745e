// Road walk, zone search and wall gathering.
#include "game/sim/track.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/world/world.h"
#include "game/sim/convert.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"

// The shared results of the two searches, overwritten by the next call, so a caller that needs a
// hit for longer must copy it. Code -1 means nothing was found; the other fields then still hold
// an older hit.
GroundHit RoadHit = {-1, {}, {}, {}, {}, nullptr, 0, 0};
GroundHit ZoneHit = {-1, {}, {}, {}, {}, nullptr, 0, 0};

namespace {

// Keeps the low 32 bits, so 2147483648 becomes -2147483648. Sums are formed in 64 bits first
// because signed 32-bit overflow is undefined.
inline int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A road triangle that contains the point, with its vertices still mesh-local and the object's
// origin beside them. World positions are worked out in fillRoad for the chosen one.
struct Candidate {
  int32_t code;
  int32_t ox, oy, oz;
  int32_t p[3][3];
  WorldObject* self;
  int32_t param2, param1;
};
Candidate g_candidates[ROAD_CANDIDATES];
// One edge per row: a mark that is 1 once a reverse copy was found, then start x, start z, end x,
// end z.
double g_scratch[WALL_SCRATCH][5];

int32_t gathered() { return worldCamera && worldVisible ? worldCamera->gatheredCount : 0; }

int32_t reach(int32_t flag) { return flag ? 900 : 600; }
int32_t currentFlag() {
  return CarRecords && currentCar >= 0 && currentCar < carCount ? CarRecords[currentCar].surfaceFlag : 0;
}

// Visits the 44-byte triangles of a road or zone mesh in order; stops at a record of another
// size or one naming a vertex the mesh does not have.
template <typename F>
void forTriangles(const Mesh* m, F f) {
  if (!m) return;
  uint32_t v = meshVertexCount(m), n = meshPrimitiveCount(m);
  const int32_t* verts = meshVertices(m);
  // The records start after two words and three words per vertex; the 64-bit product keeps a large
  // vertex count from wrapping.
  const uint32_t* rec = m + 2 + 3 * uint64_t(v);
  for (uint32_t i = 0; i < n; ++i, rec += 11) {
    if (meshRecordBytes(rec[0] & 0xff) != 44 || rec[1] >= v || rec[2] >= v || rec[3] >= v) return;
    // The callback gets the upper half of the first word as the surface code and ends the walk by
    // returning false.
    if (!f(rec[0] >> 16, verts + 3 * rec[1], verts + 3 * rec[2], verts + 3 * rec[3])) return;
  }
}

// Visits the triangles of a zone mesh, textured (44 bytes) and flat (20 bytes), stepping by each
// record's own size; stops at the end of the list or a record naming a vertex the mesh lacks.
template <typename F>
void forZoneTriangles(const Mesh* m, F f) {
  if (!m) return;
  uint32_t v = meshVertexCount(m), n = meshPrimitiveCount(m);
  const int32_t* verts = meshVertices(m);
  const uint32_t* rec = m + 2 + 3 * uint64_t(v);
  for (uint32_t i = 0; i < n; ++i) {
    const int bytes = meshRecordBytes(int8_t(rec[0] & 0xff));
    // A size of zero gives no way to step to the next record.
    if (bytes == 0) return;
    if (bytes == 44 || bytes == 20) {
      if (rec[1] >= v || rec[2] >= v || rec[3] >= v) return;
      if (!f(rec[0] >> 16, verts + 3 * rec[1], verts + 3 * rec[2], verts + 3 * rec[3])) return;
    }
    rec += bytes / 4;
  }
}

void copy3(int32_t* d, const int32_t* s) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; }

// Here the normal field carries the object's position and the three points stay mesh-local, unlike
// a road hit from fillRoad, so a reader must look at the code before using them.
void fillZone(GroundHit& h, const WorldObject* o, const int32_t* a, const int32_t* b, const int32_t* c) {
  h.code = static_cast<int16_t>(o->param1);
  h.normal[0] = o->x, h.normal[1] = o->y, h.normal[2] = o->z;
  copy3(h.p1, a);
  copy3(h.p2, b);
  copy3(h.p3, c);
  h.owner = o->self;
  h.param2 = static_cast<int16_t>(o->param2);
  h.param1 = static_cast<int16_t>(o->param1);
}

// The normal is the cross product of p1 - p2 and p3 - p2, with products and differences cut to 32
// bits. Mesh y runs downwards while the object's y runs upwards, so the origin is subtracted in y:
// local y 20 on an object at height 100 gives -80, which is height 80 negated.
void fillRoad(GroundHit& h, const Candidate& c) {
  const int32_t *a = c.p[0], *b = c.p[1], *d = c.p[2];
  int64_t ux = int64_t(a[0]) - b[0], uy = int64_t(a[1]) - b[1], uz = int64_t(a[2]) - b[2];
  int64_t wx = int64_t(d[0]) - b[0], wy = int64_t(d[1]) - b[1], wz = int64_t(d[2]) - b[2];
  h.code = c.code;
  h.normal[0] = wrap(wrap(uy * wz) - int64_t(wrap(uz * wy)));
  h.normal[1] = wrap(wrap(uz * wx) - int64_t(wrap(ux * wz)));
  h.normal[2] = wrap(wrap(ux * wy) - int64_t(wrap(uy * wx)));
  int32_t* dst[3] = {h.p1, h.p2, h.p3};
  for (int k = 0; k < 3; ++k) {
    dst[k][0] = wrap(int64_t(c.p[k][0]) + c.ox);
    dst[k][1] = wrap(int64_t(c.p[k][1]) - c.oy);
    dst[k][2] = wrap(int64_t(c.p[k][2]) + c.oz);
  }
  h.owner = c.self;
  h.param2 = c.param2;
  h.param1 = c.param1;
}

}  // namespace

bool PointInTriangle(const int32_t p1[3], const int32_t p2[3], const int32_t p3[3], int32_t px, int32_t pz) {
  const int32_t* pairs[3][2] = {{p1, p3}, {p2, p1}, {p3, p2}};
  bool inside = false;
  for (auto& pr : pairs) {
    const int32_t *k = pr[0], *j = pr[1];
    int32_t zk = k[2], zj = j[2];
    // The half-open range counts a vertex shared by two edges once, and an edge with equal z at
    // both ends never passes, so the division below cannot be by zero.
    if ((zk <= pz && pz < zj) || (zj <= pz && pz < zk)) {
      // Finds where the edge crosses the line z = pz. From (0, 0) to (10, 10) with pz 4 this is 10
      // * 4 / 10 = 4, so a point with px 3 flips the state and one with px 4 does not.
      int64_t num = int64_t(wrap((int64_t(j[0]) - k[0]) * wrap(int64_t(pz) - zk)));
      int32_t den = wrap(int64_t(zj) - zk);
      int32_t xc = wrap(num / den + k[0]);
      if (px < xc) inside = !inside;
    }
  }
  return inside;
}

// Collects the road triangles that contain the point in x and z, then takes the highest one not
// above y + allowance, judged by mean vertex height. A zone under the point replaces the road
// result. It reads the visible list as the last gather left it, so the camera must already stand
// near the point.
GroundHit* WalkRoadPolygons(int32_t x, int32_t y, int32_t z, int32_t allowance) {
  int32_t r = reach(currentFlag());
  int32_t count = 0;
  bool zone = false;
  for (int32_t i = 0, n = gathered(); i < n; ++i) {
    WorldObject* o = worldVisible[i];
    int32_t cls = static_cast<int16_t>(o->param1);
    int32_t lx = wrap(int64_t(x) - o->x), ly = wrap(int64_t(y) - o->y), lz = wrap(int64_t(z) - o->z);
    if (cls < 100) {
      if (std::llabs(lx) >= r || std::llabs(lz) >= r) continue;
      forTriangles(o->mesh, [&](uint32_t code, const int32_t* a, const int32_t* b, const int32_t* c) {
        // A cheap reject before the crossing test. It also drops a triangle that contains the
        // point if its centre is 200 or more away in x or z.
        int32_t cx = wrap((int64_t(a[0]) + b[0] + c[0]) / 3), cz = wrap((int64_t(a[2]) + b[2] + c[2]) / 3);
        if (std::llabs(int64_t(cx) - lx) >= 200 || std::llabs(int64_t(cz) - lz) >= 200) return true;
        // Codes 40 to 79 are never taken as ground.
        if (!PointInTriangle(a, b, c, lx, lz) || (code >= 40 && code <= 79)) return true;
        if (count < ROAD_CANDIDATES) {
          Candidate& k = g_candidates[count];
          k.code = int32_t(code);
          k.ox = o->x, k.oy = o->y, k.oz = o->z;
          copy3(k.p[0], a);
          copy3(k.p[1], b);
          copy3(k.p[2], c);
          k.self = o->self;
          k.param2 = static_cast<int16_t>(o->param2);
          k.param1 = cls;
        }
        // The table holds 10; the line still comes for every candidate past 8.
        ++count;
        if (count > 8) logPrintf("%s", "N\xe4, nu g\xe5r det f\xf6rl\xe5ngt\n");
        return true;
      });
    } else if (cls >= 300 && cls < 350) {
      // A zone counts only if RoadHit holds a code from 0 to 349, and that code is still the
      // previous call's unless a zone was already found in this one. The walk therefore depends on
      // the call before it.
      if (RoadHit.code < 0 || RoadHit.code > 349) continue;
      if (std::llabs(lx) >= r || std::llabs(lz) >= r || std::llabs(ly) >= 190) continue;
      forZoneTriangles(o->mesh, [&](uint32_t, const int32_t* a, const int32_t* b, const int32_t* c) {
        if (!PointInTriangle(a, b, c, lx, lz)) return true;
        // The walk of this mesh ends here but later objects are still tried, so the last matching
        // zone in the list wins.
        fillZone(RoadHit, o, a, b, c);
        zone = true;
        return false;
      });
    }
  }
  if (zone) return &RoadHit;
  // The count also ran on for triangles that found no room in the table.
  if (count > ROAD_CANDIDATES) count = ROAD_CANDIDATES;
  if (count == 0) {
    RoadHit.code = -1;
    return &RoadHit;
  }
  int32_t bound = 1000000, chosen = -1;
  for (int32_t i = 0; i < count; ++i) {
    const Candidate& k = g_candidates[i];
    int64_t sum = int64_t(k.p[0][1]) + k.p[1][1] + k.p[2][1] - 3 * int64_t(k.oy);
    // How far the surface lies below y + allowance. Vertices with local y 0, 30 and 60 on an
    // object at height 100 give (90 - 300) / 3 = -70; with y 75 and allowance 10 the result is 15.
    // A negative value means the surface is above the limit.
    int32_t d = wrap(int64_t(wrap(sum) / 3) + y + allowance);
    // This is the y part of the normal. It is zero for an upright triangle, which has no single
    // height at a point.
    int64_t vert = int64_t(wrap((int64_t(k.p[2][0]) - k.p[1][0]) * (int64_t(k.p[0][2]) - k.p[1][2]))) -
                   wrap((int64_t(k.p[2][2]) - k.p[1][2]) * (int64_t(k.p[0][0]) - k.p[1][0]));
    if (d >= 0 && d < bound && wrap(vert) != 0) {
      chosen = i;
      bound = d;
    }
  }
  if (chosen < 0) RoadHit.code = -1;
  else fillRoad(RoadHit, g_candidates[chosen]);
  return &RoadHit;
}

// The index must be valid, as only the tables are checked for null. The camera is not put back, so
// later queries see the objects gathered around this car.
void PlaceCameraOverCar(int32_t car) {
  if (!worldCamera || !CarRecords) return;
  const CarRecord& c = CarRecords[car];
  WorldCamera& w = *worldCamera;
  w.aimFlag = 0;
  w.x = c.x;
  w.y = c.y + 500;
  w.z = c.z;
  w.pitch = 850;
  w.yaw = 0;
  w.roll = 0;
  w.rollSource = 0;
  double nearDistance = 0;
  ChaseCameraProjection(car, &w.xScale, &w.yScale, &nearDistance);
  w.nearDistance = TruncInt(nearDistance);
  worldGatherVisible();
}

// Unlike WalkRoadPolygons, this moves the camera and gathers afresh, and it needs no earlier road
// hit. The y limit keeps out zones 190 or more above or below the point.
GroundHit* FindSpecialZone(int32_t x, int32_t y, int32_t z, int32_t car) {
  int32_t r = reach(CarRecords && car >= 0 && car < carCount ? CarRecords[car].surfaceFlag : 0);
  PlaceCameraOverCar(car);
  int32_t n = gathered();
  if (n == 0) {
    ZoneHit.code = -1;
    return &ZoneHit;
  }
  bool found = false;
  for (int32_t i = 0; i < n; ++i) {
    WorldObject* o = worldVisible[i];
    int32_t cls = static_cast<int16_t>(o->param1);
    if (cls < 300 || cls >= 350) continue;
    int64_t lx = int64_t(x) - o->x, ly = int64_t(y) - o->y, lz = int64_t(z) - o->z;
    if (std::llabs(ly) >= 190 || std::llabs(lx) >= r || std::llabs(lz) >= r) continue;
    forZoneTriangles(o->mesh, [&](uint32_t, const int32_t* a, const int32_t* b, const int32_t* c) {
      if (!PointInTriangle(a, b, c, wrap(lx), wrap(lz))) return true;
      fillZone(ZoneHit, o, a, b, c);
      // Ends this mesh only; a matching zone later in the list overwrites this one.
      found = true;
      return false;
    });
  }
  if (!found) ZoneHit.code = -1;
  return &ZoneHit;
}

// Collects the edges of nearby wall triangles and drops those that also occur in the opposite
// direction, which are seams between two triangles. What remains is the outline, written as start
// x, start z, end x, end z. The out array needs room for CAR_WALL_EDGES rows.
int32_t GatherWallEdges(double (*out)[4], int32_t x, int32_t y, int32_t z, int32_t wide) {
  int32_t r, window;
  if (wide) {
    r = 700;
    window = 2500;
  } else {
    r = 600;
    switch (raceTrack) {
      case 2: window = 200; break;
      case 3: window = 450; break;
      case 6: window = 125; break;
      default: window = 350; break;
    }
  }
  int32_t n = 0;
  for (int32_t i = 0, count = gathered(); i < count; ++i) {
    WorldObject* o = worldVisible[i];
    // The heights are added, so y has to come in negated here, unlike in WalkRoadPolygons: an
    // object at 100 and y -90 are 10 apart.
    if (std::llabs(int64_t(x) - o->x) >= r || std::llabs(int64_t(z) - o->z) >= r ||
        std::llabs(int64_t(o->y) + y) >= window || static_cast<int16_t>(o->param1) >= 100)
      continue;
    forTriangles(o->mesh, [&](uint32_t code, const int32_t* a, const int32_t* b, const int32_t* c) {
      bool counted = code < 40 || code == 100 || code == 101 || (wide && code >= 110 && code <= 131);
      if (!counted) return true;
      // Whole triangles only, while the scratch holds them.
      if (n + 3 > WALL_SCRATCH) return false;
      const int32_t* p[3] = {a, b, c};
      for (int e = 0; e < 3; ++e) {
        const int32_t *s = p[e], *t = p[(e + 1) % 3];
        double* rec = g_scratch[n++];
        rec[0] = 0.0;
        rec[1] = double(int64_t(o->x) + s[0]);
        rec[2] = double(int64_t(o->z) + s[2]);
        rec[3] = double(int64_t(o->x) + t[0]);
        rec[4] = double(int64_t(o->z) + t[2]);
      }
      return true;
    });
  }
  // The first reverse copy of each edge: records sorted by their second end's x give the few
  // candidates; the smallest index among those that match is the one a plain scan would find.
  static int32_t order[WALL_SCRATCH];
  for (int32_t i = 0; i < n; ++i) order[i] = i;
  // Equal x values are ordered by index, which makes the order a total one.
  std::sort(order, order + n, [](int32_t a, int32_t b) {
    return g_scratch[a][3] < g_scratch[b][3] || (g_scratch[a][3] == g_scratch[b][3] && a < b);
  });
  auto near = [](double a, double b) { return std::fabs(std::trunc(a - b)) < 16; };
  int32_t written = 0;
  for (int32_t i = 0; i < n; ++i) {
    double* a = g_scratch[i];
    if (a[0] == 0.0) {
      // Starts at the first edge whose end x is at least 16 below this start x; the loop stops
      // once it is more than 16 above.
      int32_t* k = std::lower_bound(order, order + n, a[1] - 16, [](int32_t j, double v) { return g_scratch[j][3] < v; });
      int32_t match = -1;
      for (; k < order + n && g_scratch[*k][3] <= a[1] + 16; ++k) {
        int32_t j = *k;
        const double* b = g_scratch[j];
        // Looking only at later rows is enough, as an earlier partner would have marked this row
        // already. The partner's own mark is not tested, so two equal edges followed by one
        // reverse copy all drop out.
        if (j > i && (match < 0 || j < match) && near(a[1], b[3]) && near(a[2], b[4]) && near(a[3], b[1]) &&
            near(a[4], b[2]))
          match = j;
      }
      if (match >= 0) a[0] = g_scratch[match][0] = 1.0;
    }
    // Once the output is full, further outline edges are left out.
    if (a[0] == 0.0 && written < CAR_WALL_EDGES) {
      out[written][0] = a[1];
      out[written][1] = a[2];
      out[written][2] = a[3];
      out[written][3] = a[4];
      ++written;
    }
  }
  return written;
}
