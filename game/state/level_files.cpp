#include "game/state/level_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/world/world.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "platform/host/files.h"

constinit LevelFilesState levelFilesState;

namespace {

constexpr const char* kCarDirectory = "CARS\\";
// Without a trailing separator: the font paths add their own, and the messages name them.
constexpr const char* kFontDirectory = "FONTS";
constexpr const char* kCarPlacementPath = "CARS\\CARS.PLC";

// Effect slots in reading order with their file names (the dark-smoke slot reads SMOKE again).
struct EffectSlot {
  int slot;
  const char* name;
};
constexpr EffectSlot kEffects[] = {{3, "LIGHT"}, {4, "SMOKE"}, {5, "SMOKE"},
                                   {6, "BOOM"},  {7, "EXSMOKE"}, {2, "DIVSPR"}};

// Tile patches per track: destination tile <- source tile of the track's .TFX.
struct TilePatch {
  uint16_t dest, source;
};
std::vector<TilePatch> patchesFor(int track) {
  std::vector<TilePatch> p;
  auto run = [&](int d0, int s0, int n) {
    for (int i = 0; i < n; ++i) p.push_back({uint16_t(d0 + i), uint16_t(s0 + i)});
  };
  switch (track) {
    case 0: run(85, 0, 4); break;
    case 1:
      run(172, 0, 4); run(180, 4, 4);
      p.insert(p.end(), {{74, 8}, {82, 9}, {91, 10}, {97, 11}, {136, 12}, {171, 13}});
      break;
    case 2:
      p.insert(p.end(), {{0, 0}, {40, 1}});
      run(22, 2, 14);
      p.insert(p.end(), {{47, 16}, {37, 17}, {38, 18}, {39, 19}});
      break;
    case 3:
      p.push_back({166, 0});
      run(85, 1, 19);
      p.insert(p.end(), {{155, 20}, {156, 21}});
      break;
    case 4: p.insert(p.end(), {{29, 0}, {30, 1}, {31, 2}, {35, 3}, {32, 4}, {33, 5}, {34, 6}}); break;
    case 5: p.insert(p.end(), {{75, 0}, {152, 1}, {127, 2}, {128, 3}, {71, 4}, {72, 5}, {73, 6}, {74, 7}}); break;
    case 6: run(32, 0, 3); break;
    default: break;
  }
  return p;
}

uint32_t readU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

int readFailed(const char* path) {
  logPrintf("Error while trying to read %s\n", path);
  return 1;
}

// The length of an open file without seeking: a seek to the end and back makes the stream read
// the file's last block for nothing. Beyond 4 GB counts as 4 GB - 1, which no reader accepts.
uint32_t streamLength(FILE* f) {
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || st.st_size < 0) return 0;
  return uint64_t(st.st_size) > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(st.st_size);
}

// Reads the whole of an open file into dest (at least n bytes); the stream's own buffer is left out.
bool readWhole(FILE* f, uint8_t* dest, uint32_t n) {
  if (n == 0) return true;
  std::setvbuf(f, nullptr, _IONBF, 0);
  return std::fread(dest, 1, n, f) == n;
}

// A whole file in memory group 0, as fileLoad gives it, but opened once; null when missing,
// empty or unreadable.
uint8_t* loadWhole(const char* path) {
  FILE* f = fsOpen(path, "rb");
  if (!f) return nullptr;
  const uint32_t n = streamLength(f);
  auto* block = n ? static_cast<uint8_t*>(memAlloc(MEM_DEFAULT_GROUP, n)) : nullptr;
  if (block && !readWhole(f, block, n)) {
    memFree(MEM_DEFAULT_GROUP, block);
    block = nullptr;
  }
  std::fclose(f);
  return block;
}

// A file kept open from the texture layout pass to its read.
struct OpenFile {
  FILE* f = nullptr;
  uint32_t length = 0;
  ~OpenFile() {
    if (f) std::fclose(f);
  }
};

int openLength(const char* path, OpenFile* out) {
  out->f = fsOpen(path, "rb");
  if (!out->f) return readFailed(path);
  out->length = streamLength(out->f);
  return 0;
}

