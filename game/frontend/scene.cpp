// The menu scene: files, texture pages, tables, the car objects, one car or one backdrop frame
// per call.
#include "game/frontend/scene.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/media.h"
#include "game/frontend/pages.h"
#include "game/frontend/script.h"
#include "game/state/game_state.h"
#include "platform/glide/glide.h"

// Runs parallel to menuScene.carModels: slot i here has its model number there, or -1 when the
// slot cannot be drawn.
ObjectHandle MenuCarObjects[MENU_CAR_OBJECTS];
double backdropTimer = 0;
// Index of the play-list entry being shown; the counter below is the frame offset within that
// entry. Both go back to 0 on every load that gets its memory group.
int32_t backdropEntry = 0;
int32_t backdropCounter = 0;
MenuSceneState menuScene;

namespace {

// 29 pages of 65536 bytes plus 65535 spare, so 29 whole pages remain however much alignedTo64k
// skips. The table block below does the same for two pages, the shade table and the blend table.
constexpr uint32_t kTextureBlockBytes = 0x1DFFFF;
constexpr uint32_t kTableBlockBytes = 0x2FFFF;
constexpr uint32_t kPageBytes = 65536;
constexpr uint32_t kFileCut = 0x100000;  // 16 pages
constexpr uint32_t kTfxBytes = 16384;
constexpr uint32_t kPlayEntryBytes = 12;

// The position in this list is the texture kind: it selects the row of TextureIdTable that a
// file's pages fill. Reordering would break the car objects, which use kind 1, and the tile patch,
// which is made to file 0.
const char* const kTextureFiles[MENU_TEXTURE_FILES] = {
    "marvolin\\data\\textures\\CANADA.TEX", "cars\\CARS.TEX",        "general\\DIVSPR.TFX",
    "general\\LIGHT.TFX",                  "general\\SMOKE.TFX",    "general\\SMOKE.TFX",
    "general\\BOOM.TFX",                   "general\\EXSMOKE.TFX"};

// The object pool the car objects were taken from: they are given back only to that pool (the
// world may have been freed and rebuilt since).
const WorldObject* g_carPool = nullptr;

// Rounds up to the next 64 KB boundary, for example 0x12345 to 0x20000. The result is usually not
// the address memAlloc returned, so the memory is given back through its group.
uint8_t* alignedTo64k(void* block) {
  auto a = reinterpret_cast<uintptr_t>(block);
  return reinterpret_cast<uint8_t*>((a + 0xFFFF) & ~uintptr_t(0xFFFF));
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A whole file in a new block of the scene's group, (size rounded down to 4) + 4 bytes, the
// rest zero; null (with a log line) when it is missing, empty or cannot be read whole.
uint8_t* readWhole(const char* path, uint32_t* bytes) {
  *bytes = 0;
  uint32_t size = fileSize(path);
  if (size < 1) {
    logPrintf("Menu scene: %s is missing or empty\n", path);
    return nullptr;
  }
  // Leaves one to four zero bytes after the data: 10 bytes get a block of 12, and 8 bytes also get
  // 12.
  uint32_t room = (size & ~3u) + 4;
  auto* block = static_cast<uint8_t*>(memAlloc(menuScene.group, room));
  if (!block) {
    logPrintf("Menu scene: no memory for %s\n", path);
    return nullptr;
  }
  std::memset(block, 0, room);
  // On failure the block stays in the group until the group is freed, and *bytes stays 0.
  if (fileReadAt(path, block, size, 0) != 1) {
    logPrintf("Menu scene: %s cannot be read\n", path);
    return nullptr;
  }
  *bytes = size;
  return block;
}

void menuSize(int32_t* w, int32_t* h) {
  *w = MenuDisplayModes[0].width;
  *h = MenuDisplayModes[0].height;
}

// Fills the one view shared by the car and the backdrop, so each of them sets it again before
// drawing. The clip edges are inclusive: a 640 wide mode gives clipX1 = 639.
void setView(DrawList list, int32_t xOffset, int32_t yOffset) {
  int32_t w, h;
  menuSize(&w, &h);
  worldMainView.drawList = list;
  worldMainView.xOffset = xOffset;
  worldMainView.yOffset = yOffset;
  worldMainView.colourTable = MenuColourTable;
  worldMainView.clipX0 = 0;
  worldMainView.clipY0 = 0;
  worldMainView.clipX1 = w - 1;
  worldMainView.clipY1 = h - 1;
}

// The backdrop frame last drawn with its pixels, what it was drawn from, and the part of the back
// buffer its calls can write (the view's clip as the board clamps it).
struct KeptBackdrop {
  // Changed only through SetMenuBackdropReuse. While it is false, no picture is read back or
  // reused.
  bool on = false;
  int32_t reuses = 0;
  bool valid = false;
  uint64_t scene = 0, script = 0;
  int64_t frame = -1;
  uint64_t textures = 0;
  int32_t view[6] = {};
  uint32_t palette[256] = {};
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<uint16_t> pixels;
};
KeptBackdrop g_kept;
uint64_t g_sceneGeneration = 0;  // moved on by every load and free of the scene

void viewKey(int32_t out[6]) {
  const ViewRecord& v = worldMainView;
  const int32_t key[6] = {v.xOffset, v.yOffset, v.clipX0, v.clipY0, v.clipX1, v.clipY1};
  std::memcpy(out, key, sizeof key);
}

// True only if everything recorded with the picture is unchanged: frame, scene, script, textures,
// view and palette. A new input to the backdrop's look has to be added both here and in
// keepBackdrop, or a stale picture would be shown.
bool keptMatches(int64_t frame) {
  if (!g_kept.valid || g_kept.frame != frame || g_kept.scene != g_sceneGeneration ||
      g_kept.script != scriptGeneration() || g_kept.textures != glideTextureGeneration())
    return false;
  int32_t view[6];
  viewKey(view);
  return std::memcmp(view, g_kept.view, sizeof view) == 0 &&
         std::memcmp(PaletteRgb32, g_kept.palette, sizeof g_kept.palette) == 0;
}

// The rectangle the executor's clip window gives on the board (inclusive pixels, clamped as the
// board clamps them).
void keptRect() {
  const ViewRecord& v = worldMainView;
  auto clamp = [](int64_t edge, int hi) {
    // A negative edge becomes a huge unsigned number and so clamps to the upper limit: -1 gives
    // 640 for x, not 0.
    const FxU32 u = FxU32(edge);
    return u > FxU32(hi) ? hi : int(u);
  };
  g_kept.x0 = clamp(v.clipX0, 640);
  g_kept.y0 = clamp(v.clipY0, 480);
  // Adding 1 turns the inclusive edge into an exclusive one, so 639 becomes 640 and x1 - x0 is the
  // width. The sum is made in 64 bits so that the largest edge cannot overflow.
  g_kept.x1 = clamp(int64_t(v.clipX1) + 1, 640);
  g_kept.y1 = clamp(int64_t(v.clipY1) + 1, 480);
}

// After a frame drawn with its pixels: its picture and what it was drawn from.
void keepBackdrop(int64_t frame) {
  // Dropped first, so that the early returns below cannot leave an older picture marked as usable.
  g_kept.valid = false;
  if (!glideDrawsPixels()) return;
  keptRect();
  GrLfbInfo_t info{};
  info.size = sizeof info;
  if (!grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_ANY, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info))
    return;
  const int w = std::max(0, g_kept.x1 - g_kept.x0), h = std::max(0, g_kept.y1 - g_kept.y0);
  // Stored as tightly packed rows of 16-bit pixels. The copy goes row by row because the buffer's
  // stride may be wider than the rectangle.
  g_kept.pixels.resize(size_t(w) * size_t(h));
  const auto* base = static_cast<const uint8_t*>(info.lfbPtr);
  for (int y = 0; y < h; ++y)
    std::memcpy(g_kept.pixels.data() + size_t(y) * w,
                base + size_t(g_kept.y0 + y) * info.strideInBytes + size_t(g_kept.x0) * 2, size_t(w) * 2);
  grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER);
  g_kept.frame = frame;
  g_kept.scene = g_sceneGeneration;
  g_kept.script = scriptGeneration();
  g_kept.textures = glideTextureGeneration();
  viewKey(g_kept.view);
  std::memcpy(g_kept.palette, PaletteRgb32, sizeof g_kept.palette);
  // Set last, once the pixels and all their keys are in place.
  g_kept.valid = true;
}

