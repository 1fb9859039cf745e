// The race display mode, the viewport layout, the clear of both colour buffers and the level
// palette. Apart from the frame drawing: the loader restores the palette without drawing.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/flow/cameras.h"
#include "game/flow/game.h"
#include "game/flow/level_files.h"
#include "game/flow/race_loader.h"
#include "game/flow/race_state.h"
#include "game/flow/race_view.h"
#include "game/flow/seams.h"
#include "game/flow/utils.h"
#include "game/sim/effect_pool.h"
#include "game/sim/race_step.h"
#include "platform/glide/glide.h"

char gameErrorText[64] = {};

namespace {
// This is a single clear command, and g_clearList points at it and then ends with a null pointer.
DrawWord g_clearCommand[2] = {DRAW_CLEAR, 0};
DrawWord* g_clearList[2] = {g_clearCommand, nullptr};

// A file shorter than TABLE_BYTES gives null instead of a table that would be read past its end.
const uint8_t* levelColourTable() { return levelTabFile.size >= TABLE_BYTES ? levelTabFile.data : nullptr; }

void viewDefaults() {
  worldMainView.drawList = worldDrawList;
  worldMainView.xOffset = worldMainView.yOffset = 0;
  worldMainView.colourTable = levelColourTable();
}

// A negative result from gmInit ends the program here, so callers need no check of their own.
void initGm(int32_t w, int32_t h) {
  if (gmInit(w, h, 0) < 0) {
    logPrintf("Error while initializing quarnGM\n");
    GameFatalExit(1);
  }
}
}  // namespace

void ClearViewBuffers() {
  // The clear goes through its own one-command list; the view keeps the world's list.
  g_clearCommand[0] = DRAW_CLEAR;
  g_clearCommand[1] = 0;
  const DrawList keep = worldMainView.drawList;
  worldMainView.drawList = g_clearList;
  drawListExecute(&worldMainView);
  worldMainView.drawList = keep;
}

void RestoreGamePalette() {
  // The track's own palette wins over the level's, which counts only when COL_BYTES are there.
  // With neither, the hardware palette stays as it is, but the view's table and list are still set
  // again.
  const uint8_t* pal = trackPaletteFile ? trackPaletteFile : (levelColFile.size >= COL_BYTES ? levelColFile.data : nullptr);
  if (pal) gfxSetPalette(pal + 8);
  worldMainView.colourTable = levelColourTable();
  worldMainView.drawList = worldDrawList;
}

void SetupViewports() {
  const bool split = raceSplitScreen != 0 && splitCollapsed == 0;
  const int32_t W = screenWidth, H = screenHeight;
  // A view size outside 0..3 falls back to row 0 of the factors.
  const int32_t size = viewSize >= 0 && viewSize <= 3 ? viewSize : 0;
  const int32_t vw = split ? static_cast<int32_t>(ViewSizeFactors[size][0] * W / 2)
                           : static_cast<int32_t>(ViewSizeFactors[size][0] * W);
  const int32_t vh = static_cast<int32_t>(ViewSizeFactors[size][1] * H);
  // 16.16 scales from a 320 x 200 layout: 640 x 480 gives 131070 and 157284, about 2.0 and 2.4.
  SpriteScaleX = static_cast<int32_t>(W * 65535 / 320);
  SpriteScaleY = static_cast<int32_t>(H * 65535 / 200);
  if (PlayerRecords) {
    for (int i = 0; i < PLAYER_ROWS; ++i) {
      int32_t* r = PlayerRecords[i].viewport;
      if (split) {
        // Each row first gets the right half. With W 640 and vw 320 the left edge is 480 - 160 + 1
        // = 321 and the right edge 640.
        r[0] = 3 * (W / 4) - vw / 2 + 1, r[1] = H / 2 - vh / 2, r[2] = vw / 2 + 3 * (W / 4), r[3] = vh / 2 + H / 2;
      } else {
        r[0] = W / 2 - vw / 2, r[1] = H / 2 - vh / 2, r[2] = vw / 2 + W / 2, r[3] = vh / 2 + H / 2;
      }
    }
    // Row 1 is then moved to the left half, 0 to 319 in the same example, which leaves a narrow
    // seam between the views.
    if (split) {
      int32_t* r = PlayerRecords[1].viewport;
      r[0] = W / 4 - vw / 2, r[1] = H / 2 - vh / 2, r[2] = vw / 2 - 1 + W / 4, r[3] = vh / 2 + H / 2;
    }
  }
  if (split && CameraRecords)
    for (int32_t i = 1; i < carCount; ++i) {
      CameraRecords[i].xScale = CameraRecords[0].xScale;
      CameraRecords[i].yScale = CameraRecords[0].yScale;
      CameraRecords[i].nearDistance = CameraRecords[0].nearDistance;
    }
  // The projection covers one half in split screen, while the clip rectangle below stays the full
  // screen.
  worldSetProjection(split ? W / 2 : W, H);
  worldMainView.clipX0 = 0, worldMainView.clipY0 = 0, worldMainView.clipX1 = W - 1, worldMainView.clipY1 = H - 1;
  initGm(W, H);
  viewDefaults();
  // A clear reaches only the buffer being drawn to, so clear and swap run twice. viewDefaults
  // comes first because the clear saves and restores the view's list.
  ClearViewBuffers();
  grBufferSwap(0);
  ClearViewBuffers();
  grBufferSwap(0);
  initGm(W, H);
}

int SetRaceGraphicsMode() {
  gfxScreenMode = ScreenMode{640, 480, 8, 1};
  if (!gfxSetMode()) {
    std::snprintf(gameErrorText, sizeof gameErrorText, "Cannot use this graphics mode.\n");
    return 0;
  }
  // The size must be stored before SetupViewports, which derives every rectangle and scale from
  // it.
  screenWidth = 640;
  screenHeight = 480;
  if (CameraRecords)
    for (int32_t i = 0; i < carCount; ++i) {
      CameraRecords[i].xScale = 425;
      CameraRecords[i].yScale = 425;
      CameraRecords[i].nearDistance = 10.0;
    }
  RestoreGamePalette();
  if (WeatherKind == 1 && RainZoneFlags[0] != 0 && !raceSplitScreen && viewportCount == 1) {
    const uint8_t* pal = trackPaletteFile ? trackPaletteFile : levelColFile.data;
    if (pal) {
      // The halving is an integer division: strength 50 gives 25 / 50.0 * 0.5 = 0.25, and 51 gives
      // the same.
      const double factor = (RainStrength() / 2) / 50.0 * 0.5;
      gfxSetPalette(TintPalette(pal + 8, 34, 34, 49, factor, nullptr));
    }
  }
  gfxSetScreen(overlayBuffer, screenWidth, screenWidth, screenHeight, 8);
  // Colour 0 is transparent in the overlay, so a zeroed buffer hides nothing of the 3D picture.
  std::memset(overlayBuffer, 0, sizeof overlayBuffer);
  SetupViewports();
  FrameTime();
  return 0;
}
