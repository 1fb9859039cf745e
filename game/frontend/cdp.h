// Intro clips (CDP): a header, a 256-colour palette and delta-coded frames decoded one per call
// into an 8-bit picture that keeps its pixels from frame to frame.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t CDP_HEADER_BYTES = 16;
constexpr size_t CDP_FIRST_FRAME = 784;
constexpr uint16_t CDP_VERSION = 100;

struct CdpPlayer {
  const uint8_t* clip;        // the loaded file (set by the caller)
  uint8_t* picture;           // the destination of a frame (set by the caller)
  uint16_t frameCount;
  uint16_t loopFlag;
  uint16_t headerValue1;
  uint16_t headerValue2;
  const uint8_t* palette;     // clip + 16
  uint16_t frameNumber;       // frames decoded since the last restart
  int32_t open;
  const uint8_t* firstFrame;  // clip + 784
  const uint8_t* nextFrame;
  // Sizes of the clip and the picture (set by the caller): the byte code is outside input and is
  // held inside both.
  size_t clipBytes;
  size_t pictureBytes;
};

// 1, or 0 for a bad header, a clip shorter than its palette or one of no frames.
int CdpOpen(CdpPlayer* player);
void CdpSetPalette(CdpPlayer* player);
// -1 when not open; else 1 more frames follow, 0 the clip has ended (and is rewound).
int CdpDecodeFrame(CdpPlayer* player);
int CDP256_run_depack(CdpPlayer* player);