// The kept picture back into the back buffer; false (nothing written) when the buffer cannot be
// locked.
bool putBackdropBack() {
  // Uses the rectangle saved with the picture, not the current view; the caller has already
  // checked with keptMatches that the view is the same.
  GrLfbInfo_t info{};
  info.size = sizeof info;
  if (!grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info))
    return false;
  const int w = std::max(0, g_kept.x1 - g_kept.x0), h = std::max(0, g_kept.y1 - g_kept.y0);
  auto* base = static_cast<uint8_t*>(info.lfbPtr);
  for (int y = 0; y < h; ++y)
    std::memcpy(base + size_t(g_kept.y0 + y) * info.strideInBytes + size_t(g_kept.x0) * 2,
                g_kept.pixels.data() + size_t(y) * w, size_t(w) * 2);
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  return true;
}

// Moving the generation on also makes any key taken before this call fail the comparison.
void forgetBackdrop() {
  ++g_sceneGeneration;
  g_kept.valid = false;
}

void createCars() {
  // -1 marks every slot unusable until its object exists, so the early return below leaves no car
  // to draw.
  for (int32_t& m : menuScene.carModels) m = -1;
  if (!menuScene.placements || menuScene.placementBytes < 4) {
    logPrintf("Menu scene: no car placements\n");
    return;
  }
  // Eleven records at most, as many as the count says and the file holds.
  uint32_t count = le32(menuScene.placements);
  // The file is a 4-byte count followed by 20-byte records. A file of 224 bytes holds (224 - 4) /
  // 20 = 11, whatever larger count it claims.
  uint32_t inFile = (menuScene.placementBytes - 4) / 20;
  uint32_t n = count < inFile ? count : inFile;
  if (n > MENU_CAR_OBJECTS) n = MENU_CAR_OBJECTS;
  size_t meshWords = menuScene.meshBytes / 4;
  // Remembered so that FreeMenuScene can tell whether the world's pool is still the one these
  // objects belong to.
  g_carPool = worldObjectPool;
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = menuScene.placements + 4 + 20 * i;
    // The first word is the mesh's offset counted in 32-bit words, not bytes, because it is added
    // to a uint32_t pointer. The second is the model number that DrawMenuCar searches for. The
    // other 12 bytes of the record are not read.
    uint32_t offset = le32(r), type = le32(r + 4);
    ObjectHandle& h = MenuCarObjects[i];
    h = ObjectHandle{};
    // The same point LoadMenuScene aims the camera at, so the car stands in the middle of the
    // view.
    h.x = h.y = h.z = 1000;
    if (!menuScene.meshes || !meshFileCheck(menuScene.meshes, meshWords, offset)) {
      logPrintf("Menu scene: car record %u has no usable mesh\n", i);
      continue;
    }
    // A nonzero result means failure. The null object then keeps both drawing and freeing away
    // from this slot.
    if (QU_CREATEOBJECT(&h, menuScene.meshes + offset, 0, 0, 0, -1, 0) != 0) {
      h.object = nullptr;
      logPrintf("Menu scene: no world object for car record %u\n", i);
      continue;
    }
    // Kind 1: the car meshes take their pages from texture file 1.
    h.object->kind = 1;
    // Written only after the object was created, so a model of 0 or more implies a live object.
    menuScene.carModels[i] = int32_t(type);
  }
}

}  // namespace

