// demo-raceworld: a race's world as world construction builds it. Writes a race-setup record,
// runs the game's three load frames through the real loader, a few race frames, then draws the
// world from car 0's seeded chase camera and orbits the grid: in a window, or headless as
// raceworld_NN.png. Prints one line per object list.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_steps.h"
#include "game/program/shell.h"
#include "game/sim/effect_pool.h"
#include "game/sim/trackside.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/level_files.h"
#include "game/state/race_setup.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"
#include "tools/common/out_folder.h"

namespace {

// Builds one race from the command line and shows it. main() saves raceRecord() as the race-setup
// file, steps the game with gameFrame() until raceRunning is 1, then pairs aim(), which writes the
// global world camera, with render(), which draws the scene. No gameFrame() runs between pictures,
// so they show the race as the last one left it. PlayersSetupKept has to exist before the record
// is saved, because it holds the old file's bytes until main() returns.
constexpr const char* kProgram = "demo-raceworld";

// The defaults named in these texts are only words: the working ones are the second arguments of
// optionInt() in raceRecord() and main(), so a new default has to be written in both places.
ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = kProgram;
  p.summary = "Loads a race through the real loader and shows the world it built.";
  p.options = {
      {"data", "DIR", "data root (default: the working directory)"},
      {"headless", "", "no window: write raceworld_NN.png instead"},
      {"out", "DIR", "folder for the pictures, made when missing (default: the working directory)"},
      {"track", "N", "track 0..6 (in a championship the race of the cup; default 0)", true, 0, 6},
      {"cars", "N", "cars in the race, 1..8 (default 6)", true, 1, 8},
      {"cup", "N", "cup 0..3 (3 mirrors the world; default 0)", true, 0, 3},
      {"mode", "N", "0 championship, 1 single race (default), 2 time trial, 3 pursuit", true, 0, 3},
      {"split", "", "split screen (two local players)"},
      {"role", "N", "network role: 2 local (default), 3 host, 4 client; remote cars from 3 on", true, NET_ROLE_LOCAL,
       NET_ROLE_CLIENT},
      {"obstacles", "N", "obstacles option 0 or 1 (default 1; a championship forces it on)", true, 0, 1},
      {"ghost", "", "time trial: the ghost option"},
      {"race-frames", "N", "race frames run after the load (default 20)", true, 0, 100000},
      {"frames", "N", "pictures of the orbit (headless default 4; window: until closed)", true, 0, 100000},
  };
  p.add(glideOptions());
  return p;
}

// The demo keeps its own clock, so the time a frame sees does not depend on the machine's speed.
// After 3 load frames and 20 race frames it stands at 1000 + 23 * 17 = 1391.
int32_t g_clock = 1000;

void gameFrame() {
  g_clock += 17;
  appClock = uint32_t(g_clock);
  GameFrame();
}

RaceSetupRecord raceRecord() {
  RaceSetupRecord r{};
  // Defaults go in first and the options over them; the other way round the reset could undo what
  // was chosen.
  ResetSettingsOf(r);
  DefaultBestTimes(r.bestTimes);
  r.version = RACE_SETUP_VERSION;
  r.gameMode = optionInt("mode", 1);
  r.difficulty = optionInt("cup", 0);
  r.track = optionInt("track", 0);
  // A time trial (mode 2) has one car whatever --cars says, and the next line then drops --split
  // too, since a second player needs a second car.
  r.carCount = r.gameMode == 2 ? 1 : optionInt("cars", 6);
  r.twoPlayer = optionFlag("split") && r.carCount > 1 ? 1 : 0;
  r.netRole = optionInt("role", NET_ROLE_LOCAL);
  r.obstacles = optionInt("obstacles", 1);
  r.ghostCar = optionFlag("ghost") ? 1 : 0;
  r.sfxVolume = 7;
  r.cdMusic = 0;
  // The slots past carCount are filled as well, so no slot is left at zeroes.
  for (int i = 0; i < GRID_SLOTS; ++i) {
    // Slots 0 to 7 get 0, 3, 6, 9, 1, 4, 7, 10. As 3 and 11 share no factor, a number comes back
    // only after 11 slots.
    r.gridModel[i] = (i * 3) % 11;
    r.gridOrder[i] = i;
    r.gridGearbox[i] = 1;
    // The players: car 0, car 1 in split screen; in a network race every other second car is remote.
    const bool local = i == 0 || (i == 1 && r.twoPlayer);
    // With --role 3 the first four slots get 0, 2, 1, 2; with --split added, slot 1 is a local
    // player and gets 0. In local play the slots without a player get 1.
    r.gridKind[i] = local ? 0 : (r.netRole != NET_ROLE_LOCAL && i % 2 == 1) ? 2 : 1;
    std::snprintf(r.gridName[i], NAME_BYTES, "DRIVER %d", i);
  }
  return r;
}

