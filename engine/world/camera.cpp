// Camera aim, gather by grid cell, bounding-sphere cull, and the fixed-point transform.
#include <cmath>

#include "engine/core/maths.h"
#include "engine/world/world.h"
#include "engine/world/world_local.h"

// -1 when the last worldTransform had a horizontal factor of 0 or less, otherwise 0.
int32_t worldMirrorMask = 0;
int32_t worldClipLeft = 0, worldClipTop = 0, worldClipRight = 0, worldClipBottom = 0;

namespace {
constexpr double kTenthToRad = kPi / 1800.0;

struct FootRow {
  int8_t row, first, last;
};
constexpr FootRow kFootRows[] = {
    {-10, -3, 4}, {-9, -5, 6}, {-8, -6, 7}, {-7, -7, 8}, {-6, -8, 9}, {-5, -8, 9}, {-4, -9, 10},
    {-3, -9, 9},  {-2, -9, 9}, {-1, -9, 9}, {0, -9, 9},  {1, -9, 9},  {2, -9, 9},  {3, -9, 9},
    {4, -8, 8},   {5, -8, 7},  {6, -7, 6},  {7, -6, 5},  {8, -5, 4},  {9, -3, -2},
};

struct Footprint {
  int8_t cells[FOOTPRINT_CELLS][2];
  // Spreads the rows into {column, row} pairs, 310 in all. FOOTPRINT_CELLS must match: an extra
  // pair would run past the array and stop the build, while too few would leave {0, 0} entries
  // that gather the centre cell again.
  constexpr Footprint() : cells{} {
    int n = 0;
    for (const FootRow& r : kFootRows)
      for (int c = r.first; c <= r.last; ++c) {
        cells[n][0] = static_cast<int8_t>(c);
        cells[n][1] = r.row;
        ++n;
      }
  }
};
constexpr Footprint kFootprint;
static_assert(kFootRows[19].last - kFootRows[19].first == 1);

// How far, in cells, the footprint is pushed ahead of the camera, per sector of 10 degrees. The
// product is truncated toward 0: level and at yaw sector 9 it is 8 columns and 0 rows; at pitch
// sector 6 the cosine halves 8.5 to 4.25, so 4 columns.
struct Directions {
  int32_t entry[36][36][2];
  Directions() {
    for (int p = 0; p < 36; ++p)
      for (int a = 0; a < 36; ++a) {
        double cp = std::cos(p * 10 * kPi / 180.0), sa = std::sin(a * 10 * kPi / 180.0),
               ca = std::cos(a * 10 * kPi / 180.0);
        entry[p][a][0] = static_cast<int32_t>(8.5 * sa * cp);
        entry[p][a][1] = static_cast<int32_t>(8.5 * ca * cp);
      }
  }
};
const Directions& directions() {
  static const Directions d;
  return d;
}

// Camera angles may be anything the game computed; the direction table only has 36 sectors.
int sectorOf(double tenths) {
  double a = std::fmod(tenths, 3600.0);
  if (a < 0) a += 3600.0;
  int s = static_cast<int>(a / 100.0);
  // A tiny negative remainder can round to exactly 3600 after the addition, which would give
  // sector 36.
  return s > 35 ? 35 : s;
}

// Rows 0, 1 and 2 give a point's sideways, vertical and depth values in view space. The angles are
// negated because the view undoes the camera's own turn. worldTransform uses float,
// worldCameraMatrix double.
template <typename T>
void rotationRows(double pitch, double yaw, double roll, T r[9]) {
  T u = T(-pitch * kTenthToRad), v = T(-yaw * kTenthToRad), w = T(-roll * kTenthToRad);
  T cp = std::cos(u), sp = std::sin(u), cy = std::cos(v), sy = std::sin(v), cr = std::cos(w),
    sr = std::sin(w);
  r[0] = cy * cr - sr * sp * sy;
  r[1] = -cp * sr;
  r[2] = sr * sp * cy + sy * cr;
  r[3] = cr * sp * sy + cy * sr;
  r[4] = cp * cr;
  r[5] = sy * sr - cr * sp * cy;
  r[6] = -cp * sy;
  r[7] = sp;
  r[8] = cp * cy;
}

bool passesFilter(const WorldObject* o) {
  int16_t g = static_cast<int16_t>(o->group);
  return worldGroupFilter == 0 || g == 0 || g == worldGroupFilter;
}

// Appends to worldVisible from count on. Cells off the map are skipped, and once WORLD_MAX_VISIBLE
// is reached the rest of the gather adds nothing, so cells visited first win.
void gatherCell(int32_t column, int32_t row, int32_t& count) {
  if (column < 0 || row < 0 || column >= worldColumns || row >= worldRows) return;
  for (WorldObject* o = worldCells[row * worldColumns + column]; o; o = o->nextInCell) {
    if (count >= WORLD_MAX_VISIBLE) return;
    // An object whose self field does not point to itself is passed over, but the list is still
    // followed through it.
    if (o->self == o && passesFilter(o)) worldVisible[count++] = o;
  }
}

void gatherFootprint() {
  WorldCamera& c = *worldCamera;
  int32_t count = 0;
  if (worldCells) {
    int32_t dc, dr;
    worldDirection(sectorOf(c.pitch), sectorOf(c.yaw), &dc, &dr);
    int32_t cc = static_cast<int32_t>(c.x) / WORLD_CELL + dc;
    int32_t cr = static_cast<int32_t>(c.z) / WORLD_CELL + dr;
    for (const auto& cell : kFootprint.cells) gatherCell(cc + cell[0], cr + cell[1], count);
  }
  c.visibleCount = count;
  c.gatheredCount = count;
}

void gatherSquare(int32_t n) {
  WorldCamera& c = *worldCamera;
  int32_t count = 0;
  if (worldCells) {
    // The square is pushed a third of its side along the yaw. With n = 12 and yaw 900, q is 4, so
    // the columns run from 2 before the camera's cell to 9 past it.
    int32_t q = n / 3;
    auto colOff = static_cast<int32_t>(std::sin(c.yaw * kTenthToRad) * q);
    auto rowOff = static_cast<int32_t>(std::cos(c.yaw * kTenthToRad) * q);
    int32_t row0 = static_cast<int32_t>(c.z) / WORLD_CELL + rowOff - n / 2;
    int32_t col0 = static_cast<int32_t>(c.x) / WORLD_CELL + colOff - n / 2;
    for (int32_t r = 0; r < n; ++r)
      for (int32_t k = 0; k < n; ++k) gatherCell(col0 + k, row0 + r, count);
  }
  c.visibleCount = count;
  c.gatheredCount = count;
}

// Wraps an angle in tenths into 0..3599 so that sine and cosine lookups stay inside SineTable.
inline int wrapTenths(int a) {
  a %= 3600;
  return a < 0 ? a + 3600 : a;
}
// Index 1800 is angle 0. Cosine reads 900 entries (a quarter turn) further on, so the highest
// index used is 3599 + 2700 = 6299.
inline float sinTenths(int a) { return SineTable[wrapTenths(a) + 1800]; }
inline float cosTenths(int a) { return SineTable[wrapTenths(a) + 2700]; }

struct TransformSetup {
  float F[9];
  int32_t M[9];
  // What the fraction of the camera position contributes, in the units of M; it is subtracted so
  // that moves of less than one unit still shift the picture.
  int64_t o[3];
  int32_t ix, iy, iz;
  int32_t nearQ, ox, oy;
  int32_t nearDepth;  // nearQ, but at least 1: the least depth stored
  bool wide;
};

inline int32_t raiseDepth(int64_t z, int32_t nearDepth) {
  if (z < nearDepth) z = nearDepth;
  // Vertices far outside any world would wrap to a negative depth.
  if (z > INT32_MAX) z = INT32_MAX;
  return static_cast<int32_t>(z);
}

// The wide variant has X and Y rows four times smaller and makes up for it after the division, so
// its positions come in steps of 4, a 64th of a pixel: a quotient of 37 is stored as 148 plus ox.
// Z must be above 0, which raiseDepth ensures.
inline void storeVertex(const TransformSetup& s, int64_t X, int64_t Y, int32_t Z, ProjectedVertex* out) {
  if (s.wide) {
    out->x = static_cast<int32_t>((X / Z) * 4 + s.ox);
    out->y = static_cast<int32_t>((Y / Z) * 4 + s.oy);
  } else {
    out->x = static_cast<int32_t>(X / Z + s.ox);
    out->y = static_cast<int32_t>(Y / Z + s.oy);
  }
  out->depth = Z;
}

// Both projections return the number of vertices behind the near plane. With Keep they also
// write each vertex's view-space values, which only the objects reaching behind the near plane
// need: those are projected a second time with Keep, so the common case stores nothing more.
template <bool Keep>
int32_t projectPlain(const TransformSetup& s, int32_t dx, int32_t dy, int32_t dz, const Mesh* mesh,
                     ProjectedVertex* out, ViewVertex* view) {
  const int32_t* M = s.M;
  uint32_t n = meshVertexCount(mesh);
  const int32_t* v = meshVertices(mesh);
  int32_t behind = 0;
  for (uint32_t i = 0; i < n; ++i, v += 3, ++out) {
    // dx, dy and dz are the object's position less the camera's whole-number position. Mesh y runs
    // against world y, so it is subtracted.
    int64_t p0 = int64_t(dx) + v[0], p1 = int64_t(dy) - v[1], p2 = int64_t(dz) + v[2];
    // Row 2 of M carries a scale of 4 * 65536, so after the shift depth is in quarter units: 100
    // units ahead with a near distance of 20 gives 400 + 80 = 480.
    int64_t depth = ((M[6] * p0 + M[7] * p1 + M[8] * p2 - s.o[2]) >> 16) + s.nearQ;
    behind += depth < s.nearDepth;
    int32_t Z = raiseDepth(depth, s.nearDepth);
    int64_t X = M[0] * p0 + M[1] * p1 + M[2] * p2 - s.o[0];
    int64_t Y = M[3] * p0 + M[4] * p1 + M[5] * p2 - s.o[1];
    storeVertex(s, X, Y, Z, out);
    // Stores depth as computed, not the raised Z, so a reader can still tell where the vertex lies
    // relative to the near plane.
    if constexpr (Keep) view[i] = {X, Y, depth};
  }
  return behind;
}

template <bool Keep>
int32_t projectRotated(const TransformSetup& s, int32_t dx, int32_t dy, int32_t dz, WorldObject* obj,
                       const Mesh* mesh, ProjectedVertex* out, ViewVertex* view) {
  uint16_t* angles[3] = {&obj->angle1, &obj->angle2, &obj->angle3};
  if ((obj->angle1 | obj->angle2 | obj->angle3) > 3600) {
    for (uint16_t* a : angles) {
      // Read as signed, so 65436 is -100 and becomes 3500. The result is written back to the
      // object, and a second projection starts from angles already in range.
      int32_t v = static_cast<int16_t>(*a);
      while (v < 0) v += 3600;
      while (v > 3600) v -= 3600;
      *a = static_cast<uint16_t>(v);
    }
  }
  float sa = sinTenths(-obj->angle1), ca = cosTenths(-obj->angle1);
  float sb = sinTenths(-obj->angle2), cb = cosTenths(-obj->angle2);
  float sc = sinTenths(obj->angle3), cc = cosTenths(obj->angle3);
  // R's columns are col0, col1, col2.
  float R[9] = {sc * sa * sb + cb * cc, cc * sa * sb - cb * sc, ca * sb,
                -ca * sc,               -ca * cc,               sa,
                sc * sa * cb - sb * cc, cc * sa * cb + sb * sc, ca * cb};
  // Camera and object rotation are combined once per object, so each vertex needs a single matrix.
  // With all angles 0 the middle column of R is (0, -1, 0), the same y flip projectPlain makes.
  int32_t K[9];
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      K[k * 3 + j] = static_cast<int32_t>(s.F[k * 3] * R[j] + s.F[k * 3 + 1] * R[3 + j] + s.F[k * 3 + 2] * R[6 + j]);
  const int32_t* M = s.M;
  int64_t T[3];
  for (int k = 0; k < 3; ++k)
    T[k] = int64_t(M[k * 3]) * dx + int64_t(M[k * 3 + 1]) * dy + int64_t(M[k * 3 + 2]) * dz - s.o[k];
  uint32_t n = meshVertexCount(mesh);
  const int32_t* v = meshVertices(mesh);
  int32_t behind = 0;
  for (uint32_t i = 0; i < n; ++i, v += 3, ++out) {
    int64_t x = v[0], y = v[1], z = v[2];
    int64_t depth = ((K[6] * x + K[7] * y + K[8] * z + T[2]) >> 16) + s.nearQ;
    behind += depth < s.nearDepth;
    int32_t Z = raiseDepth(depth, s.nearDepth);
    int64_t X = K[0] * x + K[1] * y + K[2] * z + T[0];
    int64_t Y = K[3] * x + K[4] * y + K[5] * z + T[1];
    storeVertex(s, X, Y, Z, out);
    if constexpr (Keep) view[i] = {X, Y, depth};
  }
  return behind;
}

// The setup of the last worldTransform, used by worldProjectObject.
TransformSetup g_setup{};
}  // namespace