// Fills 65536 bytes, with the source colour as row and the destination as column. Source 0 is
// transparent: row 5, column 9 gives 5, while row 0, column 9 gives 9.
void FillBlendTable(uint8_t* table) {
  for (int s = 0; s < 256; ++s)
    for (int d = 0; d < 256; ++d) table[s * 256 + d] = uint8_t(s ? s : d);
}

// A sheet is 256 bytes wide with four 64x64 tiles per row, so a row of tiles takes 256 * 64 =
// 16384 bytes. Tile 85 is column 1 of row 21, at offset 64 + 344064. Tile numbers run on across
// pages, 16 to a page.
void CopyMenuTextureTile(uint8_t* dstSheet, int dstTile, const uint8_t* srcSheet, int srcTile) {
  uint8_t* d = dstSheet + (dstTile % 4) * 64 + (dstTile / 4) * 16384;
  const uint8_t* s = srcSheet + (srcTile % 4) * 64 + (srcTile / 4) * 16384;
  for (int line = 0; line < 64; ++line) std::memcpy(d + line * 256, s + line * 256, 64);
}

// Loads the files one after another into the aligned block and uploads each page, recording its id
// by running number in pageTable and by kind in TextureIdTable. Returns -1 when there is no block,
// a file is missing or empty, or the pages run out; the last two also stop the loop, but pages
// already uploaded stay listed. A failed read is only logged, and its pages are still uploaded.
int LoadMenuTextures() {
  if (!menuScene.textures) return -1;
  menuScene.pageCount = 0;
  menuScene.pageTable[0] = 0;
  uint8_t tfx[kTfxBytes];
  std::memset(tfx, 0, sizeof tfx);
  bool tfxRead = fileReadAt("levels\\canada\\canada.tfx", tfx, kTfxBytes, 0) == 1;
  if (!tfxRead) logPrintf("Menu scene: levels\\canada\\canada.tfx is missing or short\n");
  uint8_t* dest = menuScene.textures;
  int result = 0;
  for (int file = 0; file < MENU_TEXTURE_FILES; ++file) {
    const char* path = kTextureFiles[file];
    uint32_t size = fileSize(path);
    if (size < 1) {
      logPrintf("Menu scene: texture file %s is missing or empty\n", path);
      result = -1;
      break;
    }
    if (size > kFileCut) size = kFileCut;
    // Rounds up, so 70000 bytes take two pages.
    uint32_t pages = (size + kPageBytes - 1) / kPageBytes;
    // The block has room for 29 pages: a file that passes it loads what fits, later files none.
    uint32_t room = uint32_t(MENU_TEXTURE_PAGES - menuScene.pageCount);
    bool full = pages > room;
    if (full) {
      pages = room;
      size = room * kPageBytes;
    }
    if (size > 0 && fileReadAt(path, dest, size, 0) != 1)
      logPrintf("Menu scene: texture file %s cannot be read whole\n", path);
    // The unread rest of a partial last page is zero: the block is not cleared.
    if (size % kPageBytes) std::memset(dest + size, 0, kPageBytes - size % kPageBytes);
    // Tiles 85 to 88 all lie in page 5 of the sheet, so the file must have at least six pages. The
    // patch has to come before the upload loop, which passes these bytes on.
    if (file == 0 && tfxRead && pages > 5)
      for (int t = 0; t < 4; ++t) CopyMenuTextureTile(dest, 85 + t, tfx, t);
    for (uint32_t p = 0; p < pages; ++p) {
      int32_t id = texUploadPage(dest);
      menuScene.pageTable[menuScene.pageCount] = id;
      // Pages beyond the row's width are still uploaded and listed in pageTable; without this test
      // they would overwrite the next kind's row.
      if (p < TEXTURE_PAGES_PER_KIND) TextureIdTable[file * TEXTURE_PAGES_PER_KIND + p] = id;
      dest += kPageBytes;
      ++menuScene.pageCount;
    }
    if (full) {
      logPrintf("Menu scene: texture pages beyond %d are left out (%s)\n", MENU_TEXTURE_PAGES, path);
      result = -1;
      break;
    }
  }
  // The closing zero sits after the last page, so pageTable needs one entry more than
  // MENU_TEXTURE_PAGES.
  menuScene.pageTable[menuScene.pageCount] = 0;
  return result;
}

