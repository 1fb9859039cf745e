/*
 * Plays a clip from memory, one delta frame per call, into the caller's 8-bit picture. The caller
 * sets clip, picture and both sizes; CdpOpen then checks the header and sets the palette and frame
 * pointers. Each decode starts at nextFrame and moves it on, and pixels a frame skips keep their
 * old colour.
 */
#include "game/frontend/cdp.h"

#include <cstring>

#include "engine/gfx2d/display.h"

namespace {
// Reads low byte first, one byte at a time, so the address need not be even.
uint16_t u16At(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Rewinds a clip whose data gave out; only a loop flag of exactly 1 reports more frames.
int endOfClip(CdpPlayer* p) {
  p->nextFrame = p->firstFrame;
  p->frameNumber = 0;
  return p->loopFlag == 1 ? 1 : 0;
}
}  // namespace

int CdpOpen(CdpPlayer* p) {
  p->open = 0;
  const uint8_t* c = p->clip;
  if (!c || p->clipBytes < CDP_FIRST_FRAME) return 0;
  // Comparing four bytes includes the zero after the letters.
  if (std::memcmp(c, "CDP", 4) != 0 || u16At(c + 4) != CDP_VERSION) return 0;
  if (u16At(c + 6) == 0) return 0;  // nothing to show: the caller plays the next clip
  p->palette = c + CDP_HEADER_BYTES;
  p->firstFrame = p->nextFrame = c + CDP_FIRST_FRAME;
  p->frameCount = u16At(c + 6);
  p->loopFlag = u16At(c + 8);
  p->headerValue1 = u16At(c + 10);
  p->headerValue2 = u16At(c + 12);
  p->frameNumber = 0;
  p->open = 1;
  return 1;
}

void CdpSetPalette(CdpPlayer* p) { gfxSetPalette(p->palette); }

int CdpDecodeFrame(CdpPlayer* p) {
  if (!p->open) return -1;
  return CDP256_run_depack(p);
}

int CDP256_run_depack(CdpPlayer* p) {
  const uint8_t* src = p->nextFrame;
  const uint8_t* const end = p->clip + p->clipBytes;
  uint8_t* const pic = p->picture;
  const size_t room = pic ? p->pictureBytes : 0;
  size_t at = 0;  // destination position; writes at or past room are dropped
  // Writes n bytes of colour at the position, or copies n bytes from s (s null: fill).
  auto put = [&](const uint8_t* s, size_t n, uint8_t colour) {
    if (at < room) {
      size_t k = n < room - at ? n : room - at;
      if (s) std::memcpy(pic + at, s, k);
      else std::memset(pic + at, colour, k);
    }
    // The position advances even when pixels are dropped, so later codes keep their place.
    at += n;
  };
  for (;;) {
    if (src >= end) return endOfClip(p);  // the code ran past the clip
    const uint8_t code = *src++;
    if (code < 0xF6) {
      // A run of literal pixels is copied at once.
      const uint8_t* run = src - 1;
      while (src < end && *src < 0xF6) ++src;
      put(run, size_t(src - run), 0);
      continue;
    }
    switch (code) {
      case 0xF6:
        if (src >= end) return endOfClip(p);
        put(nullptr, 1, *src++);
        break;
      case 0xF7: at += 2; break;
      case 0xF8: at += 3; break;
      case 0xF9: at += 4; break;
      case 0xFA: at += 5; break;
      case 0xFB:
        if (src >= end) return endOfClip(p);
        at += *src++;
        break;
      case 0xFC:
        if (end - src < 2) return endOfClip(p);
        at += u16At(src);
        src += 2;
        break;
      case 0xFD: {
        if (end - src < 2) return endOfClip(p);
        // A count byte of 0 means 256, since an empty run would be useless.
        const size_t n = src[0] ? src[0] : 256;
        put(nullptr, n, src[1]);
        src += 2;
        break;
      }
      case 0xFE: {
        if (end - src < 2) return endOfClip(p);
        // Likewise a 16-bit count of 0 means 65536.
        const size_t n = u16At(src) ? u16At(src) : 65536;
        src += 2;
        // The whole run must lie inside the clip before any of it is copied.
        if (size_t(end - src) < n) return endOfClip(p);
        put(src, n, 0);
        src += n;
        break;
      }
      default: {  // 0xFF
        // Only the end-of-frame code stores the new read position. After the last frame the clip
        // rewinds to its first.
        p->nextFrame = src;
        ++p->frameNumber;
        if (p->frameNumber == p->frameCount) {
          p->nextFrame = p->firstFrame;
          p->frameNumber = 0;
          return p->loopFlag == 1 ? 1 : 0;
        }
        return 1;
      }
    }
  }
}
