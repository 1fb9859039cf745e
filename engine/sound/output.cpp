// DirectSound output: one looping buffer, written one 10 ms part at a time a fixed latency ahead
// of its play cursor.
#include <cstring>

#include "engine/sound/sound_local.h"
#include "platform/dsound/dsound.h"

namespace {

// One PCM layout to offer the device; describe() turns it into the structure DirectSound takes,
// and choose() into the sizes the rest of the output works with.
struct Candidate {
  uint16_t channels;
  uint32_t rate;
  uint16_t bits;
};
// The order matters: the first format the primary buffer accepts is used.
constexpr Candidate kFormats[6] = {{1, 22050, 16}, {2, 22050, 16}, {1, 44100, 16},
                                   {1, 22050, 8},  {2, 22050, 8},  {2, 44100, 8}};

// State shared by all the functions below. A part passes through in a fixed order:
// dsoundNextPart() locks a region at writeOffset and records it in the lock fields, the caller
// fills it through part, then dsoundCommitPart() unlocks it and moves writeOffset on. Offsets and
// sizes here are in bytes; format and part count frames.
struct OutputState {
  IDirectSound* ds;
  IDirectSoundBuffer* primary;
  IDirectSoundBuffer* secondary;
  bool writePrimary;
  bool open;
  bool playing;
  uint32_t blockAlign;
  uint32_t bufferBytes;
  uint32_t latencyBytes;
  uint32_t writeOffset;
  uint32_t playCursor, writeCursor;
  // A half-open range one part long. It may wrap past the end of the buffer, so windowEnd can be
  // smaller than windowStart.
  uint32_t windowStart, windowEnd;
  void* lock1;
  uint32_t lock1Bytes;
  void* lock2;
  uint32_t lock2Bytes;
  SoundOutputFormat format;
  PartDescriptor part;
};
OutputState out{};

WAVEFORMATEX describe(const Candidate& c) {
  WAVEFORMATEX f{};
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = c.channels;
  f.nSamplesPerSec = c.rate;
  f.wBitsPerSample = c.bits;
  f.nBlockAlign = static_cast<uint16_t>(c.channels * c.bits / 8);
  f.nAvgBytesPerSec = c.rate * f.nBlockAlign;
  f.cbSize = 0;
  return f;
}

void choose(const Candidate& c) {
  out.format.rate = c.rate;
  out.format.bits = c.bits;
  out.format.channelsM1 = c.channels - 1u;
  // The division truncates: 22050 / 100 gives 220 frames, so a 16-bit mono part is 440 bytes.
  out.format.framesPerPart = c.rate / 100;
  out.format.bytesM1 = c.bits / 8 - 1u;
  out.blockAlign = c.channels * c.bits / 8u;
}

IDirectSoundBuffer* inUse() { return out.writePrimary ? out.primary : out.secondary; }

// Tolerates a half-finished opening, since objects not yet created are null. The buffers go before
// the device object that made them, and clearing the pointers makes a second call harmless.
void releaseAll() {
  if (out.secondary) out.secondary->Release();
  if (out.primary) out.primary->Release();
  if (out.ds) out.ds->Release();
  out.secondary = out.primary = nullptr;
  out.ds = nullptr;
  out.open = out.playing = false;
}

bool createPrimary() {
  DSBUFFERDESC d{};
  d.dwSize = DSBUFFERDESC_BYTES;
  d.dwFlags = DSBCAPS_PRIMARYBUFFER;
  return out.ds->CreateSoundBuffer(&d, &out.primary, nullptr) == DS_OK;
}

bool readBufferSize(IDirectSoundBuffer* b) {
  DSBCAPS caps{};
  caps.dwSize = DSBCAPS_BYTES;
  // A size of zero is refused because dsoundNextPart() takes remainders by bufferBytes.
  if (b->GetCaps(&caps) != DS_OK || caps.dwBufferBytes == 0) return false;
  out.bufferBytes = caps.dwBufferBytes;
  return true;
}

// The steps of opening; a false return leaves the created objects for the caller to release.
bool openSteps() {
  if (DirectSoundCreate(nullptr, &out.ds, nullptr) != DS_OK) return false;
  // The main window does not matter to this system's device layer; null is accepted.
  uint32_t partFrames;
  // With this level granted, parts are written straight into the primary buffer and no secondary
  // one is made. Otherwise the branch below plays a secondary buffer of the same format.
  if (out.ds->SetCooperativeLevel(nullptr, DSSCL_WRITEPRIMARY) == DS_OK) {
    out.writePrimary = true;
    if (!createPrimary()) return false;
    bool chosen = false;
    for (const Candidate& c : kFormats) {
      WAVEFORMATEX f = describe(c);
      if (out.primary->SetFormat(&f) == DS_OK) {
        choose(c);
        chosen = true;
        break;
      }
    }
    if (!chosen || !readBufferSize(out.primary)) return false;
    partFrames = out.format.framesPerPart;
    out.latencyBytes = sndLatencyParts * partFrames * out.blockAlign;
  } else {
    if (out.ds->SetCooperativeLevel(nullptr, DSSCL_EXCLUSIVE) != DS_OK) return false;
    if (!createPrimary()) return false;
    bool chosen = false;
    for (const Candidate& c : kFormats) {
      WAVEFORMATEX f = describe(c);
      if (out.primary->SetFormat(&f) != DS_OK) continue;
      DSBUFFERDESC d{};
      d.dwSize = DSBUFFERDESC_BYTES;
      d.dwFlags = 0xE8;
      // One second of sound: 44100 bytes for 22050 Hz, 16-bit mono.
      d.dwBufferBytes = f.nAvgBytesPerSec;
      d.lpwfxFormat = &f;
      // A failure here ends the opening; later formats are tried just when the primary buffer
      // refuses one.
      if (out.ds->CreateSoundBuffer(&d, &out.secondary, nullptr) != DS_OK) return false;
      choose(c);
      chosen = true;
      break;
    }
    if (!chosen || !readBufferSize(out.secondary)) return false;
    partFrames = out.format.framesPerPart;
    uint32_t extra = 27;  // an emulated driver's play cursor is coarse
    DSCAPS caps{};
    caps.dwSize = DSCAPS_BYTES;
    // If the capabilities can't be read, the larger margin stays. With sndLatencyParts at 4, the
    // latency is 6 parts on a native driver and 31 otherwise.
    if (out.ds->GetCaps(&caps) == DS_OK && !(caps.dwFlags & DSCAPS_EMULDRIVER)) extra = 2;
    out.latencyBytes = (sndLatencyParts + extra) * partFrames * out.blockAlign;
  }
  uint32_t partBytes = partFrames * out.blockAlign;
  // Room for two parts guarantees that the cut below still leaves at least one part of latency.
  if (out.bufferBytes < 2 * partBytes) return false;
  // Latency is cut so that the window never covers the whole buffer.
  if (out.latencyBytes > out.bufferBytes - partBytes) out.latencyBytes = out.bufferBytes - partBytes;
  out.writeOffset = 0;
  if (out.primary->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) return false;
  if (!out.writePrimary && out.secondary->Play(0, 0, DSBPLAY_LOOPING) != DS_OK) return false;
  return true;
}

uint32_t partBytes() { return out.format.framesPerPart * out.blockAlign; }

}  // namespace

