/*
 * Checks a keyboard-only DirectInput: key positions turn into set-one codes, and key events pass
 * through the device's buffer to GetDeviceData. Events enter through dinputKeyEvent, script lines
 * or SDL, and the fixture reads them all back the same way. A device takes events only once it is
 * set up and acquired, and after losing focus it must be acquired again. The Win32 configuration,
 * the device count and the forced failures outlive a single device, so the fixture resets them
 * around each test.
 */
#include "platform/dinput/dinput.h"
#include "tests/support/guards.h"

#include <gtest/gtest.h>

#include <set>

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// scancode is an SDL scancode, which follows the USB keyboard usage numbers. A code of 0 means no
// key.
struct KeyCase {
  int scancode;
  uint8_t code;
};

// Keys that share a base code are told apart by the top bit: Enter is 0x1C and keypad Enter 0x9C.
// Zero, negative and far too large scancodes must give 0 and not read outside the table.
TEST(DinputKeymap, PositionsGiveSetOneCodes) {
  // Letters follow the key's position: the key the French layout labels A sits where Q is.
  for (const KeyCase& c : {
           KeyCase{41, 0x01},  // Esc
           KeyCase{45, 0x0C},  // -
           KeyCase{46, 0x0D},  // =
           KeyCase{43, 0x0F},  // Tab
           KeyCase{20, 0x10},  // Q position
           KeyCase{28, 0x15},  // Y
           KeyCase{18, 0x18},  // O
           KeyCase{19, 0x19},  // P
           KeyCase{40, 0x1C},  // Enter
           KeyCase{22, 0x1F},  // S
           KeyCase{13, 0x24},  // J
           KeyCase{53, 0x29},  // grave
           KeyCase{17, 0x31},  // N
           KeyCase{4, 0x1E},   // A position
           KeyCase{29, 0x2C},  // Z
           KeyCase{44, 0x39},  // space
           KeyCase{69, 0x58},  // F12
           KeyCase{88, 0x9C},  // keypad Enter
           KeyCase{82, 0xC8},  // Up
           KeyCase{80, 0xCB},  // Left
           KeyCase{79, 0xCD},  // Right
           KeyCase{81, 0xD0},  // Down
           KeyCase{228, 0x9D}, // right Ctrl
           KeyCase{230, 0xB8}, // right Alt
           KeyCase{84, 0xB5},  // keypad /
           KeyCase{95, 0x47},  // keypad 7
           KeyCase{100, 0x56}, // ISO key beside left Shift
           KeyCase{42, 0x0E},  // Backspace
           KeyCase{58, 0x3B},  // F1
           KeyCase{67, 0x44},  // F10
           KeyCase{68, 0x57},  // F11
           KeyCase{73, 0xD2},  // Insert
           KeyCase{74, 0xC7},  // Home
           KeyCase{75, 0xC9},  // Page Up
           KeyCase{76, 0xD3},  // Delete
           KeyCase{77, 0xCF},  // End
           KeyCase{78, 0xD1},  // Page Down
           KeyCase{85, 0x37},  // keypad *
           KeyCase{98, 0x52},  // keypad 0
           KeyCase{99, 0x53},  // keypad .
           KeyCase{225, 0x2A}, // left Shift
           KeyCase{229, 0x36}, // right Shift
           KeyCase{0, 0},      KeyCase{-5, 0}, KeyCase{100000, 0},
       })
    EXPECT_EQ(dinputScancodeToKey(c.scancode), c.code) << c.scancode;
}

// Usages 4 to 101 and 224 to 231 are 106 keys, and without usage 50 there are 105 that must each
// have a code of their own. A repeat shows up as a failed insert into the set.
TEST(DinputKeymap, EveryKeyOfAFullKeyboardHasItsOwnCode) {
  std::set<int> usages;
  for (int u = 4; u <= 101; ++u) usages.insert(u);
  for (int u = 224; u <= 231; ++u) usages.insert(u);
  usages.erase(50);  // the ISO key left of Enter shares the backslash code
  std::set<uint8_t> codes;
  for (int u : usages) {
    const uint8_t c = dinputScancodeToKey(u);
    EXPECT_NE(c, 0) << u;
    EXPECT_TRUE(codes.insert(c).second) << "usage " << u << " repeats code " << int(c);
  }
  EXPECT_EQ(dinputScancodeToKey(50), dinputScancodeToKey(49));
}

