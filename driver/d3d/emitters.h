// The triangle emitters (direct FIFO members and their push-buffer twins), the splitter and the
// routines that turn points, lines, wireframe and the plain and table-fog paths into triangles.
#pragma once
#include <cstdint>

#include "driver/d3d/d3d_internal.h"

enum class EmitterKind : uint8_t { Cached, Flat, Interleaved };

// One row per member of the TriangleRoutineTable's 24 routines.
struct EmitterInfo {
  const char* name;
  TriangleRoutineFn routine;
  uint32_t variant;      // the member's own variant code (its splitter code)
  const char* codes;     // the variant codes it serves
  EmitterKind kind;
  bool push;
  bool staged;           // has the staged mode (push twins only)
};
extern const EmitterInfo EmitterTable[24];

// The chip's 16 vertex slots as the cached members know them: the vertex index each holds, or
// 0xFFFFFFFF. Meaningful only inside one call.
extern uint32_t VertexCacheTags[16];
// Rows 0-2: which of v1, v2, v3 becomes the first, second, third vertex; row 3: the send mask.
extern const uint32_t VertexOrderTable[4][8];

// The splitter: nesting depth shared by both members (0 outside any call).
extern uint32_t splitDepth;
void SplitTriangle(float limit, D3DTLVERTEX v0, D3DTLVERTEX v1, D3DTLVERTEX v2, ContextRecord* ctx,
                   uint32_t variant);
void SplitTrianglePush(float limit, D3DTLVERTEX* v0, D3DTLVERTEX* v1, D3DTLVERTEX* v2, ContextRecord* ctx,
                       uint32_t variant);

// The push emitters' close-and-kick of the current half (PushCursor's position): close sequence,
// wait for the previous half, re-arm when needed, start, switch halves. The caller appends what
// the new half begins with.
void PushCloseHalf(ContextRecord* ctx);

// Counters of the emitters' work since the last reset (for hosts' frame logs).
struct EmitterCounters {
  uint64_t triangles;  // triangles that reached the chip (pieces of a split count one each)
  uint64_t splits;     // calls of the splitter from an emitter
};
EmitterCounters& emitterCounters();
