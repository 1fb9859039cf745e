// The program's command line (the shell's WinMain ignores its own): sets up the window stand-in
// and hands over to WinMain. Apart from main() so that tests run it in their own process.
#include "game/program/program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/net/net.h"
#include "game/frontend/frontend.h"
#include "game/frontend/scene.h"
#include "game/program/game.h"
#include "game/program/shell.h"
#include "game/sim/race_logic.h"
#include "game/sim/trace.h"
#include "platform/dplay/tcp.h"
#include "platform/dsound/dsound.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"

namespace {
// Headless runs end by themselves: ten seconds of game time unless --frames says otherwise.
constexpr int kHeadlessDefaultFrames = 360;
// On the real clock a pass of the message loop with nothing waiting starts a frame at most every
// tick of 1/36 s, as the virtual clock's idle step does: the loop no longer spins between frames
// and --frames counts the same frames in a window as headless. A little over a tick, so that the
// game's millisecond clock always sees a whole tick between two frames (a frame with less does
// nothing).
constexpr uint32_t kRealFrameStepUs = 28500;

// The game's own options; the stand-ins it runs on add theirs.
ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = "skidora";
  p.options = {
      {"data", "DIR", "data root (default: the working directory)"},
      {"headless", "", "no window and no audio device (also when there is no display)"},
      {"frames", "N",
       "end after N game frames as if the player had quit (0 = no limit;\nheadless default " +
           std::to_string(kHeadlessDefaultFrames) + ")",
       true, 0, 0x7FFFFFFF},
      {"script", "FILE", "timed input events (headless and in a window)"},
      {"real-clock", "", "headless: run on the real clock instead of the virtual one"},
      {"no-perf-counter", "", "report no performance counter (multimedia timer instead)"},
      {"scale", "N",
       "window: whole scale factor of the 640x480 picture (default 0: the\nlargest that fits the desktop)",
       true, 0, 16},
      {"mode", "N", "the race's mode: 0 championship, 1 single race, 2 time trial,\n3 pursuit (default: as the saved settings say)",
       true, 0, 3},
      {"track", "N", "track 0..6 (in a championship the race of the cup)", true, 0, 6},
      {"car", "N", "player 1's car model 0..10", true, 0, 10},
      {"race-trace", "FILE",
       "one line per simulated race frame: frame counter, then per car\nx, z, heading, section, quarter, laps, position, out, gear, revs,\nspeed (km/h), body steer, turbo charge, turbo mode, engine voice 1's rate,\nfall speed, airborne, exploded, sunk, wrecked, restart request, squash timer,\nflip counter, last lap time; the driver's stuck ticks, side ratio, planned lane\nand last steer; after \"||\": the two rain-zone flags, the drops of each\nviewport, the ghost sample index, the ghost body's pose, the first path\nobject's pose"},
      {"controls", "N", "player 1's controls: 0 keyboard, 1 joystick, 2 pedals, 3 gamepad", true, 0, 3},
      {"gearbox", "N", "player 1's gearbox: 0 manual, 1 automatic", true, 0, 1},
      {"auto-accel", "N", "player 1 accelerates without a key: 0 off, 1 on", true, 0, 1},
      {"finish-at", "T[:P]",
       "at race time T seconds car 0 completes its third lap (finish place P\n1..8 if given, else its race position); in a network game it is put\non each quarter of each lap over the last seconds before T"},
      {"ghost", "N", "the time trial's ghost car: 0 off, 1 on", true, 0, 1},
      {"obstacles", "N", "obstacles, lightning and the scenery paths' sounds: 0 off, 1 on", true, 0, 1},
      {"reuse-backdrop", "N",
       "a menu backdrop frame that has not changed is shown again from the\npicture kept of it, not drawn again (the same pixels): 0 off, 1 on\n(default 1 in a window, 0 headless)",
       true, 0, 1},
  };
  p.add(glideOptions()).add(cdOptions()).add(joyOptions()).add(dsoundOptions()).add(dpTcpOptions()).add(netDialogOptions());
  return p;
}

// A shot's name is a plain file name in the working directory: the script is outside input.
bool plainFileName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '.') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

// "shot NAME": the next whole frame goes to NAME as a picture (under no-raster, the one frame drawn).
void subscribeShots() {
  win32SubscribeScript(
      "shot",
      [](const ScriptEvent& e) {
        const std::string name = e.args[0];
        glideAfterNextFrame([name] {
          if (!glideDumpFrontBuffer(name.c_str())) std::fprintf(stderr, "skidora: cannot write %s\n", name.c_str());
        });
      },
      [](const std::vector<std::string>& args) {
        return args.size() == 1 && plainFileName(args[0])
                   ? std::string()
                   : std::string("shot takes one plain file name (letters, digits, '_', '-', '.')");
      });
}

