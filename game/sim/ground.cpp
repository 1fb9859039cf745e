// Ground grid loading, checks and queries.
#include "game/sim/ground.h"

#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"

namespace {

// Plain pointers into one block: copying a Grid hands the block on without duplicating it, so just
// one copy may free it.
struct Grid {
  bool loaded = false;
  int32_t header[9] = {};
  int32_t cellDepth = 0, cellWidth = 0, columns = 0, rows = 0;
  GroundCell* cells = nullptr;
  GroundSpan* spans = nullptr;
  uint32_t* falling = nullptr;  // span indexes
  uint32_t* rising = nullptr;
  void* block = nullptr;  // one block of memory group 0 holding the four arrays
};
Grid g_grid;
// Each query reuses this result and the hit buffer below, so a caller must take what it needs
// before the next query.
GroundHit g_result;
GroundHitEntry g_hits[GROUND_MAX_HITS];

// Two's-complement narrowing of a 64-bit intermediate.
inline int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// Built byte by byte, so the file image needs no alignment and the host's byte order doesn't
// matter.
int32_t rd32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Types whose record carries three vertex indices in words 1-3.
bool isTriangleType(int type) {
  return type == 15 || type == 20 || type == 28 || (type >= 17 && type <= 25);
}

// Whether word `index` of the mesh starts a triangle record inside the primitive list whose vertex
// indices are below the vertex count.
bool primitiveOk(const Mesh* mesh, uint32_t index) {
  // Records differ in size, so the list has to be walked from its start. An index in the middle of
  // a record is stepped over and ends in false.
  if (!mesh) return false;
  uint64_t v = meshVertexCount(mesh), p = meshPrimitiveCount(mesh);
  uint64_t at = 2 + 3 * v;
  for (uint64_t i = 0; i < p && at <= index; ++i) {
    int type = mesh[at] & 0xff;
    int bytes = meshRecordBytes(type);
    if (bytes == 0) return false;
    if (at == index) {
      if (!isTriangleType(type)) return false;
      for (int k = 1; k <= 3; ++k)
        if (mesh[at + k] >= v) return false;
      return true;
    }
    at += bytes / 4;
  }
  return false;
}

// Checks each offset and index before storing it, so that queries can use them unchecked. On a
// failure after the allocation, out.block is already set and the caller has to free it.
bool parse(const uint8_t* f, uint64_t size, WorldObject* pool, int32_t poolSlots, Grid& out) {
  if (size < GROUND_HEADER_BYTES) return false;
  for (int i = 0; i < 9; ++i) out.header[i] = rd32(f + 4 * i);
  int32_t depth = out.header[2], width = out.header[3], w = out.header[4], h = out.header[5];
  int32_t n1 = out.header[6], n2 = out.header[7], n3 = out.header[8];
  if (depth <= 0 || width <= 0 || w < 1 || h < 1 || n1 < 0 || n2 < 0 || n3 < 0) return false;
  uint64_t cells = uint64_t(w) * uint64_t(h);
  // The four areas follow one another. With 2 x 2 cells and 3 spans, cells start at byte 36, spans
  // at 84 and the falling list at 156.
  uint64_t cellAt = GROUND_HEADER_BYTES;
  uint64_t spanAt = cellAt + 12 * cells;
  uint64_t fallAt = spanAt + 24 * uint64_t(n1);
  uint64_t riseAt = fallAt + 4 * uint64_t(n2);
  uint64_t end = riseAt + 4 * uint64_t(n3);
  if (end > size) return false;
  // Everything in one block: the arrays are sized from counts the file has proven it holds.
  uint64_t bytes = cells * sizeof(GroundCell) + uint64_t(n1) * sizeof(GroundSpan) +
                   (uint64_t(n2) + uint64_t(n3)) * 4;
  if (bytes == 0 || bytes > UINT32_MAX) return false;
  auto* block = static_cast<uint8_t*>(memAlloc(MEM_DEFAULT_GROUP, static_cast<uint32_t>(bytes)));
  if (!block) return false;
  out.block = block;
  // Spans first: they hold pointers and need the block's alignment.
  out.spans = reinterpret_cast<GroundSpan*>(block);
  out.cells = reinterpret_cast<GroundCell*>(block + uint64_t(n1) * sizeof(GroundSpan));
  out.falling = reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out.cells) + cells * sizeof(GroundCell));
  out.rising = out.falling + n2;
  for (uint64_t c = 0; c < cells; ++c) {
    const uint8_t* p = f + cellAt + 12 * c;
    // The offsets come rising first but the counts falling first. Offsets are bytes within their
    // own list area, so 12 becomes entry 3.
    uint32_t riseOff = static_cast<uint32_t>(rd32(p)), fallOff = static_cast<uint32_t>(rd32(p + 4));
    uint16_t nf = rd16(p + 8), nr = rd16(p + 10);
    if (riseOff % 4 || fallOff % 4) return false;
    if (uint64_t(riseOff) + 4 * uint64_t(nr) > 4 * uint64_t(n3)) return false;
    if (uint64_t(fallOff) + 4 * uint64_t(nf) > 4 * uint64_t(n2)) return false;
    out.cells[c] = {riseOff / 4, fallOff / 4, nf, nr};
  }
  for (int32_t s = 0; s < n1; ++s) {
    const uint8_t* p = f + spanAt + 24 * uint64_t(s);
    GroundSpan& sp = out.spans[s];
    sp.apexX = rd32(p);
    sp.apexZ = rd32(p + 4);
    sp.slope1 = rd32(p + 8);
    sp.slope2 = rd32(p + 12);
    sp.extent = static_cast<int16_t>(rd16(p + 16));
    sp.primitive = rd16(p + 18);
    // The owner is a byte offset into a pool of 42-byte slots: 84 means slot 2. The slot must
    // already be occupied and its mesh set, so the world objects have to be loaded before the
    // grid.
    uint32_t owner = static_cast<uint32_t>(rd32(p + 20));
    if (owner % 42) return false;
    uint32_t slot = owner / 42;
    if (!pool || slot >= uint32_t(poolSlots)) return false;
    WorldObject* o = &pool[slot];
    if (o->self != o || !primitiveOk(o->mesh, sp.primitive)) return false;
    sp.owner = o;
  }
  // One loop covers both lists because they adjoin in the file as in the block. Each entry is a
  // byte offset of a 24-byte span: 48 becomes span 2.
  for (uint64_t e = 0; e < uint64_t(n2) + uint64_t(n3); ++e) {
    uint32_t off = static_cast<uint32_t>(rd32(f + fallAt + 4 * e));
    if (off % 24 || off / 24 >= uint32_t(n1)) return false;
    (e < uint64_t(n2) ? out.falling[e] : out.rising[e - n2]) = off / 24;
  }
  out.cellDepth = depth;
  out.cellWidth = width;
  out.columns = w;
  out.rows = h;
  return true;
}

