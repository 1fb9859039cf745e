// The YUV FourCC groups the driver lays out, and their pitch and alignment rules.
#pragma once
#include <cstdint>

#include "platform/ddhal/ddhal.h"

// The planar formats whose packed copy follows their planar data.
constexpr bool isNinePlanar(uint32_t f) {
  return f == FOURCC_IV31 || f == FOURCC_IV32 || f == FOURCC_IF09 || f == FOURCC_YVU9;
}
constexpr bool isKnownYuv(uint32_t f) {
  return isNinePlanar(f) || f == FOURCC_YV12 || f == FOURCC_YUY2 || f == FOURCC_UYVY;
}
constexpr uint32_t align16(uint64_t v) { return static_cast<uint32_t>((v + 15) & ~uint64_t{15}); }
// Pitch of a packed 16-bit YUV image of width w.
constexpr uint32_t packedPitch(uint32_t w) { return align16(uint64_t((w + 1) & ~1u) * 2); }
