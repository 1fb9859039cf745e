// The Glide calls other than drawing: board, window, buffers, state, texture memory, frame-buffer
// lock, and the stand-in's control and recorder.
#include <functional>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include "platform/glide/glide_local.h"
#include "platform/glide/raster.h"
#include "platform/host/options.h"

namespace glide {

namespace {
// Kept outside State because glideConfigure destroys and rebuilds State. A counter held there
// would fall back to its starting value, and a generation number seen earlier could come round
// again.
uint64_t g_textureGeneration = 1;  // never reset: a configure moves it on too
}

void textureChanged() { ++g_textureGeneration; }

// The one State has a fixed address for the life of the process. glideConfigure rebuilds it in
// that same place, so a reference taken from here still names the current State afterwards.
State& st() {
  static State* s = new State();  // never destroyed: exit handlers may still draw
  return *s;
}

// Does not look at the recording flag itself: the callers test it first, which spares them the
// formatting when nothing is recorded. A line longer than 255 characters is cut there, since
// vsnprintf keeps the last byte of the buffer for the terminator.
void record(const char* fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  st().log.emplace_back(line);
}

namespace {

// Each reading moves the clock on by 20 microseconds, so a loop that only polls the time still
// gets somewhere: 50 readings make a millisecond. Two readings are never equal.
uint64_t virtualNow() {
  State& s = st();
  s.virtualUs += 20;
  return s.virtualUs;
}
void virtualAdvance(uint64_t us) { st().virtualUs += us; }

// Microseconds since the first call, which fixes the starting point. The steady clock does not go
// backwards when the system time is set.
uint64_t realNow() {
  using namespace std::chrono;
  static const steady_clock::time_point start = steady_clock::now();
  return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now() - start).count());
}
void realAdvance(uint64_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

// Run at each successful window open. The lock counts are cleared with the rest, because a lock
// left over from a window that was never closed would keep queueing() false and drawing on the
// calling thread. Textures, palette and the selected texture source are not touched.
void resetRenderState() {
  State& s = st();
  s.renderBuffer = GR_BUFFER_BACKBUFFER;
  s.clipX0 = s.clipY0 = 0;
  s.clipX1 = kWidth;
  s.clipY1 = kHeight;
  s.constantColor = 0;
  s.colorCombine = GR_COLORCOMBINE_ITRGB;
  s.alphaSource = GR_ALPHASOURCE_CC_ALPHA;
  s.rgbSf = s.alphaSf = GR_BLEND_ONE;
  s.rgbDf = s.alphaDf = GR_BLEND_ZERO;
  s.chromaMode = GR_CHROMAKEY_DISABLE;
  s.chromaValue = 0;
  s.texCombine = GR_TEXTURECOMBINE_DECAL;
  s.readLocks = s.writeLocks = 0;
}

void resetTextures() {
  State& s = st();
  // Has to come before the textures are emptied: commands still in the queue may read their
  // texels.
  finish();
  textureChanged();
  for (Texture& t : s.textures) t = Texture();
  // Handles are indices into the texture table, so they are given out again from 0. A handle the
  // program kept from before the reset may then name a new, unrelated page.
  s.nextTexture = 0;
  s.texMemUsed = 0;
  s.texSource = -1;
}

}  // namespace
}  // namespace glide

using namespace glide;

// ---- Control ----

GlideConfig glideDefaultConfig() {
  GlideConfig cfg;
  int kb = optionInt("glide-texmem-kb", 0);
  // Zero or less leaves the default size alone. The largest count glideOptions lists, 1 << 20 KiB,
  // makes 1 << 30 bytes, which still fits in 32 bits.
  if (kb > 0) cfg.textureMemoryBytes = static_cast<uint32_t>(kb) * 1024u;
  if (const char* b = optionValue("glide-board")) {
    if (!strcmp(b, "sst96")) cfg.boardType = GR_SSTTYPE_SST96;
    else if (!strcmp(b, "other")) cfg.boardType = GR_SSTTYPE_Voodoo2;
    else cfg.boardType = GR_SSTTYPE_VOODOO;
  }
  cfg.fbiRev = optionInt("glide-fbi-rev", cfg.fbiRev);
  cfg.noRaster = optionFlag("no-raster");
  return cfg;
}

