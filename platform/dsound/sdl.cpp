// The SDL2 backend: every buffer that holds samples is a ring played by its own SDL audio device.
// The audio thread only reads the ring at the play cursor and moves the cursor on; the program
// writes through a staging copy that Unlock puts into the ring under the device lock, so the two
// threads never touch the same bytes unguarded.
#include "platform/dsound/backends.h"
#include "platform/win32/audio.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// The only format this backend takes; SDL converts it to whatever the device plays.
bool sdlAccepts(const WAVEFORMATEX* f) {
  return dsFormatValid(f) && f->nChannels == 1 && f->nSamplesPerSec == 22050 &&
         f->wBitsPerSample == 16;
}

class SdlDevice;

class SdlBuffer final : public IDirectSoundBuffer {
 public:
  SdlBuffer(SdlDevice* dev, bool primary) : dev_(dev), primary_(primary) {}

  // Opens the ring and its SDL device for format f of bytes size.
  HRESULT openRing(const WAVEFORMATEX* f, uint32_t size) {
    closeRing();
    SDL_AudioSpec want{}, have{};
    want.freq = static_cast<int>(f->nSamplesPerSec);
    want.format = f->wBitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(f->nChannels);
    want.samples = 256;  // small callbacks: the play cursor moves in steps of about one part
    want.callback = &SdlBuffer::callback;
    want.userdata = this;
    silence_ = f->wBitsPerSample == 8 ? 0x80 : 0;
    ring_.assign(size, silence_);
    staging_.assign(size, silence_);
    play_ = 0;
    playing_ = false;
    dev_id_ = win32AudioOpen(&want, &have);
    if (dev_id_ == 0) {
      ring_.clear();
      staging_.clear();
      return DSERR_BADFORMAT;
    }
    SDL_PauseAudioDevice(dev_id_, 0);
    return DS_OK;
  }

  HRESULT GetCaps(DSBCAPS* caps) override {
    if (!caps || caps->dwSize != DSBCAPS_BYTES) return DSERR_INVALIDPARAM;
    caps->dwFlags = primary_ ? DSBCAPS_PRIMARYBUFFER : DSBCAPS_LOCSOFTWARE;
    caps->dwBufferBytes = static_cast<uint32_t>(ring_.size());
    caps->dwUnlockTransferRate = 0;
    caps->dwPlayCpuOverhead = 0;
    return DS_OK;
  }
  HRESULT GetCurrentPosition(uint32_t* p, uint32_t* w) override {
    uint32_t pos = 0;
    if (dev_id_) {
      SDL_LockAudioDevice(dev_id_);
      pos = play_;
      SDL_UnlockAudioDevice(dev_id_);
    }
    if (p) *p = pos;
    if (w) *w = pos;
    return DS_OK;
  }
  HRESULT SetFormat(const WAVEFORMATEX* f) override;
  HRESULT Lock(uint32_t offset, uint32_t n, void** p1, uint32_t* n1, void** p2, uint32_t* n2,
               uint32_t flags) override {
    if (!p1 || !n1) return DSERR_INVALIDPARAM;
    *p1 = nullptr;
    *n1 = 0;
    if (p2) *p2 = nullptr;
    if (n2) *n2 = 0;
    if (!dev_id_) return DSERR_PRIOLEVELNEEDED;
    uint32_t a, b;
    if (!dsSplitLock(static_cast<uint32_t>(ring_.size()), offset, n, flags, &a, &b))
      return DSERR_INVALIDPARAM;
    if (b && (!p2 || !n2)) return DSERR_INVALIDPARAM;
    SDL_LockAudioDevice(dev_id_);
    std::memcpy(staging_.data() + offset, ring_.data() + offset, a);
    if (b) std::memcpy(staging_.data(), ring_.data(), b);
    SDL_UnlockAudioDevice(dev_id_);
    *p1 = staging_.data() + offset;
    *n1 = a;
    if (b) {
      *p2 = staging_.data();
      *n2 = b;
    }
    return DS_OK;
  }
  HRESULT Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) override {
    if (!dev_id_) return DSERR_INVALIDPARAM;
    uint8_t* base = staging_.data();
    size_t size = staging_.size();
    auto inside = [&](void* p, uint32_t n) {
      auto* q = static_cast<uint8_t*>(p);
      return q >= base && q + n <= base + size;
    };
    if ((p1 && !inside(p1, n1)) || (p2 && !inside(p2, n2))) return DSERR_INVALIDPARAM;
    SDL_LockAudioDevice(dev_id_);
    if (p1) std::memcpy(ring_.data() + (static_cast<uint8_t*>(p1) - base), p1, n1);
    if (p2) std::memcpy(ring_.data() + (static_cast<uint8_t*>(p2) - base), p2, n2);
    SDL_UnlockAudioDevice(dev_id_);
    return DS_OK;
  }
  HRESULT Play(uint32_t, uint32_t, uint32_t) override {
    if (!dev_id_) return DSERR_PRIOLEVELNEEDED;
    SDL_LockAudioDevice(dev_id_);
    playing_ = true;
    SDL_UnlockAudioDevice(dev_id_);
    return DS_OK;
  }
  HRESULT Stop() override {
    if (!dev_id_) return DS_OK;
    SDL_LockAudioDevice(dev_id_);
    playing_ = false;
    SDL_UnlockAudioDevice(dev_id_);
    return DS_OK;
  }
  HRESULT Restore() override { return DS_OK; }  // this backend never loses a buffer
  uint32_t Release() override {
    closeRing();
    delete this;
    return 0;
  }

 private:
  ~SdlBuffer() override = default;
  void closeRing() {
    if (dev_id_) SDL_CloseAudioDevice(dev_id_);
    dev_id_ = 0;
  }
  static void callback(void* ud, Uint8* out, int len) {
    auto* self = static_cast<SdlBuffer*>(ud);
    size_t size = self->ring_.size();
    if (!self->playing_ || size == 0) {
      std::memset(out, self->silence_, static_cast<size_t>(len));
      return;
    }
    size_t done = 0;
    while (done < static_cast<size_t>(len)) {
      size_t n = std::min(static_cast<size_t>(len) - done, size - self->play_);
      std::memcpy(out + done, self->ring_.data() + self->play_, n);
      done += n;
      self->play_ = static_cast<uint32_t>((self->play_ + n) % size);
    }
  }

  SdlDevice* dev_;
  bool primary_;
  SDL_AudioDeviceID dev_id_ = 0;
  std::vector<uint8_t> ring_, staging_;
  uint8_t silence_ = 0;
  uint32_t play_ = 0;     // guarded by the device lock
  bool playing_ = false;  // guarded by the device lock
};

