// The fake device: deterministic, steered and inspected by tests and by headless runs.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound/backends.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace {

// Keeps a complete sound device in memory, so that failures, cursor movement and written samples
// can be set and read back without audio hardware. Device and buffers share one static state with
// the configured faults, the call log and the live buffers. SetCooperativeLevel must succeed
// first, because buffer creation is refused while the level is zero. Lock then hands out the
// buffer's own bytes. Until a test steers the device, asking for the position or stopping moves
// the cursor by the shared clock and passes the bytes it crossed to the WAV writer.
class FakeBuffer;

struct FakeState {
  DsFakeConfig cfg;
  // Counts devices and buffers together, so zero means that both kinds have been released.
  int live = 0;
  std::vector<std::string> calls;
  // Coming Lock calls to refuse with failResult, on whichever buffer they arrive; each refusal
  // takes one off.
  int failLocks = 0;
  HRESULT failResult = DSERR_GENERIC;
  void* window = nullptr;
  std::vector<FakeBuffer*> buffers;  // live buffers, oldest first
  // Until a test steers the device (dsFakeReset, a cursor move) the play cursor follows the
  // shared clock, as a device's would.
  bool steered = false;
  // --sound-out: what the play cursor passed over, as a WAV file of the buffer's format.
  FILE* wav = nullptr;
  // Set at the first attempt, so a missing option or a failed open is not tried again on every
  // append.
  bool wavTried = false;
  uint32_t wavBytes = 0;
  int wavError = 0;  // errno of the first failed write
};

FakeState& st() {
  static FakeState s;
  return s;
}

void record(std::string s) { st().calls.push_back(std::move(s)); }

class FakeDevice;

class FakeBuffer final : public IDirectSoundBuffer {
 public:
  // Joins the live list here and leaves it in Release, so the list holds no deleted buffer.
  FakeBuffer(FakeDevice* dev, bool primary) : dev_(dev), primary_(primary) {
    st().live++;
    st().buffers.push_back(this);
  }
  bool primary() const { return primary_; }
  // A primary buffer has no bytes until SetFormat succeeds at the write-primary level.
  std::vector<uint8_t> bytes;
  WAVEFORMATEX format{};
  bool playing = false;
  bool lost = false;
  uint32_t play = 0;
  // Clock following: bytes played since the anchor, from the clock at the anchor.
  uint64_t anchorUs = 0;
  // The value of playedBytes when Play began. Elapsed time is added to this and not to the last
  // position, so rounding does not build up over many small steps.
  uint64_t anchorBytes = 0;
  // Runs on without wrapping; play is the same position modulo the buffer size.
  uint64_t playedBytes = 0;
  void follow();

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps || caps->dwSize != DSBCAPS_BYTES) return DSERR_INVALIDPARAM;
    if (st().cfg.bufferCapsFail) return DSERR_GENERIC;
    caps->dwFlags = primary_ ? DSBCAPS_PRIMARYBUFFER : flags_;
    caps->dwBufferBytes = static_cast<uint32_t>(bytes.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(uint32_t* p, uint32_t* w) override {
    follow();
    if (p) *p = play;
    if (w) *w = play;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* f) override;
  HRESULT Lock(uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
               uint32_t flags) override {
    // The first pair is required. Outputs are cleared before the other checks, so a refused lock
    // leaves null pointers and zero lengths.
    if (!p1 || !n1) return DSERR_INVALIDPARAM;
    *p1 = nullptr;
    *n1 = 0;
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    if (st().failLocks > 0) {
      st().failLocks--;
      return st().failResult;
    }
    if (lost) return DSERR_BUFFERLOST;
    if (bytes.empty()) return DSERR_PRIOLEVELNEEDED;
    uint32_t a, b;
    // a is the run starting at offset, b the part that wraps to the start of the buffer: 300 bytes
    // at offset 800 of 1000 are 200 and 100.
    if (!dsSplitLock(static_cast<uint32_t>(bytes.size()), offset, n, flags, &a, &b))
      return DSERR_INVALIDPARAM;
    // A caller without room for the second pair could not learn of the wrapped part, so the lock
    // is refused.
    if (b && (!p2 || !n2)) return DSERR_INVALIDPARAM;
    *p1 = bytes.data() + offset;
    *n1 = a;
    if (b) {
      *p2 = bytes.data();
      *n2 = b;
    }
    locks_++;
    return DS_OK;
  }
  HRESULT Unlock(void*, uint32_t, void*, uint32_t) override {
    // The pointers need no look, since the caller wrote straight into bytes; only the balance with
    // Lock is kept.
    if (locks_ == 0) return DSERR_INVALIDPARAM;
    locks_--;
    return DS_OK;
  }
  HRESULT Play(uint32_t, uint32_t, uint32_t flags) override {
    if (lost) return DSERR_BUFFERLOST;
    if (!(flags & DSBPLAY_LOOPING) && primary_) return DSERR_INVALIDPARAM;
    // A repeated Play must keep the anchor: playedBytes is only as fresh as the last follow, and a
    // new anchor would drop the time since then.
    if (!playing) {
      anchorUs = win32NowQuiet();
      anchorBytes = playedBytes;
    }
    playing = true;
    return DS_OK;
  }
  HRESULT Stop() override {
    // Has to run while playing is still true, as follow does nothing for a stopped buffer.
    follow();
    playing = false;
    return DS_OK;
  }
  HRESULT Restore() override {
    lost = false;
    record("Restore");
    return DS_OK;
  }
  uint32_t Release() override {
    auto& v = st().buffers;
    // Must come before the delete, because active and dsFakeLoseBuffers dereference the list's
    // entries. There is no reference count: one Release ends the buffer.
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
    st().live--;
    delete this;
    return 0;
  }
  void setFlags(uint32_t f) { flags_ = f; }

 private:
  ~FakeBuffer() override = default;
  FakeDevice* dev_;
  bool primary_;
  uint32_t flags_ = 0;
  int locks_ = 0;
};

