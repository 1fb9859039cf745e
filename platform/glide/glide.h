// The 3D card stand-in: a software implementation of the Glide 2.x subset the program calls
// (board query, window, buffers, clip, combine and blend state, chroma key, texture memory and
// palette, anti-aliased points and lines, clipped triangles, frame-buffer lock). Two 640x480
// RGB565 colour buffers and no depth buffer. Textures are point-sampled or bilinear, for
// minification and magnification each, wrapped or clamped, as each page was allocated.
// Deterministic: no dithering, exact integer coverage and filter weights, the same pixels for any
// number of drawing threads and any vector width.
// Presentation backends: headless (default) and SDL2 (the front buffer shown at every swap).
#pragma once
#include <functional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/options.h"

using FxU8 = uint8_t;
using FxU16 = uint16_t;
using FxU32 = uint32_t;
using FxI32 = int32_t;
using FxBool = int;
constexpr FxBool FXTRUE = 1;
constexpr FxBool FXFALSE = 0;

using GrColor_t = FxU32;  // 0xAARRGGBB
using GrAlpha_t = FxU8;
using GrChipID_t = FxI32;
using GrBuffer_t = FxI32;
using GrLock_t = FxI32;
using GrLfbWriteMode_t = FxI32;
using GrOriginLocation_t = FxI32;
using GrScreenResolution_t = FxI32;
using GrScreenRefresh_t = FxI32;
using GrColorFormat_t = FxI32;
using GrColorCombineFnc_t = FxI32;
using GrAlphaSource_t = FxI32;
using GrAlphaBlendFnc_t = FxI32;
using GrChromakeyMode_t = FxI32;
using GrTextureCombineFnc_t = FxI32;
using GrTextureFormat_t = FxI32;
using GrMipMapMode_t = FxI32;
using GrLOD_t = FxI32;
using GrAspectRatio_t = FxI32;
using GrTextureClampMode_t = FxI32;
using GrTextureFilterMode_t = FxI32;
using GrTexTable_t = FxI32;
using GrSstType = FxI32;
using GrMipMapId_t = FxU32;

constexpr GrChipID_t GR_TMU0 = 0;

constexpr GrBuffer_t GR_BUFFER_FRONTBUFFER = 0;
constexpr GrBuffer_t GR_BUFFER_BACKBUFFER = 1;
constexpr GrBuffer_t GR_BUFFER_AUXBUFFER = 2;

constexpr GrLock_t GR_LFB_READ_ONLY = 0;
constexpr GrLock_t GR_LFB_WRITE_ONLY = 1;
constexpr GrLock_t GR_LFB_IDLE = 0;
constexpr GrLock_t GR_LFB_NOIDLE = 0x10;

constexpr GrLfbWriteMode_t GR_LFBWRITEMODE_565 = 0;
constexpr GrLfbWriteMode_t GR_LFBWRITEMODE_ANY = 0xFF;

constexpr GrOriginLocation_t GR_ORIGIN_UPPER_LEFT = 0;
constexpr GrOriginLocation_t GR_ORIGIN_LOWER_LEFT = 1;

constexpr GrScreenResolution_t GR_RESOLUTION_640x480 = 0x7;
constexpr GrScreenRefresh_t GR_REFRESH_60Hz = 0x0;
constexpr GrColorFormat_t GR_COLORFORMAT_ARGB = 0x0;

constexpr GrColorCombineFnc_t GR_COLORCOMBINE_ZERO = 0x0;
constexpr GrColorCombineFnc_t GR_COLORCOMBINE_CCRGB = 0x1;
constexpr GrColorCombineFnc_t GR_COLORCOMBINE_ITRGB = 0x2;
constexpr GrColorCombineFnc_t GR_COLORCOMBINE_DECAL_TEXTURE = 0x4;

constexpr GrAlphaSource_t GR_ALPHASOURCE_CC_ALPHA = 0x0;
constexpr GrAlphaSource_t GR_ALPHASOURCE_ITERATED_ALPHA = 0x1;

