// World buffers, the object grid and pool, and the page warm-up.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "engine/world/world_local.h"
#include "platform/crt/crt.h"

// Allocates and frees the buffers the world renderer works in, and manages the objects that stand
// on its grid. worldInit has to run before worldCreateGrid, because it creates the block list
// through which worldFree later releases the grid and pool too. Objects are taken from a fixed
// pool by way of a stack of free records, then linked into the list of the cell they stand in.
// Callers act through an ObjectHandle: they change its pose and call place, move or hide, which
// update the record and the cell lists. A warm-up reads random bytes of a few tables during the
// first frames.
int32_t TextureIdTable[TEXTURE_KINDS * TEXTURE_PAGES_PER_KIND];
float* SineTable = nullptr;
int32_t worldGroupFilter = 0;
uint32_t* worldKindTable = nullptr;
const uint8_t* worldShadeTable = nullptr;
int32_t worldWarmFrame = 1;

WorldObject** worldCells = nullptr;
int32_t worldColumns = 0, worldRows = 0;
WorldObject** worldFreeStack = nullptr;
WorldObject* worldObjectPool = nullptr;
int32_t worldObjectPoolSize = 0;
// Entries from this index up to the end marker are free records; those below it have been handed
// out.
int32_t worldFreeTop = 0;

WorldCamera* worldCamera = nullptr;
WorldObject** worldVisible = nullptr;
ObjectVertices* worldObjectVertices = nullptr;
ProjectedVertex* worldProjected = nullptr;
ViewVertex* worldViewVertices = nullptr;
int32_t* worldObjectBehind = nullptr;
DrawList worldDrawList = nullptr;
DrawWord* worldCommands = nullptr;
LinkNode** worldBuckets = nullptr;
LinkNode* worldLinkNodes = nullptr;

namespace {
void** g_blocks = nullptr;
int32_t g_blockCount = 0;
// The grid's extent in world units, as created: an object placed outside it is refused.
int32_t g_xSize = 0, g_zSize = 0;

struct WarmPair {
  const uint8_t* block;
  int32_t size;
};
constexpr int WARM_PAIRS = 16;
WarmPair g_warm[WARM_PAIRS];
int32_t g_warmCount = 0;
// Volatile, so the store of the sum, and with it the warm-up's reads, can't be optimised away.
volatile int32_t g_warmSum = 0;

// Sizes beyond what a memory group can hand out are refused, not truncated.
void* worldAlloc(size_t bytes) {
  if (bytes > UINT32_MAX) return nullptr;
  return memCalloc(MEM_DEFAULT_GROUP, static_cast<uint32_t>(bytes));
}

// The list must have room for the 11 blocks of worldInit plus three for each worldCreateGrid call,
// since a block that finds it full is not recorded.
void recordBlock(void* p) {
  if (g_blocks && g_blockCount < WORLD_BLOCKS) g_blocks[g_blockCount++] = p;
}

// The size must be positive and no larger than the block: worldWarmPages takes offsets modulo this
// value.
void warmRecord(const void* block, int32_t size) {
  if (block && g_warmCount < WARM_PAIRS) g_warm[g_warmCount++] = {static_cast<const uint8_t*>(block), size};
}

// Cell index of a position, -1 outside the grid.
int32_t cellOf(int32_t x, int32_t z) {
  // Negative positions are tested before the division, which truncates toward zero and would put
  // -1 in cell 0.
  if (x < 0 || z < 0 || !worldCells) return -1;
  int32_t c = x / WORLD_CELL, r = z / WORLD_CELL;
  if (c >= worldColumns || r >= worldRows) return -1;
  // Cells are stored row by row: with 4 columns, column 3 of row 2 is cell 2 * 4 + 3 = 11.
  return r * worldColumns + c;
}

// Pushes at the head of the list. The object must not be in a list already, as its nextInCell is
// overwritten; the handle's placed flag guards this.
void linkObject(WorldObject* o, int32_t cell) {
  o->nextInCell = worldCells[cell];
  worldCells[cell] = o;
}

// The walk stops at the list's end: an object that is not in the list is left alone.
void unlinkObject(WorldObject* o, int32_t cell) {
  if (cell < 0) return;
  // Holding the address of the link rather than the node lets the first entry be removed like any
  // other.
  WorldObject** link = &worldCells[cell];
  while (*link) {
    if (*link == o) {
      *link = o->nextInCell;
      o->nextInCell = nullptr;
      return;
    }
    link = &(*link)->nextInCell;
  }
}

// Distance of the farthest vertex from the mesh origin, cut to a whole number; -1000 for a null
// mesh or one without vertices.
int16_t meshRadius(const Mesh* mesh) {
  int32_t r = -1000;
  if (!mesh) return static_cast<int16_t>(r);
  uint32_t n = meshVertexCount(mesh);
  const int32_t* v = meshVertices(mesh);
  for (uint32_t i = 0; i < n; ++i, v += 3) {
    int64_t x = v[0], y = v[1], z = v[2];
    // The sum of the absolute coordinates is never less than the true length, so a vertex failing
    // this test can't raise r and skips the square root. With r = 50, (10, 20, 20) is skipped;
    // (30, 30, 0) passes with 60, but its length of 42 leaves r alone.
    if (std::llabs(x) + std::llabs(y) + std::llabs(z) > r) {
      // In doubles: vertices near 2^31 overflow a 64-bit sum of squares. The radius field holds
      // 16 bits, so a larger mesh saturates rather than wrapping to a small or negative radius.
      double dx = static_cast<double>(x), dy = static_cast<double>(y), dz = static_cast<double>(z);
      double d = std::trunc(std::sqrt(dx * dx + dy * dy + dz * dz));
      auto di = static_cast<int32_t>(std::min(d, static_cast<double>(INT16_MAX)));
      if (di > r) r = di;
    }
  }
  return static_cast<int16_t>(r);
}

void copyPose(WorldObject* o, const ObjectHandle* h) {
  o->x = h->x;
  o->y = h->y;
  o->z = h->z;
  // Angles keep their low 16 bits, so -1 becomes 65535.
  o->angle1 = static_cast<uint16_t>(h->angle1);
  o->angle2 = static_cast<uint16_t>(h->angle2);
  o->angle3 = static_cast<uint16_t>(h->angle3);
}
}  // namespace