// Appends the spans that contain the point, edges included, so a point on a shared edge can hit
// both triangles. When the buffer is full the remaining spans are dropped.
template <bool Rising>
GroundHitEntry* scan(const uint32_t* list, uint32_t count, int32_t x, int32_t z, GroundHitEntry* out) {
  GroundHitEntry* limit = g_hits + GROUND_MAX_HITS;
  for (uint32_t i = 0; i < count && out < limit; ++i) {
    const GroundSpan& s = g_grid.spans[list[i]];
    int64_t far = int64_t(s.apexZ) + s.extent;
    // A rising span runs from its apex towards larger z, a falling one towards smaller z, where
    // extent is negative.
    if (Rising ? (z < s.apexZ || z > far) : (z < far || z > s.apexZ)) continue;
    int32_t t = wrap(int64_t(z) - s.apexZ);
    // The edges are followed from the apex in 16.16 steps. Apex x 1000 and z 200 with slopes
    // -32768 and 65536 give, at z 210, a left edge of 995 and a right edge of 1010.
    int32_t left = wrap(int64_t(s.apexX) + (wrap(int64_t(t) * s.slope1) >> 16));
    if (left > x) continue;
    int32_t right = wrap(int64_t(s.apexX) + (wrap(int64_t(t) * s.slope2) >> 16));
    if (right < x) continue;
    out->owner = s.owner;
    out->primitive = s.owner->mesh + s.primitive;
    ++out;
  }
  return out;
}

}  // namespace

