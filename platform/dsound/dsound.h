// DirectSound stand-in: a device object with cooperative levels, a primary buffer whose format is
// negotiated, looping secondary buffers, and the locking of buffer ranges in one or two pieces.
// Two backends behind one face: SDL2 audio (a real ring the audio thread plays from) and a fake
// that tests steer (which formats and levels it accepts, where the play cursor is, failures).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/options.h"

using HRESULT = int32_t;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

constexpr uint32_t DSSCL_NORMAL = 1;
constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSSCL_WRITEPRIMARY = 4;

constexpr uint32_t DSBCAPS_PRIMARYBUFFER = 0x01;
constexpr uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr uint32_t DSBCAPS_CTRLPAN = 0x40;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_LOCSOFTWARE = 0x08;
constexpr uint32_t DSBPLAY_LOOPING = 0x01;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x02;
constexpr uint32_t DSCAPS_EMULDRIVER = 0x20;

constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The sizes the callers write into dwSize (the records' sizes on the original 32-bit system).
constexpr uint32_t DSBUFFERDESC_BYTES = 20;
constexpr uint32_t DSBCAPS_BYTES = 20;
constexpr uint32_t DSCAPS_BYTES = 96;

struct WAVEFORMATEX {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};

struct DSBUFFERDESC {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwReserved;
  const WAVEFORMATEX* lpwfxFormat;
};

struct DSBCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwBufferBytes;
  uint32_t dwUnlockTransferRate;
  uint32_t dwPlayCpuOverhead;
};

// Only the fields this system reads are kept; dwSize must still be DSCAPS_BYTES.
struct DSCAPS {
  uint32_t dwSize;
  uint32_t dwFlags;
  uint32_t dwMinSecondarySampleRate;
  uint32_t dwMaxSecondarySampleRate;
};

class IDirectSoundBuffer {
 public:
  virtual HRESULT GetCaps(DSBCAPS* caps) = 0;
  virtual HRESULT GetCurrentPosition(uint32_t* play, uint32_t* write) = 0;
  virtual HRESULT SetFormat(const WAVEFORMATEX* format) = 0;
  // Locks bytes from offset on; a range that runs past the end continues at the start, in the
  // second piece (null and 0 when it does not wrap).
  virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void** p1, uint32_t* n1, void** p2,
                       uint32_t* n2, uint32_t flags) = 0;
  virtual HRESULT Unlock(void* p1, uint32_t n1, void* p2, uint32_t n2) = 0;
  virtual HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Restore() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IDirectSoundBuffer() = default;
};

class IDirectSound {
 public:
  virtual HRESULT SetCooperativeLevel(void* window, uint32_t level) = 0;
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out,
                                    void* outer) = 0;
  virtual HRESULT GetCaps(DSCAPS* caps) = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IDirectSound() = default;
};

// Creates the device object on the default device (guid must be null).
HRESULT DirectSoundCreate(const void* guid, IDirectSound** out, void* outer);

// ---- Stand-in control (tools and tests; not part of the emulated interface) ----

enum class DsBackend { Auto, Fake, Sdl };
// Auto: the fake when the program runs headless (--headless, or its display start went headless)
// or SDL2 is missing, else SDL2.
void dsoundSetBackend(DsBackend backend);
DsBackend dsoundBackend();  // the backend Auto resolves to

// The fake device. Every control acts on the device state shared by the fake's objects.
struct DsFakeConfig {
  bool createFails = false;
  bool refuseWritePrimary = false;
  bool refuseExclusive = false;
  bool primaryCreateFails = false;
  bool secondaryCreateFails = false;
  bool bufferCapsFail = false;
  bool deviceCapsFail = false;
  bool emulatedDriver = false;
  // Which formats SetFormat accepts; null accepts every PCM format.
  std::function<bool(const WAVEFORMATEX&)> acceptFormat;
  uint32_t primaryBytes = 0;  // size of a written primary buffer; 0 = one second of its format
};
void dsFakeReset(const DsFakeConfig& cfg = {});  // also selects the fake backend
DsFakeConfig& dsFakeConfig();
int dsFakeLiveObjects();                   // device objects and buffers not yet released
const std::vector<std::string>& dsFakeCalls();  // "SetCooperativeLevel 4", "SetFormat 1 22050 16"...
void* dsFakeCooperativeWindow();           // the window of the last SetCooperativeLevel
// The buffer that plays: the secondary when one exists, else the primary. Empty when none.
std::vector<uint8_t>* dsFakeBufferBytes();
bool dsFakePlaying();
uint32_t dsFakePlayCursor();
void dsFakeSetPlayCursor(uint32_t bytes);
void dsFakeAdvance(uint32_t bytes);        // moves the play cursor on, wrapping
void dsFakeFailLocks(int count, HRESULT result);  // the next count Locks fail with result
void dsFakeLoseBuffers();                  // every buffer is lost until it is restored
// Until a test steers the fake (dsFakeReset, dsFakeSetPlayCursor, dsFakeAdvance), a playing
// buffer's cursor follows the shared clock (win32NowQuiet) at the buffer's byte rate, as on a
// device. With --sound-out FILE what the cursor passes over is written to FILE, a WAV file of
// the buffer's format, opened at the first bytes played.
bool dsFakeFollowsClock();
void dsFakeFollowClock();     // tests of the clock-following mode
void dsFakeCloseSoundOut();   // closes the file (a later play opens it anew)
// 0 while every byte reached the --sound-out file (or none is written), else the errno of the
// first write that failed; that failure is said on standard error once, and nothing more is written.
int dsFakeSoundOutError();
OptionList dsoundOptions();   // --sound-out, for a program's table