class SdlDevice final : public IDirectSound {
 public:
  uint32_t level = 0;
  HRESULT SetCooperativeLevel(void*, uint32_t lvl) override {
    if (lvl < DSSCL_NORMAL || lvl > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    level = lvl;
    return DS_OK;
  }
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* d, IDirectSoundBuffer** out, void* outer) override {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!d || d->dwSize != DSBUFFERDESC_BYTES || outer || level == 0) return DSERR_INVALIDPARAM;
    if (d->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (d->dwBufferBytes != 0 || d->lpwfxFormat) return DSERR_INVALIDPARAM;
      *out = new SdlBuffer(this, true);
      return DS_OK;
    }
    if (!sdlAccepts(d->lpwfxFormat) || d->dwBufferBytes == 0 ||
        d->dwBufferBytes % d->lpwfxFormat->nBlockAlign)
      return DSERR_INVALIDPARAM;
    auto* b = new SdlBuffer(this, false);
    HRESULT hr = b->openRing(d->lpwfxFormat, d->dwBufferBytes);
    if (hr != DS_OK) {
      b->Release();
      return hr;
    }
    *out = b;
    return DS_OK;
  }
  HRESULT GetCaps(DSCAPS* caps) override {
    if (!caps || caps->dwSize != DSCAPS_BYTES) return DSERR_INVALIDPARAM;
    caps->dwFlags = 0;  // a real mixer with an exact play cursor, not an emulated driver
    caps->dwMinSecondarySampleRate = 1000;
    caps->dwMaxSecondarySampleRate = 192000;
    return DS_OK;
  }
  uint32_t Release() override {
    win32AudioQuit();
    delete this;
    return 0;
  }

 private:
  ~SdlDevice() override = default;
};

HRESULT SdlBuffer::SetFormat(const WAVEFORMATEX* f) {
  if (!primary_ || dev_->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  if (!sdlAccepts(f)) return DSERR_BADFORMAT;
  // Written directly, the primary buffer is the ring itself: one second long.
  if (dev_->level == DSSCL_WRITEPRIMARY) return openRing(f, f->nAvgBytesPerSec);
  return DS_OK;
}

}  // namespace

bool dsSdlCompiledIn() { return true; }

HRESULT dsSdlCreate(IDirectSound** out) {
  if (!win32AudioInit()) return DSERR_NODRIVER;
  *out = new SdlDevice();
  return DS_OK;
}

#else

bool dsSdlCompiledIn() { return false; }
HRESULT dsSdlCreate(IDirectSound**) { return DSERR_NODRIVER; }

#endif