void worldFootprintCell(int i, int32_t* column, int32_t* row) {
  *column = kFootprint.cells[i][0];
  *row = kFootprint.cells[i][1];
}

void worldDirection(int pitchSector, int yawSector, int32_t* column, int32_t* row) {
  const Directions& d = directions();
  *column = d.entry[pitchSector][yawSector][0];
  *row = d.entry[pitchSector][yawSector][1];
}

void worldRotation(double pitch, double yaw, double roll, float rows[9]) { rotationRows(pitch, yaw, roll, rows); }

int worldSetProjection(int32_t w, int32_t h) {
  if (!worldCamera) return 0;
  WorldCamera& c = *worldCamera;
  // For 640 x 480 this gives scales of 506 and 497, a near distance of 4 / 3 * 40 = 53 and the
  // centre (320, 240).
  c.xScale = static_cast<int32_t>(w / 320.0 * 253);
  c.yScale = static_cast<int32_t>(h / 200.0 * 207.46);
  c.nearDistance = static_cast<int32_t>((h / 240.0 + w / 320.0) / 3 * 40);
  c.centreX = w / 2;
  c.centreY = h / 2;
  return 0;
}

int worldAimCamera() {
  if (!worldCamera) return 0;
  WorldCamera& c = *worldCamera;
  double fx = c.targetX - c.x, fy = c.y - c.targetY, fz = c.targetZ - c.z;
  auto dx = static_cast<int32_t>(fx), dy = static_cast<int32_t>(fy), dz = static_cast<int32_t>(fz);
  auto h = static_cast<float>(std::sqrt(fx * fx + fz * fz));
  constexpr float k = static_cast<float>(1800.0 / kPi);
  auto A = [](float q) { return static_cast<double>(static_cast<int32_t>(q)); };
  // Pitch runs from 0 to 900 for positive dy and from 2700 up to 3600 for negative dy; the h > 0
  // tests avoid dividing by 0 when the target is straight above or below.
  if (dy == 0)
    c.pitch = 0;
  else if (dy > 0)
    c.pitch = h > 0 ? A(std::atan(float(dy) / h) * k) : 900;
  else
    c.pitch = h > 0 ? A(2700 + std::atan(h / float(-dy)) * k) : 2700;

  // Yaw 0 looks along +z, 900 along +x, 1800 along -z and 2700 along -x. With dx and dz both 0
  // there is no direction, and the yaw keeps its last value.
  if (dx == 0) {
    if (dz > 0) c.yaw = 0;
    else if (dz < 0) c.yaw = 1800;
  } else if (dz == 0) {
    c.yaw = dx > 0 ? 900 : 2700;
  } else if (dx > 0 && dz > 0) {
    c.yaw = A(std::atan(float(dx) / float(dz)) * k);
  } else if (dx > 0) {
    c.yaw = A(900 + std::atan(float(-dz) / float(dx)) * k);
  } else if (dz < 0) {
    c.yaw = A(1800 + std::atan(float(dx) / float(dz)) * k);
  } else {
    c.yaw = A(2700 + std::atan(float(dz) / float(-dx)) * k);
  }
  c.roll = c.rollSource;
  return 0;
}

