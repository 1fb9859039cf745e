// Keyboard: buffered key events into four per-key tables, an auto-repeat clock per key and a ring
// of the last typed characters. Key codes are the DirectInput set-1 numbering (Esc 0x01, Enter
// 0x1C, Up 0xC8...). Polled once per frame from the game's thread, or in the timed mode from a
// timer's own thread while the game thread reads the tables: every entry is therefore atomic (a
// byte or word each, read and written whole; the tables need no order between entries).
#pragma once
#include <atomic>
#include <cstdint>

// Tables by key code.
extern std::atomic<uint8_t> keyDown[256];     // 1 while held
extern std::atomic<uint8_t> keyPressed[256];  // 1 once per press until released; consumers clear it themselves
extern std::atomic<uint8_t> keyRepeat[256];   // set at a press and at every auto-repeat, cleared on release
extern std::atomic<uint8_t> keyHeld[256];     // guard: keyPressed is set once per press
extern std::atomic<uint32_t> keyRepeatTimer[256];  // ms held since the last repeat

// Empties the per-key tables and the repeat timers (as at an open).
void keyClearTables();
// The last 32 typed characters are a ring behind the calls below, emptied by an open. The poll is
// its one writer (on the game's thread, or on the timer's in the timed mode) and keyTyped its one
// reader: a match does not wipe the ring, keyTyped only moves its own read count past what it has
// read (keyTypedEmpty), so that a character typed meanwhile is kept.

// Empties the typed ring as keyTyped sees it (the reader's side: what is typed meanwhile stays).
void keyClearTyped();
extern const uint8_t keyCharTable[84];

// What the keyboard calls besides itself: nothing unless a test puts recording functions in. The
// timed mode calls them on its timer's thread, so each slot is atomic; a value-initialised table
// (keyboardHooks = KeyboardHooks{}) has none.
using KeyEventHook = void (*)(int32_t pressed, int32_t code);
using KeyTickHook = void (*)();
struct KeyboardHooks {
  std::atomic<KeyEventHook> keyEventHook{nullptr};  // every key event
  std::atomic<KeyTickHook> keyTickHook{nullptr};    // after each poll of the timed mode
  KeyboardHooks() = default;
  KeyboardHooks(const KeyboardHooks&) = delete;
  KeyboardHooks& operator=(const KeyboardHooks& other) {
    keyEventHook = other.keyEventHook.load();
    keyTickHook = other.keyTickHook.load();
    return *this;
  }
};
extern KeyboardHooks keyboardHooks;

// The milliseconds clock the repeat timers run on: the application clock. Until the application
// names its own, the multimedia time is used.
void keySetClock(uint32_t (*clock)());

int keyResetHooks();  // empties the hook table (engine start-up)
// Opens and acquires the keyboard and clears all state; 1, or 0 at the first step that fails.
int keyInit(uint32_t repeatDelayMs = 500, uint32_t repeatIntervalMs = 50);
// keyInit, then a periodic timer polls the keyboard on its own thread; 1 when it was created.
int keyInitTimed(uint32_t periodMs, uint32_t repeatDelayMs, uint32_t repeatIntervalMs);
int keyExit();    // releases the device (and the timer); the tables keep their values
int keyClose();   // keyExit, for the front end's modal dialogs
int keyReinit();  // reopens with the kept settings; 1 whatever the open gave
void keyPoll();
int keyIsDown(uint32_t code);  // only the low 8 bits of code count
void keyNotify(int32_t pressed, int32_t code);
void keyTypeChar(int32_t pressed, int32_t code);
// Non-zero when word (any case) was among the last 32 typed characters; a match empties the ring
// of what it held when the test began. The word is only read.
int keyTyped(const char* word);
// keyTyped's two halves. The text it tests: the characters typed since the ring was last emptied,
// oldest first, at most the 32 it keeps, and the count of characters typed since the open (it
// wraps) that they end at.
struct KeyTypedText {
  uint8_t chars[32];
  uint32_t length;
  uint32_t end;
};
KeyTypedText keyTypedText();
// Empties the ring of the characters before end, a count keyTypedText gave: those typed since
// stay. An end behind the last emptying or ahead of the writer is ignored.
void keyTypedEmpty(uint32_t end);
void keyTimerTick(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t dw1, uintptr_t dw2);