OptionList glideOptions() {
  return {
      {"glide-texmem-kb", "N", "the simulated 3D board's texture memory in KiB (default 4096)", true, 1,
       1 << 20},
      {"glide-board", "voodoo|sst96|other", "the simulated board's type (default voodoo)"},
      {"glide-fbi-rev", "N", "the board's pixel-processor revision (default 2; 1 has no paletted\ntextures)",
       true, 0, 255},
      {"no-raster", "", "headless: run every 3D call but write no pixels (simulation-speed races);\nthe frames a script's shots read are drawn"},
  };
}

// Replaces the whole State, so buffers, textures, render settings and the call log go back to
// their initial values. What has to survive, the attached window and its id, is carried over by
// hand; a new field that must outlive a configure needs the same treatment.
void glideConfigure(const GlideConfig& cfg) {
  State& s = st();
  // Draws the queue while the buffers and textures it works on still exist; after the destructor
  // below they are gone.
  finish();
  tablesReset();
  setThreadCount(cfg.threads);
  fetchFromEnvironment();
  void* window = s.sdlWindow;
  uint32_t windowId = s.sdlWindowId;
  s.~State();
  new (&s) State();
  s.cfg = cfg;
  // A row must hold at least the visible width; a larger stride leaves unused pixels at the end of
  // each row.
  if (s.cfg.lfbStridePixels < kWidth) s.cfg.lfbStridePixels = kWidth;
  s.recording = cfg.record;
  s.sdlWindow = window;
  s.sdlWindowId = windowId;
  bool real = cfg.backend == GlideBackend::Sdl;
  // Both functions are chosen as a pair, since advance must move the same clock that now reads.
  // Setting now also tells grGlideInit that a configuration has taken place.
  s.now = real ? realNow : virtualNow;
  s.advance = real ? realAdvance : virtualAdvance;
  s.realClock = real;
  textureChanged();
}

const GlideConfig& glideConfig() { return st().cfg; }

// Three cases. Without now, the virtual pair is restored and any advance given is ignored. With
// both, the caller's clock is moved by its own advance. With now alone, the clock is taken to run
// by itself: advance stays null and grBufferSwap sleeps until the time has come.
void glideSetClock(uint64_t (*now)(), void (*advance)(uint64_t)) {
  State& s = st();
  s.now = now ? now : virtualNow;
  s.advance = now ? advance : virtualAdvance;
  s.realClock = now && !advance;
}

void glideAttachWindow(void* sdlWindow) {
  State& s = st();
  s.sdlWindow = sdlWindow;
  s.sdlWindowId = presentWindowId(sdlWindow);
  // Works the thread count out again, as the default differs while a window is shown. A positive
  // count in the configuration still wins, up to the maximum. A null window takes the same path
  // and detaches.
  setWindowShown(sdlWindow != nullptr, s.cfg.threads);
  if (sdlWindow) presentOnExpose();
}

void glideSetThreads(int n) {
  // Remembered in the configuration too, because glideAttachWindow sets the count again from there
  // and would otherwise undo this call.
  st().cfg.threads = n;
  setThreadCount(n);
}
int glideThreads() { return threadCount(); }
void glideLimitVectors(GlideVectors widest) { limitVectors(widest); }
void glideSetFetch(GlideFetch fetch) { setFetch(fetch); }
GlideFetch glideFetch() { return fetchInUse(); }

const std::vector<std::string>& glideCallLog() { return st().log; }
void glideClearCallLog() { st().log.clear(); }

// Draws what is queued, then gives the front buffer, or null while no window is open. The pointer
// follows the storage and not the role: after a swap it shows the back buffer, and closing or
// reopening the window makes it invalid.
const uint16_t* glideFrontBuffer() {
  State& s = st();
  finish();
  return s.winOpen ? s.buffers[s.front].data() : nullptr;
}
const uint16_t* glideBackBuffer() {
  State& s = st();
  finish();
  return s.winOpen ? s.buffers[s.front ^ 1].data() : nullptr;
}
int glideBufferPitch() { return st().pitch; }
int glideSwapCount() { return st().swapCount; }
bool glideWindowOpen() { return st().winOpen; }
int glideTexturesAllocated() { return st().nextTexture; }

