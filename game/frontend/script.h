// The script player: 2D vector animations (frames of sprites, lines, flat and textured triangles
// whose corners index a shared vertex block) turned frame by frame into the engine's draw lists.
// Everything it allocates lives in one memory group, "Script Player", freed by scriptFree.
//
// The file bytes stay the caller's and must outlive the player: the frame index points into them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/sim/sprite_cell.h"

// Blend tables: low byte the blend kind, high byte its parameter.
constexpr int SCRIPT_TRIANGLE_PAGES = 16;
constexpr int SCRIPT_SPRITE_FIRST_PAGE = 23;
constexpr int SCRIPT_SPRITE_LAST_PAGE = 28;
constexpr int SCRIPT_TABLE_LIST_WORDS = 16;
// Triangle cells: page x 16 + cell, looked up by scriptCellIndex.
extern const uint16_t ScriptTriangleCells[SCRIPT_TRIANGLE_PAGES * 16];
// Sprite cells of the effect pages 23 .. 28, 16 cells each.
extern const uint16_t ScriptSpriteCells[SCRIPT_SPRITE_LAST_PAGE - SCRIPT_SPRITE_FIRST_PAGE + 1][16];

// One frame of the loaded file. payloadBytes bounds the frame's command stream.
struct ScriptFrameEntry {
  const uint8_t* stream;    // the frame's command stream (in the caller's file)
  const uint8_t* vertices;  // its vertex block (in the file), null when none came before it
  uint32_t vertexCount;
  uint32_t payloadBytes;
};

// Frame count, or -1: no group, an unknown tag, a chunk past `bytes`, no "quxx", a block that
// cannot be allocated (the group is then freed). pageTable[pageCount] holds a texture id per page
// of the definitions (a page beyond it gives id -1); tableList is zero-terminated, up to 16 words.
// A second load frees the first animation.
int32_t scriptLoad(const uint8_t* data, size_t bytes, const int32_t* pageTable, size_t pageCount,
                   const DrawWord* tableList);
// The frame's draw list (clear to colour 0, one command per record, null), valid until the next
// build or scriptFree; null for a frame outside the file, a bad opcode, a record past its payload,
// a vertex or definition index outside its block. The list is terminated even then.
DrawList scriptBuildFrame(int32_t frame);
// Frees the player's group; 1. Without a group nothing is freed.
int scriptFree();

// Moves on at every load and free: a frame of the same number may now be another picture.
uint64_t scriptGeneration();

// The player's group, -1 while nothing is loaded (tests).
extern MemGroupId scriptGroup;
extern int32_t scriptFrameCount;
