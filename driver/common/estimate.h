// The running estimate of free surface and texture memory (freeMemoryEstimate), shared by the
// DirectDraw and Direct3D sides. It saturates instead of wrapping: a wrapped estimate let every
// texture pass the budget test.
#pragma once
#include <cstdint>

inline uint32_t estimateTake(uint32_t estimate, uint64_t bytes) {
  return bytes >= estimate ? 0 : static_cast<uint32_t>(estimate - bytes);
}

inline uint32_t estimateGive(uint32_t estimate, uint64_t bytes) {
  uint64_t sum = uint64_t{estimate} + bytes;
  return sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(sum);
}

// The budget after a chip reset: the off-screen heap plus the AGP aperture (32 MB) or the texture
// heap, less 1 MB; worked out in 64 bits and clamped to 0..0xFFFFFFFF.
inline uint32_t estimateBudget(uint32_t vidMemEnd, uint32_t heapStart, bool agp, uint32_t texHeap) {
  int64_t v = int64_t{vidMemEnd} - int64_t{heapStart} + (agp ? int64_t{0x2000000} : int64_t{texHeap}) -
              int64_t{0x100000};
  if (v < 0) return 0;
  if (v > 0xFFFFFFFFll) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(v);
}