WorldCamera* worldInit() {
  g_blocks = static_cast<void**>(worldAlloc(sizeof(void*) * WORLD_BLOCKS));
  g_blockCount = 0;
  worldVisible = static_cast<WorldObject**>(worldAlloc(sizeof(WorldObject*) * WORLD_MAX_VISIBLE));
  worldObjectVertices = static_cast<ObjectVertices*>(worldAlloc(sizeof(ObjectVertices) * WORLD_MAX_VISIBLE));
  worldBuckets = static_cast<LinkNode**>(worldAlloc(sizeof(LinkNode*) * WORLD_BUCKET_HEADS));
  worldCamera = static_cast<WorldCamera*>(worldAlloc(sizeof(WorldCamera)));
  worldProjected = static_cast<ProjectedVertex*>(worldAlloc(sizeof(ProjectedVertex) * WORLD_MAX_VERTICES));
  // The draw list reuses the vertex block after emission: it must hold every node plus the end.
  static_assert(sizeof(ProjectedVertex) * WORLD_MAX_VERTICES >= sizeof(DrawWord*) * (WORLD_LINK_NODES + 1));
  worldDrawList = reinterpret_cast<DrawList>(worldProjected);
  worldViewVertices = static_cast<ViewVertex*>(worldAlloc(sizeof(ViewVertex) * WORLD_MAX_VERTICES));
  worldObjectBehind = static_cast<int32_t*>(worldAlloc(sizeof(int32_t) * WORLD_MAX_VISIBLE));
  worldLinkNodes = static_cast<LinkNode*>(worldAlloc(sizeof(LinkNode) * WORLD_LINK_NODES));
  worldKindTable = static_cast<uint32_t*>(worldAlloc(sizeof(uint32_t) * WORLD_KINDS));
  worldCommands = static_cast<DrawWord*>(worldAlloc(sizeof(DrawWord) * WORLD_COMMAND_WORDS));
  SineTable = static_cast<float*>(worldAlloc(sizeof(float) * SINE_ENTRIES));

  warmRecord(worldBuckets, 6800);
  warmRecord(worldKindTable, 4000);
  warmRecord(SineTable, 10800);
  if (worldBuckets)
    for (int i = 0; i < WORLD_BUCKETS; ++i) worldBuckets[i] = nullptr;

  // worldDrawList is left out because it shares worldProjected's block, which would otherwise be
  // freed twice.
  void* blocks[] = {worldVisible, worldObjectVertices, worldBuckets, worldCamera, worldProjected,
                    worldLinkNodes, worldKindTable, worldCommands, SineTable, worldViewVertices,
                    worldObjectBehind};
  // Recorded before the null checks, so that worldFree can release what a partly failed start did
  // obtain.
  for (void* b : blocks) recordBlock(b);
  if (!g_blocks) return nullptr;
  for (void* b : blocks)
    if (!b) return nullptr;

  WorldCamera& c = *worldCamera;
  c = WorldCamera{};
  c.horizontalFactor = 1.0;
  // Each flag enables one stage of worldRenderScene. Emission reuses link nodes from index 0 and
  // flattening empties the buckets, so emitting twice with no flatten between would relink nodes
  // still in a list.
  c.aimFlag = c.cullFlag = c.transformFlag = c.emitFlag = c.flattenFlag = 1;
  c.xScale = 253;
  c.yScale = 207;
  c.nearDistance = 44;
  c.centreX = 160;
  c.centreY = 100;
  for (int32_t& f : c.settingFlags) f = 1;
  c.settingWord = 10;

  // -1 is also what textureId returns for an index outside the table, so unfilled entries draw
  // untextured.
  for (int32_t& t : TextureIdTable) t = -1;
  worldTexMemReset();
  // Tenths of a degree starting at -180: entry 900 is the sine of -90 degrees, entry 1800 that of
  // 0.
  for (int i = 0; i < SINE_ENTRIES; ++i)
    SineTable[i] = static_cast<float>(std::sin((i - 1800) / 10.0 * kPi / 180.0));
  return worldCamera;
}