int worldGatherVisible() {
  if (!worldCamera) return 0;
  gatherFootprint();
  return 0;
}

void worldCameraMatrix(int32_t out[9]) {
  if (!worldCamera) {
    for (int i = 0; i < 9; ++i) out[i] = 0;
    return;
  }
  const WorldCamera& c = *worldCamera;
  double r[9];
  rotationRows(c.pitch, c.yaw, c.roll, r);
  for (int i = 0; i < 9; ++i) out[i] = static_cast<int32_t>(r[i] * 16384);
}

int worldCullVisible() {
  if (!worldCamera) return 0;
  WorldCamera& c = *worldCamera;
  if (c.gatherSquare > 0) gatherSquare(c.gatherSquare);
  else gatherFootprint();
  int32_t M[9];
  worldCameraMatrix(M);
  int32_t x0 = worldClipLeft / 256, y0 = worldClipTop / 256, x1 = worldClipRight / 256, y1 = worldClipBottom / 256;
  int32_t kept = 0;
  int32_t nearD = c.nearDistance;
  // Depth is clamped to at least 1 as well: a near distance of 0 or less must not divide by 0.
  int32_t minDepth = nearD < 1 ? 1 : nearD;
  for (int32_t i = 0; i < c.gatheredCount; ++i) {
    WorldObject* o = worldVisible[i];
    auto dx = static_cast<int64_t>(static_cast<int32_t>(o->x - c.x));
    auto dy = static_cast<int64_t>(static_cast<int32_t>(o->y - c.y));
    auto dz = static_cast<int64_t>(static_cast<int32_t>(o->z - c.z));
    // M holds 1.0 as 16384, so shifting by 15 gives half units: 200 units ahead with near distance
    // 53 is 100 + 53 = 153.
    int64_t depth = ((M[6] * dx + M[7] * dy + M[8] * dz) >> 15) + nearD;
    if (o->radius + depth < 0) continue;
    if (depth < minDepth) depth = minDepth;
    int64_t sx = ((M[0] * dx + M[1] * dy + M[2] * dz) >> 15) * (-c.xScale) / depth + c.centreX;
    // Minus a negative, so this is a half width in pixels plus a margin of 2: xScale 506, radius
    // 100 and depth 153 give 2 + 330 = 332. The radius is not halved as the centre offset is, so
    // the test leans toward keeping objects.
    int64_t rx = 2 - (int64_t(-c.xScale) * o->radius) / depth;
    int64_t sy = ((M[3] * dx + M[4] * dy + M[5] * dz) >> 15) * (-c.yScale) / depth + c.centreY;
    int64_t ry = 2 - (int64_t(-c.yScale) * o->radius) / depth;
    // Survivors are packed to the front of worldVisible in place; kept never passes i, so no entry
    // is overwritten before it has been read.
    if (sx + rx >= x0 && sx - rx <= x1 && sy + ry > y0 && sy - ry < y1) worldVisible[kept++] = o;
  }
  c.visibleCount = kept;
  return 0;
}