constexpr GrAlphaBlendFnc_t GR_BLEND_ZERO = 0x0;
constexpr GrAlphaBlendFnc_t GR_BLEND_SRC_ALPHA = 0x1;
constexpr GrAlphaBlendFnc_t GR_BLEND_SRC_COLOR = 0x2;  // as a destination factor
constexpr GrAlphaBlendFnc_t GR_BLEND_DST_COLOR = 0x2;  // as a source factor
constexpr GrAlphaBlendFnc_t GR_BLEND_DST_ALPHA = 0x3;
constexpr GrAlphaBlendFnc_t GR_BLEND_ONE = 0x4;
constexpr GrAlphaBlendFnc_t GR_BLEND_ONE_MINUS_SRC_ALPHA = 0x5;
constexpr GrAlphaBlendFnc_t GR_BLEND_ONE_MINUS_SRC_COLOR = 0x6;  // as a destination factor
constexpr GrAlphaBlendFnc_t GR_BLEND_ONE_MINUS_DST_COLOR = 0x6;  // as a source factor
constexpr GrAlphaBlendFnc_t GR_BLEND_ONE_MINUS_DST_ALPHA = 0x7;

constexpr GrChromakeyMode_t GR_CHROMAKEY_DISABLE = 0x0;
constexpr GrChromakeyMode_t GR_CHROMAKEY_ENABLE = 0x1;

constexpr GrTextureCombineFnc_t GR_TEXTURECOMBINE_ZERO = 0x0;
constexpr GrTextureCombineFnc_t GR_TEXTURECOMBINE_DECAL = 0x1;

constexpr GrTextureFormat_t GR_TEXFMT_RGB_332 = 0x0;
constexpr GrTextureFormat_t GR_TEXFMT_P_8 = 0x5;

constexpr FxU8 GR_MIPMAPLEVELMASK_EVEN = 0x1;
constexpr FxU8 GR_MIPMAPLEVELMASK_ODD = 0x2;
constexpr FxU8 GR_MIPMAPLEVELMASK_BOTH = 0x3;

constexpr GrMipMapMode_t GR_MIPMAP_DISABLE = 0x0;
constexpr GrLOD_t GR_LOD_256 = 0x0;
constexpr GrAspectRatio_t GR_ASPECT_1x1 = 0x3;
constexpr GrTextureClampMode_t GR_TEXTURECLAMP_WRAP = 0x0;
constexpr GrTextureClampMode_t GR_TEXTURECLAMP_CLAMP = 0x1;
constexpr GrTextureFilterMode_t GR_TEXTUREFILTER_POINT_SAMPLED = 0x0;
constexpr GrTextureFilterMode_t GR_TEXTUREFILTER_BILINEAR = 0x1;

constexpr GrTexTable_t GR_TEXTABLE_NCC0 = 0x0;
constexpr GrTexTable_t GR_TEXTABLE_NCC1 = 0x1;
constexpr GrTexTable_t GR_TEXTABLE_PALETTE = 0x2;

constexpr GrMipMapId_t GR_NULL_MIPMAP_HANDLE = 0xFFFFFFFFu;

constexpr GrSstType GR_SSTTYPE_VOODOO = 0;
constexpr GrSstType GR_SSTTYPE_SST96 = 1;
constexpr GrSstType GR_SSTTYPE_AT3D = 2;
constexpr GrSstType GR_SSTTYPE_Voodoo2 = 3;

constexpr int GLIDE_NUM_TMU = 3;
constexpr int MAX_NUM_SST = 4;

struct GrTMUConfig_t {
  int tmuRev;
  int tmuRam;
};

struct GrVoodooConfig_t {
  int fbRam;
  int fbiRev;  // pixel-processor revision
  int nTexelfx;
  FxBool sliDetect;
  GrTMUConfig_t tmuConfig[GLIDE_NUM_TMU];
};

struct GrSst96Config_t {
  int fbRam;
  int nTexelfx;
  GrTMUConfig_t tmuConfig;
};

struct GrHwConfiguration {
  int num_sst;
  struct {
    GrSstType type;
    union {
      GrVoodooConfig_t VoodooConfig;
      GrSst96Config_t SST96Config;
    } sstBoard;
  } SSTs[MAX_NUM_SST];
};