void glideSkipPixels(bool on) { st().skipPixels = on; }
bool glideDrawsPixels() { return !rasterOff(); }
uint64_t glideTextureGeneration() { return g_textureGeneration; }

// ---- Board and window ----

void grGlideInit() {
  State& s = st();
  if (s.recording) record("grGlideInit()");
  // Only a State that was never configured lacks a clock, so settings made earlier through
  // glideConfigure are not overwritten by the command line's.
  if (!s.now) glideConfigure(glideDefaultConfig());
  // Called again at every display open without a shutdown between: texture memory, ids and
  // the palette stay.
  s.initialised = true;
}

void grGlideShutdown() {
  State& s = st();
  if (s.recording) record("grGlideShutdown()");
  // Closes through the public call, so a recorded log shows grSstWinClose() after
  // grGlideShutdown(). Configuration and clock stay, and a later grGlideInit goes on with them.
  if (s.winOpen) grSstWinClose();
  resetTextures();
  s.initialised = false;
}

FxBool grSstQueryHardware(GrHwConfiguration* hw) {
  State& s = st();
  if (s.recording) record("grSstQueryHardware()");
  if (!hw || !s.initialised || s.cfg.numBoards <= 0) return FXFALSE;
  memset(hw, 0, sizeof *hw);
  // Limited to the number of entries the caller's structure has; the loop below writes one for
  // each board reported.
  hw->num_sst = s.cfg.numBoards > MAX_NUM_SST ? MAX_NUM_SST : s.cfg.numBoards;
  for (int i = 0; i < hw->num_sst; ++i) {
    hw->SSTs[i].type = s.cfg.boardType;
    // Any type but SST96 is described through VoodooConfig, including the Voodoo2 that the board
    // option "other" selects.
    if (s.cfg.boardType == GR_SSTTYPE_SST96) {
      hw->SSTs[i].sstBoard.SST96Config.fbRam = 4;
      hw->SSTs[i].sstBoard.SST96Config.nTexelfx = 1;
      hw->SSTs[i].sstBoard.SST96Config.tmuConfig.tmuRam = static_cast<int>(s.cfg.textureMemoryBytes >> 20);
    } else {
      GrVoodooConfig_t& v = hw->SSTs[i].sstBoard.VoodooConfig;
      v.fbRam = 2;
      v.fbiRev = s.cfg.fbiRev;
      v.nTexelfx = 1;
      v.tmuConfig[0].tmuRev = 1;
      // Whole mebibytes, rounded down: 4096 KiB is reported as 4, and 512 KiB as 0.
      v.tmuConfig[0].tmuRam = static_cast<int>(s.cfg.textureMemoryBytes >> 20);
    }
  }
  return FXTRUE;
}

void grSstSelect(int which) {
  // The board number is logged but neither checked nor kept.
  if (st().recording) record("grSstSelect(%d)", which);
}

FxBool grSstWinOpen(FxU32 hWnd, GrScreenResolution_t res, GrScreenRefresh_t refresh,
                    GrColorFormat_t format, GrOriginLocation_t origin, int colorBuffers,
                    int auxBuffers) {
  State& s = st();
  if (s.recording)
    record("grSstWinOpen(%u,%d,%d,%d,%d,%d,%d)", hWnd, res, refresh, format, origin, colorBuffers,
           auxBuffers);
  if (!s.initialised || s.cfg.winOpenFails) return FXFALSE;
  // A program that ended without closing leaves the window open: a new open starts afresh, once
  // what was queued for the old buffers is drawn.
  finish();
  // The one accepted form is 640 x 480, origin at the upper left, two colour buffers, ARGB
  // colours. Refresh rate and auxiliary buffers are only logged. A refusal here comes before any
  // change to the buffers, so a window already open stays as it was.
  if (res != GR_RESOLUTION_640x480 || origin != GR_ORIGIN_UPPER_LEFT || colorBuffers != 2 ||
      format != GR_COLORFORMAT_ARGB)
    return FXFALSE;
  s.pitch = s.cfg.lfbStridePixels;
  // Both buffers start black, with the pitch counted in 16-bit pixels. The assignment may move the
  // storage, so pointers from before the open must not be used again.
  for (auto& b : s.buffers) b.assign(static_cast<size_t>(s.pitch) * kHeight, 0);
  s.front = 0;
  // Programs that never configure the stand-in take the switch from their command line.
  s.noRasterOption = optionFlag("no-raster");
  resetRenderState();
  textureChanged();
  s.winOpen = true;
  return FXTRUE;
}