uint32_t dsoundOpen() {
  if (out.open) return 0;
  // Reached with the output closed, so no live object pointer is overwritten here.
  out = OutputState{};
  if (!openSteps()) {
    // Mended: a failed open releases what it created instead of leaving it behind.
    releaseAll();
    return 0;
  }
  out.playing = true;
  out.open = true;
  return 1;
}

// Returns the next part to fill, or null when enough is written or the device fails. A non-null
// result leaves the buffer locked, so dsoundCommitPart() must follow before the next call. The
// descriptor is shared and is overwritten by the next part.
const PartDescriptor* dsoundNextPart() {
  if (!out.open) return nullptr;
  IDirectSoundBuffer* b = inUse();
  // dsoundFlush() leaves the buffer stopped; the first request after it starts playback again.
  if (!out.playing) {
    b->Play(0, 0, DSBPLAY_LOOPING);
    out.playing = true;
  }
  if (b->GetCurrentPosition(&out.playCursor, &out.writeCursor) != DS_OK) return nullptr;
  uint32_t size = out.bufferBytes;
  uint32_t pb = partBytes();
  // With a 44100-byte buffer, 440-byte parts, 1760 bytes of latency and the cursor at 43000, the
  // window runs from 44760 - 44100 = 660 to 1100. The sum is 64-bit so that it can't overflow
  // before the remainder.
  out.windowStart = static_cast<uint32_t>((uint64_t(out.playCursor % size) + out.latencyBytes) % size);
  out.windowEnd = static_cast<uint32_t>((uint64_t(out.windowStart) + pb) % size);
  uint32_t w = out.writeOffset, s = out.windowStart, e = out.windowEnd;
  // The second form handles a wrapped window: from 43900 to 240, offset 44000 is inside and 240 is
  // not. As the window is exactly one part long, writeOffset can't step over it, which is what
  // ends the caller's loop.
  bool inside = s < e ? (w >= s && w < e) : (w >= s || w < e);
  if (inside) return nullptr;
  HRESULT hr = b->Lock(w, pb, &out.lock1, &out.lock1Bytes, &out.lock2, &out.lock2Bytes, 0);
  // writeOffset has not moved, so a later call tries the same part again on the restored buffer.
  if (hr == DSERR_BUFFERLOST) {
    b->Restore();
    b->Play(0, 0, DSBPLAY_LOOPING);
    return nullptr;
  }
  if (hr != DS_OK) return nullptr;
  out.part.first = out.lock1;
  out.part.second = out.lock2;
  // A part that crosses the end of the buffer comes in two pieces: 440 bytes at offset 44000 of
  // 44100 give 50 frames there and 170 at the start.
  out.part.firstFrames = out.lock1Bytes / out.blockAlign;
  out.part.secondFrames = out.lock2 ? out.lock2Bytes / out.blockAlign : 0;
  return &out.part;
}

