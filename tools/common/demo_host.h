// How the demos start, in one place: the window system (a window where one can be seen, else
// headless on the virtual clock), the input script, the display's window class, the simulated 3D
// board, the engine, the display and the keyboard. The tests and benchmarks that start as a demo
// does use it too, with the window system headless and silent.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

// How much of the engine starts before the display opens.
enum class DemoEngine {
  None,   // nothing: the display's own tables only
  Quiet,  // memory (unless it runs), exit handlers, image store, 2D tables and fonts; no banner
  Full,   // engineInit: the banner, memory, exit handlers, keyboard hooks, image store, tables
};

struct DemoHostConfig {
  std::string program;  // in messages: "<program>: the display could not be opened"
  // The program's table: a script that cannot be read, or --window without --script, is refused
  // with its usage.
  const ProgramOptions* options = nullptr;

  // The window system: started as a program starts it (a line says which backend), or, as the
  // tests set it up, configured headless without a word.
  bool announce = true;
  bool headless = false;           // no window asked for
  const char* headlessWhy = "asked for";  // the reason said for it when a display is there
  bool acceptInvisible = false;    // a window even on a video driver that shows nothing
  bool windowNeedsScript = false;  // refuse acceptInvisible without a script: nobody closes it
  bool windowRequired = false;     // fail unless a window shows
  const char* script = nullptr;    // timed input events (a host path), loaded at once

  // The display's window class.
  WNDPROC windowProc = DefWindowProcA;
  const char* windowClass = "Skidora";
  // The board, given the window system's backend; none: the board's default at its first open,
  // as the game's shell leaves it.
  std::optional<GlideConfig> board = glideDefaultConfig();
  DemoEngine engine = DemoEngine::Full;
  uint32_t (*keyClock)() = nullptr;  // the keyboard's clock, set before the display opens
  // The display's open: gfxInit and gfxOpen, or the caller's (the game shell's appOpenDisplay).
  int (*openDisplay)() = nullptr;
  bool keyboard = false;  // keyInit once the display is open
};

// program and options from the table, headless, acceptInvisible and script from the command line
// (--headless, --window, --script).
DemoHostConfig demoHostConfig(const ProgramOptions& options);

struct DemoHost {
  int status = -1;       // -1 while started; else what the program ends with (a line said why)
  bool headless = true;  // the window system runs headless
  bool ok() const { return status < 0; }
};

// The window system and the script only: for the demos that make their own window.
DemoHost demoStartWindowSystem(const DemoHostConfig& cfg);
// All of it: the window system and the script, the window class, the board, the engine, the
// display and the keyboard.
DemoHost demoHostStart(const DemoHostConfig& cfg);
