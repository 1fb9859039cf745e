// The files a race reads: the track's palette, tables, picture, placements, meshes, textures,
// paths, the cars' placements and meshes, the effect pages, the race fonts and the panel pictures.
// Every reader returns 0 when done, or the program's exit code after its failure line; the load
// step that called it ends the program with that code. LoadLevelFiles (the loader's) reads them
// in order behind the loading screen.
#pragma once
#include <cstdint>

#include "engine/core/mem.h"
#include "game/state/race_state.h"  // raceTrack
#include "game/state/sections.h"

// One file read whole into the race group, at its aligned address.
struct RaceFileBlock {
  uint8_t* data = nullptr;
  uint32_t size = 0;
};

// One placement as the loader parsed it; later load steps edit the rows in place.
constexpr uint32_t PLC_RECORD_BYTES = 20;
// Placement coordinates and mesh vertices beyond this (either sign) lie outside the world (the
// ground grid spans 51200 units) and are refused: every later sum of them fits 32 bits.
constexpr int32_t WORLD_COORDINATE_LIMIT = 1 << 24;

// The texture block: slots 0 track, 1 cars, 2..7 effects, 8 the empty page, on 64 KB boundaries.
constexpr int TEXTURE_SLOTS = 9;
constexpr uint32_t TEXTURE_PAGE_BYTES = 65536;
constexpr uint32_t CAR_TEXTURE_BYTES = 393216;
constexpr uint32_t MAX_SLOT_PAGES = 32;  // one row of the engine's texture id table
constexpr int PANEL_PICTURES = 8;

// The race files' globals in one record, so that a test puts them back at once (levelFilesState =
// LevelFilesState{}); the code uses them by the names below.
struct LevelFilesState {
  MemGroupId raceGroup = -1;  // the race memory group, -1 outside a race

  // Track names (set by SetTrackNames from the track number).
  char trackDirectory[16] = "CANADA\\";
  char trackBaseName[16] = "CANADA";
  char trackShortName[16] = "MOOSEJAW";

  RaceFileBlock levelColFile{}, levelPanFile{}, levelShdFile{}, levelTabFile{}, levelPosFile{};
  RaceFileBlock levelMeshFile{}, carMeshFile{}, rawFontFile{};
  uint8_t* trackPicture = nullptr;  // group 0 (fileLoad); 846-byte header, then 320 x 200
  uint32_t trackPictureSize = 0;

  PlacementRecord* levelPlacements = nullptr;
  int32_t levelPlacementCount = 0;
  PlacementRecord* carPlacements = nullptr;
  int32_t carPlacementCount = 0;

  uint8_t* textureBlock = nullptr;  // the texture block (its slots above)
  uint8_t* TextureSlots[TEXTURE_SLOTS] = {};
  uint32_t TextureSizes[TEXTURE_SLOTS] = {};
  uint32_t TextureOffsets[TEXTURE_SLOTS] = {};  // from the block's start

  // Race font slots by family (yellow, pos, speed) and size (small, normal, high); -1 unloaded.
  int32_t raceFontSlots[3][3] = {{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}};
  RaceFileBlock panelPictures[PANEL_PICTURES]{};
};
extern LevelFilesState levelFilesState;
inline auto& raceGroup = levelFilesState.raceGroup;
inline auto& trackDirectory = levelFilesState.trackDirectory;
inline auto& trackBaseName = levelFilesState.trackBaseName;
inline auto& trackShortName = levelFilesState.trackShortName;
inline auto& levelColFile = levelFilesState.levelColFile;
inline auto& levelPanFile = levelFilesState.levelPanFile;
inline auto& levelShdFile = levelFilesState.levelShdFile;
inline auto& levelTabFile = levelFilesState.levelTabFile;
inline auto& levelPosFile = levelFilesState.levelPosFile;
inline auto& levelMeshFile = levelFilesState.levelMeshFile;
inline auto& carMeshFile = levelFilesState.carMeshFile;
inline auto& rawFontFile = levelFilesState.rawFontFile;
inline auto& trackPicture = levelFilesState.trackPicture;
inline auto& trackPictureSize = levelFilesState.trackPictureSize;
inline auto& levelPlacements = levelFilesState.levelPlacements;
inline auto& levelPlacementCount = levelFilesState.levelPlacementCount;
inline auto& carPlacements = levelFilesState.carPlacements;
inline auto& carPlacementCount = levelFilesState.carPlacementCount;
inline auto& textureBlock = levelFilesState.textureBlock;
inline auto& TextureSlots = levelFilesState.TextureSlots;
inline auto& TextureSizes = levelFilesState.TextureSizes;
inline auto& TextureOffsets = levelFilesState.TextureOffsets;
inline auto& raceFontSlots = levelFilesState.raceFontSlots;
inline auto& panelPictures = levelFilesState.panelPictures;

// Minimum lengths the readers index into.
constexpr uint32_t COL_BYTES = 776;
constexpr uint32_t TABLE_BYTES = 65536;
constexpr uint32_t TRACK_PICTURE_BYTES = 846 + 320 * 200;

int ReadRaceFile(const char* path, uint32_t alignment, uint32_t minBytes, RaceFileBlock* out);
// A placement file already read: count and records with size checks, rows in the race group.
int ParsePlacementFile(const char* path, const RaceFileBlock& file, PlacementRecord** rows,
                       int32_t* count);
int ReadPlacementFiles();
int LoadMeshes();  // also checks every placement's mesh against its file
int LoadTextures();
void CopyTextureTile(uint8_t* destBase, int32_t destTile, const uint8_t* sourceBase, int32_t sourceTile);
// Byte offset of tile n in pages of 256-byte rows.
uint32_t TileOffset(uint32_t tile);
int ReadScenePaths();  // the .POS, checked against the placement count
int LoadRaceFonts();
void UnloadRaceFonts();
int LoadPanelPictures();
// The track picture (.PIC) into trackPicture, at least TRACK_PICTURE_BYTES.
int ReadTrackPicture();
// Forgets every pointer into the race group (the group itself is freed by the caller).
void ForgetLevelFiles();

// The track file name for a suffix such as ".COL".
void TrackFilePath(char* out, int size, const char* suffix);