void grSstWinClose() {
  State& s = st();
  if (s.recording) record("grSstWinClose()");
  // The queued commands write into the buffers emptied below, so they have to be drawn first.
  // Textures are left alone; guTexMemReset or grGlideShutdown clears them.
  finish();
  s.winOpen = false;
  s.readLocks = s.writeLocks = 0;
  for (auto& b : s.buffers) b.clear();
}

void grSstIdle() {
  if (st().recording) record("grSstIdle()");
  finish();
}

FxBool grSstVRetraceOn() {
  State& s = st();
  if (s.recording) record("grSstVRetraceOn()");
  if (!s.now) return FXFALSE;
  // The retrace takes up the first kRetraceLengthUs of each period, so the remainder tells whether
  // it is on now. A virtual clock is not slept on: its own step at each reading carries a polling
  // program to the next retrace.
  uint64_t phase = s.now() % kRetracePeriodUs;
  if (phase >= kRetraceLengthUs && s.realClock) {
    // Whoever polls the retrace on a real clock waits for it: give the processor back until it
    // comes.
    std::this_thread::sleep_for(std::chrono::microseconds(kRetracePeriodUs - phase));
    // Read again because a sleep may last longer than asked; if it overran the whole retrace, the
    // answer is still FXFALSE.
    phase = s.now() % kRetracePeriodUs;
  }
  return phase < kRetraceLengthUs ? FXTRUE : FXFALSE;
}

// ---- Buffers ----

void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU16 depth) {
  State& s = st();
  if (s.recording) record("grBufferClear(0x%08X,%u,0x%04X)", color, alpha, depth);
  // Alpha and depth appear in the log only; the clear itself works with the colour alone.
  if (s.winOpen) drawClear(color);
}

namespace {
// Calls due at the end of the next swap that has an interval above 0.
std::vector<std::function<void()>> g_afterSwap;
// Calls that wait for a whole frame. One added during frame 5 moves to g_afterSwap at the swap
// ending frame 5, frame 6 is then drawn with drawFrame set, and the swap ending frame 6 runs the
// call.
std::vector<std::function<void()>> g_afterNextFrame;
}

void glideAfterNextSwap(std::function<void()> fn) { g_afterSwap.push_back(std::move(fn)); }
void glideAfterNextFrame(std::function<void()> fn) { g_afterNextFrame.push_back(std::move(fn)); }

void grBufferSwap(int interval) {
  State& s = st();
  if (s.recording) record("grBufferSwap(%d)", interval);
  if (!s.winOpen) return;
  // The queue belongs to the frame being finished and must be drawn before the buffers change
  // roles.
  finish();
  if (interval > 0 && s.now) {
    // Wait for the start of the next vertical retrace (interval - 1 more after it).
    uint64_t t = s.now();
    // Whole periods passed, plus the interval. At 2.5 periods, interval 1 waits until 3 and
    // interval 2 until 4. Exactly at 3, interval 1 waits until 4, so a swap never counts a retrace
    // that has already begun.
    uint64_t target = (t / kRetracePeriodUs + static_cast<uint64_t>(interval)) * kRetracePeriodUs;
    // A virtual clock jumps to the retrace; a real one is slept through (at once when it runs by
    // itself, else in steps of at most a millisecond, so that a clock that moves otherwise is
    // followed), never spun on.
    if (s.advance && target > t) s.advance(target - t);
    for (uint64_t now = s.now(); now < target; now = s.now()) {
      const uint64_t left = target - now;
      std::this_thread::sleep_for(std::chrono::microseconds(s.realClock ? left : std::min<uint64_t>(left, 1000)));
    }
  }
  // Flipped after the wait, so the new picture becomes the front buffer at the retrace and not
  // before.
  s.front ^= 1;
  ++s.swapCount;
  presentFront();
  // A swap with interval 0 neither waits nor runs or moves the deferred calls; they stay for the
  // next one that does wait.
  if (interval > 0) {
    if (!g_afterSwap.empty()) {
      std::vector<std::function<void()>> due;
      due.swap(g_afterSwap);  // a call may ask for the next one
      for (auto& fn : due) fn();
    }
    // The frame that starts now is the one those calls wait for.
    s.drawFrame = !g_afterNextFrame.empty();
    // Moved only after the due calls have run, otherwise they would run at this very swap, before
    // their frame was drawn. Calls the due ones have just added to either list are kept.
    for (auto& fn : g_afterNextFrame) g_afterSwap.push_back(std::move(fn));
    g_afterNextFrame.clear();
  }
}

