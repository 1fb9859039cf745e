// demo-startup: the game's start-up pictures in the data tree. The six intro clips play at
// 640 x 480 with palette fades, then a screen of joined framed panels (one highlighted) with
// game-font texts, the four corner sprites and a line in the race's bitmap font. Headless it
// writes startup_clipN.png, startup_panels.png and the screenshot VNT0.TGA.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/input/keyboard.h"
#include "game/frontend/cdp.h"
#include "game/program/game.h"
#include "game/sim/textblit.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panels.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"

namespace {

const char* const kClips[6] = {"marvolin\\data\\vnt1.cdp",   "marvolin\\data\\vnt2.cdp",
                               "marvolin\\data\\skd3_0.cdp", "marvolin\\data\\skd3_1.cdp",
                               "marvolin\\data\\skd3_2.cdp", "marvolin\\data\\skd3_3.cdp"};
constexpr int kFadeFrames = 12;
constexpr uint64_t kFrameMicros = 1000000 / 25;

bool g_headless = false;
bool g_running = true;
uint64_t g_nextFrame = 0;

// Shows the screen buffer; in a window also waits for the frame's time and reads the messages.
HWND g_window = nullptr;
const char* g_why = "the sequence ended";

void show() {
  if (!g_running) return;  // a closed window is gone: nothing more is drawn
  // The overlay copy leaves colour 0 out: clear what the last picture left.
  grBufferClear(0, 255, 0xFFFF);
  PresentOverlay();
  if (g_headless) return;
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
  while (win32Now() < g_nextFrame) Sleep(1);
  g_nextFrame = win32Now() + kFrameMicros;
}

void dump(const std::string& name) {
  if (!g_headless) return;
  if (glideDumpFrontBuffer(name.c_str())) std::printf("demo-startup: wrote %s\n", name.c_str());
}

// The clip's 320 x 200 picture doubled into the screen buffer, centred.
void scaleToScreen(const std::vector<uint8_t>& pic) {
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  for (int y = 0; y < 400; ++y) {
    const uint8_t* s = pic.data() + (y / 2) * 320;
    uint8_t* d = overlayBuffer + (40 + y) * 640;
    for (int x = 0; x < 640; ++x) d[x] = s[x / 2];
  }
}

bool playClip(int index) {
  const uint32_t size = fileSize(kClips[index]);
  std::vector<uint8_t> file(size);
  if (size == 0 || fileReadAt(kClips[index], file.data(), size, 0) != 1) {
    std::fprintf(stderr, "demo-startup: cannot read %s\n", kClips[index]);
    return false;
  }
  std::vector<uint8_t> pic(320 * 200, 0);
  CdpPlayer player{};
  player.clip = file.data();
  player.clipBytes = file.size();
  player.picture = pic.data();
  player.pictureBytes = pic.size();
  if (!CdpOpen(&player)) {
    std::fprintf(stderr, "demo-startup: %s is no clip\n", kClips[index]);
    return true;  // the front end goes on with the next clip
  }
  static const uint8_t black[768] = {};
  uint8_t palette[768];
  const int frames = player.frameCount;
  for (int f = 0; f < frames && g_running; ++f) {
    if (CdpDecodeFrame(&player) < 0) break;
    const int in = f * 256 / kFadeFrames, out = (frames - 1 - f) * 256 / kFadeFrames;
    BlendPalettes(black, player.palette, palette, in < out ? in : out);
    gfxSetPalette(palette);
    scaleToScreen(pic);
    show();
    if (f == frames / 2) dump("startup_clip" + std::to_string(index + 1) + ".png");
  }
  return true;
}

void drawPanels() {
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  gfxDirectFrameBuffer = 0;  // texts and sprites go into the screen buffer
  static const char* const kLines[5] = {"SINGLE RACE", "CHAMPIONSHIP", "TIME TRIAL", "PURSUE MODE", "OPTIONS"};
  panelClear();
  for (int i = 0; i < 5; ++i) {
    const int font = GameFonts[i == 2 ? 1 : 0];
    const int w = fontTextWidth(kLines[i], font) + 24;
    panelAdd(320 - w / 2 - 13, 4 + 2 * i, w, 0, i == 2 ? 1 : 0);
    panelAdd(320 - w / 2 - 13, 5 + 2 * i, w, 0, i == 2 ? 1 : 0);
  }
  panelDrawAll(overlayBuffer, 640, 480);
  panelClear();
  for (int i = 0; i < 5; ++i) {
    const int font = GameFonts[i == 2 ? 1 : 0];
    fontSlots[font].alignment = 1;
    fontPrint(kLines[i], font, 320, (4 + 2 * i) * PANEL_ROW_PIXELS + 18);
  }
  fontSlots[GameFonts[7]].alignment = 1;
  fontPrint("VbNTAR Pa ANDRA SPELARE", GameFonts[7], 320, 40);
  const SpritePos corners[4] = {{0, 0}, {620 << 8, 0}, {0, 460 << 8}, {620 << 8, 460 << 8}};
  for (int i = 0; i < 4; ++i) gfxDrawSprite(CornerSprites[i], &corners[i], nullptr);
  if (uint8_t* font = static_cast<uint8_t*>(fileLoad("FONTS\\VANTREL.FNT"))) {
    textBlit8(40, 440, "TEXT BLIT 0123456789", overlayBuffer, 640, 480, font,
              memBlockSize(MEM_DEFAULT_GROUP, font), 0);
    memFree(MEM_DEFAULT_GROUP, font);
  }
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "demo-startup";
  options.summary = "The intro clips, then framed panels with texts and the corner sprites; headless as pictures.";
  options.options = {
      {"headless", "", "no window: write startup_clipN.png, startup_panels.png and VNT0.TGA"},
      {"script", "FILE", "timed input events, as the game takes them (\"close\" closes the window)"},
      {"window", "", "a window even on a video driver that shows nothing (scripted checks)"},
  };
  options.add(glideOptions());
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  DemoHostConfig host = demoHostConfig(options);
  host.keyboard = true;
  const DemoHost started = demoHostStart(host);
  if (!started.ok()) return started.status;
  g_headless = started.headless;
  GameStartup();  // ends the program, saying why, when the data tree lacks a start-up file
  const HWND window = gfxMainWindow;
  g_window = g_headless ? nullptr : window;

  for (int i = 0; i < 6 && g_running; ++i)
    if (!playClip(i)) g_running = false;

  gfxSetPalette(SystemPalette + 8);
  drawPanels();
  show();
  dump("startup_panels.png");
  if (g_headless) {
    trackPaletteFile = SystemPalette;  // the screenshot's colours
    SaveScreenshot();
    trackPaletteFile = nullptr;
    std::printf("demo-startup: wrote VNT0.TGA\n");
  }
  // In a window the panels stay until the window is closed or Esc is pressed.
  while (!g_headless && g_running) show();

  GameShutdown();
  engineExit();
  gfxClose();
  if (!g_headless && IsWindow(window)) DestroyWindow(window);
  if (!g_headless) std::printf("demo-startup: ended (%s)\n", g_why);
  return 0;
}