void printLists() {
  std::printf("%s: objects used: %d of 1500\n", kProgram, int(worldFreeTop));
  std::printf("%s: collision objects: %d\n", kProgram, int(CollisionObjectCount));
  std::printf("%s: ambient sounds: %d\n", kProgram, int(AmbientSoundCount));
  std::printf("%s: emitters: %d\n", kProgram, int(EffectEmitterCount));
  std::printf("%s: zones: %d\n", kProgram, int(ZoneObjectCount));
  std::printf("%s: lens flares: %d\n", kProgram, int(LensFlareCount));
  int weather = 0;
  // A null WeatherHandles leaves the count at 0. Otherwise the handles of all viewports lie in one
  // array, and only those that hold an object are counted.
  for (int v = 0; WeatherHandles && v < viewportCount * WEATHER_OBJECTS; ++v) weather += WeatherHandles[v].object != nullptr;
  std::printf("%s: weather: kind %d, %d objects\n", kProgram, int(WeatherKind), weather);
}

// Frame 0 looks from car 0's seeded chase camera; later frames circle the grid.
void aim(int frame, int orbitFrames) {
  // worldRenderScene() takes no arguments, so the view is handed over by writing into the global
  // camera. main() has checked the pointer.
  WorldCamera& cam = *worldCamera;
  const CarRecord& car = CarRecords[0];
  cam.aimFlag = 1;
  cam.xScale = cam.yScale = 425;
  cam.nearDistance = 10;
  double h = car.heading, x, z, y;
  if (frame == 0) {
    const double back = CameraRecords ? CameraRecords[0].distance * 0.5 : 200.0;
    const double up = CameraRecords ? CameraRecords[0].desiredHeight : 400.0;
    // forwardX and forwardZ serve here as the eye's place in the world, not as a direction.
    // Without camera records the eye goes 200 units back along the heading and 400 up.
    x = CameraRecords ? CameraRecords[0].forwardX : car.x - std::cos(h) * back;
    z = CameraRecords ? CameraRecords[0].forwardZ : car.z - std::sin(h) * back;
    y = car.y + up;
  } else {
    // Adding kPi starts the circle behind the car. With 4 pictures orbitFrames is 3, so frames 1
    // to 3 stand 120, 240 and 360 degrees further on, the last one straight behind the car again.
    const double a = h + kPi + 2.0 * kPi * frame / std::max(orbitFrames, 1);
    x = car.x + 1400.0 * std::cos(a);
    z = car.z + 1400.0 * std::sin(a);
    y = car.y + 900.0;
  }
  cam.x = x;
  cam.y = y;
  cam.z = z;
  cam.targetX = int32_t(car.x);
  cam.targetY = int32_t(car.y);
  cam.targetZ = int32_t(car.z);
}

void render() {
  worldMainView = ViewRecord{};
  // The clip edges are the last pixels inside the picture, hence one less than the 640 x 480 of
  // the projection.
  worldMainView.clipX1 = 639;
  worldMainView.clipY1 = 479;
  worldSetProjection(640, 480);
  DrawWord clear[2] = {DRAW_CLEAR, 0};
  // The null ends the list. It is run before the scene's list, so nothing of the last picture
  // shows where the scene draws nothing.
  DrawWord* clearList[2] = {clear, nullptr};
  ViewRecord v = worldMainView;
  v.drawList = clearList;
  drawListExecute(&v);
  v.drawList = worldRenderScene();
  drawListExecute(&v);
  grSstIdle();
  grBufferSwap(1);
}

