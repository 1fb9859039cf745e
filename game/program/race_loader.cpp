/*
 * Turns the saved race settings into a checked record, spreads that record over the race's globals
 * and player rows, then reads the level's files behind a loading screen with a progress bar.
 * ReadRaceSetup has to run before LoadLevelFiles, because it picks the track and its names. Both
 * expect the race group, the work block and the player rows to be allocated already, as LoadStep1
 * does. The work block holds the bar's artwork between progress calls, and FreeRaceFiles releases
 * the group at the end.
 */
#include "game/program/race_loader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/cdaudio/cdaudio.h"
#include "engine/core/file.h"
#include "engine/core/log.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/world/world.h"
#include "game/program/game.h"
#include "game/sim/placements.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/panels.h"
#include "game/view/race_view.h"
#include "game/view/screen.h"
#include "platform/host/files.h"

// The row is the cup and the column the round, both from 0: cup 2, round 3 is track 1. The zeros
// that fill up the shorter rows are still valid track numbers.
const int32_t ChampionshipTracks[4][7] = {
    {0, 1, 2, 3, 4, 0, 0}, {3, 2, 0, 4, 1, 5, 0}, {4, 3, 5, 1, 0, 2, 6}, {5, 0, 4, 6, 2, 1, 3}};
// Indexed by track; used when the CD setting is 0, and capped at the disc's track count.
const int32_t DefaultCdTracks[7] = {2, 3, 4, 5, 6, 6, 7};
const TrackNames TrackNameTable[7] = {{"CANADA\\", "CANADA", "MOOSEJAW"},   {"USA\\", "USA", "GOLDRUSH"},
                                      {"CARIB\\", "CARIB", "SNAKEISL"},     {"BRAZIL\\", "BRAZIL", "LOSTRUIN"},
                                      {"AUSTRIA\\", "AUSTRIA", "YODELPEA"}, {"ICELAND\\", "ICELAND", "CAPETHOR"},
                                      {"JAPAN\\", "JAPAN", "TOKYOBUL"}};
// Same order as TrackNameTable, so one track number indexes both.
const char* const TrackDisplayNames[7] = {"MOOSEJAW FALLS", "GOLD RUSH", "SNAKE ISLAND", "LOST RUINS",
                                          "YODEL PEAKS",    "CAPE THOR", "TOKYO BULLET"};
const char* const LoadingTexts[6] = {"LOADING", "LADE...", "CARICAMENTO", "CARGANDO", "LADDAR", "CHARGEMENT"};

// A track outside 0..6 leaves the previous names standing. snprintf cuts a name to its buffer and
// still terminates it.
void SetTrackNames() {
  if (raceTrack < 0 || raceTrack > 6) return;
  const TrackNames& t = TrackNameTable[raceTrack];
  std::snprintf(trackDirectory, sizeof trackDirectory, "%s", t.directory);
  std::snprintf(trackBaseName, sizeof trackBaseName, "%s", t.base);
  std::snprintf(trackShortName, sizeof trackShortName, "%s", t.shortName);
}

namespace {

// One correction: the field's name, its value and what it becomes.
bool fix(int32_t& field, bool bad, int32_t to, const char* what) {
  // The caller has already worked out the test and the replacement from the old value. The bool
  // result adds 0 or 1 to the caller's count.
  if (!bad) return false;
  // Logged before the assignment, while the field still holds the rejected value.
  logPrintf("Race set-up: %s %d taken as %d\n", what, int(field), int(to));
  field = to;
  return true;
}

// Looks at the last byte alone, so a short name with a stray final byte is also changed and
// counted.
bool terminate(char* text, int size, const char* what) {
  if (text[size - 1] == 0) return false;
  logPrintf("Race set-up: %s ended\n", what);
  text[size - 1] = 0;
  return true;
}

}  // namespace

