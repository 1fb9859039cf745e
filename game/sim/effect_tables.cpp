// The effect pool's constant tables: priorities and frame lists, and the shared request block.
#include "game/sim/effect_tables.h"
#include "game/sim/effects.h"

// Indexed by effect type. Nothing ranks above 90 and a replacement must rank strictly higher, so
// types 3, 7 and 10 are never pushed out by a full pool.
const int32_t EffectPriority[EFFECT_TYPES] = {0, 5, 2, 90, 20, 10, 10, 90, 2, 50, 90, 10};

constinit EffectsState effectsState;

namespace {

// Cell c of a page of 64 x 64 cells, row by row.
constexpr FrameRect cell64(int c) {
  // The corners are inclusive, hence the 63. Cell 6 is column 2, row 1: {128, 64, 191, 127}.
  return {(c % 4) * 64, (c / 4) * 64, (c % 4) * 64 + 63, (c / 4) * 64 + 63};
}

// The repeated last cell makes index 8 a valid entry, so an animation that runs one step past the
// eight cells is not counted as a clamp.
constexpr FrameRect kUpper[9] = {cell64(0), cell64(1), cell64(2), cell64(3), cell64(4),
                                 cell64(5), cell64(6), cell64(7), cell64(7)};
constexpr FrameRect kLower[9] = {cell64(8),  cell64(9),  cell64(10), cell64(11), cell64(12),
                                 cell64(13), cell64(14), cell64(15), cell64(15)};
constexpr FrameRect kUpperB[9] = {cell64(0), cell64(1), cell64(2), cell64(3), cell64(4),
                                  cell64(5), cell64(6), cell64(7), cell64(7)};
constexpr FrameRect kAll[16] = {cell64(0),  cell64(1),  cell64(2),  cell64(3),  cell64(4),  cell64(5),
                                cell64(6),  cell64(7),  cell64(8),  cell64(9),  cell64(10), cell64(11),
                                cell64(12), cell64(13), cell64(14), cell64(15)};
constexpr FrameRect kAllB[16] = {cell64(0),  cell64(1),  cell64(2),  cell64(3),  cell64(4),  cell64(5),
                                 cell64(6),  cell64(7),  cell64(8),  cell64(9),  cell64(10), cell64(11),
                                 cell64(12), cell64(13), cell64(14), cell64(15)};
constexpr FrameRect kSmall[9] = {{0, 0, 41, 41},    {42, 0, 83, 41},   {83, 0, 125, 41},
                                 {125, 0, 167, 41}, {0, 42, 41, 83},   {42, 42, 83, 83},
                                 {84, 42, 125, 83}, {126, 42, 167, 83}, {33, 84, 66, 117}};
constexpr FrameRect kSingle[1] = {{0, 148, 33, 181}};
// Sixteen cells with one-texel gaps; entries 5 to 15 are the splash frames.
constexpr FrameRect kGapped[16] = {
    {0, 0, 63, 63},       {65, 0, 127, 63},     {129, 0, 191, 63},    {193, 0, 255, 63},
    {0, 65, 63, 127},     {65, 65, 127, 127},   {129, 65, 191, 127},  {193, 65, 255, 127},
    {0, 129, 63, 191},    {65, 129, 127, 191},  {129, 129, 191, 191}, {193, 129, 255, 191},
    {0, 193, 63, 255},    {65, 193, 127, 255},  {129, 193, 191, 255}, {193, 193, 255, 255}};

}  // namespace

const FrameList FrameLists[FRAME_LISTS] = {
    {kUpper, 9}, {kLower, 9}, {kUpperB, 9}, {kAll, 16}, {kAllB, 16}, {kSmall, 9}, {kSingle, 1}, {kGapped, 16},
};

// Splits the word into list and first entry, then adds the whole frames of the position.
// SplashFrames is 7 x 256 + 5 = 1797, so position 3072 reads entry 5 + 3 = 8 of list 7, while
// position 11264 gives 16 and is clamped to 15. The reference points into the constant tables and
// stays valid.
const FrameRect& FrameAt(int32_t listWord, int32_t framePosition) {
  int32_t list = listWord >> 8;
  int32_t first = listWord & 0xff;
  // A bad list number keeps its first entry, so one call can count two clamps: list 10 with entry
  // 20 falls to list 0, then to its last entry 8.
  if (list < 0 || list >= FRAME_LISTS) {
    list = 0;
    ++FrameClampCount;
  }
  const FrameList& l = FrameLists[list];
  // The 64-bit sum cannot overflow. Division rounds toward zero, so positions -1023 to -1 add
  // nothing.
  int64_t index = int64_t(first) + framePosition / 1024;
  if (index >= l.count) {
    index = l.count - 1;
    ++FrameClampCount;
  } else if (index < 0) {
    index = 0;
    ++FrameClampCount;
  }
  return l.frames[index];
}
