// The frame-list word (word 14) of the track-side sprite requests: which list and its first entry.
#pragma once
#include <cstdint>

enum TracksideFrameList : int32_t {
  FRAMES_UPPER_CELL = 0,
  FRAMES_LOWER_CELL = 1,
  FRAMES_GAPPED_CELL = 2,
};

inline int32_t FrameRef(TracksideFrameList list, int32_t entry) { return int32_t(list) * 256 + entry; }