void grRenderBuffer(GrBuffer_t buffer) {
  State& s = st();
  if (s.recording) record("grRenderBuffer(%d)", buffer);
  // Other values leave the previous target in place.
  if (buffer == GR_BUFFER_FRONTBUFFER || buffer == GR_BUFFER_BACKBUFFER) s.renderBuffer = buffer;
}

void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy) {
  State& s = st();
  if (s.recording) record("grClipWindow(%u,%u,%u,%u)", minx, miny, maxx, maxy);
  // Clamped to the buffer: the game passes 1024 x 1024 to mean everything.
  auto clamp = [](FxU32 v, int hi) { return v > static_cast<FxU32>(hi) ? hi : static_cast<int>(v); };
  // The comparison is unsigned, so a negative number passed by the program arrives as a huge one
  // and becomes the upper limit, not 0.
  s.clipX0 = clamp(minx, kWidth);
  s.clipY0 = clamp(miny, kHeight);
  s.clipX1 = clamp(maxx, kWidth);
  s.clipY1 = clamp(maxy, kHeight);
}

// ---- Pixel pipeline state ----

void grConstantColorValue(GrColor_t value) {
  State& s = st();
  if (s.recording) record("grConstantColorValue(0x%08X)", value);
  s.constantColor = value;
}

void guColorCombineFunction(GrColorCombineFnc_t fnc) {
  State& s = st();
  if (s.recording) record("guColorCombineFunction(%d)", fnc);
  s.colorCombine = fnc;
}

void guAlphaSource(GrAlphaSource_t mode) {
  State& s = st();
  if (s.recording) record("guAlphaSource(%d)", mode);
  s.alphaSource = mode;
}

void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf,
                          GrAlphaBlendFnc_t alphaSf, GrAlphaBlendFnc_t alphaDf) {
  State& s = st();
  if (s.recording) record("grAlphaBlendFunction(%d,%d,%d,%d)", rgbSf, rgbDf, alphaSf, alphaDf);
  s.rgbSf = rgbSf;
  s.rgbDf = rgbDf;
  s.alphaSf = alphaSf;
  s.alphaDf = alphaDf;
}

void grChromakeyMode(GrChromakeyMode_t mode) {
  State& s = st();
  if (s.recording) record("grChromakeyMode(%d)", mode);
  s.chromaMode = mode;
}

void grChromakeyValue(GrColor_t value) {
  State& s = st();
  if (s.recording) record("grChromakeyValue(0x%08X)", value);
  s.chromaValue = value;
}

void grTexCombineFunction(GrChipID_t tmu, GrTextureCombineFnc_t fnc) {
  State& s = st();
  if (s.recording) record("grTexCombineFunction(%d,%d)", tmu, fnc);
  // Settings for another texture unit are logged and dropped; grSstQueryHardware reports a single
  // one.
  if (tmu == GR_TMU0) s.texCombine = fnc;
}

// ---- Texture memory ----

void guTexMemReset() {
  if (st().recording) record("guTexMemReset()");
  resetTextures();
}