struct GrLfbInfo_t {
  int size;
  void* lfbPtr;
  FxU32 strideInBytes;
  GrLfbWriteMode_t writeMode;
  GrOriginLocation_t origin;
};

struct GrTmuVertex {
  float sow;  // s texel coordinate x oow
  float tow;  // t texel coordinate x oow
  float oow;  // 1/w of this unit
};

struct GrVertex {
  float x, y, z;   // pixels; z unused (no depth buffer)
  float r, g, b;   // 0..255
  float ooz;
  float a;         // 0..255
  float oow;       // 1/w
  GrTmuVertex tmuvtx[GLIDE_NUM_TMU];
};

// ---- The 29 functions ----
void grGlideInit();
void grGlideShutdown();
FxBool grSstQueryHardware(GrHwConfiguration* hwconfig);
void grSstSelect(int whichSst);
FxBool grSstWinOpen(FxU32 hWnd, GrScreenResolution_t resolution, GrScreenRefresh_t refresh,
                    GrColorFormat_t colorFormat, GrOriginLocation_t origin, int numColorBuffers,
                    int numAuxBuffers);
void grSstWinClose();
void grSstIdle();
FxBool grSstVRetraceOn();
void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU16 depth);
void grBufferSwap(int swapInterval);
void grRenderBuffer(GrBuffer_t buffer);
void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy);
void grConstantColorValue(GrColor_t value);
void guColorCombineFunction(GrColorCombineFnc_t fnc);
void guAlphaSource(GrAlphaSource_t mode);
void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf,
                          GrAlphaBlendFnc_t alphaSf, GrAlphaBlendFnc_t alphaDf);
void grChromakeyMode(GrChromakeyMode_t mode);
void grChromakeyValue(GrColor_t value);
void guTexMemReset();
GrMipMapId_t guTexAllocateMemory(GrChipID_t tmu, FxU8 evenOddMask, int width, int height,
                                 GrTextureFormat_t format, GrMipMapMode_t mmMode, GrLOD_t smallLod,
                                 GrLOD_t largeLod, GrAspectRatio_t aspect,
                                 GrTextureClampMode_t sClamp, GrTextureClampMode_t tClamp,
                                 GrTextureFilterMode_t minFilter, GrTextureFilterMode_t magFilter,
                                 float lodBias, FxBool trilinear);
void guTexDownloadMipMap(GrMipMapId_t id, const void* src, const void* nccTable);
void grTexDownloadTable(GrChipID_t tmu, GrTexTable_t type, const void* data);
void guTexSource(GrMipMapId_t id);
void grTexCombineFunction(GrChipID_t tmu, GrTextureCombineFnc_t fnc);
void grAADrawPoint(const GrVertex* p);
void grAADrawLine(const GrVertex* a, const GrVertex* b);
void guDrawTriangleWithClip(const GrVertex* a, const GrVertex* b, const GrVertex* c);
FxBool grLfbLock(GrLock_t type, GrBuffer_t buffer, GrLfbWriteMode_t writeMode,
                 GrOriginLocation_t origin, FxBool pixelPipeline, GrLfbInfo_t* info);
FxBool grLfbUnlock(GrLock_t type, GrBuffer_t buffer);

// ---- Stand-in control (tools and tests; not part of the emulated interface) ----

enum class GlideBackend { Headless, Sdl };

struct GlideConfig {
  GlideBackend backend = GlideBackend::Headless;
  GrSstType boardType = GR_SSTTYPE_VOODOO;
  int fbiRev = 2;                       // pixel-processor revision (not 1: paletted textures)
  int numBoards = 1;                    // 0: the board query fails
  bool winOpenFails = false;            // grSstWinOpen refuses
  bool lfbLockFails = false;            // grLfbLock refuses
  uint32_t textureMemoryBytes = 4u << 20;
  int lfbStridePixels = 640;            // stride the backend reports at lock time (>= 640)
  int windowScale = 0;                  // SDL: whole factor of the 640x480 picture (0 = fit)
  bool record = false;                  // keep the call log (tests)
  bool noRaster = false;                // headless: every call runs, no pixel is written
  int threads = 0;                      // drawing threads (0: $QX_GLIDE_THREADS, else the cores)
};

