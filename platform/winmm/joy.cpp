// Joysticks 0 and 1: scripted devices headless, SDL2 game controllers (or plain joysticks) on the
// SDL backend. Every device reports its axes as 0..65535.
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/options.h"
#include "platform/winmm/winmm.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace {

// Both bounds are exclusive: readings from 31568 to 33966 become 32767.
constexpr int kDeadZone = 1200;  // of 65535

// State of the scripted devices. Script lines and joyStandInSet change it; the SDL backend does
// not read positions from it.
JoyStandInState scripted[2];
bool initialised = false;
// Kept apart from initialised because joyStandInReset clears only that one: subscribing again
// would leave two handlers for each "joy" line.
bool subscribed = false;

#ifdef QX_HAVE_SDL2
// With a pad open, joy is borrowed from it and belongs to it; without one, joy was opened by
// itself and is owned here.
struct SdlJoy {
  SDL_GameController* pad = nullptr;
  SDL_Joystick* joy = nullptr;
};
SdlJoy sdlJoy[2];
bool sdlReady = false;

bool sdlBackend() { return win32Config().backend == Win32Backend::Sdl; }

// Closes the owner only, since closing the controller also releases the joystick under it.
// Clearing both pointers makes a second call harmless.
void sdlClose(UINT id) {
  if (sdlJoy[id].pad) SDL_GameControllerClose(sdlJoy[id].pad);
  else if (sdlJoy[id].joy) SDL_JoystickClose(sdlJoy[id].joy);
  sdlJoy[id] = SdlJoy{};
}

// Device index id of SDL's list becomes joystick id; a device that went away is looked for again.
bool sdlOpen(UINT id) {
  if (!sdlReady) {
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER) && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      return false;
    sdlReady = true;
  }
  SdlJoy& j = sdlJoy[id];
  // Fast path of each poll: a handle still attached is kept, and only a missing or detached one is
  // closed and opened anew.
  if (j.joy && SDL_JoystickGetAttached(j.joy)) return true;
  sdlClose(id);
  // Lets SDL take in plugged and unplugged devices before they are counted.
  SDL_JoystickUpdate();
  if (int(id) >= SDL_NumJoysticks()) return false;
  if (SDL_IsGameController(int(id))) {
    j.pad = SDL_GameControllerOpen(int(id));
    if (j.pad) j.joy = SDL_GameControllerGetJoystick(j.pad);
  } else {
    j.joy = SDL_JoystickOpen(int(id));
  }
  // Null when either open failed; the next poll then tries again.
  return j.joy != nullptr;
}

// Shifts SDL's signed range to unsigned: -32768 becomes 0, 0 becomes 32768 and 32767 becomes
// 65535.
uint32_t axis16(int v) { return uint32_t(v + 32768); }