// The order matters: the car count comes first because the split-screen rule and the grid loop
// depend on it.
int CorrectRaceSetup(RaceSetupRecord& r) {
  int n = 0;
  n += fix(r.carCount, r.carCount < 1 || r.carCount > GRID_SLOTS, std::clamp(r.carCount, 1, GRID_SLOTS), "car count");
  // Split screen needs two cars. A value of 5 becomes 0 with one car; with four cars it passes
  // here and the next line makes it 1.
  n += fix(r.twoPlayer, r.twoPlayer != 0 && r.carCount < 2, 0, "split screen");
  n += fix(r.twoPlayer, r.twoPlayer != 0 && r.twoPlayer != 1, 1, "split screen");
  n += fix(r.difficulty, r.difficulty < 0 || r.difficulty > 3, 0, "cup");
  n += fix(r.track, r.track < 0 || r.track > 6, 0, "track");
  n += fix(r.viewSize, r.viewSize < 0 || r.viewSize > 3, 0, "view size");
  n += fix(r.sfxVolume, r.sfxVolume < 0 || r.sfxVolume > 10, std::clamp(r.sfxVolume, 0, 10), "SFX volume");
  // A record never committed holds role 0, which would wait for players for ever.
  n += fix(r.netRole, r.netRole < NET_ROLE_LOCAL || r.netRole > NET_ROLE_CLIENT, NET_ROLE_LOCAL, "network role");
  for (int p = 0; p < 2; ++p) {
    n += fix(r.controls[p], r.controls[p] < 0 || r.controls[p] > 3, 0, "input");
    n += fix(r.autoAccel[p], r.autoAccel[p] != 0 && r.autoAccel[p] != 1, 1, "auto-accelerate");
  }
  bool seen[GRID_SLOTS] = {};
  bool permutation = true;
  // Grid rows at or beyond the car count are not checked, as the set-up copies just the rows below
  // it.
  for (int i = 0; i < r.carCount; ++i) {
    n += fix(r.gridModel[i], r.gridModel[i] < 0 || r.gridModel[i] > 10, 0, "model");
    // An unknown kind becomes 1, a computer car. This has to precede the gearbox rule below, which
    // tests the corrected kind.
    n += fix(r.gridKind[i], r.gridKind[i] < 0 || r.gridKind[i] > 2, 1, "kind");
    n += fix(r.gridGearbox[i], r.gridGearbox[i] != 0 && r.gridGearbox[i] != 1, 1, "gearbox");
    // Computer drivers leave the gears to the automatic gearbox (it also backs them out).
    n += fix(r.gridGearbox[i], r.gridKind[i] == 1 && r.gridGearbox[i] == 0, 1, "computer car's gearbox");
    // Distinct slots of the grid's eight; a championship of fewer than six cars uses back slots.
    const int32_t g = r.gridOrder[i];
    // The range tests come first so that seen is never indexed out of bounds.
    if (g < 0 || g >= GRID_SLOTS || seen[g]) permutation = false;
    else seen[g] = true;
  }
  // One bad entry discards the whole order: three cars with 5, 5, 7 start as 0, 1, 2. It counts as
  // a single change.
  if (!permutation) {
    logPrintf("Race set-up: grid order taken in car order\n");
    for (int i = 0; i < r.carCount; ++i) r.gridOrder[i] = i;
    ++n;
  }
  for (int i = 0; i < GRID_SLOTS; ++i) n += terminate(r.gridName[i], NAME_BYTES, "a driver name");
  n += terminate(r.name2, NAME_BYTES, "a driver name");
  n += terminate(r.reserved19B, NAME_BYTES, "a player name");
  n += terminate(r.reserved1AA, NAME_BYTES, "a player name");
  for (BestTimeTable& t : r.bestTimes)
    for (auto& initials : t.initials) n += terminate(initials, 4, "best-time initials");
  return n;
}

