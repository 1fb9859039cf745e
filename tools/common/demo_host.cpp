/*
 * Runs the start-up steps in an order where later ones rely on earlier ones: the window system
 * settles whether the run is headless, that picks the board's backend, and the window class and
 * engine are in place before the display opens. Failures come back as a status in the DemoHost,
 * not as an exit.
 */
#include "tools/common/demo_host.h"

#include <cstdio>

#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "engine/startup/startup.h"

DemoHost demoHostStart(const DemoHostConfig& cfg) {
  DemoHost h = demoStartWindowSystem(cfg);
  if (!h.ok()) return h;
  WNDCLASSA wc{};
  wc.lpfnWndProc = cfg.windowProc;
  wc.lpszClassName = cfg.windowClass;
  RegisterClassA(&wc);
  if (cfg.board) {
    // A copy, since cfg is const and the backend is known only now.
    GlideConfig board = *cfg.board;
    board.backend = h.headless ? GlideBackend::Headless : GlideBackend::Sdl;
    glideConfigure(board);
  }
  switch (cfg.engine) {
    case DemoEngine::None: break;
    case DemoEngine::Quiet:
      if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
      exitRegistryInit();
      imageStoreInit();
      gfxBuild2DTable();
      fontInit();
      break;
    case DemoEngine::Full: engineInit(); break;
  }
  if (cfg.keyClock) keySetClock(cfg.keyClock);
  bool open = false;
  if (cfg.openDisplay) {
    open = cfg.openDisplay() != 0;
  } else {
    gfxInit(0);
    open = gfxOpen() != 0;
  }
  // keyInit runs only after a successful open; its failure gives the same message.
  if (!open || (cfg.keyboard && !keyInit())) {
    std::fprintf(stderr, "%s: the display could not be opened\n", cfg.program.c_str());
    h.status = 1;
  }
  return h;
}
