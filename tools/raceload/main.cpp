// demo-raceload: loads one race of the data tree through the game's three load steps, behind the
// loading screen and its bar, as a single race on TRACK (0..6) chosen by the stand-in front end.
// Headless it writes raceload_<TRACK>_<nn>.png for every presented frame and raceload.txt: the
// files read with their sizes, the texture block's layout, the sections per lap and the forks,
// the panel size, the panel sprites cut and, for each panel size, how many of them show anything.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/race_loader.h"
#include "game/program/race_steps.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/view/panel_layout.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "platform/winmm/winmm.h"
#include "tools/common/demo_host.h"
#include "tools/common/out_folder.h"

namespace {

constexpr uint64_t kWindowFrameMicros = 1000000 / 8;  // a window shows each bar step a while

bool g_headless = false;
bool g_running = true;
const char* g_why = "the load ended";
HWND g_window = nullptr;
std::string g_out;
int g_track = 0;
int g_presented = 0;
std::vector<std::string> g_written;
int (*g_show)(DisplayRecord*) = nullptr;

void pump() {
  for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
    if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
      g_running = false;
      g_why = "the window was closed";
    } else if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      g_running = false;
      g_why = "Escape";
    }
    DispatchMessageA(&msg);
  }
  if (g_window && !IsWindow(g_window)) {
    g_running = false;
    g_why = "the window was closed";
  }
}

std::string outPath(const std::string& name) { return g_out.empty() ? name : g_out + "/" + name; }

// Every present of the loader passes here: headless it is written out, in a window it is shown
// for a moment so the bar can be seen filling up.
int showFrame(DisplayRecord* record) {
  const int rc = g_show(record);
  const int n = g_presented++;
  if (g_headless) {
    char name[64];
    std::snprintf(name, sizeof name, "raceload_%d_%02d.png", g_track, n);
    const std::string path = outPath(name);
    if (glideDumpFrontBuffer(path.c_str())) g_written.push_back(path);
    else std::fprintf(stderr, "demo-raceload: cannot write %s\n", path.c_str());
  } else if (g_running) {
    const uint64_t until = win32Now() + kWindowFrameMicros;
    while (g_running && win32Now() < until) {
      pump();
      Sleep(5);
    }
  }
  return rc;
}

void fileLine(FILE* f, const char* path) {
  const uint32_t size = fileSize(path);
  if (size) std::fprintf(f, "file %s %u\n", path, size);
  else std::fprintf(f, "file %s none\n", path);
}

