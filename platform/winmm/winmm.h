// The multimedia stand-in: joysticks 0 and 1, the "cdaudio" command-string device over a simulated
// disc, and the periodic timer. Headless, joysticks are scripted and the disc is silent; on the SDL2
// backend joysticks are real game controllers and the disc is heard through its own audio stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/options.h"
#include "platform/win32/win32.h"

using MMRESULT = UINT;
using WORD = uint16_t;
using DWORD_PTR = uintptr_t;
using MCIERROR = DWORD;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;

// ---- Joysticks ----

constexpr UINT JOYSTICKID1 = 0;
constexpr UINT JOYSTICKID2 = 1;

constexpr DWORD JOY_RETURNX = 0x01, JOY_RETURNY = 0x02, JOY_RETURNZ = 0x04, JOY_RETURNR = 0x08,
                JOY_RETURNU = 0x10, JOY_RETURNV = 0x20, JOY_RETURNPOV = 0x40,
                JOY_RETURNBUTTONS = 0x80, JOY_RETURNALL = 0xFF, JOY_USEDEADZONE = 0x800;
constexpr UINT JOYCAPS_HASZ = 0x01, JOYCAPS_HASR = 0x02, JOYCAPS_HASU = 0x04, JOYCAPS_HASV = 0x08,
               JOYCAPS_HASPOV = 0x10;
constexpr DWORD JOY_POVCENTERED = 0xFFFF;

struct JOYCAPSA {
  WORD wMid;
  WORD wPid;
  char szPname[32];
  UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
  UINT wNumButtons;
  UINT wPeriodMin, wPeriodMax;
  UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
  UINT wCaps;
  UINT wMaxAxes, wNumAxes, wMaxButtons;
  char szRegKey[32];
  char szOEMVxD[260];
};
static_assert(sizeof(JOYCAPSA) == 404);

struct JOYINFOEX {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
  DWORD dwButtons;
  DWORD dwButtonNumber;
  DWORD dwPOV;
  DWORD dwReserved1, dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52);

UINT joyGetNumDevs();
MMRESULT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT capsSize);
// Fills the fields that dwFlags asks for; on a failure the record is left untouched.
MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info);

// Stand-in control (tests, headless). Every axis reports 0..65535 whatever the device.
struct JoyStandInState {
  bool plugged = false;
  uint16_t axis[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x y z r u v
  uint32_t buttons = 0;
  uint32_t pov = JOY_POVCENTERED;
  UINT caps = JOYCAPS_HASZ | JOYCAPS_HASR | JOYCAPS_HASPOV;
  UINT maxButtons = 16;
  MMRESULT forcedResult = JOYERR_NOERROR;  // joyGetPosEx answers this instead, when not 0
};
// Forgets the devices. Headless, the option --joysticks N (0..2, default 0) plugs N centred
// scripted joysticks; script lines "<ms> joy <id> plug|unplug" and
// "<ms> joy <id> x=<0..65535> y=... z= r= u= v= buttons=<mask> pov=<value>" move them.
void joyStandInReset();
OptionList joyOptions();  // --joysticks, for a program's table
void joyStandInSet(UINT id, const JoyStandInState& state);  // headless devices
JoyStandInState joyStandInGet(UINT id);
// Applies the arguments of one "joy" script line; false (and nothing changed) when malformed.
bool joyStandInScript(const std::vector<std::string>& args);

// ---- MCI command strings ----

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_KEYWORD = MCIERR_BASE + 3;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = MCIERR_BASE + 7;
constexpr MCIERROR MCIERR_DEVICE_OPEN = MCIERR_BASE + 9;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = MCIERR_BASE + 20;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 37;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_PARAM_OVERFLOW = MCIERR_BASE + 43;

// Interprets one command string for the "cdaudio" device. The reply (NUL-terminated, cut to
// replySize - 1 characters, MCIERR_PARAM_OVERFLOW when cut) goes to reply when it is not null.
// 0 on success. Callbacks are not supported (callback must be null).
MCIERROR mciSendStringA(const char* command, char* reply, UINT replySize, HWND callback);

// The simulated disc: TRACKnn.WAV files (44100 Hz, 16-bit stereo PCM) in a folder; a missing
// TRACK01.WAV is a data track. The folder is the option --cd DIR (a host path, or a data path
// below the data root), by default CDAUDIO in the data root; no folder means no disc. The disc
// is read again at "open" and at every media query, so changing the folder changes the disc.
OptionList cdOptions();  // --cd, for a program's table
std::string cdFolder();  // the folder the disc is read from, as the options and the root give it now
constexpr uint32_t CD_FRAMES_PER_SECOND = 75;
constexpr uint32_t CD_FIRST_TRACK_START = 150;  // the two-second lead-in of a real disc
constexpr uint32_t CD_DATA_TRACK_FRAMES = 300;  // length given to an absent data track 1

struct CdDiscTrack {
  bool audio = false;
  uint32_t start = 0;      // frames
  uint32_t frames = 0;
  std::string hostPath;    // empty for a data track
  uint64_t dataOffset = 0; // PCM bytes of the WAVE file
  uint64_t dataBytes = 0;
};
struct CdDisc {
  std::vector<CdDiscTrack> tracks;  // track 1 first
  uint32_t end = 0;                 // first frame after the last track
};
// Reads a disc folder: tracks 1..n up to the first number without a usable file (track 1 may be
// a data track); at most 99 tracks. False when the folder is missing or holds no audio track.
bool cdDiscRead(const std::string& hostDir, CdDisc* out);
// Header check of one track file; frames is the whole number of CD frames it holds.
bool cdWaveInfo(const std::string& hostPath, uint64_t* dataOffset, uint64_t* dataBytes,
                uint32_t* frames);

// Recorder and control (tests, demo tool).
struct MciRecord {
  std::string command;
  MCIERROR result;
  std::string reply;
};
const std::vector<MciRecord>& mciLog();
void mciClearLog();
// Closes the device and forgets the disc folder choice (tests); the next open reads --cd again.
void mciStandInReset();
void mciStandInSetDiscFolder(const std::string& hostDir);  // overrides --cd
bool mciStandInMuted();         // "audio all off" in force
bool mciStandInAudible();       // SDL2 audio stream open and running

// ---- Periodic timer ----

using LPTIMECALLBACK = void (*)(UINT id, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);
constexpr UINT TIME_ONESHOT = 0x0000;
constexpr UINT TIME_PERIODIC = 0x0001;

// Starts a timer whose callback runs on its own thread every delay ms; 0 when it cannot.
UINT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user,
                  UINT flags);
MMRESULT timeKillEvent(UINT id);  // waits for a running callback to end