// Whether a file can be written there, leaving what is there (or nothing, if nothing was).
bool canWrite(const char* path) {
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  FILE* f = std::fopen(path, "ab");
  if (!f) return false;
  std::fclose(f);
  if (!existed) std::filesystem::remove(path, ec);
  return true;
}

}  // namespace

bool ParseFinishAt(const char* text, double* time, int32_t* place) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const double t = std::strtod(text, &end);
  if (end == text || !(t >= 0 && t <= 300)) return false;
  long p = 0;
  if (*end == ':') {
    const char* at = end + 1;
    p = std::strtol(at, &end, 10);
    if (end == at || p < 1 || p > 8) return false;
  }
  if (*end != 0) return false;
  *time = t;
  *place = int32_t(p);
  return true;
}

int skidoraMain(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;

  if (const char* dir = optionValue("data")) {
    // The root is the folder found, which may differ from the text in letter case.
    std::string root = fsMapHostPath(dir);
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
      std::fprintf(stderr, "skidora: data directory %s not found\n", dir);
      return 2;
    }
    fsSetRoot(root);
  }

  if (const char* cd = optionValue("cd"); cd && *cd) {
    // A folder may still appear later (the disc is read at every query), but a name that finds
    // nothing now is most likely mistyped.
    std::error_code ec;
    if (!std::filesystem::is_directory(cdFolder(), ec))
      std::fprintf(stderr, "skidora: no CD folder %s: the game plays without CD music\n", cd);
  }

  Win32Config cfg;
  cfg.backend = Win32Backend::Headless;
  cfg.virtualClock = !optionFlag("real-clock");
  cfg.noPerformanceCounter = optionFlag("no-perf-counter");
  cfg.windowScale = optionInt("scale", 0);
  cfg.realIdleStepUs = kRealFrameStepUs;
  cfg.backend = win32StartDisplay("skidora", cfg, optionFlag("headless"));
  SetMenuBackdropReuse(optionInt("reuse-backdrop", cfg.backend == Win32Backend::Sdl ? 1 : 0) != 0);

  gameFrameLimit = optionInt("frames", cfg.backend == Win32Backend::Headless ? kHeadlessDefaultFrames : 0);

  // The race the quick start runs (the table has checked the ranges).
  frontEndModeChoice = optionInt("mode", -1);
  frontEndTrackChoice = optionInt("track", -1);
  frontEndCarChoice = optionInt("car", -1);
  frontEndControlsChoice = optionInt("controls", -1);
  frontEndGearboxChoice = optionInt("gearbox", -1);
  frontEndAutoAccelChoice = optionInt("auto-accel", -1);
  frontEndGhostChoice = optionInt("ghost", -1);
  frontEndObstaclesChoice = optionInt("obstacles", -1);

  subscribeShots();

  if (const char* finish = optionValue("finish-at")) {
    if (!ParseFinishAt(finish, &finishAtTime, &finishAtPlace)) {
      std::fprintf(stderr, "skidora: --finish-at wants T[:P] (T seconds 0..300, P 1..8), not %s\n", finish);
      return 2;
    }
  }

  if (const char* script = optionValue("script")) {
    std::string error;
    if (!win32LoadScriptFile(script, &error)) {
      std::fprintf(stderr, "skidora: %s\n", error.c_str());
      return 2;
    }
  }

  if (const char* trace = optionValue("race-trace")) {
    if (!RaceTraceOpen(trace)) {
      std::fprintf(stderr, "skidora: cannot write %s\n", trace);
      return 2;
    }
  }

  // The sound file is opened at the first sound played, long after a user would be told.
  if (const char* wav = optionValue("sound-out"); wav && cfg.backend == Win32Backend::Headless) {
    if (!canWrite(wav)) {
      std::fprintf(stderr, "skidora: cannot write %s\n", wav);
      return 2;
    }
  }

  char commandLine[1] = {0};
  int status = WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
  // A file asked for and lost (a full disk) fails the run, which otherwise went well.
  if (const int error = RaceTraceClose()) {
    std::fprintf(stderr, "skidora: cannot write %s: %s\n", optionValue("race-trace"), std::strerror(error));
    if (status == 0) status = 1;
  }
  if (dsFakeSoundOutError() != 0 && status == 0) status = 1;  // said when it happened
  return status;
}