class Dinput : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config{});
    dinputStandInReset();
  }
  // A test can stop halfway through open, so either pointer may still be null. The device is
  // released before the object that created it.
  void TearDown() override {
    if (dev) dev->Release();
    if (di) di->Release();
    dinputStandInReset();
  }
  // The keyboard's own opening sequence.
  void open(DWORD bufferSize = 32) {
    ASSERT_EQ(DirectInputCreateA(nullptr, 0x0300, &di, nullptr), DI_OK);
    ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), DI_OK);
    // Must come before Acquire, which refuses a device that has no data format.
    ASSERT_EQ(dev->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    ASSERT_EQ(dev->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DI_OK);
    DIPROPDWORD p{};
    // DIPH_DEVICE with object 0 applies the property to the whole device. The buffer size is set
    // before Acquire because DirectInput does not let it change on an acquired device.
    p.diph = {sizeof p, sizeof p.diph, 0, DIPH_DEVICE};
    p.dwData = bufferSize;
    ASSERT_EQ(dev->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    ASSERT_EQ(dev->Acquire(), DI_OK);
  }
  // n goes in as the room available and comes back as the number of events, and the vector is cut
  // to it, so an empty vector means nothing was read. Flags of 0 take the events out of the
  // buffer.
  HRESULT read(std::vector<DIDEVICEOBJECTDATA>* out, DWORD want = 32) {
    out->assign(want, {});
    DWORD n = want;
    HRESULT r = dev->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), out->data(), &n, 0);
    out->resize(n);
    return r;
  }
  IDirectInputA* di = nullptr;
  IDirectInputDeviceA* dev = nullptr;
};

TEST_F(Dinput, EventsComeInOrderWithPressedBit) {
  open();
  dinputKeyEvent(0x1E, true);
  dinputKeyEvent(0xC8, true);
  dinputKeyEvent(0x1E, false);
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].dwOfs, 0x1Eu);
  // Bit 0x80 of dwData is set for a press and clear for a release.
  EXPECT_EQ(ev[0].dwData & 0x80, 0x80u);
  EXPECT_EQ(ev[1].dwOfs, 0xC8u);
  EXPECT_EQ(ev[2].dwData & 0x80, 0u);
  EXPECT_LT(ev[0].dwSequence, ev[1].dwSequence);
  // The first read emptied the buffer. An empty buffer is a success with no events, not an error.
  ASSERT_EQ(read(&ev), DI_OK);
  EXPECT_TRUE(ev.empty());
}

// 40 presses with codes 1 to 40 go into room for 32, so the oldest 8 are dropped and 9 to 40
// remain. The overflow result still delivers those events, and the next read is plain DI_OK.
TEST_F(Dinput, OverflowKeepsTheNewestAndSaysSoOnce) {
  open();
  for (int i = 0; i < 40; ++i) dinputKeyEvent(uint8_t(i + 1), true);
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_BUFFEROVERFLOW);
  ASSERT_EQ(ev.size(), 32u);
  EXPECT_EQ(ev.front().dwOfs, 9u);
  EXPECT_EQ(ev.back().dwOfs, 40u);
  dinputKeyEvent(0x01, true);
  EXPECT_EQ(read(&ev), DI_OK);
}

// Losing focus also throws away what was buffered: the press of 0x10 never arrives. The first read
// reports the loss and later ones say not acquired until Acquire is called, after which only new
// events are seen.
TEST_F(Dinput, FocusLossReportsLostInputOnceThenNeedsAcquire) {
  open();
  dinputKeyEvent(0x10, true);
  dinputFocusLost();
  dinputKeyEvent(0x11, true);  // the device is no longer acquired: not buffered
  std::vector<DIDEVICEOBJECTDATA> ev;
  EXPECT_EQ(read(&ev), DIERR_INPUTLOST);
  EXPECT_TRUE(ev.empty());
  EXPECT_EQ(read(&ev), DIERR_NOTACQUIRED);
  ASSERT_EQ(dev->Acquire(), DI_OK);
  dinputKeyEvent(0x12, true);
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].dwOfs, 0x12u);
}

// The state array is indexed by key code and shows what is held now, so a key pressed and released
// between two looks leaves no trace in it.
TEST_F(Dinput, DeviceStateHoldsHeldKeys) {
  open();
  dinputKeyEvent(0x2A, true);
  dinputKeyEvent(0xCB, true);
  dinputKeyEvent(0xCB, false);
  uint8_t state[256];
  ASSERT_EQ(dev->GetDeviceState(256, state), DI_OK);
  EXPECT_EQ(state[0x2A], 0x80);
  EXPECT_EQ(state[0xCB], 0);
}

TEST_F(Dinput, SetUpIsCheckedAndFailuresCanBeForced) {
  ASSERT_EQ(DirectInputCreateA(nullptr, 0x0200, &di, nullptr), DIERR_OLDDIRECTINPUTVERSION);
  ASSERT_EQ(DirectInputCreateA(nullptr, 0x0300, &di, nullptr), DI_OK);
  GUID other = GUID_SysKeyboard;
  // One flipped bit is enough to make a GUID that names no device.
  other.data1 ^= 1;
  EXPECT_EQ(di->CreateDevice(other, &dev, nullptr), DIERR_DEVICENOTREG);
  ASSERT_EQ(di->CreateDevice(GUID_SysKeyboard, &dev, nullptr), DI_OK);
  EXPECT_EQ(dinputStandInDevices(), 1);
  EXPECT_EQ(dev->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  // Exclusive and non-exclusive contradict each other. The next call fails for the opposite
  // reason, as it names neither foreground nor background.
  EXPECT_EQ(dev->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_EXCLUSIVE |
                                                  DISCL_FOREGROUND),
            DIERR_INVALIDPARAM);
  EXPECT_EQ(dev->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE), DIERR_INVALIDPARAM);
  // Steps 3 to 6 stand for the four calls in r, in order, so step 3 fails r[0] and step 6 fails
  // r[3]. Only DIERR_GENERIC is compared, because another call may fail for its own reason: at
  // step 3 no data format is set yet, so Acquire cannot succeed.
  for (int step = 3; step <= 6; ++step) {
    dinputStandInFailStep(step);
    DIPROPDWORD p{};
    p.diph = {sizeof p, sizeof p.diph, 0, DIPH_DEVICE};
    p.dwData = 32;
    const HRESULT r[] = {dev->SetDataFormat(&c_dfDIKeyboard),
                         dev->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
                         dev->SetProperty(DIPROP_BUFFERSIZE, &p.diph), dev->Acquire()};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r[i] == DIERR_GENERIC, i == step - 3) << step << i;
    // Lets the next round set format, level and buffer size on a device that is not acquired.
    dev->Unacquire();
  }
  dinputStandInFailStep(0);
  dev->Release();
  // Keeps TearDown from releasing the device a second time.
  dev = nullptr;
  EXPECT_EQ(dinputStandInDevices(), 0);
}

