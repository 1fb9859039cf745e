// The system keyboard and its buffered devices.
#include "platform/dinput/dinput.h"

#include <cstring>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

// Provides a DirectInput keyboard fed by the window system. Script lines and SDL events both end
// in dinputKeyEvent, which updates the shared key table and pushes the event to each registered
// device; programs read the buffer through GetDeviceData or the table through GetDeviceState.
// DirectInputCreateA connects the event sources the first time it succeeds. A device needs
// SetDataFormat before Acquire, and a nonzero buffer size before buffered reads; neither setting
// can change while it is acquired.
const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 2 /* relative axes */, 256, 256, nullptr};

namespace {

constexpr DWORD kMaxBuffer = 1024;

class Device;
// The devices' buffers are filled by the window system's thread and may be read by another (a
// keyboard polled from a timer): every entry point below holds this lock.
std::recursive_mutex deviceLock;
using Guard = std::lock_guard<std::recursive_mutex>;
// Holds pointers without owning them: a device enters in its constructor and leaves in Release.
std::vector<Device*> devices;
uint8_t keyState[256];
DWORD sequence = 0;
// Names the one call that fails with DIERR_GENERIC: 1 DirectInputCreateA, 2 CreateDevice, 3
// SetDataFormat, 4 SetCooperativeLevel, 5 SetProperty, 6 Acquire. Zero turns this off.
int failStep = 0;

DWORD nowMs() { return DWORD(win32Now() / 1000); }

// Focus loss takes two steps: loseFocus sets lost_ while acquired_ stays true, then the next
// GetDeviceData reports DIERR_INPUTLOST once and drops the acquisition. After that the answer is
// DIERR_NOTACQUIRED until Acquire.
class Device final : public IDirectInputDeviceA {
 public:
  Device() {
    Guard g(deviceLock);
    devices.push_back(this);
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    Guard g(deviceLock);
    if (failStep == 3) return DIERR_GENERIC;
    if (acquired_) return DIERR_ACQUIRED;
    if (!format || format->dwDataSize != 256) return DIERR_INVALIDPARAM;
    formatSet_ = true;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    if (failStep == 4) return DIERR_GENERIC;
    // One of exclusive/non-exclusive and one of foreground/background.
    const bool excl = flags & DISCL_EXCLUSIVE, nonExcl = flags & DISCL_NONEXCLUSIVE;
    const bool fg = flags & DISCL_FOREGROUND, bg = flags & DISCL_BACKGROUND;
    // Equal values mean that both flags of a pair were given or neither was.
    if (excl == nonExcl || fg == bg) return DIERR_INVALIDPARAM;
    return DI_OK;
  }
  HRESULT SetProperty(DIPROPID prop, const DIPROPHEADER* header) override {
    Guard g(deviceLock);
    if (failStep == 5) return DIERR_GENERIC;
    if (prop != DIPROP_BUFFERSIZE || !header || header->dwSize != sizeof(DIPROPDWORD) ||
        header->dwHeaderSize != sizeof(DIPROPHEADER) || header->dwHow != DIPH_DEVICE)
      return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    DWORD n = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    // A larger request is cut to 1024 and still succeeds. Zero, the initial value, turns buffering
    // off: push drops events and GetDeviceData refuses.
    bufferSize_ = n < kMaxBuffer ? n : kMaxBuffer;
    return DI_OK;
  }
  HRESULT Acquire() override {
    Guard g(deviceLock);
    if (failStep == 6) return DIERR_GENERIC;
    if (!formatSet_) return DIERR_INVALIDPARAM;
    acquired_ = true;
    lost_ = false;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    Guard g(deviceLock);
    if (!acquired_) return 1;  // nothing to do
    acquired_ = false;
    events_.clear();
    overflow_ = false;
    return DI_OK;
  }
  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count,
                        DWORD flags) override {
    Guard g(deviceLock);
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
    if (lost_) {
      lost_ = false;
      acquired_ = false;
      events_.clear();
      overflow_ = false;
      *count = 0;
      return DIERR_INPUTLOST;
    }
    if (!acquired_) {
      *count = 0;
      return DIERR_NOTACQUIRED;
    }
    if (bufferSize_ == 0) {
      *count = 0;
      return DIERR_INVALIDPARAM;
    }
    DWORD n = 0;
    // *count is the room on entry and the number of events on return. With data null the events
    // are only counted, and without DIGDD_PEEK also removed, so a large count flushes the buffer.
    while (n < *count && n < events_.size()) {
      if (data) data[n] = events_[n];
      ++n;
    }
    if (!(flags & DIGDD_PEEK)) events_.erase(events_.begin(), events_.begin() + n);
    *count = n;
    // The overflow is reported once, along with the events that survived; a peek leaves it set for
    // the next real read.
    const bool over = overflow_;
    if (!(flags & DIGDD_PEEK)) overflow_ = false;
    return over ? DI_BUFFEROVERFLOW : DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* state) override {
    Guard g(deviceLock);
    if (!state || size != 256) return DIERR_INVALIDPARAM;
    // Unlike GetDeviceData this leaves lost_ set, so a caller that only polls the state gets the
    // same answer until it calls Acquire.
    if (lost_) return DIERR_INPUTLOST;
    if (!acquired_) return DIERR_NOTACQUIRED;
    std::memcpy(state, keyState, 256);
    return DI_OK;
  }
  DWORD Release() override {
    Guard g(deviceLock);
    for (size_t i = 0; i < devices.size(); ++i)
      if (devices[i] == this) devices.erase(devices.begin() + long(i));
    // There is no reference count: the first Release deletes the device. The guard refers to the
    // global lock, not to a member, so it can still unlock afterwards.
    delete this;
    return 0;
  }

