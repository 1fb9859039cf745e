#include "engine/input/keyboard.h"

#include <algorithm>
#include <cstring>

#include "platform/dinput/dinput.h"
#include "platform/winmm/winmm.h"

std::atomic<uint8_t> keyDown[256];
std::atomic<uint8_t> keyPressed[256];
std::atomic<uint8_t> keyRepeat[256];
std::atomic<uint8_t> keyHeld[256];
std::atomic<uint32_t> keyRepeatTimer[256];
KeyboardHooks keyboardHooks;

// United States layout, upper case; the bracket keys give braces.
const uint8_t keyCharTable[84] = {
    0xFF, 0xFF, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '-', '=', 0xFF, 0xFF,
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', '{', '}', 0xFF, 0xFF,
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L', ';', '\'', 0xFF, 0xFF,
    '\\', 'Z', 'X', 'C', 'V', 'B', 'N', 'M', ',', '.', '/', 0xFF, '*', 0xFF, ' ',
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    '7', '8', '9', '-', '4', '5', '6', '+', '1', '2', '3', '0', '.',
};

namespace {

constexpr uint32_t kRingSize = 32;
constexpr DWORD kBufferEvents = 32;

IDirectInputA* keyInput = nullptr;
IDirectInputDeviceA* keyDevice = nullptr;
int keyAcquired = 0;
uint32_t keyDelay = 500;
uint32_t keyInterval = 50;
uint32_t keyLastPoll = 0;
int keyTimedMode = 0;
uint32_t keyTimerPeriod = 0;
UINT keyTimerId = 0;

uint32_t defaultClock() { return timeGetTime(); }
uint32_t (*keyClock)() = defaultClock;

// The last kRingSize typed characters, character n at n % kRingSize; 0xFF where nothing was typed
// since the open.
std::atomic<uint8_t> typedRing[kRingSize];
// Characters whose writing into the ring has begun and has ended since the open (the writer's;
// both wrap), and the count up to which keyTyped has emptied it (the reader's).
std::atomic<uint32_t> typedStarted{0};
std::atomic<uint32_t> typedWritten{0};
std::atomic<uint32_t> typedRead{0};

// Only while no writer runs: at an open.
void resetRing() {
  for (std::atomic<uint8_t>& c : typedRing) c = 0xFF;
  typedStarted = 0;
  typedWritten = 0;
  typedRead = 0;
}

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 'a' + 'A') : c; }

void timerThunk(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2) {
  keyTimerTick(id, msg, user, dw1, dw2);
}

}  // namespace

void keySetClock(uint32_t (*clock)()) { keyClock = clock ? clock : defaultClock; }

int keyResetHooks() {
  keyboardHooks = KeyboardHooks{};
  return 1;
}

int keyInit(uint32_t repeatDelayMs, uint32_t repeatIntervalMs) {
  // Opening twice without a close would leave the first device acquired and unreachable.
  if (keyInput || keyDevice) keyExit();
  if (DirectInputCreateA(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION_0300, &keyInput,
                         nullptr) != DI_OK)
    return 0;
  if (keyInput->CreateDevice(GUID_SysKeyboard, &keyDevice, nullptr) != DI_OK) return 0;
  if (keyDevice->SetDataFormat(&c_dfDIKeyboard) != DI_OK) return 0;
  if (keyDevice->SetCooperativeLevel(win32MainWindow(), DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) !=
      DI_OK)
    return 0;
  DIPROPDWORD prop{};
  prop.diph.dwSize = sizeof prop;
  prop.diph.dwHeaderSize = sizeof prop.diph;
  prop.diph.dwObj = 0;
  prop.diph.dwHow = DIPH_DEVICE;
  prop.dwData = kBufferEvents;
  if (keyDevice->SetProperty(DIPROP_BUFFERSIZE, &prop.diph) != DI_OK) return 0;
  keyAcquired = keyDevice->Acquire() == DI_OK ? 1 : 0;
  resetRing();
  keyClearTables();
  keyDelay = repeatDelayMs;
  keyInterval = repeatIntervalMs;
  keyLastPoll = keyClock();
  keyTimedMode = 0;
  keyTimerId = 0;
  return 1;
}

int keyInitTimed(uint32_t periodMs, uint32_t repeatDelayMs, uint32_t repeatIntervalMs) {
  if (!keyInit(repeatDelayMs, repeatIntervalMs)) return 0;
  keyTimerPeriod = periodMs;
  keyTimedMode = 1;
  keyTimerId = timeSetEvent(periodMs, periodMs, timerThunk, 0, TIME_PERIODIC);
  return keyTimerId != 0 ? 1 : 0;
}

int keyExit() {
  if (keyTimedMode && keyTimerId) {
    timeKillEvent(keyTimerId);
    keyTimerId = 0;
  }
  if (keyDevice) {
    if (keyAcquired) keyDevice->Unacquire();
    keyDevice->Release();
    keyDevice = nullptr;
  }
  keyAcquired = 0;
  if (keyInput) {
    keyInput->Release();
    keyInput = nullptr;
  }
  return 1;
}