// The old grid goes first, so a failed load leaves no grid at all. Parsing fills a local Grid that
// replaces g_grid only once everything has passed.
int SurfaceGridLoad(const char* path, WorldObject* pool, int32_t poolSlots) {
  SurfaceGridFree();
  if (poolSlots < 0) poolSlots = worldObjectPoolSize;
  void* file = path ? fileLoad(path) : nullptr;
  Grid grid;
  bool ok = file && parse(static_cast<const uint8_t*>(file), memBlockSize(MEM_DEFAULT_GROUP, file), pool,
                          poolSlots, grid);
  // The file image can go whether or not parsing succeeded, since the grid holds converted copies
  // and pointers into the pool, none into the file.
  if (file) memFree(MEM_DEFAULT_GROUP, file);
  if (!ok) {
    if (grid.block) memFree(MEM_DEFAULT_GROUP, grid.block);
    logPrintf("Error while loading %s\n", path ? path : "");
    return 0;
  }
  grid.loaded = true;
  g_grid = grid;
  return 1;
}

// The spans point at pool objects and queries read their meshes, so the pool and meshes must stay
// in place until this is called.
void SurfaceGridFree() {
  if (g_grid.loaded && g_grid.block) memFree(MEM_DEFAULT_GROUP, g_grid.block);
  g_grid = Grid{};
}

bool SurfaceGridLoaded() { return g_grid.loaded; }
int32_t SurfaceGridHeader(int word) { return word >= 0 && word < 9 ? g_grid.header[word] : 0; }

// The scan stops at the end of g_hits, so out must point into that buffer, not into one of the
// caller's own.
GroundHitEntry* aListScanner(const uint32_t* list, uint32_t count, int32_t x, int32_t z, GroundHitEntry* out) {
  return scan<true>(list, count, x, z, out);
}
GroundHitEntry* vListScanner(const uint32_t* list, uint32_t count, int32_t x, int32_t z, GroundHitEntry* out) {
  return scan<false>(list, count, x, z, out);
}

// Mesh y points down while the owner's y is a height, hence the subtraction: owner y 500 with
// vertex y 10, 20 and 30 gives 480.
int32_t SurfaceMeanHeight(const GroundHitEntry* hit, int32_t, int32_t) {
  const int32_t* v = meshVertices(hit->owner->mesh);
  int64_t sum = int64_t(v[3 * hit->primitive[1] + 1]) + v[3 * hit->primitive[2] + 1] + v[3 * hit->primitive[3] + 1];
  return wrap(int64_t(hit->owner->y) - wrap(sum) / 3);
}