namespace {
// Projects an object behind the vertices already projected; returns how many of its vertices lie
// behind the near plane.
int32_t projectObject(int32_t dx, int32_t dy, int32_t dz, WorldObject* object, const Mesh* mesh, bool rotated) {
  int32_t& count = worldCamera->projectedCount;
  ProjectedVertex* out = worldProjected + count;
  ViewVertex* view = worldViewVertices + count;
  const TransformSetup& s = g_setup;
  int32_t behind = rotated ? projectRotated<false>(s, dx, dy, dz, object, mesh, out, view)
                           : projectPlain<false>(s, dx, dy, dz, mesh, out, view);
  if (behind > 0) {
    if (rotated) projectRotated<true>(s, dx, dy, dz, object, mesh, out, view);
    else projectPlain<true>(s, dx, dy, dz, mesh, out, view);
  }
  count += static_cast<int32_t>(meshVertexCount(mesh));
  return behind;
}
}  // namespace

int32_t worldNearDepth() { return g_setup.nearDepth; }

void worldProjectOnNear(int64_t x, int64_t y, ProjectedVertex* out) {
  storeVertex(g_setup, x, y, g_setup.nearDepth, out);
}

bool worldBeyondOneEdge(const ViewVertex* const p[3]) {
  const TransformSetup& s = g_setup;
  // Projected positions carry truncation errors of a few 24.8 units; a margin keeps the answer
  // the same as the clip test on the projected corners would give.
  constexpr int64_t margin = 16 * 256;
  // f repeats the factor storeVertex applies after its division. The products are taken in 128
  // bits because two 64-bit values multiplied can overflow 64.
  const __int128 f = s.wide ? 4 : 1;
  const int64_t left = int64_t(worldClipLeft) - margin - s.ox, right = int64_t(worldClipRight) + margin - s.ox;
  const int64_t top = int64_t(worldClipTop) - margin - s.oy, bottom = int64_t(worldClipBottom) + margin - s.oy;
  // Screen x = f X / Z + ox: x < left is f X < (left - ox) Z for Z > 0, a half-space through the
  // eye that holds the whole triangle when it holds its corners, whatever their depths.
  auto all = [&](auto beyond) { return beyond(*p[0]) && beyond(*p[1]) && beyond(*p[2]); };
  return all([&](const ViewVertex& v) { return f * v.x < __int128(left) * v.depth; }) ||
         all([&](const ViewVertex& v) { return f * v.x > __int128(right) * v.depth; }) ||
         all([&](const ViewVertex& v) { return f * v.y < __int128(top) * v.depth; }) ||
         all([&](const ViewVertex& v) { return f * v.y > __int128(bottom) * v.depth; });
}