int keyClose() {
  keyExit();
  return 1;
}

int keyReinit() {
  if (keyTimedMode) keyInitTimed(keyTimerPeriod, keyDelay, keyInterval);
  else keyInit(keyDelay, keyInterval);
  return 1;
}

void keyPoll() {
  const uint32_t now = keyClock();
  const uint32_t elapsed = now - keyLastPoll;
  for (int k = 0; k < 256; ++k) {
    if (keyDown[k] != 1) continue;
    keyRepeatTimer[k] += elapsed;
    if (keyRepeatTimer[k] >= keyDelay + keyInterval) {
      keyRepeat[k] = 1;
      keyRepeatTimer[k] -= keyInterval;
    }
  }
  DIDEVICEOBJECTDATA events[kBufferEvents];
  DWORD count = kBufferEvents;
  // A closed keyboard (between keyClose and keyReinit) reads as a failed read.
  const HRESULT r = keyDevice ? keyDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events,
                                                         &count, 0)
                              : DIERR_NOTINITIALIZED;
  if (r == DIERR_INPUTLOST) {
    keyAcquired = 0;
    if (keyDevice->Acquire() == DI_OK) keyAcquired = 1;
    return;
  }
  if (r != DI_OK && r != DI_BUFFEROVERFLOW) {
    keyLastPoll = keyClock();
    return;
  }
  for (DWORD i = 0; i < count && i < kBufferEvents; ++i) {
    const int code = int(events[i].dwOfs & 0xFF);
    if (events[i].dwData & 0x80) {
      keyDown[code] = 1;
      if (!keyHeld[code]) {
        keyPressed[code] = 1;
        keyHeld[code] = 1;
      }
      if (keyRepeatTimer[code] == 0) keyRepeat[code] = 1;
      keyNotify(1, code);
      keyTypeChar(1, code);
    } else {
      keyPressed[code] = 0;
      keyDown[code] = 0;
      keyHeld[code] = 0;
      keyRepeat[code] = 0;
      keyRepeatTimer[code] = 0;
      keyNotify(0, code);
    }
  }
  keyLastPoll = keyClock();
}

int keyIsDown(uint32_t code) { return keyDown[code & 0xFF]; }

void keyClearTables() {
  for (int k = 0; k < 256; ++k) {
    keyRepeatTimer[k] = 0;
    keyRepeat[k] = 0;
    keyDown[k] = 0;
    keyPressed[k] = 0;
    keyHeld[k] = 0;
  }
}

void keyClearTyped() { keyTypedEmpty(typedWritten); }

void keyNotify(int32_t pressed, int32_t code) {
  if (const KeyEventHook hook = keyboardHooks.keyEventHook) hook(pressed, code);
}

void keyTypeChar(int32_t, int32_t code) {
  if (code < 0 || code > 83) return;
  const uint8_t c = keyCharTable[code];
  const uint32_t n = typedWritten.load(std::memory_order_relaxed);
  const uint32_t at = n % kRingSize;
  typedStarted = n + 1;
  typedRing[at] = c;
  typedWritten = n + 1;
}

KeyTypedText keyTypedText() {
  KeyTypedText t{};
  // The characters written since the ring was last emptied, at most the 32 it keeps.
  t.end = typedWritten;
  const uint32_t count = std::min(t.end - typedRead.load(std::memory_order_relaxed), kRingSize);
  const uint32_t first = t.end - count;
  uint8_t copy[kRingSize];
  for (uint32_t i = 0; i < count; ++i) copy[i] = typedRing[(first + i) % kRingSize];
  // The writer may have gone on meanwhile and overwritten the oldest of them (character i's bytes
  // are rewritten by character i + 32): those left the ring while it was read and are dropped.
  const uint32_t started = typedStarted;
  const uint32_t skip = std::min(count, started - first > kRingSize ? started - first - kRingSize : 0);
  t.length = count - skip;
  std::memcpy(t.chars, copy + skip, t.length);
  return t;
}

void keyTypedEmpty(uint32_t end) {
  // Only forward, and never past what has been written.
  const uint32_t read = typedRead.load(std::memory_order_relaxed);
  if (end - read <= typedWritten - read) typedRead.store(end, std::memory_order_relaxed);
}

int keyTyped(const char* word) {
  if (!word || !*word) return 0;
  const size_t n = std::strlen(word);
  if (n > kRingSize) return 0;
  const KeyTypedText t = keyTypedText();
  for (size_t at = 0; at + n <= t.length; ++at) {
    size_t i = 0;
    while (i < n && t.chars[at + i] == upper(uint8_t(word[i]))) ++i;
    if (i == n) {
      // Only what was read is emptied: a character typed since stays for the next test.
      keyTypedEmpty(t.end);
      return 1;
    }
  }
  return 0;
}

void keyTimerTick(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  keyPoll();
  if (const KeyTickHook hook = keyboardHooks.keyTickHook) hook();
}