int LoadMenuShadeTable() {
  if (!menuScene.shadeTable) return 0;
  menuScene.blendTable = menuScene.shadeTable + kPageBytes;
  if (fileReadAt("levels\\canada\\canada.SHD", menuScene.shadeTable, kPageBytes, 0) != 1) {
    logPrintf("Menu scene: levels\\canada\\canada.SHD is missing or short\n");
    // A failed read may leave part of the table filled, so it is reset to one known state, with
    // every entry 0.
    std::memset(menuScene.shadeTable, 0, kPageBytes);
  }
  FillBlendTable(menuScene.blendTable);
  // scriptLoad receives this list, so it must be filled before the animation is loaded.
  menuScene.tableList[0] = reinterpret_cast<DrawWord>(menuScene.shadeTable);
  menuScene.tableList[1] = reinterpret_cast<DrawWord>(menuScene.blendTable);
  menuScene.tableList[2] = 0;
  return 0;
}

// Can be called on a scene that was only partly loaded. The car objects go first because they were
// created from meshes held in the scene's memory group, and the script is freed before the group
// that holds its animation data.
void FreeMenuScene() {
  // Objects go back to the pool they came from, while that pool still exists.
  for (ObjectHandle& h : MenuCarObjects) {
    if (h.object && g_carPool && worldObjectPool == g_carPool) QU_FREEOBJECT(&h);
    h = ObjectHandle{};
  }
  g_carPool = nullptr;
  scriptFree();
  if (menuScene.group >= 0) memFreeGroup(menuScene.group);
  menuScene = MenuSceneState{};
  forgetBackdrop();
}