class FakeDevice final : public IDirectSound {
 public:
  FakeDevice() { st().live++; }
  uint32_t level = 0;

  HRESULT SetCooperativeLevel(void* window, uint32_t lvl) override {
    record("SetCooperativeLevel " + std::to_string(lvl));
    // The window and the call are noted before the checks, so a refused request can be seen too.
    st().window = window;
    if (lvl < DSSCL_NORMAL || lvl > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (lvl == DSSCL_WRITEPRIMARY && st().cfg.refuseWritePrimary) return DSERR_PRIOLEVELNEEDED;
    if (lvl == DSSCL_EXCLUSIVE && st().cfg.refuseExclusive) return DSERR_PRIOLEVELNEEDED;
    // Reached only on success; a refusal leaves the former level in force.
    level = lvl;
    return DS_OK;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, IDirectSoundBuffer** out, void* outer) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!d || d->dwSize != DSBUFFERDESC_BYTES || outer || level == 0) return DSERR_INVALIDPARAM;
    if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      record("CreatePrimary");
      // A primary buffer takes its format, and any storage, from SetFormat, so the description
      // must leave both out.
      if (d->dwBufferBytes != 0 || d->lpwfxFormat) return DSERR_INVALIDPARAM;
      if (st().cfg.primaryCreateFails) return DSERR_GENERIC;
      *out = new FakeBuffer(this, true);
      return DS_OK;
    }
    const WAVEFORMATEX* f = d->lpwfxFormat;
    record("CreateSecondary " + std::to_string(d->dwBufferBytes) + " " + std::to_string(d->dwFlags));
    // The format is checked before f is dereferenced. The size must be whole frames: with a block
    // of 2 bytes, 1001 is refused.
    if (!dsFormatValid(f) || d->dwBufferBytes == 0 || d->dwBufferBytes % f->nBlockAlign)
      return DSERR_INVALIDPARAM;
    if (st().cfg.secondaryCreateFails) return DSERR_GENERIC;
    auto* b = new FakeBuffer(this, false);
    b->format = *f;
    b->setFlags(d->dwFlags);
    // Filled with silence, which is the midpoint 0x80 for unsigned 8-bit samples and 0 for signed
    // 16-bit ones.
    b->bytes.assign(d->dwBufferBytes, f->wBitsPerSample == 8 ? 0x80 : 0);
    *out = b;
    return DS_OK;
  }
  HRESULT GetCaps(DSCAPS* caps) override {
    if (!caps || caps->dwSize != DSCAPS_BYTES) return DSERR_INVALIDPARAM;
    if (st().cfg.deviceCapsFail) return DSERR_GENERIC;
    caps->dwFlags = st().cfg.emulatedDriver ? DSCAPS_EMULDRIVER : 0;
    caps->dwMinSecondarySampleRate = 1000;
    caps->dwMaxSecondarySampleRate = 192000;
    return DS_OK;
  }
  uint32_t Release() override {
    st().live--;
    delete this;
    return 0;
  }

 private:
  ~FakeDevice() override = default;
};