int worldCreateGrid(int32_t xSize, int32_t zSize, int32_t maxObjects) {
  if (xSize < 0 || zSize < 0 || maxObjects < 0) return -1;
  g_xSize = xSize;
  g_zSize = zSize;
  // Rounds up, so a partial cell at the edge counts: 1000 gives 4 columns. The 64-bit sum keeps
  // sizes near the 32-bit limit from overflowing.
  worldColumns = static_cast<int32_t>((int64_t(xSize) + 255) / 256);
  worldRows = static_cast<int32_t>((int64_t(zSize) + 255) / 256);
  worldCells = static_cast<WorldObject**>(worldAlloc(sizeof(WorldObject*) * size_t(worldColumns) * size_t(worldRows)));
  worldFreeStack = static_cast<WorldObject**>(worldAlloc(sizeof(WorldObject*) * (size_t(maxObjects) + 5)));
  auto* pool = static_cast<WorldObject*>(worldAlloc(sizeof(WorldObject) * size_t(maxObjects)));
  recordBlock(worldCells);
  recordBlock(worldFreeStack);
  recordBlock(pool);
  if (!worldCells || !worldFreeStack || (maxObjects > 0 && !pool)) return -1;
  worldObjectPool = pool;
  worldObjectPoolSize = maxObjects;
  for (int32_t i = 0; i < maxObjects; ++i) worldFreeStack[i] = &pool[i];
  // End marker, which QU_CREATEOBJECT takes as a sign that the pool is used up.
  worldFreeStack[maxObjects] = reinterpret_cast<WorldObject*>(intptr_t(-1));
  worldFreeTop = 0;
  return 0;
}

int worldFree() {
  if (g_blocks) {
    for (int32_t i = 0; i < g_blockCount; ++i)
      if (g_blocks[i]) memFree(MEM_DEFAULT_GROUP, g_blocks[i]);
    memFree(MEM_DEFAULT_GROUP, g_blocks);
  }
  g_blocks = nullptr;
  g_blockCount = 0;
  // The warm pairs point into blocks just freed; a zero count makes worldWarmPages return before
  // reading them.
  g_warmCount = 0;
  worldWarmFrame = 1;
  worldCamera = nullptr;
  worldVisible = nullptr;
  worldObjectVertices = nullptr;
  worldBuckets = nullptr;
  worldProjected = nullptr;
  worldViewVertices = nullptr;
  worldObjectBehind = nullptr;
  worldDrawList = nullptr;
  worldLinkNodes = nullptr;
  worldKindTable = nullptr;
  worldCommands = nullptr;
  SineTable = nullptr;
  worldCells = nullptr;
  worldFreeStack = nullptr;
  worldFreeTop = 0;
  // Handles still point into the freed pool, so none may be placed, moved or hidden from here on.
  worldObjectPool = nullptr;
  worldObjectPoolSize = 0;
  worldColumns = worldRows = 0;
  // The shade table lives in the level's memory, which goes with the world.
  worldShadeTable = nullptr;
  return 0;
}

