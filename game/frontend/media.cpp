// The menus' media services: display mode, menu sounds, presenting, the loading text, the picture
// sheets and sprites cut at every entry, the intro clips, the iris wipe and the back-buffer lock.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/sound/sound.h"
#include "engine/world/world.h"
#include "game/frontend/fe_common.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/state/game_state.h"
#include "game/state/race_setup.h"
#include "game/view/screen.h"
#include "platform/glide/glide.h"

uint16_t* frameBufferPixels = nullptr;
int32_t frameBufferPitch = 0;

namespace {
SoundRequest g_request{};

uint8_t* block(size_t bytes) { return static_cast<uint8_t*>(frontEndAllocate(bytes)); }

SpriteRecord* cut(const uint8_t* pixels, int32_t w, int32_t h, int32_t pitch, double ox, double oy) {
  SpriteDesc d{};
  d.width = w;
  d.height = h;
  d.pixels = pixels;
  d.pitch = pitch;
  d.originX = static_cast<int32_t>(ox * 256.0);
  d.originY = static_cast<int32_t>(oy * 256.0);
  return gfxSpriteCreate(&d, nullptr);
}

// n black pixels from p in 32-byte stores, the last one overlapping the one before: a library
// fill of a length known only at run time costs about as much again per row of the iris.
void blackSpan(uint16_t* p, int32_t n) {
  if (n < 16) {
    for (int32_t i = 0; i < n; ++i) p[i] = 0;
    return;
  }
  const uint64_t zero[4] = {};
  for (int32_t i = 0; i + 16 <= n; i += 16) std::memcpy(p + i, zero, 32);
  std::memcpy(p + n - 16, zero, 32);
}

const uint8_t* systemRow(int32_t row, int32_t column) {
  return SystemPicture ? SystemPicture + PIC_HEADER_BYTES + row * 256 + column : nullptr;
}
}  // namespace

void SetMenuDisplayMode() {
  gfxScreenMode = ScreenMode{MenuDisplayModes[0].width, MenuDisplayModes[0].height, 8, 1};
  gfxSetMode();
  if (worldCamera) {
    worldCamera->centreX = 640 / 2;
    worldCamera->horizontalFactor = 1.0;
  }
}

void InitMenuSound() {
  const SoundSetup setup{5, 100, 2};
  if (sndInit(&setup) == 0) {
    soundAvailable = soundOn = 0;
    return;
  }
  soundAvailable = soundOn = 1;
  sampleLoadBank("marvolin\\data\\sound\\", 0);
  lastMasterVolume = 65535;
  sndMasterVolume(65535);
}

VoiceHandle PlayMenuSound(int32_t program, int32_t sample, int32_t volume, int32_t rate) {
  if (!soundOn) return 0xFFFFFFFFu;
  g_request = SoundRequest{0, program, sample, 0, volume, rate, 0, 0};
  return sndPlay(&g_request);
}

void StopIntroVoices() {
  for (VoiceHandle h : introVoice)
    if (Voice* v = sndVoice(h)) v->rate = 0;
  sndSilence();
}

void PollMenuSound() {
  if (soundOn) sndUpdate();
}

void ClearMenuColourBuffer() { grBufferClear(PaletteRgb32[0] | 0xFF000000u, 255, 0); }

void DrawLoadingText() {
  ClearMenuColourBuffer();
  const char* text = MenuText(46);
  gfxDirectFrameBuffer = 1;
  fontPrint(text, GameFonts[7], 320 - fontTextWidth(text, GameFonts[7]) / 2, 186);
  FlipMenuScreen();
}

void LoadIntroClips() {
  DrawLoadingText();
  for (int i = 0; i < INTRO_CLIP_COUNT; ++i) {
    std::free(clipData[i]);
    clipData[i] = nullptr;
    clipBytes[i] = 0;
    const uint32_t size = fileExists(IntroClips[i]) == 1 ? fileSize(IntroClips[i]) : 0;
    if (size < CDP_FIRST_FRAME) continue;
    uint8_t* data = block(size);
    if (!data) continue;
    if (fileReadAt(IntroClips[i], data, size, 0) != 1) {
      std::free(data);
      continue;
    }
    clipData[i] = data;
    clipBytes[i] = size;
  }
  ClearMenuColourBuffer();
  FlipMenuScreen();
  clipPlayer = CdpPlayer{};
  clipPlayer.picture = MenuPageBuffer;
  clipPlayer.pictureBytes = 64000;
  if (clipData[0]) {
    clipPlayer.clip = clipData[0];
    clipPlayer.clipBytes = clipBytes[0];
    CdpOpen(&clipPlayer);
  }
}

void FlipMenuScreen() {
  PollMenuSound();
  if (holdFrame) {
    // The card's retrace comes within a frame; the bound keeps a dead card from stalling us.
    for (int i = 0; i < 1000000 && !grSstVRetraceOn(); ++i) {
    }
  } else {
    gfxShowFrame(&gfxScreenRecords[0]);
  }
  holdFrame = 0;
}