// Reads at most `limit` bytes of an open file into dest (the rest of the slot stays zero).
int readInto(const char* path, OpenFile& file, uint8_t* dest, uint32_t limit) {
  if (!readWhole(file.f, dest, std::min(file.length, limit))) return readFailed(path);
  return 0;
}

uint32_t roundPages(uint64_t bytes) {
  return uint32_t((bytes + TEXTURE_PAGE_BYTES - 1) / TEXTURE_PAGE_BYTES * TEXTURE_PAGE_BYTES);
}

}  // namespace

void TrackFilePath(char* out, int size, const char* suffix) {
  std::snprintf(out, size_t(size), "LEVELS\\%s%s%s", trackDirectory, trackBaseName, suffix);
}

namespace {

// ReadRaceFile with the name its failure line shows.
int readRaceFileAs(const char* path, const char* shown, uint32_t alignment, uint32_t minBytes, RaceFileBlock* out) {
  *out = {};
  FILE* f = fsOpen(path, "rb");
  if (!f) return readFailed(shown);
  const uint32_t length = streamLength(f);
  // A file shorter than what its readers index ends like a missing one.
  if (length < minBytes) {
    std::fclose(f);
    return readFailed(shown);
  }
  const uint32_t extra = alignment > 1 ? alignment - 1 : 0;
  uint8_t* block = static_cast<uint8_t*>(memAlloc(raceGroup, length + extra + (length == 0)));
  if (!block) {
    std::fclose(f);
    FatalOutOfMemory();
  }
  uint8_t* data = block;
  if (alignment > 1) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(block);
    data = block + ((alignment - a % alignment) % alignment);
  }
  const bool read = readWhole(f, data, length);
  std::fclose(f);
  if (!read) return readFailed(shown);
  out->data = data;
  out->size = length;
  return 0;
}

}  // namespace

int ReadRaceFile(const char* path, uint32_t alignment, uint32_t minBytes, RaceFileBlock* out) {
  return readRaceFileAs(path, path, alignment, minBytes, out);
}

int ParsePlacementFile(const char* path, const RaceFileBlock& file, PlacementRecord** rows,
                       int32_t* count) {
  *rows = nullptr;
  *count = 0;
  if (file.size < 4) return readFailed(path);
  const uint32_t n = readU32(file.data);
  if (n > MAX_PLACEMENTS || uint64_t(file.size) < 4 + uint64_t(PLC_RECORD_BYTES) * n) {
    logPrintf("%s: %u placements do not fit\n", path, n);
    return readFailed(path);
  }
  auto* out = static_cast<PlacementRecord*>(memCalloc(raceGroup, uint32_t(sizeof(PlacementRecord) * (n + 1))));
  if (!out) FatalOutOfMemory();
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = file.data + 4 + PLC_RECORD_BYTES * i;
    out[i].meshOffset = readU32(r);
    out[i].type = readU32(r + 4);
    out[i].x = int32_t(readU32(r + 8));
    out[i].y = int32_t(readU32(r + 12));
    out[i].z = int32_t(readU32(r + 16));
    for (const int32_t v : {out[i].x, out[i].y, out[i].z})
      if (int64_t(v) > WORLD_COORDINATE_LIMIT || int64_t(v) < -int64_t(WORLD_COORDINATE_LIMIT)) {
        logPrintf("%s: placement %u lies outside the world\n", path, i);
        return readFailed(path);
      }
  }
  *rows = out;
  *count = int32_t(n);
  return 0;
}

int ReadPlacementFiles() {
  char path[96];
  TrackFilePath(path, sizeof path, ".PLC");
  RaceFileBlock level, cars;
  if (int rc = ReadRaceFile(path, 0, 4, &level)) return rc;
  if (int rc = ParsePlacementFile(path, level, &levelPlacements, &levelPlacementCount)) return rc;
  // The race reads the track's placements through the shared names.
  Placements = levelPlacements;
  placementCount = levelPlacementCount;
  if (int rc = ReadRaceFile(kCarPlacementPath, 0, 4, &cars)) return rc;
  return ParsePlacementFile(kCarPlacementPath, cars, &carPlacements, &carPlacementCount);
}

