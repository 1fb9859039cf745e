// The race the ambience and ghost demos run: the real load steps and race frames on the virtual
// clock, started through the stand-in front end's quick start, with a demo driver for car 0.
#pragma once
#include <cstdint>
#include <string>

struct DemoRace {
  int32_t mode = 1;  // 1 single race, 2 time trial
  int32_t track = 0;
  int32_t cars = 1;
  int32_t ghost = 0;
  int32_t obstacles = 1;
  bool headless = true;
  std::string program;
  std::string script;  // timed input events (a file), played once the display has started
};

// Starts the shell, the engine and the display (a window as --window asks); false (after a
// line) when that fails.
bool DemoStart(DemoRace& race, bool headlessAsked);
// One game frame with its messages; false once the program is to end.
bool DemoFrame();
// True while the race runs its frames.
bool DemoRacing();
// The demo driver: car 0 on autopilot aiming at the marker two sections on at a steady speed
// (held on the brakes while `hold` is set).
void DemoDrive(double targetKmh, bool hold = false);
// Puts car 0 still on the marker of section s, facing along the track.
void DemoPlaceCar(int32_t s);
// Writes the front buffer as NAME.png (headless only); true when written, else (headless) a line
// says what could not be written.
bool DemoDump(const std::string& name);
// The user closed the window: the program ends without the race's end.
bool DemoWindowClosed();
// Writes the next whole frame as NAME.png once it is presented (headless only; drawn under
// no-raster too). DemoPicturesPending() counts those not written yet.
void DemoDumpComing(const std::string& name);
int DemoPicturesPending();
int DemoPicturesUnwritten();  // pictures DemoDump could not write
// Ends the program cleanly (leaves the race, shuts down).
void DemoEnd();