// Both failure returns come before raceSetup is touched, so a failed read leaves the previous
// record and globals as they were.
int ReadRaceSetup() {
  static const char* kFile = "skd_win.mvl";
  uint8_t bytes[RACE_SETUP_BYTES] = {};
  if (const RaceSetupRecord* unsaved = UnsavedRaceSetup()) {
    // The front end could not write its choices: they are taken from memory, not from an older
    // file (or none).
    raceSetupWrite(*unsaved, bytes);
  } else {
    FILE* f = fsOpen(kFile, "rb");
    if (!f) {
      logPrintf("Error while trying to read %s\n", kFile);
      return 1;
    }
    // At most the record's bytes; a short file leaves the rest zero and is corrected below.
    const size_t length = std::min<size_t>(fileStreamLength(f), RACE_SETUP_BYTES);
    // An empty file skips the read and is no error: the record is then all zeros and goes through
    // the correction.
    const size_t got = length ? std::fread(bytes, 1, length, f) : 0;
    std::fclose(f);
    if (got != length) {
      logPrintf("LOAD ERROR\n");
      return 1;
    }
  }
  // Cleared first so that no field can keep a value from the previous race.
  raceSetup = RaceSetupRecord{};
  raceSetupParse(bytes, RACE_SETUP_BYTES, raceSetup);
  // Must precede the table look-ups below, which index by cup and track without checks of their
  // own.
  CorrectRaceSetup(raceSetup);
  RaceSetupRecord& r = raceSetup;

  // The correction does not cover the mode; a value outside 0..3 keeps the current raceMode.
  if (r.gameMode >= 0 && r.gameMode <= 3) raceMode = r.gameMode;
  // In mode 0 the record's track is a round of the cup: cup 1, round 2 gives track 0. In other
  // modes it is the track itself.
  raceTrack = raceMode == 0 ? ChampionshipTracks[r.difficulty][r.track] : r.track;
  SetTrackNames();
  raceSplitScreen = r.twoPlayer;
  viewSize = savedViewSize = r.viewSize;
  raceCameraPass = r.cameraFlag;
  raceSkidMarks = r.skidMarks;
  raceSmoke = r.smoke;
  netSession.role = r.netRole;
  raceCup = r.difficulty;
  raceGhost = r.ghostCar;
  raceObstacles = r.obstacles;
  raceCarCount = r.carCount;
  CarsInRace = r.carCount;
  hudLayoutSet = 1;
  // The ghost belongs to mode 2 alone, and mode 0 forces obstacles on whatever the record says.
  if (raceMode != 2) raceGhost = 0;
  if (raceMode == 0) raceObstacles = 1;

  const int32_t discTracks = int32_t(cdToc.trackCount);
  // 0 takes the track's default, so a default of 7 on a four-track disc plays 4. -1 draws at
  // random: 0.5 with ten tracks gives 0.5 * 10 + 1 = 6.
  if (r.cdTrack == 0) cdTrackPlaying = std::min(DefaultCdTracks[raceTrack], discTracks);
  else if (r.cdTrack == -1) cdTrackPlaying = int32_t(RandomUnit() * float(discTracks) + 1.0f);
  else cdTrackPlaying = r.cdTrack;

  soundSetup[0] = 6;
  soundSetup[1] = 100;
  // The record's 0..10 becomes 0..100, and 0 switches the effects off.
  raceSoundVolume = r.sfxVolume * 10;
  soundEffectsOn = raceSoundVolume != 0;

  int humans = 0;
  for (int i = 0; i < r.carCount; ++i) {
    PlayerRecord& p = PlayerRecords[i];
    p.model = r.gridModel[i];
    p.gearbox = r.gridGearbox[i];
    p.kind = r.gridKind[i];
    startGridOrder[i] = r.gridOrder[i];
    std::memcpy(p.name, r.gridName[i], NAME_BYTES);
    p.gearThreshold = 30;
    // Cleared for every car here; the loop below sets it again for the local players, so the two
    // loops cannot change places.
    p.autoAccel = 0;
    if (p.kind != 1) ++humans;
  }
  // Slot 0 alone, or slots 0 and 1 with split screen.
  for (int slot = 0; slot <= raceSplitScreen && slot < r.carCount; ++slot) {
    PlayerRecord& p = PlayerRecords[slot];
    std::memcpy(p.keys, r.keys[slot], 8);
    // Cup 3 exchanges the first two keys. The swap works on the player's copy, so the record keeps
    // the chosen order.
    if (raceCup == 3) std::swap(p.keys[0], p.keys[1]);
    p.input = r.controls[slot];
    p.autoAccel = r.autoAccel[slot];
  }
  // Needs the finished count: a second car that is not computer-driven also rules out the ghost.
  if (humans > 1) raceGhost = 0;
  viewportCount = raceSplitScreen + 1;
  // Overrides whatever language was read; 5 is also the entry LoadingScreen takes from
  // LoadingTexts.
  r.language = 5;
  // The race rules' texts (records, last lap) read the race language from here.
  raceLanguage = r.language;
  return 0;
}


// Set by LoadingScreen and read by LoadingProgress to scale the bar.
int32_t loadingTextWidth = 0;

namespace {
int32_t gameFont(int i) { return GameFonts[i]; }
}  // namespace