uint32_t dsoundCommitPart() {
  if (!out.open) return 0;
  // Unlock needs the very pointers and sizes that Lock returned, so they are cleared after it and
  // not before.
  inUse()->Unlock(out.lock1, out.lock1Bytes, out.lock2, out.lock2Bytes);
  out.lock1 = out.lock2 = nullptr;
  out.lock1Bytes = out.lock2Bytes = 0;
  out.writeOffset += partBytes();
  while (out.writeOffset >= out.bufferBytes) out.writeOffset -= out.bufferBytes;
  return 0;
}

// Stops playback and blanks the whole buffer, so that no old sound is heard on restart.
// writeOffset stays where it was.
uint32_t dsoundFlush() {
  if (!out.open) return 0;
  IDirectSoundBuffer* b = inUse();
  b->Stop();
  out.playing = false;
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  if (b->Lock(0, out.bufferBytes, &p1, &n1, &p2, &n2, 0) == DS_OK) {
    // 8-bit PCM is unsigned with its midpoint at 0x80, while 16-bit PCM is signed around 0.
    uint8_t silence = out.format.bits == 8 ? 0x80 : 0;
    if (p1) std::memset(p1, silence, n1);
    if (p2) std::memset(p2, silence, n2);
    b->Unlock(p1, n1, p2, n2);
  }
  return 0;
}

uint32_t dsoundClose() {
  if (!out.open) return 0;
  out.open = false;
  releaseAll();
  return 0;
}

// Still readable after dsoundClose(), which keeps the format until the next opening resets it.
const SoundOutputFormat& dsoundFormat() { return out.format; }
bool dsoundIsOpen() { return out.open; }
uint32_t dsoundLatencyBytes() { return out.latencyBytes; }
uint32_t dsoundBufferBytes() { return out.bufferBytes; }
uint32_t dsoundWriteOffset() { return out.writeOffset; }
bool dsoundWritePrimary() { return out.writePrimary; }
