// demo-menuscene: the menus' moving pictures: the backdrop animation played from its play list at
// 17 frames a second behind the resting car carousel (three cars, the centre one larger and
// turning fast). In a window Left/Right change the cars and Escape quits; headless it writes
// menuscene_NN.png, the same bytes on every run. --page SLOT [--language L] lays a menu page's
// items over the pictures. Built as demo-menus it enters the menus as the game does (the record
// of the data tree, or the defaults without one; the page backgrounds with their panels, the logo,
// the pictures and the carousel) and writes every page of the six language sets as menus_L_SS.png.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "engine/world/world.h"
#include "game/frontend/fe_shell.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/menu.h"
#include "game/frontend/page_step.h"
#include "game/frontend/pages.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"
#include "game/program/game.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"
#include "tools/common/out_folder.h"

namespace {

#ifdef QX_ALL_MENU_PAGES
constexpr const char* kProgram = "demo-menus";
constexpr bool kAllPages = true;
#else
constexpr const char* kProgram = "demo-menuscene";
constexpr bool kAllPages = false;
#endif
uint8_t g_palette[768];

ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = kProgram;
  p.summary = kAllPages ? "Every menu page of the six language sets over the backdrop, as menus_L_SS.png."
                        : "The menus' backdrop animation behind the car carousel; in a window Left/Right change the\n"
                          "cars and Escape quits.";
  if (kAllPages) {
    p.options = {
        {"data", "DIR", "data root, whose skd_win.mvl the menus show (default: the working directory)"},
        {"headless", "", "no window (taken for the other demos' sake: this one never opens one)"},
        {"out", "DIR", "folder for the pictures, made when missing (default: the working directory)"},
        {"language", "L", "only that language's set: 0 English, 1 German, 2 Italian, 3 Spanish, 4 Swedish,\n5 French"
         " (default: all six)", true, 0, 5},
    };
    p.add(glideOptions());
    return p;
  }
  p.options = {
      {"data", "DIR", "data root (default: the working directory)"},
      {"headless", "", "no window: write menuscene_NN.png instead"},
      {"out", "DIR", "folder for the pictures, made when missing (default: the working directory)"},
      {"frames", "N", "headless: pictures (default 6); in a window the run ends after N frames\n(default: when closed)",
       true, 0, 100000},
      {"car", "N", "the centre car's model 0..10 (default 0)", true, 0, 10},
      {"page", "SLOT", "draws that menu page's items on top (page slot 0..24)", true, 0, 24},
      {"language", "L", "with --page: 0 English, 1 German, 2 Italian, 3 Spanish, 4 Swedish, 5 French\n(default 0)",
       true, 0, 5},
  };
  p.add(glideOptions());
  return p;
}

// The menus' palette: menu.col when the data has it, else the level's.
void loadPalette() {
  for (const char* path : {"marvolin\\data\\menu.col", "levels\\canada\\canada.col"})
    if (fileReadAt(path, g_palette, 768, 8) == 1) return;
  for (int i = 0; i < 768; ++i) g_palette[i] = uint8_t(i / 3);
}

struct Carousel {
  int model = 0;
};

// The page's items, drawn once into an 8-bit picture laid over every frame (colours 0..5 clear).
std::vector<uint8_t> g_page;

// One menu frame of the car page: the backdrop, then the three cars.
void drawFrame(const Carousel& c) {
  StepMenuBackdrop();
  DrawMenuCar((c.model + 10) % 11, 12, 1.01, 233, 380);
  DrawMenuCar((c.model + 1) % 11, 12, 1.01, 397, 380);
  DrawMenuCar(c.model, 45, 1.61, 318, 380);
  grSstIdle();
  if (!g_page.empty()) BlitOverlayToLfb(g_page.data(), 0, 0, 640, 400, 0, 0, 0, 0, 640);
  FlipMenuScreen();
}