HRESULT FakeBuffer::SetFormat(const WAVEFORMATEX* f) {
  if (!f) return DSERR_INVALIDPARAM;
  record("SetFormat " + std::to_string(f->nChannels) + " " + std::to_string(f->nSamplesPerSec) +
         " " + std::to_string(f->wBitsPerSample));
  if (!primary_ || dev_->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!dsFormatValid(f)) return DSERR_BADFORMAT;
  if (st().cfg.acceptFormat && !st().cfg.acceptFormat(*f)) return DSERR_BADFORMAT;
  format = *f;
  // Only this level gives the primary buffer bytes to lock; at the other permitted levels the
  // format is just remembered.
  if (dev_->level == DSSCL_WRITEPRIMARY) {
    uint32_t n = st().cfg.primaryBytes ? st().cfg.primaryBytes : f->nAvgBytesPerSec;
    // Cut to whole frames: 1001 bytes with a block of 4 become 1000. Without a configured size the
    // buffer lasts one second.
    n -= n % f->nBlockAlign;
    bytes.assign(n, f->wBitsPerSample == 8 ? 0x80 : 0);
    play = 0;
  }
  return DS_OK;
}

void wavWord(FILE* f, uint32_t v, int bytes) {
  // Low byte first, as RIFF wants: 0x0102 in two bytes goes out as 02 01.
  for (int i = 0; i < bytes; ++i) std::fputc(int((v >> (8 * i)) & 0xFF), f);
}

// The header's two sizes are rewritten after every append, so the file is whole at any exit.
void wavAppend(const WAVEFORMATEX& fmt, const uint8_t* data, uint32_t n) {
  FakeState& s = st();
  if (!s.wav && !s.wavTried) {
    s.wavTried = true;
    if (const char* path = optionValue("sound-out")) {
      s.wav = std::fopen(path, "wb");
      if (!s.wav) std::fprintf(stderr, "sound: cannot write %s\n", path);
    }
    if (s.wav) {
      std::fwrite("RIFF", 1, 4, s.wav);
      // The RIFF size leaves out its own first 8 bytes, so an empty file has 44 - 8 = 36; 100
      // bytes of samples make it 136.
      wavWord(s.wav, 36, 4);
      std::fwrite("WAVEfmt ", 1, 8, s.wav);
      wavWord(s.wav, 16, 4);
      wavWord(s.wav, WAVE_FORMAT_PCM, 2);
      wavWord(s.wav, fmt.nChannels, 2);
      wavWord(s.wav, fmt.nSamplesPerSec, 4);
      wavWord(s.wav, fmt.nAvgBytesPerSec, 4);
      wavWord(s.wav, fmt.nBlockAlign, 2);
      wavWord(s.wav, fmt.wBitsPerSample, 2);
      std::fwrite("data", 1, 4, s.wav);
      wavWord(s.wav, 0, 4);
    }
  }
  if (!s.wav || n == 0) return;
  // A RIFF size is 32 bits: past that the file is cut.
  if (uint64_t(s.wavBytes) + n > 0xFFFFFF00u) return;
  std::fwrite(data, 1, n, s.wav);
  s.wavBytes += n;
  // Offsets 4 and 40 hold the two sizes. The seek to the end afterwards matters, since the next
  // append writes wherever the file position stands.
  std::fseek(s.wav, 4, SEEK_SET);
  wavWord(s.wav, 36 + s.wavBytes, 4);
  std::fseek(s.wav, 40, SEEK_SET);
  wavWord(s.wav, s.wavBytes, 4);
  std::fseek(s.wav, 0, SEEK_END);
  if (std::fflush(s.wav) != 0 || std::ferror(s.wav)) {
    // A full disk: said once, and the rest of the run writes nothing more.
    s.wavError = errno ? errno : EIO;
    const char* path = optionValue("sound-out");
    std::fprintf(stderr, "sound: cannot write %s: %s\n", path ? path : "the sound file", std::strerror(s.wavError));
    std::fclose(s.wav);
    s.wav = nullptr;
  }
}

