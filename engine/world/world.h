// The 3D world: grid-linked objects, the camera, the world pass that turns visible meshes into a
// depth-sorted draw list, and the Glide back end that executes draw lists.
//
// Calls in the order a frame uses them:
//   worldInit, worldCreateGrid            once per world (worldFree releases both)
//   QU_CREATEOBJECT / QU_PLACEOBJECT ...   the game keeps one ObjectHandle per object
//   worldRenderScene                       per view, after the game filled WorldCamera and the
//                                          main ViewRecord (worldMainView)
//   drawListExecute                        executes any draw list through a ViewRecord
#pragma once
#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- meshes
// A mesh is read in place from a loaded .MSH file: u32 vertex count V, u32 primitive count P,
// V x {i32 x, y, z} (y pointing down), then the primitive records. Meshes are addressed by their
// offset in 32-bit words into the file, so a Mesh pointer is a pointer to the first word.
using Mesh = uint32_t;

constexpr int MESH_TYPES = 29;  // primitive types 0..28; any other type ends a mesh's list

inline uint32_t meshVertexCount(const Mesh* m) { return m[0]; }
inline uint32_t meshPrimitiveCount(const Mesh* m) { return m[1]; }
inline const int32_t* meshVertices(const Mesh* m) { return reinterpret_cast<const int32_t*>(m + 2); }
// Record size in bytes of a primitive type; 0 for the types that end the list.
int meshRecordBytes(int type);
// A mesh at words[0] with `words` 32-bit words left in its file: 1 when its counts, records and
// vertex indices all fit, 0 when it must be refused (the loader refuses such files).
int meshCheck(const Mesh* mesh, size_t words);
// The words such a mesh spans (counts, vertices and the records its list reads), 0 when refused.
size_t meshSpan(const Mesh* mesh, size_t words);
// The mesh at `offset` words into a loaded .MSH file of `fileWords` words: 1 when it may be used.
int meshFileCheck(const uint32_t* file, size_t fileWords, uint32_t offset);

// ---------------------------------------------------------------- objects and grid
struct WorldObject {
  WorldObject* self;  // own address once created; the gather takes only records that match
  const Mesh* mesh;
  int32_t kind;
  int32_t x, y, z;
  uint16_t angle1, angle2, angle3;  // tenths of a degree
  uint16_t param1;                  // compared as signed 16-bit
  uint16_t param2;
  int16_t radius;
  uint16_t group;                   // compared as signed 16-bit
  WorldObject* nextInCell;
};

// Game-owned; the game writes the pose and calls the object operations.
struct ObjectHandle {
  WorldObject* object;
  int32_t x, y, z;
  int32_t angle1, angle2, angle3;
  int32_t placed;
};

constexpr int WORLD_CELL = 256;
constexpr int WORLD_MAX_VISIBLE = 1500;
constexpr int WORLD_MAX_VERTICES = 20000;
constexpr int WORLD_LINK_NODES = 14000;
constexpr int WORLD_COMMAND_WORDS = 150000;
constexpr int WORLD_BUCKETS = 6000;
constexpr int WORLD_BUCKET_HEADS = 6200;
constexpr int WORLD_KINDS = 1000;
constexpr int WORLD_BLOCKS = 5000;
constexpr int SINE_ENTRIES = 8100;
constexpr int TEXTURE_KINDS = 16;
constexpr int TEXTURE_PAGES_PER_KIND = 32;

struct WorldCamera;

WorldCamera* worldInit();
int worldCreateGrid(int32_t xSize, int32_t zSize, int32_t maxObjects);
int worldFree();

int QU_CREATEOBJECT(ObjectHandle* h, const Mesh* mesh, int32_t kind, int32_t param1, int32_t param2,
                    int32_t radius, int32_t group);
int QU_PLACEOBJECT(ObjectHandle* h);
int QU_MOVEOBJECT(ObjectHandle* h);
int QU_SETOBJECTMESH(ObjectHandle* h, const Mesh* mesh, int32_t kind, int32_t param1, int32_t param2,
                     int32_t radius, int32_t group);
int QU_HIDEOBJECT(ObjectHandle* h);
int QU_FREEOBJECT(ObjectHandle* h);
void worldWarmPages(int rounds);

// Engine-wide tables and values.
extern int32_t TextureIdTable[TEXTURE_KINDS * TEXTURE_PAGES_PER_KIND];  // kind x 32 + page; -1 none
extern float* SineTable;         // 8100 entries, sin((i - 1800) / 10 degrees)
extern int32_t worldGroupFilter;  // 0 shows every group
extern uint32_t* worldKindTable;  // 1000 entries for the game
extern const uint8_t* worldShadeTable;  // the level's 64 KB shade table (shaded points)
extern int32_t worldWarmFrame;    // page warm-up frame count (0 = stopped)

// Grid and pool, for the game's walks and for tests.
extern WorldObject** worldCells;
extern int32_t worldColumns, worldRows;  // the grid's cells of 256 x 256 units
extern WorldObject** worldFreeStack;  // pool records in front of a -1 entry
extern WorldObject* worldObjectPool;   // the records, in the order objects are created
extern int32_t worldObjectPoolSize;
extern int32_t worldFreeTop;