namespace {

// A placement whose mesh begins inside the words of a mesh at a lower offset (the lowest such
// offset, its first placement), -1 for none. Meshes are changed in place (the road pieces are
// recentred, the world sets drawing types), so placements may share a mesh only whole.
int32_t meshInsideAnother(const uint32_t* words, size_t fileWords, const PlacementRecord* rows, int32_t count) {
  struct Span {
    uint32_t offset;
    uint64_t end;
  };
  std::vector<Span> spans;
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t at = rows[i].meshOffset;
    spans.push_back({at, at + uint64_t(at < fileWords ? meshSpan(words + at, fileWords - at) : 0)});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.offset < b.offset; });
  uint64_t reach = 0;  // the farthest end of the meshes at lower offsets
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k > 0 && spans[k].offset == spans[k - 1].offset) continue;  // one mesh, shared whole
    // The lowest such offset names the fault: a mesh read from there may reach over the next ones.
    if (spans[k].offset < reach)
      for (int32_t i = 0; i < count; ++i)
        if (rows[i].meshOffset == spans[k].offset) return i;
    reach = std::max(reach, spans[k].end);
  }
  return -1;
}

}  // namespace

int LoadMeshes() {
  char level[96], cars[96];
  TrackFilePath(level, sizeof level, ".MSH");
  std::snprintf(cars, sizeof cars, "%sCARS.MSH", kCarDirectory);
  if (int rc = ReadRaceFile(level, 4, 0, &levelMeshFile)) return rc;
  if (int rc = ReadRaceFile(cars, 4, 0, &carMeshFile)) return rc;
  // Every placement's mesh must lie inside its file: the builders and the world read them in place.
  struct List {
    const char* path;
    const RaceFileBlock& file;
    const PlacementRecord* rows;
    int32_t count;
  };
  for (const List& l : {List{level, levelMeshFile, levelPlacements, levelPlacementCount},
                        List{cars, carMeshFile, carPlacements, carPlacementCount}}) {
    const auto* words = reinterpret_cast<const uint32_t*>(l.file.data);
    auto unusable = [&](int32_t i) {
      logPrintf("%s: the mesh of placement %d is not usable\n", l.path, int(i));
      return 1;
    };
    for (int32_t i = 0; i < l.count; ++i) {
      if (!meshFileCheck(words, l.file.size / 4, l.rows[i].meshOffset)) return unusable(i);
      const Mesh* mesh = words + l.rows[i].meshOffset;
      const int32_t* v = meshVertices(mesh);
      for (uint64_t k = 0; k < 3 * uint64_t(meshVertexCount(mesh)); ++k)
        if (int64_t(v[k]) > WORLD_COORDINATE_LIMIT || int64_t(v[k]) < -int64_t(WORLD_COORDINATE_LIMIT)) {
          logPrintf("%s: the mesh of placement %d lies outside the world\n", l.path, int(i));
          return 1;
        }
    }
    if (const int32_t i = meshInsideAnother(words, l.file.size / 4, l.rows, l.count); i >= 0) return unusable(i);
  }
  return 0;
}

uint32_t TileOffset(uint32_t tile) { return (tile & ~3u) * 4096u + (tile % 4u) * 64u; }

void CopyTextureTile(uint8_t* destBase, int32_t destTile, const uint8_t* sourceBase, int32_t sourceTile) {
  uint8_t* d = destBase + TileOffset(uint32_t(destTile));
  const uint8_t* s = sourceBase + TileOffset(uint32_t(sourceTile));
  for (int row = 0; row < 64; ++row) std::memcpy(d + row * 256, s + row * 256, 64);
}

