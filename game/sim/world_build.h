// World construction: the race's world, its textures, a scene object per placement, the lists of
// track-side objects and the cars' scene objects. Everything lives in the race group.
#pragma once
#include <cstdint>

#include "engine/world/world.h"

// The scene objects' tables in one record, so that a test puts them back at once (worldBuildState =
// WorldBuildState{}); the code uses them by the names below.
struct WorldBuildState {
  // Scene objects, zero-filled rows (a row that gets no object stays zero).
  ObjectHandle* PlacementHandles = nullptr;  // row i: placement i
  ObjectHandle* CarBodyHandles = nullptr;    // row per car
  ObjectHandle* CarWheelHandles = nullptr;   // car i's wheels 0..3 at rows 4 i .. 4 i + 3
  ObjectHandle* CarExtraHandles = nullptr;   // the antenna of a model-7 car
  ObjectHandle* CarShadowHandles = nullptr;  // row per car
  ObjectHandle* CarNameHandles = nullptr;    // cars + 2 rows: name tags, then the first and second arrow
  ObjectHandle* LensFlareHandles = nullptr;  // one per kind-354 placement
  int32_t LensFlareCount = 0;
};
extern WorldBuildState worldBuildState;
inline auto& PlacementHandles = worldBuildState.PlacementHandles;
inline auto& CarBodyHandles = worldBuildState.CarBodyHandles;
inline auto& CarWheelHandles = worldBuildState.CarWheelHandles;
inline auto& CarExtraHandles = worldBuildState.CarExtraHandles;
inline auto& CarShadowHandles = worldBuildState.CarShadowHandles;
inline auto& CarNameHandles = worldBuildState.CarNameHandles;
inline auto& LensFlareHandles = worldBuildState.LensFlareHandles;
inline auto& LensFlareCount = worldBuildState.LensFlareCount;

// Draw kinds per texture cell of the level's own textures (set 0): track x 256 + cell, cell =
// page x 16 + row x 4 + column of a 64 x 64 cell. Low byte 1 normal, 2 chroma key, 3 translucent,
// 4 additive; the high byte is not read.
constexpr int TRACK_CELLS = 256;
extern const uint16_t TrackCellAttributes[7 * TRACK_CELLS];

// Built-in meshes. A sprite record is 9 words: type, vertex, left, top, right, bottom (8.8
// texels), alpha, x size, y size.
constexpr int SPRITE_MESH_WORDS = 2 + 3 + 9;
extern const Mesh LensFlareMesh[SPRITE_MESH_WORDS];
// Car i's name tag (one per car, built by CreateWorld) and the arrow both arrow objects share.
extern Mesh CarNameMeshes[11][SPRITE_MESH_WORDS];
extern Mesh ArrowMesh[SPRITE_MESH_WORDS];
void BuildNameTagMesh(Mesh* out, int32_t car);
void BuildArrowMesh(Mesh* out);

void CreateWorld();
// Sets the type byte of the object's textured triangles from the cell attribute tables (sets 0
// and 3 only); a type it writes stops a second pass at that primitive.
void PrepareObjectMesh(WorldObject* object);

// Textures whose ids CreateWorld stores: pages of a set's block, at most one id-table row.
int32_t TexturePagesOf(uint32_t blockBytes);