// ---------------------------------------------------------------- camera
struct WorldCamera {
  double x, y, z;
  double pitch, yaw, roll;  // tenths of a degree
  double horizontalFactor;  // 0 or less mirrors (narrow variant)
  int32_t aimFlag;
  int32_t cullFlag;
  int32_t transformFlag;
  int32_t emitFlag;
  int32_t flattenFlag;
  int32_t projectedCount;
  int32_t visibleCount;
  int32_t gatheredCount;
  int32_t emittedCount;
  int32_t targetX, targetY, targetZ;
  int32_t rollSource;
  int32_t xScale, yScale;
  int32_t nearDistance;
  int32_t centreX, centreY;
  int32_t gatherSquare;  // 0 = forward footprint, N = N x N cells
  int32_t settingFlags[4];  // kept for the game; the engine reads none
  int32_t settingWord;
  int32_t spareCounter;
};

// The camera record of the current world (null before worldInit).
extern WorldCamera* worldCamera;

struct ProjectedVertex {
  int32_t x, y;   // 24.8 screen
  int32_t depth;  // 4 x (view depth + near)
};
struct ObjectVertices {
  const Mesh* mesh;
  ProjectedVertex* first;
};

// A projected vertex before the projection: the numerators of its screen x and y and its depth
// before the depth is raised to the near plane. The transform keeps these only for the objects
// with a vertex behind the near plane, so that the emitters can cut their primitives there.
struct ViewVertex {
  int64_t x, y;
  int64_t depth;
};

extern WorldObject** worldVisible;          // 1500 entries
extern ObjectVertices* worldObjectVertices;  // 1500 entries
extern ProjectedVertex* worldProjected;      // 20000 entries
extern ViewVertex* worldViewVertices;        // 20000 entries, beside worldProjected
extern int32_t* worldObjectBehind;           // 1500 entries: vertices of visible object i behind the near plane
extern int32_t worldMirrorMask;              // -1 or 0
// Clip bounds of the pass in 24.8 (right and bottom one pixel beyond the view).
extern int32_t worldClipLeft, worldClipTop, worldClipRight, worldClipBottom;

// Footprint cells in gather order, as (column, row) offsets from the footprint's centre.
constexpr int FOOTPRINT_CELLS = 310;
void worldFootprintCell(int i, int32_t* column, int32_t* row);
// Direction table entry (pitch sector, yaw sector): footprint centre offset (column, row).
void worldDirection(int pitchSector, int yawSector, int32_t* column, int32_t* row);

int worldSetProjection(int32_t width, int32_t height);
int worldAimCamera();
int worldGatherVisible();
int worldCullVisible();
void worldCameraMatrix(int32_t out[9]);
void worldTransform();
// One rotated object at (dx, dy, dz) from the camera's integer position, projected with the
// matrices of the last worldTransform behind the vertices already projected.
void worldProjectObject(int32_t dx, int32_t dy, int32_t dz, WorldObject* object, const Mesh* mesh);

// ---------------------------------------------------------------- draw commands
// A draw command is a run of pointer-sized words: word 0 the draw type, screen positions 24.8,
// some words addresses (shade tables, sprite size blocks and matrices).
using DrawWord = intptr_t;
using DrawList = DrawWord**;  // null-terminated

enum DrawType : int {
  DRAW_CLEAR = 0,
  DRAW_POINT = 1,
  DRAW_SHADED_POINT = 2,
  DRAW_SPRITE = 7,
  DRAW_LINE = 11,
  DRAW_BRIGHT_LINE = 13,
  DRAW_FLAT = 15,
  DRAW_TEXTURED = 17,
  DRAW_KEYED = 18,
  DRAW_KEYED_TRANSLUCENT = 19,
  DRAW_TRANSLUCENT = 20,
  DRAW_KEYED_ADDITIVE = 24,
  DRAW_ADDITIVE_SPRITE = 26,
  DRAW_SHADOW_SPRITE = 27,
  DRAW_ADDITIVE = 28,
  DRAW_AFFINE = 117,
  DRAW_AFFINE_KEYED = 118,
  DRAW_AFFINE_KEYED_TRANSLUCENT = 119,
  DRAW_AFFINE_KEYED_ADDITIVE = 124,
};

// Command sizes in words, type word included.
constexpr int DRAW_WORDS_SPRITE = 17;    // type, size ptr, matrix ptr, x, y, size[8], matrix[4]
constexpr int DRAW_WORDS_TEXTURED = 17;  // type, 3 x {x, y, depth, s, t}, texture id

struct ViewRecord {
  DrawList drawList;
  int32_t xOffset, yOffset;  // pixels
  const uint8_t* colourTable;
  int32_t clipX0, clipY0, clipX1, clipY1;  // pixels, inclusive
};

// The game's main view; worldRenderScene reads its clip rectangle.
extern ViewRecord worldMainView;
extern DrawList worldDrawList;   // shares the projected-vertex block
extern DrawWord* worldCommands;  // 150000 words of command memory

DrawList worldRenderScene();
int worldEmitPrimitives();
int worldFlattenBuckets();
void worldResetCounters();

// ---------------------------------------------------------------- Glide back end
extern uint8_t Rgb332Table[256];
void texBuildRgb332(const uint8_t* palette768);
int32_t texUploadPage(const uint8_t* pixels);
int gmInit(int32_t width, int32_t height, int32_t unused);
void drawListExecute(const ViewRecord* view);