// The loader reads the demo's race through the data tree's skd_win.mvl, which is the player's
// file (settings, best times, championship progress): what was there, or nothing, is put back
// when the demo ends.
class PlayersSetupKept {
 public:
  // Reads the whole file into memory. had_ is kept apart from bytes_ so that an empty file is put
  // back empty and not taken for a missing one.
  PlayersSetupKept() {
    std::ifstream in(fsMapPath(RACE_SETUP_FILE), std::ios::binary);
    had_ = in.good();
    if (had_) bytes_.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Runs on each return from main() after the object is made, the failing ones included. A
  // destructor has no result to return, so a failed write is only reported.
  ~PlayersSetupKept() {
    if (had_) {
      if (!fsReplaceFile(RACE_SETUP_FILE, bytes_.data(), bytes_.size()))
        std::fprintf(stderr, "%s: cannot put %s back\n", kProgram, RACE_SETUP_FILE);
    } else {
      fsRemove(RACE_SETUP_FILE);
    }
  }
  // A copy would have a destructor of its own and restore the file a second time.
  PlayersSetupKept(const PlayersSetupKept&) = delete;
  PlayersSetupKept& operator=(const PlayersSetupKept&) = delete;

 private:
  bool had_ = false;
  std::string bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  // The data root is set before the next line, because the player's file is looked up under it.
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  const PlayersSetupKept kept;
  const std::string out = optionValue("out") ? std::string(optionValue("out")) + "/" : std::string();
  if (optionValue("out") && !makeOutFolder("demo-raceworld", optionValue("out"))) return 1;

  DemoHostConfig host = demoHostConfig(options);
  host.engine = DemoEngine::Quiet;
  host.keyboard = true;
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  const bool headless = started.headless;
  GameStartup();
  if (!SaveRaceSetupFile(raceRecord())) {
    std::fprintf(stderr, "%s: cannot write the race-setup record\n", kProgram);
    return 1;
  }
  // The three load frames, then race frames, through the game frame.
  GameFlow = 0;
  menusRunning = menusLeaving = 0;
  loadPhase = 1;
  for (int i = 0; i < 3; ++i) gameFrame();
  // aim() and main() use worldCamera and CarRecords without a check, so the demo stops here if
  // either is null. CameraRecords may be null; aim() has a fallback for that.
  if (raceRunning != 1 || !worldCamera || !CarRecords) {
    std::fprintf(stderr, "%s: the race did not load\n", kProgram);
    return 1;
  }
  const int raceFrames = optionInt("race-frames", 20);
  // Stops early when the race ends by itself.
  for (int i = 0; i < raceFrames && raceRunning == 1; ++i) gameFrame();
  printLists();
  std::printf("%s: horizontal factor %.1f\n", kProgram, worldCamera->horizontalFactor);

  glideSetPalette(levelColFile.data + 8);
  // In a window 0 means no limit; headless, --frames 0 writes no picture.
  const int frames = optionInt("frames", headless ? 4 : 0);
  const char* why = "the orbit ended";
  for (int f = 0; (!headless && frames == 0) || f < frames; ++f) {
    // Frame 0 is the chase view, so the circle is shared by the other frames - 1. An endless orbit
    // takes 48 frames a turn, 7.5 degrees each.
    aim(f, frames > 1 ? frames - 1 : 48);
    // Headless, the picture is the next whole frame (drawn under no-raster too): this frame's swap
    // begins it, and the same view is drawn again.
    char name[512];
    std::snprintf(name, sizeof name, "%sraceworld_%02d.png", out.c_str(), f);
    bool written = false;
    if (headless) {
      // The callback holds references to name and written, which live for one pass of the loop, so
      // it has to run within this pass. If it has not run by the end of the second render(),
      // written is still false and the demo reports a failure.
      glideAfterNextFrame([&] { written = glideDumpFrontBuffer(name); });
      render();
    }
    render();
    if (headless) {
      if (!written) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, name);
        return 1;
      }
      std::printf("%s: %s: %d objects visible\n", kProgram, name, int(worldCamera->visibleCount));
      continue;
    }
    bool running = true;
    // Empties the queue on each frame. Messages are dispatched even after a close or Escape has
    // been seen, so the window still gets them.
    for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
      if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
        running = false;
        why = "the window was closed";
      } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
        running = false;
        why = "Escape";
      }
      DispatchMessageA(&msg);
    }
    // Also ends the loop when the window is gone without a closing message having been read here.
    if (!running || !IsWindow(gfxMainWindow)) break;
  }
  LeaveRace();
  logClose();
  gfxClose();
  std::printf("%s: ended (%s)\n", kProgram, why);
  return 0;
}
