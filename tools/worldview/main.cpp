// worldview: a small datakit-built scene drawn by the world pass and the Glide back end from an
// orbiting camera. Headless it writes frames to image files; with a display it runs in a window
// where the arrow keys move the camera (left/right orbit, up/down distance) and Escape quits.
//   --frames N     headless frame count (default 8); live, the run ends after N frames
//   --out PREFIX   headless file prefix (default "worldview"): PREFIX_00.png ...
//   --glide-fbi-rev 1   a board without paletted textures (pages converted to RGB 3-3-2)
// (--help lists them all.)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/maths.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"
#include "tools/worldview/scene.h"

namespace {

struct Orbit {
  double angle = 0.3;  // radians around the scene
  double radius = 1900;
  double height = 520;
};

void frame(WorldCamera* cam, const Orbit& o) {
  cam->aimFlag = 1;
  cam->x = kSceneX + std::sin(o.angle) * o.radius;
  cam->z = kSceneZ - std::cos(o.angle) * o.radius;
  cam->y = o.height;
  cam->targetX = kSceneX;
  cam->targetY = 160;
  cam->targetZ = kSceneZ;

  DrawWord clear[2] = {DRAW_CLEAR, kSkyColour};
  DrawWord* clearList[2] = {clear, nullptr};
  ViewRecord v = worldMainView;
  v.drawList = clearList;
  drawListExecute(&v);
  v.drawList = worldRenderScene();
  drawListExecute(&v);
  grSstIdle();
  grBufferSwap(1);
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-worldview";
  options.summary =
      "A small 3D scene from an orbiting camera; in a window the arrow keys move the camera and\n"
      "Escape quits.";
  options.options = {
      {"headless", "", "no window: write the frames to image files"},
      {"frames", "N", "headless: the frame count (default 8); in a window the run ends after N\nframes (default: when closed)",
       true, 0, 0x7FFFFFFF},
      {"out", "PREFIX", "headless: the file prefix (default \"worldview\"): PREFIX_00.png ..."},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "with --script: a window even on a video driver that shows nothing"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  int frames = optionInt("frames", 8);
  std::string prefix = optionValue("out") ? optionValue("out") : "worldview";
  memInit();

  DemoHostConfig host = demoHostConfig(options);
  host.windowNeedsScript = true;  // a window nobody may see must be closed by its script
  const DemoHost started = demoStartWindowSystem(host);
  if (!started.ok()) return started.status;
  const bool headless = started.headless;
  GlideConfig cfg = glideDefaultConfig();
  cfg.backend = headless ? GlideBackend::Headless : GlideBackend::Sdl;
  glideConfigure(cfg);
  HWND window = nullptr;
  if (!headless) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;  // closing destroys the window; the loop then ends
    wc.lpszClassName = "Worldview";
    RegisterClassA(&wc);
    window = CreateWindowExA(0, "Worldview", "worldview", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                             nullptr, nullptr, nullptr);
    if (!window) {
      std::fprintf(stderr, "worldview: no window\n");
      return 1;
    }
    glideAttachWindow(win32NativeWindow(window));
    glideSetClock(win32Now, win32AdvanceClock);  // the retrace runs on the program's clock
  }
  grGlideInit();
  if (!grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0)) {
    std::fprintf(stderr, "worldview: the 3D card did not open\n");
    return 1;
  }
  grRenderBuffer(GR_BUFFER_BACKBUFFER);
  // As the display driver decides it from the board (--glide-fbi-rev 1 shows the 3-3-2 pages).
  if (cfg.boardType == GR_SSTTYPE_VOODOO) gfxPalettedTextures = cfg.fbiRev != 1 ? 1 : 0;
  else if (cfg.boardType == GR_SSTTYPE_SST96) gfxPalettedTextures = 2;

  WorldCamera* cam = worldInit();
  if (!cam || worldCreateGrid(51200, 51200, 1500) != 0) {
    std::fprintf(stderr, "worldview: out of memory\n");
    return 1;
  }
  worldMainView = ViewRecord{};
  worldMainView.clipX1 = 639;
  worldMainView.clipY1 = 479;
  worldSetProjection(640, 480);
  cam->xScale = cam->yScale = 425;
  cam->nearDistance = 10;
  if (!sceneBuild()) {
    std::fprintf(stderr, "worldview: the scene could not be built\n");
    return 1;
  }

  Orbit orbit;
  if (headless) {
    for (int i = 0; i < frames; ++i) {
      orbit.angle = 0.3 + i * 2 * kPi / (frames > 0 ? frames : 1);
      frame(cam, orbit);
      char name[512];
      std::snprintf(name, sizeof name, "%s_%02d.png", prefix.c_str(), i);
      if (!glideDumpFrontBuffer(name)) {
        std::fprintf(stderr, "worldview: cannot write %s\n", name);
        return 1;
      }
      std::printf("%s: %d objects visible, %d commands\n", name, cam->visibleCount, cam->emittedCount);
    }
  } else {
    bool run = true, left = false, right = false, up = false, down = false;
    const char* why = "frames done";
    // --frames also bounds a live run.
    int remaining = optionValue("frames") ? frames : -1;
    while (run && remaining != 0) {
      if (remaining > 0) --remaining;
      for (MSG m; PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);) {
        if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) {
          const bool down_ = m.message == WM_KEYDOWN;
          if (m.wParam == 0x25) left = down_;
          if (m.wParam == 0x27) right = down_;
          if (m.wParam == 0x26) up = down_;
          if (m.wParam == 0x28) down = down_;
          if (down_ && m.wParam == VK_ESCAPE) run = false, why = "Escape";
        }
        if (m.message == WM_CLOSE || m.message == WM_QUIT) run = false, why = "the window was closed";
        DispatchMessageA(&m);
      }
      if (!run || !IsWindow(window)) break;
      if (left) orbit.angle -= 0.03;
      if (right) orbit.angle += 0.03;
      if (up) orbit.radius = std::max(400.0, orbit.radius - 20);
      if (down) orbit.radius = std::min(6000.0, orbit.radius + 20);
      if (!left && !right) orbit.angle += 0.004;
      frame(cam, orbit);  // the swap waits for the retrace: 60 frames a second
    }
    std::printf("demo-worldview: ended (%s)\n", why);
  }
  worldFree();
  grSstWinClose();
  if (window && IsWindow(window)) DestroyWindow(window);
  return 0;
}