// Turns elapsed time into whole frames. At 44100 bytes a second, 10 ms give 441 bytes, cut to 440
// for a block of 2. In a 400-byte buffer starting at 0 that writes 400 bytes, then 40, and leaves
// play at 40.
void FakeBuffer::follow() {
  if (st().steered || !playing || bytes.empty() || format.nAvgBytesPerSec == 0) return;
  const uint64_t now = win32NowQuiet();
  const uint64_t align = format.nBlockAlign ? format.nBlockAlign : 1;
  // A clock behind the anchor counts as no time, since the unsigned difference would otherwise be
  // huge.
  uint64_t total = anchorBytes + (now > anchorUs ? (now - anchorUs) * format.nAvgBytesPerSec / 1000000 : 0);
  total -= total % align;
  if (total <= playedBytes) return;
  const uint64_t size = bytes.size();
  // What the cursor passes over goes out; laps beyond one buffer repeat what it holds.
  uint64_t from = playedBytes;
  while (from < total) {
    const uint64_t at = from % size;
    const uint64_t n = std::min<uint64_t>(size - at, total - from);
    wavAppend(format, bytes.data() + at, uint32_t(n));
    from += n;
  }
  playedBytes = total;
  play = uint32_t(total % size);
}

// The newest secondary buffer wins, as the list runs oldest first and the last match is kept.
// Failing that, it is the oldest primary buffer with storage, or null.
FakeBuffer* active() {
  FakeBuffer* found = nullptr;
  for (FakeBuffer* b : st().buffers) {
    if (!b->primary()) found = b;
  }
  if (found) return found;
  for (FakeBuffer* b : st().buffers) {
    if (!b->bytes.empty()) return b;
  }
  return nullptr;
}

}  // namespace

HRESULT dsFakeCreate(IDirectSound** out) {
  record("DirectSoundCreate");
  if (st().cfg.createFails) return DSERR_NODRIVER;
  *out = new FakeDevice();
  return DS_OK;
}

// Live objects, their count and an open WAV file survive a reset; only the settings, the log, the
// pending lock failures and the window are replaced.
void dsFakeReset(const DsFakeConfig& cfg) {
  dsoundSetBackend(DsBackend::Fake);
  st().steered = true;
  st().cfg = cfg;
  st().calls.clear();
  st().failLocks = 0;
  st().window = nullptr;
}
DsFakeConfig& dsFakeConfig() { return st().cfg; }
int dsFakeLiveObjects() { return st().live; }
const std::vector<std::string>& dsFakeCalls() { return st().calls; }
void* dsFakeCooperativeWindow() { return st().window; }
// Points at the buffer's own storage, so it is good only until that buffer is released.
std::vector<uint8_t>* dsFakeBufferBytes() {
  FakeBuffer* b = active();
  return b ? &b->bytes : nullptr;
}
bool dsFakePlaying() {
  FakeBuffer* b = active();
  return b && b->playing;
}
// Reads the cursor as last updated, without following the clock first.
uint32_t dsFakePlayCursor() {
  FakeBuffer* b = active();
  return b ? b->play : 0;
}
void dsFakeSetPlayCursor(uint32_t bytes) {
  st().steered = true;
  FakeBuffer* b = active();
  if (b && !b->bytes.empty()) b->play = bytes % b->bytes.size();
}
void dsFakeAdvance(uint32_t bytes) {
  st().steered = true;
  FakeBuffer* b = active();
  // Added in 64 bits, so a large step cannot overflow before the modulo: 900 plus 250 in a
  // 1000-byte buffer gives 150.
  if (b && !b->bytes.empty()) b->play = static_cast<uint32_t>((uint64_t(b->play) + bytes) % b->bytes.size());
}
void dsFakeFailLocks(int count, HRESULT result) {
  st().failLocks = count;
  st().failResult = result;
}
void dsFakeLoseBuffers() {
  // Lock and Play then fail on each buffer until its own Restore; the bytes are kept.
  for (FakeBuffer* b : st().buffers) b->lost = true;
}

bool dsFakeFollowsClock() { return !st().steered; }
void dsFakeFollowClock() { st().steered = false; }
void dsFakeCloseSoundOut() {
  FakeState& s = st();
  if (s.wav) std::fclose(s.wav);
  s.wav = nullptr;
  // Lets a later append open the file again, which truncates what was there.
  s.wavTried = false;
  s.wavBytes = 0;
  s.wavError = 0;
}
int dsFakeSoundOutError() { return st().wavError; }
OptionList dsoundOptions() {
  return {{"sound-out", "FILE", "headless: write the sound the device plays to FILE (WAV)"}};
}
