// The program's command line (the shell's WinMain ignores its own): sets up the window stand-in
// and hands over to WinMain. Apart from main() so that tests run it in their own process.
#include "game/flow/program.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/flow/game.h"
#include "game/flow/shell.h"
#include "game/sim/trace.h"
#include "platform/win32/files.h"
#include "platform/win32/options.h"
#include "platform/win32/win32.h"

namespace {
// Headless runs end by themselves: ten seconds of game time unless --frames says otherwise.
constexpr int kHeadlessDefaultFrames = 360;

// The caller picks the stream: stdout when help was asked for, stderr after a misuse. The headless
// default is printed from its constant, so the text follows a change there.
void usage(FILE* out) {
  std::fprintf(out,
               "usage: skidora [options]\n"
               "  --help            this text\n"
               "  --data DIR        data root (default: the working directory)\n"
               "  --headless        no window and no audio device (also when there is no display)\n"
               "  --frames N        end after N game frames as if the player had quit (0 = no\n"
               "                    limit; headless default %d)\n"
               "  --script FILE     timed input events for the headless backend\n"
               "  --real-clock      headless: run on the real clock instead of the virtual one\n"
               "  --no-perf-counter report no performance counter (multimedia timer instead)\n"
               "  --scale N         window: whole scale factor of the 640x480 picture (0 = fit)\n"
               "  --race-trace FILE one line per simulated race frame: frame counter, then per car\n"
               "                    x, z, heading, section, quarter, laps, position, out\n",
               kHeadlessDefaultFrames);
}

// A variable that is set but empty counts as no display; one non-empty variable of the two is
// enough.
bool displayPresent() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

// Accepts a whole decimal number from 0 to 0x7FFFFFFF and writes *out only on success, so a
// caller's default survives a refusal. Null and empty text are refused.
bool parseCount(const char* text, int* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  // strtol stops at the first character it cannot use, so anything but the terminator there
  // refuses the text: "12x" stops at the x.
  if (*end != 0 || v < 0 || v > 0x7FFFFFFF) return false;
  *out = static_cast<int>(v);
  return true;
}
}  // namespace

// Returns 0 after the help text, 2 when an option or a file it names is refused, and otherwise
// WinMain's own result. Everything WinMain relies on is set before that last call.
int skidoraMain(int argc, char** argv) {
  optionsParse(argc, argv);
  if (optionFlag("help")) {
    usage(stdout);
    return 0;
  }
  if (optionPositionalCount() > 0) {
    std::fprintf(stderr, "skidora: unexpected argument '%s'\n", optionPositional(0));
    usage(stderr);
    return 2;
  }

  if (const char* dir = optionValue("data")) {
    if (!fsIsDirectory(dir)) {
      std::fprintf(stderr, "skidora: data directory %s not found\n", dir);
      return 2;
    }
    // The root is the folder the check found, which may differ from the text in letter case.
    fsSetRoot(fsMapPath(dir));
  }

  Win32Config cfg;
  cfg.backend = Win32Backend::Headless;
  cfg.virtualClock = !optionFlag("real-clock");
  cfg.noPerformanceCounter = optionFlag("no-perf-counter");
  // A missing --scale is parsed as "0", the fit setting, so it takes the same path as a given
  // number.
  if (!parseCount(optionValue("scale") ? optionValue("scale") : "0", &cfg.windowScale)) {
    std::fprintf(stderr, "skidora: --scale needs a whole number\n");
    return 2;
  }
  // The SDL backend has to be configured before it can be probed. If the probe fails, cfg goes
  // back to Headless, and the call after this block configures again with the final choice.
  if (!optionFlag("headless") && displayPresent()) {
    cfg.backend = Win32Backend::Sdl;
    win32Configure(cfg);
    if (!win32SdlAvailable()) {
      std::fprintf(stderr, "skidora: no video device, running headless\n");
      cfg.backend = Win32Backend::Headless;
    }
  }
  win32Configure(cfg);

  // Read after the fallback above, so a run that lost its video device also gets the 360-frame
  // limit, while a windowed run starts with none. An explicit --frames replaces either, and 0
  // lifts the headless limit.
  int frames = cfg.backend == Win32Backend::Headless ? kHeadlessDefaultFrames : 0;
  if (optionValue("frames") && !parseCount(optionValue("frames"), &frames)) {
    std::fprintf(stderr, "skidora: --frames needs a whole number\n");
    return 2;
  }
  // GameInit resets the frame counter but not this limit, so the value set here still holds when
  // GameFrame compares the two.
  gameFrameLimit = frames;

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

  // An array and not a literal, because WinMain takes a pointer to writable characters.
  char commandLine[1] = {0};
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