// Builds the screen in the overlay buffer, then leaves two versions of the bar in the work block,
// one above the other. LoadingProgress cuts from both, so those rows must survive until loading
// ends.
void LoadingScreen() {
  RestoreGamePalette();
  const int32_t W = std::min(screenWidth, SCREEN_BUFFER_WIDTH);
  if (trackPicture && trackPictureSize >= TRACK_PICTURE_BYTES) {
    const uint8_t* pic = trackPicture + 846;
    // Each picture pixel covers a 2 by 2 block: screen column 5, row 3 reads row 1, column 2,
    // which is offset 322.
    for (int y = 0; y < 400 && y < screenHeight; ++y)
      for (int x = 0; x < 640 && x < W; ++x) overlayBuffer[size_t(y) * size_t(W) + size_t(x)] = pic[(y / 2) * 320 + x / 2];
  }
  if (!raceWorkBlock || !levelPanFile.data) return;
  // The sprites go into the screen buffer; the table is put back afterwards, as the .PAN lives
  // in the race group.
  const uint8_t* savedTable = gfx2dColourTable;
  SetScreenBuffer();
  gfx2dColourTable = levelPanFile.data;
  gfxDirectFrameBuffer = 0;
  const int32_t H = screenHeight;
  const int32_t corners[4][2] = {{0, 0}, {W - 20, 0}, {0, H - 20}, {W - 20, H - 20}};
  for (int i = 0; i < 4; ++i) {
    // Sprite positions carry eight fraction bits, so pixel 620 is passed as 158720.
    const SpritePos pos{corners[i][0] * 256, corners[i][1] * 256};
    gfxDrawSprite(CornerSprites[i], &pos, nullptr);
  }
  // Panels and texts are composed on the work block, then blended onto the picture.
  gfxSetScreen(raceWorkBlock, SCREEN_BUFFER_WIDTH, SCREEN_BUFFER_WIDTH, SCREEN_BUFFER_HEIGHT, 8);
  gfx2dColourTable = gameColourTable;
  const char* name = TrackDisplayNames[std::clamp(raceTrack, 0, 6)];
  const char* loading = LoadingTexts[5];
  const int32_t w = fontTextWidth(name, gameFont(1));
  loadingTextWidth = fontTextWidth(loading, gameFont(1));
  // The panel list is emptied before and after use; otherwise the name's panel would be drawn
  // again with the bar's.
  panelClear();
  panelAdd(W / 3, 0, w, 18, 0);
  panelDrawAll(raceWorkBlock, SCREEN_BUFFER_WIDTH, SCREEN_BUFFER_HEIGHT);
  panelClear();
  fontPrint(name, gameFont(1), W / 3 + 13, 30);
  const uint8_t* pan = levelPanFile.data;
  for (int y = 0; y < screenHeight && y < SCREEN_BUFFER_HEIGHT; ++y)
    for (int x = 0; x < W; ++x) {
      uint8_t& d = overlayBuffer[size_t(y) * size_t(W) + size_t(x)];
      // The work pixel picks the table row and the screen pixel the column: 3 over 10 reads entry
      // 3 * 256 + 10 = 778.
      d = pan[size_t(raceWorkBlock[size_t(y) * SCREEN_BUFFER_WIDTH + size_t(x)]) * 256 + d];
    }
  // The name is on the screen by now; its remains must not be blended in with the bar.
  std::memset(raceWorkBlock, 0, RACE_WORK_BYTES);
  // The same pair of panels is laid out at 45 and at 95 with a different last argument, and the
  // text follows in font 3 above and font 1 below.
  panelAdd(W / 3, 0, loadingTextWidth, 45, 1);
  panelAdd(W / 3, 1, w, 45, 1);
  panelAdd(W / 3, 0, loadingTextWidth, 95, 0);
  panelAdd(W / 3, 1, w, 95, 0);
  panelDrawAll(raceWorkBlock, SCREEN_BUFFER_WIDTH, SCREEN_BUFFER_HEIGHT);
  panelClear();
  fontPrint(loading, gameFont(3), W / 3 + 13, 57);
  fontPrint(loading, gameFont(1), W / 3 + 13, 107);
  SetScreenBuffer();
  gfx2dColourTable = levelPanFile.data;
  const SpritePos bigPos{144 * 256, 1 * 256};
  gfxDrawSprite(SystemBigSprite, &bigPos, nullptr);
  // Draws the empty bar and presents the screen, so it needs the text width and both bands ready.
  LoadingProgress(0);
  gfxDirectFrameBuffer = 1;
  gfx2dColourTable = savedTable;
}

