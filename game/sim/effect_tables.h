// The effects' shared request and priorities, and the sprite frame lists.
//
// A frame-list word of a request (word 14 of types 1 and 4, word 13 of type 9) holds
// list number x 256 + first entry, so a record stays 25 plain words that copy whole. The frame a
// sprite shows is entry (first entry + frame position / 1024) of its list, clamped to the list's
// last frame.
#pragma once
#include <cstdint>

#include "game/sim/effect_pool.h"

// Priority of each effect type 0..11: a full pool replaces the lowest only for a strictly higher.
extern const int32_t EffectPriority[EFFECT_TYPES];

// The effects' shared variables in one record, so that a test puts them back at once (effectsState =
// EffectsState{}); the code uses them by the names below.
struct EffectsState {
  // The one request block every spawner fills; nothing clears it between requests.
  int32_t EffectRequest[EFFECT_WORDS] = {};
  // 1 exactly while some slot holds a lightning effect.
  int32_t LightningActive = 0;
  // Counts the frame reads that had to be clamped (the tests and the stress run watch it).
  int64_t FrameClampCount = 0;
};
extern EffectsState effectsState;
inline auto& EffectRequest = effectsState.EffectRequest;
inline auto& LightningActive = effectsState.LightningActive;
inline auto& FrameClampCount = effectsState.FrameClampCount;

struct FrameRect {
  int32_t left, top, right, bottom;  // texels on a 256 x 256 page, corners included
};
struct FrameList {
  const FrameRect* frames;
  int32_t count;
};

enum FrameListId : int32_t {
  FRAMES_UPPER_CELLS = 0,    // UpperCellFrames: cells of rows 0-1, last repeated (9)
  FRAMES_LOWER_CELLS = 1,    // LowerCellFrames: rows 2-3, last repeated (9)
  FRAMES_UPPER_CELLS_B = 2,  // UpperCellFramesB: a second copy of the first
  FRAMES_ALL_CELLS = 3,      // AllCellFrames: all sixteen 64 x 64 cells (16)
  FRAMES_ALL_CELLS_B = 4,    // AllCellFramesB: a second copy
  FRAMES_SMALL_CELLS = 5,    // SmallCellFrames: the 42-texel page (9)
  FRAMES_SINGLE_CELL = 6,    // SingleCellFrame (1)
  FRAMES_GAPPED_CELLS = 7,   // GappedCellFrames: sixteen cells with one-texel gaps (16)
};
constexpr int FRAME_LISTS = 8;
extern const FrameList FrameLists[FRAME_LISTS];

// The frame-list word naming list `list` from entry `first`.
constexpr int32_t FrameListWord(int32_t list, int32_t first = 0) { return list * 256 + first; }
constexpr int32_t UpperCellFrames = FrameListWord(FRAMES_UPPER_CELLS);
constexpr int32_t LowerCellFrames = FrameListWord(FRAMES_LOWER_CELLS);
constexpr int32_t UpperCellFramesB = FrameListWord(FRAMES_UPPER_CELLS_B);
constexpr int32_t AllCellFrames = FrameListWord(FRAMES_ALL_CELLS);
constexpr int32_t AllCellFramesB = FrameListWord(FRAMES_ALL_CELLS_B);
constexpr int32_t SmallCellFrames = FrameListWord(FRAMES_SMALL_CELLS);
constexpr int32_t SingleCellFrame = FrameListWord(FRAMES_SINGLE_CELL);
constexpr int32_t GappedCellFrames = FrameListWord(FRAMES_GAPPED_CELLS);
// The splash frames are the gapped list's entries 5 to 15.
constexpr int32_t SplashFrames = FrameListWord(FRAMES_GAPPED_CELLS, 5);

// The frame a list word and frame position (frame index x 1024) select; a list number out of
// range reads list 0, an index past the end the last frame, a negative one the first.
const FrameRect& FrameAt(int32_t listWord, int32_t framePosition);