int LoadTextures() {
  char trackTex[96], carTex[96], effect[TEXTURE_SLOTS][64] = {};
  TrackFilePath(trackTex, sizeof trackTex, ".TEX");
  std::snprintf(carTex, sizeof carTex, "%sCARS.TEX", kCarDirectory);
  // Layout pass; the files stay open for the read pass.
  OpenFile trackFile, carFile, effectFiles[TEXTURE_SLOTS];
  if (int rc = openLength(trackTex, &trackFile)) return rc;
  const uint32_t trackCap = (raceTrack == 5 ? MAX_SLOT_PAGES : 16) * TEXTURE_PAGE_BYTES;
  if (int rc = openLength(carTex, &carFile)) return rc;
  TextureSizes[0] = std::min(roundPages(uint64_t(trackFile.length)), trackCap);
  TextureSizes[1] = CAR_TEXTURE_BYTES;
  TextureOffsets[0] = 0;
  TextureOffsets[1] = TextureSizes[0];
  uint64_t next = roundPages(uint64_t(TextureOffsets[1]) + TextureSizes[1]);
  for (const EffectSlot& e : kEffects) {
    std::snprintf(effect[e.slot], sizeof effect[e.slot], "GENERAL\\%s.TFX", e.name);
    if (int rc = openLength(effect[e.slot], &effectFiles[e.slot])) return rc;
    TextureSizes[e.slot] = std::min(effectFiles[e.slot].length, MAX_SLOT_PAGES * TEXTURE_PAGE_BYTES);
    TextureOffsets[e.slot] = uint32_t(next);
    next = roundPages(next + TextureSizes[e.slot]);
  }
  // The empty page gets a size of its own, so that the name-texture page is uploaded.
  TextureOffsets[8] = uint32_t(next);
  TextureSizes[8] = TEXTURE_PAGE_BYTES;
  const uint64_t total = next + TEXTURE_PAGE_BYTES;

  uint8_t* raw = static_cast<uint8_t*>(memCalloc(raceGroup, uint32_t(total + TEXTURE_PAGE_BYTES)));
  if (!raw) FatalOutOfMemory();
  const uintptr_t a = reinterpret_cast<uintptr_t>(raw);
  textureBlock = raw + (TEXTURE_PAGE_BYTES - a % TEXTURE_PAGE_BYTES) % TEXTURE_PAGE_BYTES;
  for (int s = 0; s < TEXTURE_SLOTS; ++s) TextureSlots[s] = textureBlock + TextureOffsets[s];

  // Read pass.
  if (int rc = readInto(trackTex, trackFile, TextureSlots[0], TextureSizes[0])) return rc;
  if (int rc = readInto(carTex, carFile, TextureSlots[1], CAR_TEXTURE_BYTES)) return rc;
  for (const EffectSlot& e : kEffects)
    if (int rc = readInto(effect[e.slot], effectFiles[e.slot], TextureSlots[e.slot], TextureSizes[e.slot])) return rc;

  // Tile patches; a missing .TFX only leaves the textures unpatched.
  char tfxPath[96];
  TrackFilePath(tfxPath, sizeof tfxPath, ".TFX");
  uint8_t* tfx = loadWhole(tfxPath);
  if (!tfx) return 0;
  const uint32_t tfxLen = memBlockSize(MEM_DEFAULT_GROUP, tfx);
  constexpr uint32_t kTileSpan = 63 * 256 + 64;  // first to last byte of a tile, plus one
  for (const TilePatch& p : patchesFor(raceTrack)) {
    if (uint64_t(TileOffset(p.source)) + kTileSpan > tfxLen ||
        uint64_t(TileOffset(p.dest)) + kTileSpan > TextureSizes[0]) {
      logPrintf("%s: tile %u to %u left out\n", tfxPath, unsigned(p.source), unsigned(p.dest));
      continue;
    }
    CopyTextureTile(TextureSlots[0], p.dest, tfx, p.source);
  }
  memFree(0, tfx);
  return 0;
}

int ReadScenePaths() {
  char path[96];
  TrackFilePath(path, sizeof path, ".POS");
  if (int rc = ReadRaceFile(path, 4, uint32_t(4 * levelPlacementCount), &levelPosFile)) return rc;
  // Entries whose path leaves the file are dropped: the scenery animation walks them in place.
  auto* words = reinterpret_cast<int32_t*>(levelPosFile.data);
  const int64_t total = levelPosFile.size / 4;
  for (int32_t i = 0; i < levelPlacementCount; ++i) {
    const int32_t e = words[i];
    if (e == -1) continue;
    const int64_t at = int64_t(i) + e;
    bool ok = e >= 0 && at + 2 <= total;
    if (ok) {
      const int64_t n = words[at], cur = words[at + 1];
      ok = n >= 1 && cur >= 0 && cur <= n && at + 2 + 6 * n <= total;
    }
    if (!ok) {
      logPrintf("%s: the path of placement %d leaves the file\n", path, int(i));
      words[i] = -1;
    }
  }
  return 0;
}