void worldProjectObject(int32_t dx, int32_t dy, int32_t dz, WorldObject* object, const Mesh* mesh) {
  if (!worldCamera || !worldProjected || !object || !mesh) return;
  int32_t count = worldCamera->projectedCount;
  uint32_t n = meshVertexCount(mesh);
  if (count < 0 || uint64_t(count) + n > WORLD_MAX_VERTICES) return;
  projectObject(dx, dy, dz, object, mesh, true);
}

// Reads worldVisible up to visibleCount, so gather or cull first; the setup it leaves serves
// worldProjectObject, worldProjectOnNear and worldBeyondOneEdge until the next call.
void worldTransform() {
  if (!worldCamera) return;
  WorldCamera& c = *worldCamera;
  TransformSetup& s = g_setup;
  c.projectedCount = 0;
  s.wide = c.xScale >= 251;
  s.nearQ = 4 * c.nearDistance;
  // A near distance of 0 or less must not let a depth reach 0.
  s.nearDepth = s.nearQ < 1 ? 1 : s.nearQ;
  s.ox = c.centreX * 256;
  s.oy = c.centreY * 256;
  float rot[9];
  rotationRows(c.pitch, c.yaw, c.roll, rot);
  float kx, ky;
  if (s.wide) {
    // The race's scale runs this variant: it takes the horizontal factor too (clamped to one
    // screen width), so mirrored tracks and the sway are seen; 1.0 leaves the picture as it was.
    const double f = c.horizontalFactor < -1.0 ? -1.0 : c.horizontalFactor > 1.0 ? 1.0 : c.horizontalFactor;
    // -xScale * 256 turns units into 24.8. Since Z is in quarter units, the quotient is four times
    // too small and storeVertex multiplies by 4; the other branch puts that 4 into the matrix
    // instead.
    kx = float(-c.xScale * 16384 / 64) * float(f);
    ky = float(-c.yScale * 16384 / 64);
    worldMirrorMask = f <= 0 ? -1 : 0;
  } else {
    kx = float(-c.xScale * 16384 / 64) * float(c.horizontalFactor) * 4.0f;
    ky = float(-c.yScale * 16384 / 64) * 4.0f;
    worldMirrorMask = c.horizontalFactor <= 0 ? -1 : 0;
  }
  const float k[3] = {kx, ky, 262144.0f};
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) {
      s.F[r * 3 + j] = rot[r * 3 + j] * k[r];
      s.M[r * 3 + j] = static_cast<int32_t>(s.F[r * 3 + j]);
    }
  s.ix = static_cast<int32_t>(c.x);
  s.iy = static_cast<int32_t>(c.y);
  s.iz = static_cast<int32_t>(c.z);
  // The fraction of the position in 4096ths: 0.25 is 1024, which adds a quarter of the matching M
  // entry to s.o.
  auto fx = static_cast<int64_t>((c.x - s.ix) * 4096), fy = static_cast<int64_t>((c.y - s.iy) * 4096),
       fz = static_cast<int64_t>((c.z - s.iz) * 4096);
  for (int r = 0; r < 3; ++r) s.o[r] = (s.M[r * 3] * fx + s.M[r * 3 + 1] * fy + s.M[r * 3 + 2] * fz) / 4096;

  for (int32_t i = 0; i < c.visibleCount; ++i) {
    WorldObject* o = worldVisible[i];
    const Mesh* mesh = o->mesh;
    int32_t count = c.projectedCount;
    uint32_t n = mesh ? meshVertexCount(mesh) : 0;
    if (uint64_t(count) + n > WORLD_MAX_VERTICES) {
      // Cuts the list here, so every index below visibleCount has its entry in
      // worldObjectVertices; the remaining objects drop out until the next gather.
      c.visibleCount = i;
      break;
    }
    // Written before the mesh test, so an object without a mesh still has an entry, with a null
    // mesh and a count of 0 behind.
    worldObjectVertices[i] = {mesh, worldProjected + count};
    worldObjectBehind[i] = 0;
    if (!mesh || !n) continue;
    int32_t dx = o->x - s.ix, dy = o->y - s.iy, dz = o->z - s.iz;
    worldObjectBehind[i] = projectObject(dx, dy, dz, o, mesh, (o->angle1 | o->angle2 | o->angle3) != 0);
  }
}