// Shows the loading text, then reads everything the two drawing functions need. Missing pieces are
// logged and left out, so the cars can work without the backdrop and the reverse. Only a missing
// memory group ends the load early.
void LoadMenuScene() {
  if (menuScene.group >= 0 || scriptGroup >= 0) FreeMenuScene();
  menuScene = MenuSceneState{};
  forgetBackdrop();

  // Clear, swap, clear: both the buffer being shown and the one drawn next start out black.
  grBufferClear(0, 255, 0);
  grBufferSwap(0);
  grBufferClear(0, 255, 0);

  const uint8_t* palette = MenuPalette;
  if (palette) gfxSetPalette(palette);
  const char* loading = MenuLoadingText();
  if (loading) {
    int slot = GameFonts[7];
    // Centred on x = 320: a text 100 wide starts at 270.
    fontPrint(loading, slot, 320 - fontTextWidth(loading, slot) / 2, 186);
  }
  // Flipped before the file reads below, so the text is on screen while they run.
  FlipMenuScreen();
  if (palette) texBuildRgb332(palette);

  menuScene.group = memCreateGroup("Menu Scene");
  if (menuScene.group < 0) {
    logPrintf("Menu scene: no memory group\n");
    return;
  }
  void* tex = memAlloc(menuScene.group, kTextureBlockBytes);
  void* tables = memAlloc(menuScene.group, kTableBlockBytes);
  menuScene.textures = tex ? alignedTo64k(tex) : nullptr;
  menuScene.shadeTable = tables ? alignedTo64k(tables) : nullptr;

  menuScene.playList = readWhole("marvolin\\data\\default.psq", &menuScene.playListBytes);
  // Too short for one entry counts as no play list, so StepMenuBackdrop can rely on at least one
  // entry when the pointer is set.
  if (menuScene.playList && menuScene.playListBytes < kPlayEntryBytes) {
    logPrintf("Menu scene: the play list holds no entry\n");
    menuScene.playList = nullptr;
    menuScene.playListBytes = 0;
  }
  backdropEntry = 0;
  backdropCounter = 0;
  menuScene.animation = readWhole("marvolin\\data\\test.pfm", &menuScene.animationBytes);

  LoadMenuTextures();
  LoadMenuShadeTable();
  // Needs the page ids and the table list, so it has to follow the two loads above.
  if (menuScene.animation)
    menuScene.frameCount = scriptLoad(menuScene.animation, menuScene.animationBytes, menuScene.pageTable,
                                      size_t(menuScene.pageCount), menuScene.tableList);
  if (menuScene.frameCount < 0 && menuScene.animation) logPrintf("Menu scene: the backdrop cannot be played\n");
  backdropTimer = 0;

  menuScene.placements = readWhole("marvolin\\data\\menucar.plc", &menuScene.placementBytes);
  menuScene.meshes = reinterpret_cast<uint32_t*>(readWhole("marvolin\\data\\menucar.msh", &menuScene.meshBytes));

  if (worldCamera) {
    int32_t w, h;
    menuSize(&w, &h);
    WorldCamera& c = *worldCamera;
    // Only x and the target last: DrawMenuCar replaces y and z from its zoom on each draw.
    c.x = 1000.0;
    c.y = 1100.0;
    c.z = 800.0;
    c.targetX = c.targetY = c.targetZ = 1000;
    c.rollSource = 0;
    c.centreX = w / 2;
    c.horizontalFactor = 1.0;
    createCars();
  } else {
    logPrintf("Menu scene: no world, no cars\n");
  }
}