// Fills the state from an open device, so sdlOpen must have returned true for this id just before.
// A pad gets a fixed layout, a plain joystick reports what it has.
void sdlRead(UINT id, JoyStandInState* s) {
  SdlJoy& j = sdlJoy[id];
  SDL_JoystickUpdate();
  s->plugged = true;
  s->buttons = 0;
  s->pov = JOY_POVCENTERED;
  if (j.pad) {
    // The order is that of axis[], which joyGetPosEx hands out as X, Y, Z, R, U, V: the right
    // trigger is Z, the right stick R and U, the left trigger V.
    static const SDL_GameControllerAxis kAxes[6] = {
        SDL_CONTROLLER_AXIS_LEFTX,  SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
        SDL_CONTROLLER_AXIS_RIGHTX, SDL_CONTROLLER_AXIS_RIGHTY,       SDL_CONTROLLER_AXIS_TRIGGERLEFT};
    for (int a = 0; a < 6; ++a) s->axis[a] = uint16_t(axis16(SDL_GameControllerGetAxis(j.pad, kAxes[a])));
    // Triggers rest at 0 (one end of the range): spread them over the whole range.
    for (int a : {2, 5}) {
      const int t = SDL_GameControllerGetAxis(j.pad, kAxes[a]);
      // A half pull of 16384 gives 32768, a full one of 32767 gives 65534.
      s->axis[a] = uint16_t(t * 2 > 65535 ? 65535 : t * 2);
    }
    // The position in this table is the bit in buttons: A is bit 0, GUIDE bit 10. A change of its
    // length must be carried over to maxButtons below.
    static const SDL_GameControllerButton kButtons[] = {
        SDL_CONTROLLER_BUTTON_A,          SDL_CONTROLLER_BUTTON_B,         SDL_CONTROLLER_BUTTON_X,
        SDL_CONTROLLER_BUTTON_Y,          SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
        SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, SDL_CONTROLLER_BUTTON_BACK, SDL_CONTROLLER_BUTTON_START,
        SDL_CONTROLLER_BUTTON_LEFTSTICK,  SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_GUIDE};
    for (size_t b = 0; b < sizeof kButtons / sizeof kButtons[0]; ++b)
      if (SDL_GameControllerGetButton(j.pad, kButtons[b])) s->buttons |= 1u << b;
    const bool up = SDL_GameControllerGetButton(j.pad, SDL_CONTROLLER_BUTTON_DPAD_UP);
    const bool down = SDL_GameControllerGetButton(j.pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    const bool left = SDL_GameControllerGetButton(j.pad, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    const bool right = SDL_GameControllerGetButton(j.pad, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
    int hat = (up ? SDL_HAT_UP : 0) | (down ? SDL_HAT_DOWN : 0) | (left ? SDL_HAT_LEFT : 0) |
              (right ? SDL_HAT_RIGHT : 0);
    // Indexed by the SDL hat bits (up 1, right 2, down 4, left 8), giving hundredths of a degree
    // clockwise from up: up and right is 3, so 4500. Opposite directions together give -1, which
    // leaves the POV centred.
    static const int kHatPov[16] = {-1, 0, 9000, 4500, 18000, -1, 13500, -1,
                                    27000, 31500, -1, -1, 22500, -1, -1, -1};
    if (kHatPov[hat] >= 0) s->pov = uint32_t(kHatPov[hat]);
    s->caps = JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASU | JOYCAPS_HASV | JOYCAPS_HASPOV;
    s->maxButtons = 11;
  } else {
    const int axes = SDL_JoystickNumAxes(j.joy);
    s->caps = 0;
    // X and Y have no capability bit, hence the two zeros.
    static const UINT kHas[6] = {0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
    for (int a = 0; a < 6; ++a) {
      // An axis the device lacks reads as centred and sets no capability.
      s->axis[a] = a < axes ? uint16_t(axis16(SDL_JoystickGetAxis(j.joy, a))) : 32767;
      if (a < axes) s->caps |= kHas[a];
    }
    const int buttons = SDL_JoystickNumButtons(j.joy);
    // The button mask has 32 bits, so further buttons are left out.
    for (int b = 0; b < buttons && b < 32; ++b)
      if (SDL_JoystickGetButton(j.joy, b)) s->buttons |= 1u << b;
    s->maxButtons = UINT(buttons < 32 ? buttons : 32);
    if (SDL_JoystickNumHats(j.joy) > 0) {
      s->caps |= JOYCAPS_HASPOV;
      static const int kHatPov[16] = {-1, 0, 9000, 4500, 18000, -1, 13500, -1,
                                      27000, 31500, -1, -1, 22500, -1, -1, -1};
      const int pov = kHatPov[SDL_JoystickGetHat(j.joy, 0) & 15];
      if (pov >= 0) s->pov = uint32_t(pov);
    }
  }
}
#else
bool sdlBackend() { return false; }
bool sdlOpen(UINT) { return false; }
void sdlRead(UINT, JoyStandInState*) {}
#endif

// Runs at the first use of nearly every entry point here. The flag is set before anything else, so
// a "joy" line delivered while subscribing would not start it again, and the states are filled
// first so that such a line would not be overwritten.
void ensureInit() {
  if (initialised) return;
  initialised = true;
  const int n = optionInt("joysticks", 0);
  for (int i = 0; i < 2; ++i) {
    scripted[i] = JoyStandInState{};
    // With joysticks=1 only device 0 starts plugged in.
    scripted[i].plugged = i < n;
  }
  if (!subscribed) {
    subscribed = true;
    win32SubscribeScript("joy", [](const ScriptEvent& e) { joyStandInScript(e.args); });
  }
}

// The current state of device id, from SDL or the script; false when nothing is plugged there.
bool currentState(UINT id, JoyStandInState* s) {
  ensureInit();
  if (sdlBackend()) {
    if (!sdlOpen(id)) return false;
    sdlRead(id, s);
    return true;
  }
  *s = scripted[id];
  return s->plugged;
}

}  // namespace

// The number of slots, not of devices present: an empty slot shows up as JOYERR_UNPLUGGED from the
// calls below.
UINT joyGetNumDevs() {
  ensureInit();
  return 2;
}

MMRESULT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT capsSize) {
  if (id > 1 || !caps || capsSize < sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
  JoyStandInState s;
  if (!currentState(id, &s)) return JOYERR_UNPLUGGED;
  // Zeroing first sets the axis minimums to 0 and ends the name, as strncpy is kept off the last
  // byte.
  std::memset(caps, 0, sizeof *caps);
  std::strncpy(caps->szPname, sdlBackend() ? "SDL game controller" : "Scripted joystick",
               sizeof caps->szPname - 1);
  caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 65535;
  caps->wNumButtons = s.maxButtons;
  caps->wMaxButtons = s.maxButtons;
  caps->wPeriodMin = 10;
  caps->wPeriodMax = 1000;
  caps->wCaps = s.caps;
  caps->wMaxAxes = 6;
  // X and Y always count; each !! turns a capability bit into 0 or 1, so a pad with all four
  // reports 6.
  caps->wNumAxes = 2 + !!(s.caps & JOYCAPS_HASZ) + !!(s.caps & JOYCAPS_HASR) +
                   !!(s.caps & JOYCAPS_HASU) + !!(s.caps & JOYCAPS_HASV);
  return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info) {
  if (id > 1 || !info || info->dwSize != sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
  ensureInit();
  // Looked at before the plugged state, so a forced result is returned even for an unplugged
  // scripted device.
  if (!sdlBackend() && scripted[id].forcedResult != JOYERR_NOERROR)
    return scripted[id].forcedResult;
  JoyStandInState s;
  if (!currentState(id, &s)) return JOYERR_UNPLUGGED;
  const DWORD f = info->dwFlags;
  if ((f & JOY_USEDEADZONE) && sdlBackend()) {
    // Real sticks rest a little off centre; the dead zone holds them at the centre.
    for (int a = 0; a < 6; ++a)
      if (s.axis[a] > 32767 - kDeadZone && s.axis[a] < 32767 + kDeadZone) s.axis[a] = 32767;
  }
  DWORD* axes[6] = {&info->dwXpos, &info->dwYpos, &info->dwZpos,
                    &info->dwRpos, &info->dwUpos, &info->dwVpos};
  // The JOY_RETURN flags of the six axes are consecutive bits from JOY_RETURNX, in the order of
  // the table above. Fields not asked for keep the caller's values.
  for (int a = 0; a < 6; ++a)
    if (f & (JOY_RETURNX << a)) *axes[a] = s.axis[a];
  if (f & JOY_RETURNPOV) info->dwPOV = s.pov;
  if (f & JOY_RETURNBUTTONS) {
    info->dwButtons = s.buttons;
    DWORD count = 0;
    // Each round clears the lowest set bit, so this counts the buttons held: 1011 binary takes
    // three rounds.
    for (uint32_t b = s.buttons; b; b &= b - 1) ++count;
    info->dwButtonNumber = count;
  }
  return JOYERR_NOERROR;
}

OptionList joyOptions() {
  return {{"joysticks", "N", "headless: plug N (0..2) scripted joysticks", true, 0, 2}};
}

// Returns both scripted devices to what the option says and closes the SDL handles, which the next
// poll opens again. The script subscription and SDL's subsystem stay up.
void joyStandInReset() {
#ifdef QX_HAVE_SDL2
  for (UINT i = 0; i < 2; ++i) sdlClose(i);
#endif
  initialised = false;
  ensureInit();
}

void joyStandInSet(UINT id, const JoyStandInState& state) {
  // Must come before the store: a later first initialisation would overwrite the new state.
  ensureInit();
  if (id < 2) scripted[id] = state;
}

JoyStandInState joyStandInGet(UINT id) {
  ensureInit();
  return id < 2 ? scripted[id] : JoyStandInState{};
}

namespace {
// One "joy" line's arguments applied to the state of its device (*id); false when malformed.
bool parseJoyLine(const std::vector<std::string>& args, const JoyStandInState* states, UINT* id,
                  JoyStandInState* out) {
  if (args.size() < 2 || (args[0] != "0" && args[0] != "1")) return false;
  *id = UINT(args[0][0] - '0');
  // Works on a copy handed over only at the end, so a line with one bad argument changes nothing.
  // Arguments apply from left to right, and a later one wins.
  JoyStandInState s = states[*id];
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "plug") { s.plugged = true; continue; }
    if (a == "unplug") { s.plugged = false; continue; }
    const size_t eq = a.find('=');
    if (eq == std::string::npos) return false;
    const std::string key = a.substr(0, eq);
    const char* digits = a.c_str() + eq + 1;
    // strtoull would accept a sign and turn -1 into a huge positive number.
    if (*digits == '-' || *digits == '+') return false;
    char* end = nullptr;
    // Base 0 takes C notation: 0x10 is 16 and 010 is 8.
    const unsigned long long v = std::strtoull(digits, &end, 0);
    // Refuses an empty value, trailing characters and more than 32 bits; on overflow strtoull
    // returns its maximum, which the last test catches.
    if (end == digits || *end || v > 0xFFFFFFFFull) return false;
    static const char* kAxes[6] = {"x", "y", "z", "r", "u", "v"};
    bool known = false;
    for (int k = 0; k < 6; ++k)
      if (key == kAxes[k]) {
        if (v > 65535) return false;
        s.axis[k] = uint16_t(v);
        known = true;
      }
    // A mask, not a button number: buttons=5 holds the first and third.
    if (key == "buttons") { s.buttons = uint32_t(v); known = true; }
    if (key == "pov") { s.pov = uint32_t(v); known = true; }
    if (!known) return false;
  }
  *out = s;
  return true;
}

// Tries the line on blank states and drops the result. That is enough, since whether a line is
// well formed depends on its arguments alone.
std::string checkJoyLine(const std::vector<std::string>& args) {
  const JoyStandInState states[2]{};
  JoyStandInState s;
  UINT id = 0;
  if (parseJoyLine(args, states, &id, &s)) return "";
  return "joy takes ID (0 or 1), then plug, unplug or NAME=VALUE (x y z r u v 0..65535, buttons, pov)";
}
// Declared at start: the stand-in subscribes only once a program reads a joystick, after the
// script was read, and a bad line must still be refused with its number.
const bool kJoyDeclared = (win32DeclareScriptKind("joy", checkJoyLine), true);
}  // namespace

bool joyStandInScript(const std::vector<std::string>& args) {
  // Comes first so that the line is applied on top of the starting states instead of being wiped
  // by them.
  ensureInit();
  UINT id = 0;
  JoyStandInState s;
  if (!parseJoyLine(args, scripted, &id, &s)) return false;
  scripted[id] = s;
  return true;
}
