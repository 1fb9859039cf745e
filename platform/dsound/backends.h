// The backends of the DirectSound stand-in (private to platform/dsound).
#pragma once
#include "platform/dsound/dsound.h"

HRESULT dsFakeCreate(IDirectSound** out);
HRESULT dsSdlCreate(IDirectSound** out);
bool dsSdlCompiledIn();

// Splits a lock of bytes at offset of a ring of size bytes into its two pieces.
inline bool dsSplitLock(uint32_t size, uint32_t offset, uint32_t bytes, uint32_t flags,
                        uint32_t* first, uint32_t* second) {
  if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
  if (size == 0 || offset >= size || bytes == 0 || bytes > size) return false;
  *first = bytes < size - offset ? bytes : size - offset;
  *second = bytes - *first;
  return true;
}

inline bool dsFormatValid(const WAVEFORMATEX* f) {
  return f && f->wFormatTag == WAVE_FORMAT_PCM && (f->nChannels == 1 || f->nChannels == 2) &&
         (f->wBitsPerSample == 8 || f->wBitsPerSample == 16) && f->nSamplesPerSec >= 1000 &&
         f->nSamplesPerSec <= 192000 && f->nBlockAlign == f->nChannels * f->wBitsPerSample / 8 &&
         f->nAvgBytesPerSec == f->nSamplesPerSec * f->nBlockAlign;
}