// Hex 0x1C and decimal 28 are the same key. A code above 0xFF, an unknown action and a missing
// action are refused and add no event, so exactly two are read. "lost" takes no key.
TEST_F(Dinput, ScriptLinesBecomeKeyEvents) {
  open();
  EXPECT_TRUE(dinputScriptEvent({"0x1C", "down"}));
  EXPECT_TRUE(dinputScriptEvent({"28", "up"}));
  EXPECT_FALSE(dinputScriptEvent({"0x100", "down"}));
  EXPECT_FALSE(dinputScriptEvent({"0x1C", "pressed"}));
  EXPECT_FALSE(dinputScriptEvent({"1C"}));
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].dwOfs, 0x1Cu);
  EXPECT_EQ(ev[1].dwData & 0x80, 0u);
  EXPECT_TRUE(dinputScriptEvent({"lost"}));
  EXPECT_EQ(read(&ev), DIERR_INPUTLOST);
}

TEST_F(Dinput, HeadlessScriptReachesTheDevice) {
  open();
  std::string error;
  ASSERT_TRUE(win32LoadScript("10 key 0x1E down\n20 key 0x1E up\n30 key lost\n", &error)) << error;
  MSG m;
  // Each PeekMessageA moves the script on. The loop stops with one line left, since the loss would
  // discard both key events before they could be read. The limit of 10 makes a stuck script fail
  // and not hang.
  for (int i = 0; i < 10 && win32ScriptRemaining() > 1; ++i) PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].dwOfs, 0x1Eu);
  EXPECT_EQ(ev[1].dwData & 0x80, 0u);
  for (int i = 0; i < 10 && win32ScriptRemaining() > 0; ++i) PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  EXPECT_EQ(read(&ev), DIERR_INPUTLOST);
}

#ifdef QX_HAVE_SDL2
// SDL repeats a held key as more key-down events with repeat set. Those are dropped, so three
// downs and one up become a single press and a single release.
TEST_F(Dinput, SdlKeysDropAutoRepeatAndFocusLossIsReported) {
  open();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_UP;
  dinputSdlEvent(&e);
  e.key.repeat = 1;
  dinputSdlEvent(&e);
  dinputSdlEvent(&e);
  e.type = SDL_KEYUP;
  e.key.repeat = 0;
  dinputSdlEvent(&e);
  // A scancode without a code must not reach the buffer as key 0.
  e.key.keysym.scancode = SDL_SCANCODE_UNKNOWN;
  dinputSdlEvent(&e);  // no code: nothing
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].dwOfs, 0xC8u);
  EXPECT_EQ(ev[0].dwData & 0x80, 0x80u);
  EXPECT_EQ(ev[1].dwData & 0x80, 0u);
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;  // from any window: the device only knows the program's
  w.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  dinputSdlEvent(&w);
  EXPECT_EQ(read(&ev), DIERR_INPUTLOST);
  EXPECT_EQ(read(&ev), DIERR_NOTACQUIRED);
}

TEST_F(Dinput, SdlEventsArriveThroughTheMessagePump) {
  // Has to be in place before the SDL backend starts, as SDL reads the variable when it opens its
  // video system. The dummy driver needs no display.
  qxtest::EnvVar driver("SDL_VIDEODRIVER", "dummy");
  Win32Config cfg;
  cfg.backend = Win32Backend::Sdl;
  win32Configure(cfg);
  // Puts the default configuration back so that later tests do not stay on the SDL backend.
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "KeyTest";
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, "KeyTest", "KeyTest", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                           nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr) << "the dummy video driver gives a window";
  MSG m;
  // Empties the queue before the device is opened. A focus change left over from creating the
  // window could otherwise reach the acquired device and cost it its input.
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {}
  open();
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_KP_ENTER;
  // SDL_PushEvent returns 1 when the event was queued. It reaches the device only when the
  // PeekMessageA below pumps SDL's queue.
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  std::vector<DIDEVICEOBJECTDATA> ev;
  ASSERT_EQ(read(&ev), DI_OK);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].dwOfs, 0x9Cu);
}
#endif

}  // namespace
