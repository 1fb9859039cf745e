// Private state of the Glide stand-in, shared by its state calls, its rasterizer and its
// presentation.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/glide/glide.h"

namespace glide {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kMaxTextures = 256;
constexpr uint32_t kRetracePeriodUs = 16667;  // 60 Hz
constexpr uint32_t kRetraceLengthUs = 1200;   // vertical blank within each period

struct Texture {
  bool allocated = false;
  GrTextureFormat_t format = GR_TEXFMT_P_8;
  uint32_t bytes = 0;
  GrTextureClampMode_t sClamp = GR_TEXTURECLAMP_WRAP, tClamp = GR_TEXTURECLAMP_WRAP;
  GrTextureFilterMode_t minFilter = GR_TEXTUREFILTER_POINT_SAMPLED, magFilter = GR_TEXTUREFILTER_POINT_SAMPLED;
  std::vector<uint8_t> texels;  // 256 x 256, zero until downloaded
  // The same texels in rows of 257 with row and column 0 repeated after the last, and room for
  // a four-byte read at the end: each texel's right and lower neighbours, wrapped, lie next to it.
  std::vector<uint8_t> padded;
  // The padded texels' colours (0x00RRGGBB) for the wide filter, as of colour key `expandedFor`
  // (0: none made since the last download).
  std::vector<uint32_t> expanded;
  uint64_t expandedFor = 0;
};
constexpr int kPaddedPitch = 257;
constexpr size_t kPaddedBytes = kPaddedPitch * kPaddedPitch + 3;

struct State {
  GlideConfig cfg;
  bool initialised = false;
  bool winOpen = false;
  int pitch = kWidth;
  std::vector<uint16_t> buffers[2];
  int front = 0;                      // index of the front buffer; the other is the back
  GrBuffer_t renderBuffer = GR_BUFFER_BACKBUFFER;
  int clipX0 = 0, clipY0 = 0, clipX1 = kWidth, clipY1 = kHeight;
  GrColor_t constantColor = 0;
  GrColorCombineFnc_t colorCombine = GR_COLORCOMBINE_ITRGB;
  GrAlphaSource_t alphaSource = GR_ALPHASOURCE_CC_ALPHA;
  GrAlphaBlendFnc_t rgbSf = GR_BLEND_ONE, rgbDf = GR_BLEND_ZERO;
  GrAlphaBlendFnc_t alphaSf = GR_BLEND_ONE, alphaDf = GR_BLEND_ZERO;
  GrChromakeyMode_t chromaMode = GR_CHROMAKEY_DISABLE;
  GrColor_t chromaValue = 0;
  GrTextureCombineFnc_t texCombine = GR_TEXTURECOMBINE_DECAL;
  int texSource = -1;
  Texture textures[kMaxTextures];
  int nextTexture = 0;
  uint32_t texMemUsed = 0;
  uint32_t palette[256] = {};
  uint32_t paletteVersion = 1;
  int readLocks = 0, writeLocks = 0;
  int swapCount = 0;
  uint64_t (*now)() = nullptr;
  void (*advance)(uint64_t) = nullptr;
  bool realClock = false;  // now() runs by itself: a poll of the retrace may sleep
  uint64_t virtualUs = 0;
  bool recording = false;
  std::vector<std::string> log;
  void* sdlWindow = nullptr;  // as attached; never used once its window may be gone
  uint32_t sdlWindowId = 0;   // how the window is found while it lives
  bool noRasterOption = false;  // "no-raster" on the command line when the window opened
  bool drawFrame = false;       // no-raster or not, this frame's pixels are written (it is read)
  bool skipPixels = false;      // glideSkipPixels
};

State& st();
// The no-raster switch of the headless backend, or glideSkipPixels: the drawing calls run, their
// pixels are skipped.
inline bool rasterOff() {
  const State& s = st();
  return s.skipPixels || ((s.cfg.noRaster || s.noRasterOption) && s.cfg.backend == GlideBackend::Headless &&
                           !s.sdlWindow && !s.drawFrame);
}
// Moved on by every change glideTextureGeneration reports.
void textureChanged();
void record(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
inline bool recording() { return st().recording; }
inline uint16_t* backBuffer() { State& s = st(); return s.buffers[s.front ^ 1].data(); }
inline uint16_t* renderTarget() {
  State& s = st();
  return s.buffers[s.renderBuffer == GR_BUFFER_FRONTBUFFER ? s.front : s.front ^ 1].data();
}

inline uint16_t to565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x1F));
}
// 565 to 8 bits per channel by bit replication.
inline uint32_t from565(uint16_t c) {
  uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}
inline uint32_t expand332(uint32_t v) {
  uint32_t r = v >> 5, g = (v >> 2) & 7, b = v & 3;
  r = r << 5 | r << 2 | r >> 1;
  g = g << 5 | g << 2 | g >> 1;
  b = b << 6 | b << 4 | b << 2 | b;
  return r << 16 | g << 8 | b;
}
// An 8-bit blend factor as a weight out of 256, so that 255 is exactly one.
inline uint32_t weight(uint32_t a) { return a + (a >> 7); }

// Rasterizer entries (raster.cpp): each builds its command and submits it (raster.h).
void drawTriangle(const GrVertex* a, const GrVertex* b, const GrVertex* c);
void drawPoint(const GrVertex* p);
void drawLine(const GrVertex* a, const GrVertex* b);
void drawClear(uint32_t colour);
void tablesReset();  // the colour tables are stale (the state was reset)

// Presentation (present.cpp). Only the rows that changed since the last picture shown are sent
// to the window, unless whole (the window system lost what the window showed).
void presentFront(bool whole = false);
uint32_t presentWindowId(void* sdlWindow);
// From the first window attached on: the window shows its picture again whenever the window
// system uncovers it, also while the program waits for messages and draws nothing.
void presentOnExpose();

}  // namespace glide