// Blending reads the pixels it replaces, so picture pixels are put back before the bar is blended
// at its new length.
void LoadingProgress(int32_t percent) {
  const int32_t W = std::min(screenWidth, SCREEN_BUFFER_WIDTH);
  if (trackPicture && trackPictureSize >= TRACK_PICTURE_BYTES) {
    // Columns 214..349 of the undoubled picture's rows (past 319 that reads on into the next row).
    const uint8_t* pic = trackPicture + 846;
    for (int y = 0; y <= 26; ++y)
      for (int x = 214; x <= 349 && x < W; ++x) overlayBuffer[size_t(y) * size_t(W) + size_t(x)] = pic[y * 320 + x];
  }
  if (raceWorkBlock && levelPanFile.data) {
    // A text width of 100 at 50 percent gives 120 * 50 / 100 * 1.19 = 71 pixels after truncation.
    const int32_t b = int32_t(double(loadingTextWidth + 20) * percent / 100 * 1.19);
    // The split column stays on the screen; the two halves meet without overlapping.
    const int32_t split = std::clamp(W / 3 + b, 0, W);
    // The done part comes from the upper band and the rest from the lower one; both land at row 4.
    BlendBlit8(raceWorkBlock, 0, 50, split, 75, overlayBuffer, 0, 4, levelPanFile.data, SCREEN_BUFFER_WIDTH, W);
    BlendBlit8(raceWorkBlock, split, 100, W, 125, overlayBuffer, split, 4, levelPanFile.data, SCREEN_BUFFER_WIDTH, W);
  }
  PresentOverlay();
}

// The work block and player rows live in the race group, so they go with it and their pointers are
// just cleared. Setting the group to -1 keeps a second call from freeing it again.
void FreeRaceFiles() {
  UnloadRaceFonts();
  ForgetLevelFiles();
  ForgetSections();
  if (raceGroup >= 0) memFreeGroup(raceGroup);
  raceGroup = -1;
  PlayerRecords = nullptr;
  raceWorkBlock = nullptr;
}

// Stops at the first file that fails and passes its code up. The .PAN and the picture come before
// LoadingScreen, which draws with them.
int LoadLevelFiles() {
  char path[96];
  TrackFilePath(path, sizeof path, ".COL");
  if (int rc = ReadRaceFile(path, 0, COL_BYTES, &levelColFile)) return rc;
  trackPaletteFile = levelColFile.data;
  TrackFilePath(path, sizeof path, ".PAN");
  if (int rc = ReadRaceFile(path, TABLE_BYTES, TABLE_BYTES, &levelPanFile)) return rc;
  if (int rc = ReadTrackPicture()) return rc;
  SetScreenBuffer();
  gfxScreenMode = {640, 480, 8, 1};
  // A failed mode change leaves the old mode in place; the files are loaded all the same.
  if (gfxSetMode() != 1) logPrintf("The loading screen's display mode could not be set\n");
  LoadingScreen();
  TrackFilePath(path, sizeof path, ".SHD");
  if (int rc = ReadRaceFile(path, TABLE_BYTES, TABLE_BYTES, &levelShdFile)) return rc;
  worldShadeTable = levelShdFile.data;
  TrackFilePath(path, sizeof path, ".TAB");
  if (int rc = ReadRaceFile(path, 256, TABLE_BYTES, &levelTabFile)) return rc;
  // The percentages run on through the later steps: up to 30 here, 34 to 70 in LoadStep2 and 75 to
  // 100 in LoadStep3.
  LoadingProgress(5);
  if (int rc = ReadPlacementFiles()) return rc;
  LoadingProgress(12);
  if (int rc = LoadMeshes()) return rc;
  LoadingProgress(18);
  if (int rc = LoadTextures()) return rc;
  LoadingProgress(25);
  if (int rc = ReadScenePaths()) return rc;
  if (int rc = LoadRaceFonts()) return rc;
  if (int rc = LoadPanelPictures()) return rc;
  LoadingProgress(30);
  return 0;
}