GrMipMapId_t guTexAllocateMemory(GrChipID_t tmu, FxU8 evenOdd, int width, int height,
                                 GrTextureFormat_t format, GrMipMapMode_t mmMode, GrLOD_t smallLod,
                                 GrLOD_t largeLod, GrAspectRatio_t aspect,
                                 GrTextureClampMode_t sClamp, GrTextureClampMode_t tClamp,
                                 GrTextureFilterMode_t minFilter, GrTextureFilterMode_t magFilter,
                                 float lodBias, FxBool trilinear) {
  State& s = st();
  if (s.recording)
    record("guTexAllocateMemory(%d,%u,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%g,%d)", tmu, evenOdd,
           width, height, format, mmMode, smallLod, largeLod, aspect, sClamp, tClamp, minFilter,
           magFilter, static_cast<double>(lodBias), trilinear);
  // Only the single-level 256 x 256 8-bit pages the engine uploads are supported.
  if (!s.initialised || tmu != GR_TMU0 || width != 256 || height != 256 ||
      (format != GR_TEXFMT_P_8 && format != GR_TEXFMT_RGB_332))
    return GR_NULL_MIPMAP_HANDLE;
  // Both accepted formats take one byte a texel, so a page costs 65536 bytes. 4096 KiB of texture
  // memory has room for 64 pages, if kMaxTextures allows as many.
  const uint32_t bytes = 256u * 256u;
  if (s.nextTexture >= kMaxTextures || s.texMemUsed + bytes > s.cfg.textureMemoryBytes)
    return GR_NULL_MIPMAP_HANDLE;
  // Pages are taken in order and never given back singly; resetTextures frees them all together. A
  // refused request has returned by now, so it changes neither the count nor the memory used.
  Texture& t = s.textures[s.nextTexture];
  t.allocated = true;
  t.format = format;
  t.bytes = bytes;
  // Anything but clamp wraps, anything but bilinear samples the nearest texel.
  t.sClamp = sClamp == GR_TEXTURECLAMP_CLAMP ? GR_TEXTURECLAMP_CLAMP : GR_TEXTURECLAMP_WRAP;
  t.tClamp = tClamp == GR_TEXTURECLAMP_CLAMP ? GR_TEXTURECLAMP_CLAMP : GR_TEXTURECLAMP_WRAP;
  t.minFilter = minFilter == GR_TEXTUREFILTER_BILINEAR ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED;
  t.magFilter = magFilter == GR_TEXTUREFILTER_BILINEAR ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED;
  t.texels.assign(bytes, 0);
  t.padded.assign(kPaddedBytes, 0);
  s.texMemUsed += bytes;
  textureChanged();
  return static_cast<GrMipMapId_t>(s.nextTexture++);
}

void guTexDownloadMipMap(GrMipMapId_t id, const void* src, const void* ncc) {
  State& s = st();
  if (s.recording) record("guTexDownloadMipMap(%u,%s,%s)", id, src ? "data" : "null", ncc ? "ncc" : "null");
  // The range check has to stand before the table lookup, as the handle comes straight from the
  // program and GR_NULL_MIPMAP_HANDLE may be passed on after a failed allocation.
  if (id >= kMaxTextures || !s.textures[id].allocated || !src) return;
  finish();  // queued triangles may still read the old texels
  Texture& t = s.textures[id];
  // Reads the full 65536 bytes, so the caller's block must be at least that long. The ncc table is
  // only logged.
  memcpy(t.texels.data(), src, t.bytes);
  t.expandedFor = 0;
  textureChanged();
  // Builds the copy with a border: column 256 repeats column 0, and row 256 repeats row 0 through
  // y & 255. The right-hand or lower neighbour of texel 255 can thus be read without wrapping the
  // index.
  for (int y = 0; y < kPaddedPitch; ++y) {
    const uint8_t* row = t.texels.data() + (y & 255) * 256;
    uint8_t* out = t.padded.data() + y * kPaddedPitch;
    memcpy(out, row, 256);
    out[256] = row[0];
  }
}

void grTexDownloadTable(GrChipID_t tmu, GrTexTable_t type, const void* data) {
  State& s = st();
  if (s.recording) record("grTexDownloadTable(%d,%d)", tmu, type);
  if (tmu != GR_TMU0 || type != GR_TEXTABLE_PALETTE || !data) return;
  // Copies the full table whatever the program means to use, so data must hold as many entries as
  // the palette has. The top byte of each is then cleared, leaving 24 bits of colour.
  memcpy(s.palette, data, sizeof s.palette);
  for (uint32_t& c : s.palette) c &= 0x00FFFFFF;
  ++s.paletteVersion;  // every P_8 page is recoloured at its next draw
  textureChanged();
}

void guTexSource(GrMipMapId_t id) {
  State& s = st();
  if (s.recording) record("guTexSource(%u)", id);
  // An unknown or unallocated handle selects no texture, stored as -1, instead of keeping the
  // previous one.
  s.texSource = id < kMaxTextures && s.textures[id].allocated ? static_cast<int>(id) : -1;
}