bool writeReport() {
  const std::string path = outPath("raceload.txt");
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "track %d %s%s %s\n", raceTrack, trackDirectory, trackBaseName, TrackDisplayNames[raceTrack]);
  std::fprintf(f, "frames presented %d\n", g_presented);
  char name[96];
  for (const char* suffix : {".COL", ".PAN", ".PIC", ".SHD", ".TAB", ".PLC", ".MSH", ".TEX", ".TFX", ".POS", ".SRF"}) {
    TrackFilePath(name, sizeof name, suffix);
    fileLine(f, name);
  }
  for (const char* p : {"CARS\\CARS.PLC", "CARS\\CARS.MSH", "CARS\\CARS.TEX", "GENERAL\\LIGHT.TFX",
                        "GENERAL\\SMOKE.TFX", "GENERAL\\BOOM.TFX", "GENERAL\\EXSMOKE.TFX", "GENERAL\\DIVSPR.TFX",
                        "FONTS\\VANTREL.FNT"})
    fileLine(f, p);
  for (const char* family : {"yellow", "pos", "speed"})
    for (const char* size : {"_s", "", "_h"}) {
      std::snprintf(name, sizeof name, "FONTS\\%s%s.qft", family, size);
      fileLine(f, name);
    }
  for (const char* p : {"s_pangfx.pic", "n_pangfx.pic", "h_pan1.pic", "h_pan2.pic", "s_signs.pic", "n_signs.pic",
                        "h_signs.pic", "pokal.pic"})
    fileLine(f, p);
  std::fprintf(f, "placements %d, car placements %d\n", levelPlacementCount, carPlacementCount);
  for (int s = 0; s < TEXTURE_SLOTS; ++s)
    std::fprintf(f, "texture slot %d offset %u size %u pages %u\n", s, TextureOffsets[s], TextureSizes[s],
                 TextureSizes[s] / TEXTURE_PAGE_BYTES);
  std::fprintf(f, "sections per lap %d\n", SectionsPerLap);
  // A fork is a run of sections with a second branch beside them.
  int forks = 0;
  for (int s = 0; SectionTable && s < SectionsPerLap; ++s) {
    if (SectionTable[s].alternativeMarker < 0) continue;
    int e = s;
    while (e + 1 < SectionsPerLap && SectionTable[e + 1].alternativeMarker >= 0) ++e;
    std::fprintf(f, "fork %d: sections %d..%d, markers %d..%d beside markers %d..%d\n", forks, s, e,
                 SectionTable[s].marker, SectionTable[e].marker, SectionTable[s].alternativeMarker,
                 SectionTable[e].alternativeMarker);
    ++forks;
    s = e;
  }
  std::fprintf(f, "forks %d\n", forks);
  std::fprintf(f, "panel size %d (view size %d, split screen %d)\n", PanelSize, viewSize, raceSplitScreen);
  const SpriteRecord* const* all = reinterpret_cast<const SpriteRecord* const*>(&PanelSprites);
  int cut = 0;
  for (int i = 0; i < PANEL_SPRITE_COUNT; ++i) cut += all[i] != nullptr;
  std::fprintf(f, "panel sprites %d of %d\n", cut, PANEL_SPRITE_COUNT);
  // Each size's cut (the fixed groups stay): sprites with a pixel that is not transparent inside
  // their outermost rows and columns (an outline alone shows nothing).
  const int32_t size = PanelSize;
  for (int32_t s = 0; s < 3; ++s) {
    PanelSize = s;
    RelayoutPanel();
    int drawn = 0;
    for (int i = 0; i < PANEL_SPRITE_COUNT; ++i) {
      ImageRecord image{};
      if (!all[i] || !imageDescriptor(&image, all[i]->imageId) || !image.pixels) continue;
      bool ink = false;
      for (int32_t y = 1; y + 1 < image.height && !ink; ++y)
        for (int32_t x = 1; x + 1 < image.width && !ink; ++x) ink = image.pixels[y * image.pitch + x] > 5;
      drawn += ink;
    }
    std::fprintf(f, "panel size %d: %d of %d sprites drawn\n", s, drawn, PANEL_SPRITE_COUNT);
  }
  PanelSize = size;
  RelayoutPanel();
  std::fclose(f);
  g_written.push_back(path);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-raceload";
  options.summary =
      "Loads a single race on TRACK (0..6, default 0) behind the loading screen; headless as\n"
      "raceload_<TRACK>_<nn>.png per presented frame and raceload.txt.";
  options.positional = "[TRACK]";
  options.options = {
      {"headless", "", "no window: write the pictures and raceload.txt"},
      {"out", "DIR", "folder for the pictures and raceload.txt, made when missing (default: the\nworking directory)"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
  };
  options.add(glideOptions()).add(cdOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (optionPositionalCount() > 1) return optionsRefuse(options, "one TRACK at most");
  if (optionPositionalCount() == 1) {
    const char* t = optionPositional(0);
    if (std::strlen(t) != 1 || t[0] < '0' || t[0] > '6') return optionsRefuse(options, "TRACK is a number 0..6");
    g_track = t[0] - '0';
  }
  if (const char* out = optionValue("out")) g_out = out;
  if (!makeOutFolder("demo-raceload", g_out)) return 1;

  DemoHostConfig host = demoHostConfig(options);
  host.keyboard = true;
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  g_headless = started.headless;
  GameStartup();  // ends the program, saying why, when the data tree lacks a start-up file
  g_window = g_headless ? nullptr : gfxMainWindow;
  logToConsole = 1;  // the loader's failure lines are the demo's answer

  // The stand-in front end writes the race-setup record the loader reads.
  frontEndModeChoice = 1;
  frontEndTrackChoice = g_track;
  FrontEndEnter();
  if (FrontEndFrame() != 2) {
    std::fprintf(stderr, "demo-raceload: the front end did not start a race\n");
    return 1;
  }
  FrontEndShutdown();
  // The track's own palette, as the race picture would install it.
  raceTrack = g_track;
  SetTrackNames();
  char colPath[96];
  TrackFilePath(colPath, sizeof colPath, ".COL");
  if (uint8_t* col = static_cast<uint8_t*>(fileLoad(colPath))) {
    if (memBlockSize(MEM_DEFAULT_GROUP, col) >= COL_BYTES) gfxSetPalette(col + 8);
    memFree(MEM_DEFAULT_GROUP, col);
  }

  g_show = gfxDriverTable.swap;
  gfxDriverTable.swap = &showFrame;
  LoadStep1();
  LoadStep2();
  LoadStep3();
  gfxDriverTable.swap = g_show;

  int status = 0;
  if (g_headless) {
    if (!writeReport()) {
      std::fprintf(stderr, "demo-raceload: cannot write %s\n", outPath("raceload.txt").c_str());
      status = 1;
    }
    for (const std::string& p : g_written) std::printf("demo-raceload: wrote %s\n", p.c_str());
  } else {
    while (g_running) {
      pump();
      Sleep(10);
    }
  }
  LeaveRace();
  GameShutdown();
  engineExit();
  gfxClose();
  if (!g_headless && g_window && IsWindow(g_window)) DestroyWindow(g_window);
  if (!g_headless) std::printf("demo-raceload: ended (%s)\n", g_why);
  return status;
}