  void push(uint8_t code, bool pressed) {
    if (!acquired_ || lost_ || bufferSize_ == 0) return;
    // A full buffer keeps its newest events: the releases that follow must not be lost.
    if (events_.size() >= bufferSize_) {
      // With room for two, A down and A up followed by B down leaves A up and B down.
      events_.pop_front();
      overflow_ = true;
    }
    // The sequence runs across all devices, so one key press read by two devices carries two
    // different numbers.
    events_.push_back({code, pressed ? 0x80u : 0u, nowMs(), ++sequence});
  }
  void loseFocus() {
    if (!acquired_) return;
    lost_ = true;
    events_.clear();
  }

 private:
  bool formatSet_ = false;
  bool acquired_ = false;
  bool lost_ = false;
  bool overflow_ = false;
  DWORD bufferSize_ = 0;
  std::deque<DIDEVICEOBJECTDATA> events_;
};

// Keeps no link to the devices it creates, so they outlive its Release.
class DirectInput final : public IDirectInputA {
 public:
  HRESULT CreateDevice(REFGUID guid, IDirectInputDeviceA** device, void*) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (failStep == 2) return DIERR_GENERIC;
    if (std::memcmp(&guid, &GUID_SysKeyboard, sizeof(GUID)) != 0) return DIERR_DEVICENOTREG;
    *device = new Device();
    return DI_OK;
  }
  DWORD Release() override {
    delete this;
    return 0;
  }
};

bool parseCode(const std::string& s, uint8_t* code) {
  // strtoul would accept a sign, so it is refused first. Base 0 reads 28, 0x1C and 034 as the same
  // code.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(s.c_str(), &end, 0);
  if (*end || v > 255) return false;
  *code = uint8_t(v);
  return true;
}

// "CODE down|up".
bool keyLine(const std::vector<std::string>& args, uint8_t* code) {
  return args.size() == 2 && parseCode(args[0], code) && (args[1] == "down" || args[1] == "up");
}

std::string checkKeyLine(const std::vector<std::string>& args) {
  uint8_t code = 0;
  if ((args.size() == 1 && args[0] == "lost") || keyLine(args, &code)) return "";
  return "key takes CODE down|up (a scan code 0..255, such as 0x1C) or lost";
}
// Declared at start: the keyboard subscribes once a program creates it, after the script was
// read, and a bad line must still be refused with its number.
const bool kKeyDeclared = (win32DeclareScriptKind("key", checkKeyLine), true);

// The window system keeps one subscriber per kind; the keyboard subscribes once.
bool subscribed = false;

// Runs its body once per process. dinputStandInReset leaves the flag alone, because the
// subscriptions stay in place and a second round would deliver each SDL event twice.
void attachBackends() {
  if (subscribed) return;
  subscribed = true;
  win32SubscribeScript("key", [](const ScriptEvent& e) { dinputScriptEvent(e.args); });
  win32AddSdlEventHook([](const void* ev) { dinputSdlEvent(ev); });
}

}  // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (failStep == 1) return DIERR_GENERIC;
  if (version < DIRECTINPUT_VERSION_0300) return DIERR_OLDDIRECTINPUTVERSION;
  attachBackends();
  *out = new DirectInput();
  return DI_OK;
}

// Table and buffers change under one lock, so a reader cannot see the new key state without its
// event. The table is kept up to date even when no device exists.
void dinputKeyEvent(uint8_t code, bool pressed) {
  Guard g(deviceLock);
  keyState[code] = pressed ? 0x80 : 0;
  for (Device* d : devices) d->push(code, pressed);
}

void dinputFocusLost() {
  Guard g(deviceLock);
  for (Device* d : devices) d->loseFocus();
}

void dinputStandInReset() {
  Guard g(deviceLock);
  // Devices still held by a caller stay valid objects; they just stop receiving events.
  devices.clear();
  std::memset(keyState, 0, sizeof keyState);
  sequence = 0;
  failStep = 0;
}

void dinputStandInFailStep(int step) { failStep = step; }
int dinputStandInDevices() { return int(devices.size()); }

// Returns false for a line in neither form, using the same keyLine test as the check made when the
// script is read.
bool dinputScriptEvent(const std::vector<std::string>& args) {
  uint8_t code = 0;
  if (args.size() == 1 && args[0] == "lost") {
    dinputFocusLost();
    return true;
  }
  if (keyLine(args, &code)) {
    dinputKeyEvent(code, args[1] == "down");
    return true;
  }
  return false;
}

void dinputSdlEvent(const void* sdlEvent) {
#ifdef QX_HAVE_SDL2
  if (!sdlEvent) return;
  const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
  if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
    if (e.key.repeat) return;  // the device reports presses and releases only
    // Code 0 stands for a key without a mapping and is dropped.
    const uint8_t code = dinputScancodeToKey(e.key.keysym.scancode);
    if (code) dinputKeyEvent(code, e.type == SDL_KEYDOWN);
  } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
    dinputFocusLost();
  }
#else
  (void)sdlEvent;
#endif
}