// Takes a record off the free stack and fills it; nothing is in the grid until QU_PLACEOBJECT. The
// mesh is kept by pointer and must outlive its use here. Returns -1 when the pool is exhausted.
int QU_CREATEOBJECT(ObjectHandle* h, const Mesh* mesh, int32_t kind, int32_t param1, int32_t param2,
                    int32_t radius, int32_t group) {
  if (!h || !worldFreeStack) return -1;
  WorldObject* o = worldFreeStack[worldFreeTop];
  if (reinterpret_cast<intptr_t>(o) == -1) return -1;
  ++worldFreeTop;
  o->self = o;
  o->mesh = mesh;
  o->kind = kind;
  copyPose(o, h);
  o->param1 = static_cast<uint16_t>(param1);
  o->param2 = static_cast<uint16_t>(param2);
  o->radius = static_cast<int16_t>(radius);
  o->group = static_cast<uint16_t>(group);
  o->nextInCell = nullptr;
  h->object = o;
  h->placed = 0;
  // A radius of -1 asks for one measured from the mesh.
  if (radius == -1) o->radius = meshRadius(mesh);
  return 0;
}

int QU_PLACEOBJECT(ObjectHandle* h) {
  // A placed object keeps its old pose here; QU_MOVEOBJECT is the call that updates it.
  if (h->placed) return 0;
  WorldObject* o = h->object;
  copyPose(o, h);
  int32_t cell = cellOf(o->x, o->z);
  if (cell < 0) return -1;
  linkObject(o, cell);
  h->placed = 1;
  return 0;
}

int QU_MOVEOBJECT(ObjectHandle* h) {
  // Needed besides cellOf because the columns are rounded up: with an xSize of 1000, the last cell
  // reaches past 1000.
  if (h->x < 0 || h->z < 0 || h->x > g_xSize || h->z > g_zSize) return -1;
  // Found before anything is changed, so a refused move leaves the record and its list as they
  // were.
  int32_t cell = cellOf(h->x, h->z);
  if (cell < 0) return -1;
  WorldObject* o = h->object;
  // The old position is saved before copyPose overwrites it, as it alone tells which list holds
  // the object.
  int32_t oldX = o->x, oldZ = o->z;
  copyPose(o, h);
  if (!h->placed) return 0;
  if (oldX / WORLD_CELL == o->x / WORLD_CELL && oldZ / WORLD_CELL == o->z / WORLD_CELL) return 0;
  unlinkObject(o, cellOf(oldX, oldZ));
  linkObject(o, cell);
  return 0;
}

int QU_SETOBJECTMESH(ObjectHandle* h, const Mesh* mesh, int32_t kind, int32_t param1, int32_t param2,
                     int32_t radius, int32_t group) {
  WorldObject* o = h->object;
  o->kind = kind;
  o->param2 = static_cast<uint16_t>(param2);
  o->param1 = static_cast<uint16_t>(param1);
  o->mesh = mesh;
  o->radius = static_cast<int16_t>(radius);
  o->group = static_cast<uint16_t>(group);
  if (radius == -1) o->radius = meshRadius(mesh);
  return 0;
}

int QU_HIDEOBJECT(ObjectHandle* h) {
  if (!h->placed) return 0;
  // Uses the record's position, not the handle's, which the caller may have changed since the last
  // move.
  unlinkObject(h->object, cellOf(h->object->x, h->object->z));
  h->placed = 0;
  return 0;
}

// A freed record must not stay in a cell list (it would be reused while still drawn), and with
// nothing taken from the stack there is no entry to give back.
int QU_FREEOBJECT(ObjectHandle* h) {
  if (!h || !h->object || !worldFreeStack || worldFreeTop <= 0) return -1;
  QU_HIDEOBJECT(h);
  // The record given back last is the next one handed out.
  worldFreeStack[--worldFreeTop] = h->object;
  // The handle lets go of the record, so freeing it twice cannot put one record on the stack twice.
  h->object = nullptr;
  return 0;
}

void worldWarmPages(int rounds) {
  int n = g_warmCount;
  if (n <= 0 || rounds <= 0) return;
  int32_t sum = g_warmSum;
  for (int i = 0; i < rounds; ++i) {
    const WarmPair& p = g_warm[crtRand() % n];
    for (int k = 0; k < 3; ++k) {
      // Steps of 1024 bytes wrapped to the block: a random 10 in a 4000-byte block gives 10240 %
      // 4000 = 2240. The product is formed in 64 bits so that it can't overflow.
      int32_t at = static_cast<int32_t>((int64_t(crtRand()) * 1024) % p.size);
      sum += static_cast<int8_t>(p.block[at]);
    }
  }
  g_warmSum = sum;
}

// Runs for 99 calls after a start: 40 rounds in each of the first 9, 2 in each of the other 90.
// The counter then rests at 0, which turns the warm-up off until worldFree sets it back to 1.
void worldWarmStep() {
  if (worldWarmFrame == 0) return;
  worldWarmPages(worldWarmFrame < 10 ? 40 : 2);
  if (++worldWarmFrame >= 100) worldWarmFrame = 0;
}