// Turns the car by yawStep and draws it with its centre moved to sx, sy. Returns 1 when a list was
// executed and 0 when there was nothing to draw. The turn is kept in the car's handle, so repeated
// calls make it spin.
int DrawMenuCar(int32_t model, int32_t yawStep, double zoom, int32_t sx, int32_t sy) {
  if (!worldCamera || !worldVisible) return 0;
  int found = -1, firstUsable = -1;
  for (int i = 0; i < MENU_CAR_OBJECTS; ++i) {
    if (!MenuCarObjects[i].object || menuScene.carModels[i] < 0) continue;
    if (firstUsable < 0) firstUsable = i;
    if (menuScene.carModels[i] == model) {
      found = i;
      break;
    }
  }
  // An unknown model falls back to the first usable car instead of leaving the place empty.
  if (found < 0) found = firstUsable;
  if (found < 0) return 0;
  // A zoom that puts the camera outside 32 bits has no integer position.
  if (!std::isfinite(zoom) || zoom == 0) return 0;
  // The camera moves along a fixed line through the target at 1000, its distance shrinking as zoom
  // grows: zoom 1 gives y 1240 and z 540, zoom 2 gives 1120 and 770.
  double cy = 1000.0 + 240.0 / zoom, cz = 1000.0 - 460.0 / zoom;
  if (!(std::fabs(cy) < 2147483647.0) || !(std::fabs(cz) < 2147483647.0)) return 0;

  int32_t w, h;
  menuSize(&w, &h);
  // The offset is measured from the screen's centre: with a 640 wide mode, sx = 320 gives 0.
  setView(worldDrawList, sx - w / 2, sy - h / 2);
  worldCamera->y = double(int32_t(cy));
  worldCamera->z = double(int32_t(cz));

  ObjectHandle& car = MenuCarObjects[found];
  car.angle2 += yawStep;
  // One subtraction is enough for steps up to 3600: 3590 + 20 becomes 10. Negative angles are not
  // wrapped.
  if (car.angle2 >= 3600) car.angle2 -= 3600;
  QU_MOVEOBJECT(&car);
  // The visible list is replaced by this one car, so no other world object is rendered.
  worldVisible[0] = car.object;
  worldCamera->visibleCount = 1;
  DrawList list = worldRenderScene();
  // setView stored the list pointer from before rendering; the view must hold the returned one
  // when it is executed.
  worldMainView.drawList = list;
  if (!list) return 0;
  drawListExecute(&worldMainView);
  return 1;
}

// Draws the backdrop frame chosen by backdropEntry and backdropCounter. It reads and resets the
// counter but does not advance it. Returns 1 when a frame was put into the back buffer, 0 without
// a play list or a frame.
int StepMenuBackdrop() {
  PollMenuSound();
  if (!menuScene.playList) return 0;
  uint32_t entries = menuScene.playListBytes / kPlayEntryBytes;
  if (backdropEntry < 0 || uint32_t(backdropEntry) >= entries) backdropEntry = 0;
  const uint8_t* e = menuScene.playList + kPlayEntryBytes * uint32_t(backdropEntry);
  int64_t first = le32(e), count = le32(e + 4);
  // Computed in 64 bits because the file's values are unsigned 32-bit; a sum above INT32_MAX is
  // treated below as no frame.
  int64_t frame = first + backdropCounter;
  // The entry changes for later calls, while this call keeps its frame: with first 100, count 3
  // and counter 3 it still asks for frame 103. Only after the last entry is frame 0 used instead.
  if (backdropCounter >= count) {
    backdropCounter = 0;
    if (uint32_t(++backdropEntry) >= entries) {
      backdropEntry = 0;
      frame = 0;
    }
  }
  DrawList list = frame <= INT32_MAX ? scriptBuildFrame(int32_t(frame)) : nullptr;
  setView(list, 0, 0);
  if (!list) {
    // No frame: clear as the frame's first command would, so no old picture stays.
    grBufferClear(PaletteRgb32[0], 255, 0xFFFF);
    return 0;
  }
  // putBackdropBack comes last because it writes to the buffer; if it fails, the frame is drawn in
  // full below.
  if (g_kept.on && keptMatches(frame) && glideDrawsPixels() && putBackdropBack()) {
    // The list is still executed, with pixel output off, so that its commands are issued as in a
    // full draw. The switch must be turned back afterwards, or later drawing would leave no
    // pixels.
    glideSkipPixels(true);
    drawListExecute(&worldMainView);
    glideSkipPixels(false);
    ++g_kept.reuses;
    return 1;
  }
  drawListExecute(&worldMainView);
  // Read back at once, before a car or menu text is drawn over the backdrop and becomes part of
  // the kept picture.
  if (g_kept.on) keepBackdrop(frame);
  return 1;
}

void SetMenuBackdropReuse(bool on) {
  // Starts from an empty record, so switching in either direction drops the kept picture and sets
  // the reuse count to 0.
  g_kept = KeptBackdrop{};
  g_kept.on = on;
}
int32_t MenuBackdropReuses() { return g_kept.reuses; }