// demo-menus: the menus entered as the game enters them, then each page of each language set
// drawn by the game's own page update and shown.
int writeAllPages(const std::string& out, int onlyLanguage) {
  if (!MenusEnter()) {
    std::fprintf(stderr, "%s: the menus could not be entered (out of memory)\n", kProgram);
    return 1;
  }
  LoadMenuScene();
  scenePending = 0;
  gfxSetPalette(MenuPalette);
  std::printf("%s: %d texture pages, %d backdrop frames; record: %s\n", kProgram, int(menuScene.pageCount),
              int(menuScene.frameCount), fileExists("skd_win.mvl") == 1 ? "skd_win.mvl" : "the defaults");
  int written = 0;
  for (int lang = 0; lang < MENU_LANGUAGES; ++lang)
    for (int slot = 0; slot < MENU_PAGE_SLOTS; ++slot) {
      MenuPage* page = LanguagePageTables[lang][slot];
      if (!page || (onlyLanguage >= 0 && lang != onlyLanguage)) continue;
      MenuLanguage = lang;
      std::memcpy(MenuPageTable, LanguagePageTables[lang], sizeof MenuPageTable);
      menuContext.nodes = MenuNodeTable[lang];
      // The manager entered on the page (its item sprites made afresh), as after a link to it.
      menuExit();
      menuContext.rootPage = page;
      menuInit();
      redrawPage = 1;
      menuFrameTicks = 1.0;
      backdropCounter += 20;  // a different moment of the flight on each page
      // Two frames: the one the page was entered in, then the next (the lobby shows what it
      // drew a frame before).
      for (int f = 0; f < 2; ++f) {
        if (f) menuState.pageEntered = 0;
        MenuPageUpdate();
        FlipMenuScreen();
      }
      char name[512];
      std::snprintf(name, sizeof name, "%smenus_%d_%02d.png", out.c_str(), lang, slot);
      if (!glideDumpFrontBuffer(name)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, name);
        MenusShutdown();
        return 1;
      }
      std::printf("%s: %s: language %d page %d\n", kProgram, name, lang, slot);
      ++written;
    }
  // The lobby's page sets the network role; the menus leave as they would on quitting.
  netSession.role = NET_ROLE_LOCAL;
  MenusShutdown();
  std::printf("%s: %d pages written\n", kProgram, written);
  return written > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (const char* dir = optionValue("data")) fsSetRoot(fsMapHostPath(dir));
  if (!kAllPages && optionValue("language") && !optionValue("page"))
    return optionsRefuse(options, "--language needs --page");
  const std::string out = optionValue("out") ? std::string(optionValue("out")) + "/" : std::string();
  if (optionValue("out") && !makeOutFolder(kProgram, optionValue("out"))) return 1;

  DemoHostConfig host = demoHostConfig(options);
  if (kAllPages) {
    // It only writes pictures: headless whether or not a display is there, and it says why.
    host.headless = true;
    host.headlessWhy = "it writes pictures and opens no window";
  }
  host.engine = DemoEngine::Quiet;
  host.keyboard = true;
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  const bool headless = started.headless;
  GameStartup();
  if (kAllPages) {
    const int status = writeAllPages(out, optionValue("language") ? optionInt("language", 0) : -1);
    GameShutdown();
    gfxClose();
    return status;
  }
  gfxScreenMode = ScreenMode{640, 400, 8, 1};
  if (!gfxSetMode()) {
    std::fprintf(stderr, "%s: the menus' screen mode could not be set\n", kProgram);
    return 1;
  }
  loadPalette();
  MenuPalette = g_palette;
  if (!worldInit() || worldCreateGrid(2000, 2000, 11) != 0) {
    std::fprintf(stderr, "%s: out of memory\n", kProgram);
    return 1;
  }
  worldCamera->cullFlag = 0;
  worldCamera->horizontalFactor = 1.0;
  LoadMenuScene();
  std::printf("%s: %d texture pages, %d backdrop frames, play list of %u entries\n", kProgram,
              int(menuScene.pageCount), int(menuScene.frameCount), unsigned(menuScene.playListBytes / 12));

  if (optionValue("page")) {
    BuildMenus();  // the record's keys, names and values, as the menus show them
    g_page.assign(640 * 400, 0);
    gfxSetScreen(g_page.data(), 640, 640, 400, 8);
    if (!DrawMenuPageOf(optionInt("page", 0), optionInt("language", 0))) {
      std::fprintf(stderr, "%s: page %d cannot be drawn\n", kProgram, optionInt("page", 0));
      return 1;
    }
    size_t drawn = 0;
    for (uint8_t v : g_page) drawn += v > 5;
    std::printf("%s: page %d in language %d: %zu pixels\n", kProgram, optionInt("page", 0), optionInt("language", 0), drawn);
  }

  Carousel carousel;
  carousel.model = optionInt("car", 0);
  const int frames = optionInt("frames", headless ? 6 : 0);
  const char* why = "frames done";
  if (headless) {
    // Pictures spread over the loop: the counter moves 53 backdrop frames between them.
    for (int f = 0; f < frames; ++f) {
      if (f) backdropCounter += 53;
      drawFrame(carousel);
      char name[512];
      std::snprintf(name, sizeof name, "%smenuscene_%02d.png", out.c_str(), f);
      if (!glideDumpFrontBuffer(name)) {
        std::fprintf(stderr, "%s: cannot write %s\n", kProgram, name);
        return 1;
      }
      std::printf("%s: %s: backdrop entry %d frame %d\n", kProgram, name, int(backdropEntry), int(backdropCounter));
      carousel.model = (carousel.model + 4) % 11;
    }
  } else {
    uint64_t last = win32Now();
    for (int f = 0; frames == 0 || f < frames; ++f) {
      bool running = true;
      for (MSG msg; PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);) {
        if (msg.message == WM_QUIT || msg.message == WM_CLOSE) {
          running = false;
          why = "the window was closed";
        } else if (msg.message == WM_KEYDOWN) {
          if (msg.wParam == VK_ESCAPE) running = false, why = "Escape";
          if (msg.wParam == 0x25) carousel.model = (carousel.model + 10) % 11;
          if (msg.wParam == 0x27) carousel.model = (carousel.model + 1) % 11;
        }
        DispatchMessageA(&msg);
      }
      if (!running || !IsWindow(gfxMainWindow)) break;
      // 36 ticks a second; a backdrop frame every 36/17 ticks.
      uint64_t now = win32Now();
      backdropTimer += double(now - last) * 36.0 / 1000.0;
      last = now;
      while (backdropTimer >= 36.0 / 17.0) {
        backdropTimer -= 36.0 / 17.0;
        ++backdropCounter;
      }
      drawFrame(carousel);
    }
  }
  FreeMenuScene();
  worldFree();
  logClose();
  gfxClose();
  std::printf("%s: ended (%s)\n", kProgram, why);
  return 0;
}