int LoadMenuPictures() {
  BlackPalette = block(768);
  WhitePalette = block(768);
  FadePalette = block(768);
  MenuPageBuffer = block(MENU_PICTURE_BYTES);
  CarPictureSheet = block(124806);
  TrackPictureSheet = block(79695);
  CarSelectSheet = block(18870);
  if (!BlackPalette || !WhitePalette || !FadePalette || !MenuPageBuffer || !CarPictureSheet ||
      !TrackPictureSheet || !CarSelectSheet) {
    logPrintf("Front end: out of memory for the menu pictures.\n");
    return 0;
  }
  std::memset(WhitePalette, 255, 768);
  ReadMenuFile("marvolin\\data\\bilar.pic", CarPictureSheet, 124806, 846);
  ReadMenuFile("marvolin\\data\\trk_spr.pic", TrackPictureSheet, 79695, 846);
  ReadMenuFile("marvolin\\data\\car_sel.pic", CarSelectSheet, 18870, 846);
  return 1;
}

void CutMenuSprites() {
  CarPictureSprite = TrackPictureSprite = nullptr;
  if (SystemPicture) {
    LogoSprite = cut(systemRow(132, 0), 215, 58, 256, 86, 0);
    CreditsLogoA = cut(systemRow(248, 0), 253, 58, 256, 126.5, 29);
    CreditsLogoB = cut(systemRow(306, 0), 126, 106, 256, 63, 53);
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 4; ++j) CarThumbSprites[4 * r + j] = cut(systemRow(44 * r, 51 * j), 51, 44, 256, 25, 22);
  }
  CarSelectFrameSprite = cut(CarSelectSheet, 255, 74, 255, 0, 0);
}

int LockFrameBuffer() {
  GrLfbInfo_t info{};
  info.size = sizeof info;
  const FxBool r = grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                             GR_ORIGIN_UPPER_LEFT, 0, &info);
  if (r && info.lfbPtr) {
    frameBufferPixels = static_cast<uint16_t*>(info.lfbPtr);
    frameBufferPitch = static_cast<int32_t>(info.strideInBytes / 2);
  } else {
    frameBufferPixels = nullptr;
    frameBufferPitch = 0;
  }
  return r;
}

void MenuWipe(double r) {
  PollMenuSound();
  const double R = 8.0 * r;
  LockFrameBuffer();
  if (!frameBufferPixels) return;  // nothing to write to, nothing to unlock
  // Whole black rows next to each other are filled in one go when the rows touch.
  int32_t blackFrom = -1;
  auto blackRows = [&](int32_t to) {
    if (blackFrom < 0) return;
    uint16_t* first = frameBufferPixels + static_cast<ptrdiff_t>(blackFrom) * frameBufferPitch;
    if (frameBufferPitch == 640) {
      std::memset(first, 0, static_cast<size_t>(to - blackFrom) * 640 * 2);
    } else {
      for (int32_t y = blackFrom; y < to; ++y)
        std::memset(frameBufferPixels + static_cast<ptrdiff_t>(y) * frameBufferPitch, 0, 640 * 2);
    }
    blackFrom = -1;
  };
  for (int y = 0; y < 400; ++y) {
    int32_t w = 0;
    if (y > 200 - R && y < 200 + R) {
      const double v = ((y - (200 - R)) / (2 * R) - 0.5) * 2;
      w = static_cast<int32_t>(std::sqrt(1.0 - v * v) * R * 3.0 / 4.0 * 640.0 / 400.0);  // cos(asin v)
    }
    if (w < 0) w = 0;
    if (w > 324) {
      blackRows(y);
      continue;
    }
    // Black outside columns 320 - w .. 320 + w - 1: exactly where the light-cone mask's row w,
    // read from column 80 on, holds 20; two fills instead of a test per pixel.
    uint16_t* row = frameBufferPixels + static_cast<ptrdiff_t>(y) * frameBufferPitch;
    const int32_t left = std::max(0, std::min(640, 320 - w));
    const int32_t right = std::max(0, std::min(640, 320 + w));
    if (left == right) {
      if (blackFrom < 0) blackFrom = y;
    } else {
      blackRows(y);
      blackSpan(row, left);
      blackSpan(row + right, 640 - right);
    }
  }
  blackRows(400);
  UnlockFrameBuffer();
}

void ShowClipFrame() {
  LockFrameBuffer();
  if (!frameBufferPixels) return;
  // Four source pixels become eight back-buffer pixels, stored at once into both rows: the
  // stores, not the table reads, bound this loop. The palette is copied first: the buffer's
  // stores could otherwise alias it.
  typedef uint32_t Four __attribute__((vector_size(16)));
  uint32_t doubled[256];
  for (int i = 0; i < 256; ++i) doubled[i] = PaletteRgb565[i] | static_cast<uint32_t>(PaletteRgb565[i]) << 16;
  for (int y = 0; y < 200; ++y) {
    const uint8_t* src = MenuPageBuffer + y * 320;
    uint16_t* d0 = frameBufferPixels + static_cast<ptrdiff_t>(2 * y) * frameBufferPitch;
    uint16_t* d1 = d0 + frameBufferPitch;
    for (int x = 0; x < 320; x += 4) {
      const Four v = {doubled[src[x]], doubled[src[x + 1]], doubled[src[x + 2]], doubled[src[x + 3]]};
      std::memcpy(d0 + 2 * x, &v, 16);
      std::memcpy(d1 + 2 * x, &v, 16);
    }
  }
  UnlockFrameBuffer();
}

const uint8_t* MenuPaletteBytes() { return MenuPalette ? MenuPalette : MenuIdentityColours(); }
const uint8_t* MenuColourTableBytes() { return MenuColourTable; }
uint8_t* MenuScreenPixels() { return MenuScreen; }
void MenuDisplaySize(int32_t* width, int32_t* height) {
  *width = MenuDisplayModes[0].width;
  *height = MenuDisplayModes[0].height;
}