// Gathers the hits of one cell, picks one of them, then fills the shared result with its code,
// normal and world corners.
GroundHit* SurfaceHeightAt(int32_t x, int32_t y, int32_t z) {
  if (!g_grid.loaded) {
    g_result.code = -1;
    return &g_result;
  }
  // Rows go by z and columns by x. With cells 1000 deep and wide and 8 columns, x 700 and z 2500
  // fall in row 2, column 0, which is cell 16.
  int32_t row = z / g_grid.cellDepth, column = x / g_grid.cellWidth;
  if (row < 0 || row >= g_grid.rows || column < 0 || column >= g_grid.columns) {
    g_result.code = -1;
    return &g_result;
  }
  const GroundCell& c = g_grid.cells[int64_t(row) * g_grid.columns + column];
  GroundHitEntry* end = aListScanner(g_grid.rising + c.rising, c.risingCount, x, z, g_hits);
  // Continues where the rising scan stopped, so both lists share the one buffer and its limit of
  // 50.
  end = vListScanner(g_grid.falling + c.falling, c.fallingCount, x, z, end);
  int n = static_cast<int>(end - g_hits);
  if (n == 0) {
    g_result.code = -1;
    return &g_result;
  }
  const GroundHitEntry* pick = &g_hits[0];
  if (n > 1) {
    // The starting code 79 counts as low, so the first hit with a code outside 40..79 always
    // replaces it.
    int32_t pickScore = 1000000000, pickCode = 79;
    for (int i = 0; i < n; ++i) {
      int32_t d = wrap(int64_t(SurfaceMeanHeight(&g_hits[i], x, z)) - y);
      // Surfaces above y are penalised by the square, those below only linearly: one 20 above
      // scores 400, one 100 below scores 100 and wins. This favours the ground under a point over
      // a deck overhead.
      int32_t score = d >= 0 ? wrap(int64_t(d) * d) : wrap(-int64_t(d));
      int32_t code = static_cast<int16_t>(g_hits[i].primitive[0] >> 16);
      bool low = code >= 40 && code <= 79, pickLow = pickCode >= 40 && pickCode <= 79;
      // Codes 40..79 give way to any other code whatever the heights; the score decides only
      // between hits of the same class.
      if ((!low && pickLow) || (low == pickLow && score < pickScore)) {
        pick = &g_hits[i];
        pickScore = score;
        pickCode = code;
      }
    }
  }
  const WorldObject* o = pick->owner;
  const int32_t* v = meshVertices(o->mesh);
  const int32_t* a = v + 3 * pick->primitive[1];
  const int32_t* b = v + 3 * pick->primitive[2];
  const int32_t* c3 = v + 3 * pick->primitive[3];
  g_result.code = static_cast<int16_t>(pick->primitive[0] >> 16);
  int64_t ux = int64_t(a[0]) - b[0], uy = int64_t(a[1]) - b[1], uz = int64_t(a[2]) - b[2];
  int64_t wx = int64_t(c3[0]) - b[0], wy = int64_t(c3[1]) - b[1], wz = int64_t(c3[2]) - b[2];
  // Cross product of the edges from b to a and from b to c3, left at its full length. Moving a
  // triangle doesn't change its edges, so mesh coordinates serve for the normal.
  g_result.normal[0] = wrap(wrap(uy * wz) - int64_t(wrap(uz * wy)));
  g_result.normal[1] = wrap(wrap(uz * wx) - int64_t(wrap(ux * wz)));
  g_result.normal[2] = wrap(wrap(ux * wy) - int64_t(wrap(uy * wx)));
  const int32_t* pts[3] = {a, b, c3};
  int32_t* dst[3] = {g_result.p1, g_result.p2, g_result.p3};
  for (int k = 0; k < 3; ++k) {
    dst[k][0] = wrap(int64_t(pts[k][0]) + o->x);
    // Corners are stored with y down, so the owner's height is subtracted: mesh y -50 on an owner
    // at 100 gives -150, a ground height of 150.
    dst[k][1] = wrap(int64_t(pts[k][1]) - o->y);
    dst[k][2] = wrap(int64_t(pts[k][2]) + o->z);
  }
  g_result.owner = o->self;
  g_result.param2 = static_cast<int16_t>(o->param2);
  g_result.param1 = static_cast<int16_t>(o->param1);
  return &g_result;
}

// Solves the plane equation for y. With normal (100, 100, 0), p1 at (0, 10, 0) and p2 in that
// plane, px 5 gives -500 / 100 + 10 = 5.
double GroundPlaneHeight(const GroundHit& hit, double px, double pz) {
  double nx = hit.normal[0], ny = hit.normal[1], nz = hit.normal[2];
  double ax = hit.p1[0], ay = hit.p1[1], az = hit.p1[2];
  double num = (hit.p2[0] - ax) * nx + (hit.p2[1] - ay) * ny + (hit.p2[2] - az) * nz - (px - ax) * nx - (pz - az) * nz;
  // A vertical triangle has ny 0, and the division is skipped for it.
  if (ny != 0.0) num /= ny;
  return num + ay;
}
