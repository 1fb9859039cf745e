// worldview: a small datakit-built scene drawn by the world pass and the Glide back end from an
// orbiting camera. Headless it writes frames to image files; with a display it runs in a window
// where the arrow keys move the camera (left/right orbit, up/down distance) and Escape quits.
//   --frames N     headless frame count (default 8); live, the run ends after N frames
//   --out PREFIX   headless file prefix (default "worldview"): PREFIX_00.png ...
//   --glide-fbi-rev 1   a board without paletted textures (pages converted to RGB 3-3-2)
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/world/world.h"
#include "platform/glide/glide.h"
#include "platform/win32/options.h"
#include "tools/worldview/scene.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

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
  optionsParse(argc, argv);
  bool headless = optionFlag("headless");
  int frames = optionInt("frames", 8);
  std::string prefix = optionValue("out") ? optionValue("out") : "worldview";
  memInit();

  GlideConfig cfg = glideDefaultConfig();
#ifdef QX_HAVE_SDL2
  SDL_Window* window = nullptr;
  if (!headless && SDL_Init(SDL_INIT_VIDEO) == 0) {
    window = SDL_CreateWindow("worldview", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
    if (window) cfg.backend = GlideBackend::Sdl;
  }
  headless = !window;
#else
  headless = true;
#endif
  glideConfigure(cfg);
#ifdef QX_HAVE_SDL2
  if (window) glideAttachWindow(window);
#endif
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
      orbit.angle = 0.3 + i * 2 * M_PI / (frames > 0 ? frames : 1);
      frame(cam, orbit);
      char name[512];
      std::snprintf(name, sizeof name, "%s_%02d.png", prefix.c_str(), i);
      if (!glideDumpFrontBuffer(name)) {
        std::fprintf(stderr, "worldview: cannot write %s\n", name);
        return 1;
      }
      std::printf("%s: %d objects visible, %d commands\n", name, cam->visibleCount, cam->emittedCount);
    }
  }
#ifdef QX_HAVE_SDL2
  else {
    bool run = true;
    // --frames also bounds a live run (scripted checks of the window path).
    int left = optionValue("frames") ? frames : -1;
    while (run && left != 0) {
      if (left > 0) --left;
      SDL_Event e;
      while (SDL_PollEvent(&e))
        if (e.type == SDL_QUIT || (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_ESCAPE)) run = false;
      const Uint8* keys = SDL_GetKeyboardState(nullptr);
      if (keys[SDL_SCANCODE_LEFT]) orbit.angle -= 0.03;
      if (keys[SDL_SCANCODE_RIGHT]) orbit.angle += 0.03;
      if (keys[SDL_SCANCODE_UP]) orbit.radius = std::max(400.0, orbit.radius - 20);
      if (keys[SDL_SCANCODE_DOWN]) orbit.radius = std::min(6000.0, orbit.radius + 20);
      if (!keys[SDL_SCANCODE_LEFT] && !keys[SDL_SCANCODE_RIGHT]) orbit.angle += 0.004;
      frame(cam, orbit);
      SDL_Delay(15);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
  }
#endif
  worldFree();
  grSstWinClose();
  return 0;
}