int LoadRaceFonts() {
  static const char* kFonts[9] = {"%s\\yellow_s.qft", "%s\\pos_s.qft", "%s\\speed_s.qft",
                                  "%s\\yellow.qft",   "%s\\pos.qft",   "%s\\speed.qft",
                                  "%s\\yellow_h.qft", "%s\\pos_h.qft", "%s\\speed_h.qft"};
  char path[96];
  std::snprintf(path, sizeof path, "%s\\VANTREL.FNT", kFontDirectory);
  if (int rc = ReadRaceFile(path, 0, 0, &rawFontFile)) return rc;
  for (int i = 0; i < 9; ++i) {
    std::snprintf(path, sizeof path, kFonts[i], kFontDirectory);
    const int slot = fontLoad(path, 0);
    if (slot == -1) {
      logPrintf("Cannot get a font handle\n");
      // The line above names no file: the next one does (it is the one the terminal shows).
      logPrintf("%s is missing or damaged\n", path);
      return 255;
    }
    raceFontSlots[i % 3][i / 3] = slot;
  }
  return 0;
}

void UnloadRaceFonts() {
  for (auto& family : raceFontSlots)
    for (int32_t& slot : family) {
      if (slot >= 0) fontUnload(slot);
      slot = -1;
    }
}

int LoadPanelPictures() {
  static const char* kFiles[PANEL_PICTURES] = {"s_pangfx.pic", "n_pangfx.pic", "h_pan1.pic", "h_pan2.pic",
                                               "s_signs.pic",  "n_signs.pic",  "h_signs.pic", "pokal.pic"};
  static const char* kNames[PANEL_PICTURES] = {"S_PANGFX.PIC", "N_PANGFX.PIC", "H_PAN1.PIC", "H_PAN2.PIC",
                                               "S_SIGNS.PIC",  "N_SIGNS.PIC",  "H_SIGNS.PIC", "POKAL.PIC"};
  for (int i = 0; i < PANEL_PICTURES; ++i)
    if (int rc = readRaceFileAs(kFiles[i], kNames[i], 0, 846, &panelPictures[i])) return rc;
  return 0;
}

int ReadTrackPicture() {
  char path[96];
  TrackFilePath(path, sizeof path, ".PIC");
  trackPicture = loadWhole(path);
  trackPictureSize = trackPicture ? memBlockSize(MEM_DEFAULT_GROUP, trackPicture) : 0;
  if (!trackPicture || trackPictureSize < TRACK_PICTURE_BYTES) {
    if (trackPicture) memFree(0, trackPicture);
    trackPicture = nullptr;
    logPrintf("Error while loading %s\n", path);
    return 1;
  }
  return 0;
}

void ForgetLevelFiles() {
  for (RaceFileBlock* b : {&levelColFile, &levelPanFile, &levelShdFile, &levelTabFile, &levelPosFile,
                           &levelMeshFile, &carMeshFile, &rawFontFile})
    *b = {};
  for (RaceFileBlock& b : panelPictures) b = {};
  if (trackPicture) memFree(0, trackPicture);
  trackPicture = nullptr;
  trackPictureSize = 0;
  trackPaletteFile = nullptr;
  worldShadeTable = nullptr;
  levelPlacements = carPlacements = nullptr;
  levelPlacementCount = carPlacementCount = 0;
  Placements = nullptr;
  placementCount = 0;
  textureBlock = nullptr;
  for (int s = 0; s < TEXTURE_SLOTS; ++s) {
    TextureSlots[s] = nullptr;
    TextureSizes[s] = TextureOffsets[s] = 0;
  }
}