// Resets the stand-in to power-on state (no window, empty texture memory, default state) with
// the given configuration. Default configuration reads the options "glide-texmem-kb",
// "glide-board" (voodoo, sst96, other), "glide-fbi-rev" and "no-raster".
void glideConfigure(const GlideConfig& cfg);
GlideConfig glideDefaultConfig();
OptionList glideOptions();  // the options glideDefaultConfig reads, for a program's table
const GlideConfig& glideConfig();

// The microsecond clock behind the vertical retrace and the swap wait. Default: a virtual clock
// on the headless backend (each read advances it a little, so busy-waits end), the real clock
// on SDL. advance moves a virtual clock forward; null says the clock is a real one, and a poll of
// the retrace then sleeps a little rather than answering at once.
void glideSetClock(uint64_t (*now)(), void (*advance)(uint64_t us));

// SDL backend: the native window (SDL_Window*) the front buffer is shown in; null detaches. The
// window may be destroyed under the board (the user closed it): swaps then show nothing.
void glideAttachWindow(void* sdlWindow);

// The threads that draw (1: every call draws before it returns). Pictures do not depend on it.
// 0: $QX_GLIDE_THREADS when set, else one while a window is attached, else the cores available.
void glideSetThreads(int n);
int glideThreads();
// The widest vector instructions the rasterizer may use, where the build and the processor have
// them (the default: the widest; None draws one pixel at a time). Pictures do not depend on it.
enum class GlideVectors : uint8_t { None, Sse2, Avx2 };
void glideLimitVectors(GlideVectors widest);
// How the AVX2 bilinear filter reads each four pixels' texel pairs: four plain loads or one gather.
// Which is faster depends on the processor. Auto: $QX_GLIDE_FETCH (loads or gather, read when the
// board is configured; anything else ends the program with status 2), else the faster here, timed
// once a process when the first filtered triangle is drawn. Pictures do not depend on it.
enum class GlideFetch : uint8_t { Auto, Loads, Gather };
void glideSetFetch(GlideFetch fetch);
GlideFetch glideFetch();  // Loads or Gather: the one in use (settled now if not yet)

// While on, the drawing calls (clears, points, lines, triangles) change the state and are recorded
// as ever but write no pixel: for a caller that puts back the picture it kept of the same calls.
void glideSkipPixels(bool on);
// Whether a drawing call made now writes its pixels (not while they are skipped, nor under
// no-raster outside a frame that is read).
bool glideDrawsPixels();
// Changes whenever what a textured triangle reads may have changed: texture memory reset,
// allocated or downloaded, a texture palette downloaded, the board configured or a window opened.
uint64_t glideTextureGeneration();

// Call recorder: one line per call, "name(arg,arg,...)", integers in decimal, colours in hex.
const std::vector<std::string>& glideCallLog();
void glideClearCallLog();

// Direct views of the colour buffers (row pitch glideBufferPitch() pixels, the stride the lock
// reports) for tests and frame dumps; null while no window is open.
const uint16_t* glideFrontBuffer();
const uint16_t* glideBackBuffer();
int glideBufferPitch();
int glideSwapCount();
bool glideWindowOpen();
int glideTexturesAllocated();

// The front buffer as a 24-bit PNG (or PPM when the name ends in .ppm). True on success.
bool glideDumpFrontBuffer(const char* path);
// Calls fn once, right after the next buffer swap that presents a frame (one that waits for the
// retrace; a swap of interval 0 only flips cleared buffers while a mode or a scene is set up).
// Several pending calls run in the order they were asked for.
void glideAfterNextSwap(std::function<void()> fn);
// Calls fn once, right after the swap that presents the next whole frame: the one begun after the
// next presenting swap (a frame being drawn when this is asked may be half drawn). Under no-raster
// that frame alone is drawn: a picture that is read costs its pixels, the other frames none.
void glideAfterNextFrame(std::function<void()> fn);
// Any RGB565 picture (pitch in pixels) as a PNG/PPM file.
bool glideWriteImage(const char* path, const uint16_t* pixels, int width, int height, int pitch);
