// The buffered system-keyboard stand-in. Key codes are the set-1 scan-code numbering, extended
// keys with bit 7 set (Enter 0x1C, keypad Enter 0x9C, Up 0xC8). Headless, key events come from the
// script ("<ms> key <code> down|up", "<ms> key lost"); on the SDL2 backend every physical key is
// mapped by its position, auto-repeat is dropped and a focus loss reports lost input once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

using HRESULT = int32_t;

struct GUID {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
using REFGUID = const GUID&;

constexpr HRESULT DI_OK = 0;
constexpr HRESULT DI_BUFFEROVERFLOW = 1;
constexpr HRESULT DIERR_GENERIC = int32_t(0x80004005u);
constexpr HRESULT DIERR_INVALIDPARAM = int32_t(0x80070057u);
constexpr HRESULT DIERR_INPUTLOST = int32_t(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = int32_t(0x8007000Cu);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = int32_t(0x8007047Eu);
constexpr HRESULT DIERR_DEVICENOTREG = int32_t(0x80040154u);
constexpr HRESULT DIERR_ACQUIRED = int32_t(0x800700AAu);
constexpr HRESULT DIERR_NOTINITIALIZED = int32_t(0x80070015u);

constexpr DWORD DIRECTINPUT_VERSION_0300 = 0x0300;
constexpr DWORD DISCL_EXCLUSIVE = 1, DISCL_NONEXCLUSIVE = 2, DISCL_FOREGROUND = 4,
                DISCL_BACKGROUND = 8;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIGDD_PEEK = 1;

extern const GUID GUID_SysKeyboard;

struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  const void* rgodf;
};
// The standard keyboard data format: 256 key bytes.
extern const DIDATAFORMAT c_dfDIKeyboard;

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
// Property identifiers are small integers standing in a GUID reference.
using DIPROPID = uintptr_t;
constexpr DIPROPID DIPROP_BUFFERSIZE = 1;

struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;       // key code in the low 8 bits
  DWORD dwData;      // bit 7: pressed
  DWORD dwTimeStamp; // milliseconds
  DWORD dwSequence;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16);

class IDirectInputDeviceA {
 public:
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
  virtual HRESULT SetProperty(DIPROPID prop, const DIPROPHEADER* header) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // Takes up to *count buffered events (oldest first) and sets *count to how many were taken.
  virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count,
                                DWORD flags) = 0;
  // 256 bytes, 0x80 for each key held.
  virtual HRESULT GetDeviceState(DWORD size, void* state) = 0;
  virtual DWORD Release() = 0;

 protected:
  virtual ~IDirectInputDeviceA() = default;
};

class IDirectInputA {
 public:
  virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDeviceA** device, void* outer) = 0;
  virtual DWORD Release() = 0;

 protected:
  virtual ~IDirectInputA() = default;
};

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** out, void* outer);

// ---- Stand-in control (backends, tests, demo tool) ----

// The set-1 code of an SDL scancode (a USB keyboard usage), 0 for a key without one.
uint8_t dinputScancodeToKey(int sdlScancode);
// Where the system keyboard's events come from: every backend ends here.
void dinputKeyEvent(uint8_t code, bool pressed);
void dinputFocusLost();  // the next read of an acquired device reports lost input, once
// The two backends' entries: one "key" script line's arguments ("<code> down|up" or "lost"; false
// when malformed), and one SDL event (key events without auto-repeat, focus loss).
bool dinputScriptEvent(const std::vector<std::string>& args);
void dinputSdlEvent(const void* sdlEvent);
// Forgets every device and event (tests). The buffer size set by SetProperty is capped at 1024.
void dinputStandInReset();
// Makes a call fail with DIERR_GENERIC (tests): 1 create, 2 create device, 3 data format,
// 4 cooperative level, 5 buffer size, 6 acquire; 0 for none.
void dinputStandInFailStep(int step);
int dinputStandInDevices();  // devices created and not released