// ---- Drawing ----

void grAADrawPoint(const GrVertex* p) {
  State& s = st();
  if (s.recording && p) record("grAADrawPoint(%g,%g)", static_cast<double>(p->x), static_cast<double>(p->y));
  // Logged even while no window is open, but drawn only with one; the line and triangle calls
  // below do the same. A null vertex is neither logged nor drawn.
  if (s.winOpen && p) drawPoint(p);
}

void grAADrawLine(const GrVertex* a, const GrVertex* b) {
  State& s = st();
  if (s.recording && a && b)
    record("grAADrawLine(%g,%g,%g,%g)", static_cast<double>(a->x), static_cast<double>(a->y),
           static_cast<double>(b->x), static_cast<double>(b->y));
  if (s.winOpen && a && b) drawLine(a, b);
}

void guDrawTriangleWithClip(const GrVertex* a, const GrVertex* b, const GrVertex* c) {
  State& s = st();
  if (s.recording && a && b && c)
    record("guDrawTriangleWithClip(%g,%g,%g,%g,%g,%g)", static_cast<double>(a->x),
           static_cast<double>(a->y), static_cast<double>(b->x), static_cast<double>(b->y),
           static_cast<double>(c->x), static_cast<double>(c->y));
  if (s.winOpen && a && b && c) drawTriangle(a, b, c);
}

// ---- Linear frame buffer ----

FxBool grLfbLock(GrLock_t type, GrBuffer_t buffer, GrLfbWriteMode_t writeMode,
                 GrOriginLocation_t origin, FxBool pixelPipeline, GrLfbInfo_t* info) {
  State& s = st();
  if (s.recording) record("grLfbLock(%d,%d,%d,%d,%d)", type, buffer, writeMode, origin, pixelPipeline);
  // The no-idle flag is taken off before the checks and makes no difference here: the queue is
  // drawn in either case.
  GrLock_t access = type & ~GR_LFB_NOIDLE;
  if (!s.winOpen || s.cfg.lfbLockFails || !info) return FXFALSE;
  if (buffer != GR_BUFFER_FRONTBUFFER && buffer != GR_BUFFER_BACKBUFFER) return FXFALSE;
  if (access != GR_LFB_READ_ONLY && access != GR_LFB_WRITE_ONLY) return FXFALSE;
  if (origin != GR_ORIGIN_UPPER_LEFT || pixelPipeline) return FXFALSE;
  if (access == GR_LFB_WRITE_ONLY && writeMode != GR_LFBWRITEMODE_565 &&
      writeMode != GR_LFBWRITEMODE_ANY)
    return FXFALSE;
  finish();  // the pixels are the program's until the unlock
  // Front and back are resolved at the time of the lock. A swap made while the lock is held does
  // not move the pointer to the other buffer.
  info->lfbPtr = s.buffers[buffer == GR_BUFFER_FRONTBUFFER ? s.front : s.front ^ 1].data();
  // The pitch counts 16-bit pixels: 1024 of them make a stride of 2048 bytes.
  info->strideInBytes = static_cast<FxU32>(s.pitch) * 2u;
  // The answer is 565 for a request of "any" as well; a read lock's write mode is not checked at
  // all.
  info->writeMode = GR_LFBWRITEMODE_565;
  info->origin = GR_ORIGIN_UPPER_LEFT;
  (access == GR_LFB_READ_ONLY ? s.readLocks : s.writeLocks)++;
  return FXTRUE;
}

FxBool grLfbUnlock(GrLock_t type, GrBuffer_t buffer) {
  State& s = st();
  if (s.recording) record("grLfbUnlock(%d,%d)", type, buffer);
  // Locks are counted by access type and not by buffer, which is only logged. An unlock with no
  // lock of its type outstanding fails and leaves the count at 0. Once both counts are 0 again,
  // queueing() lets drawing go back to the queue if there is more than one thread.
  int& locks = (type & ~GR_LFB_NOIDLE) == GR_LFB_READ_ONLY ? s.readLocks : s.writeLocks;
  if (!s.winOpen || locks <= 0) return FXFALSE;
  --locks;
  return FXTRUE;
}
