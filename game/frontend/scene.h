// The menus' moving 3D pictures: the turning car of the car pages (one engine object per
// placement of menucar.plc, drawn alone by the world pass) and the backdrop animation played from
// the play list default.psq through the script player. LoadMenuScene loads both; FreeMenuScene
// releases every block, the car objects and the script player's group.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/world/world.h"

constexpr int MENU_CAR_OBJECTS = 11;
constexpr int MENU_TEXTURE_FILES = 8;
constexpr int MENU_TEXTURE_PAGES = 29;  // room of the texture block

// Entry i belongs to placement record i; an entry without an object draws nothing.
extern ObjectHandle MenuCarObjects[MENU_CAR_OBJECTS];

// Backdrop play-list position (the menu page update advances the counter) and time accumulator.
extern double backdropTimer;
extern int32_t backdropEntry;
extern int32_t backdropCounter;

// Loads the scene; a scene still held is freed first. Missing or short files leave their part out
// with a log line.
void LoadMenuScene();
// 0, or -1 when a texture file is missing or empty or the block is full (pages so far stay).
int LoadMenuTextures();
// One 64 x 64 tile between sheets 256 texels wide; tile t at (t mod 4) x 64 + (t / 4) x 16384.
void CopyMenuTextureTile(uint8_t* dstSheet, int dstTile, const uint8_t* srcSheet, int srcTile);
// 0; the shade table (zero when its file is short) and the colour-combination table after it.
int LoadMenuShadeTable();
// [s x 256 + d] = s, and d for s = 0 (colour 0 of a source is transparent).
void FillBlendTable(uint8_t* table);
// Draws car `model` turned by yawStep tenths of a degree with its centre at (sx, sy); 1 when a
// draw list ran, 0 when nothing was drawn.
int DrawMenuCar(int32_t model, int32_t yawStep, double zoom, int32_t sx, int32_t sy);
// Feeds the sound and draws the current backdrop frame; 1 when a list ran, 0 when not.
int StepMenuBackdrop();
// Releases the scene's blocks, the car objects and the script player's group.
void FreeMenuScene();

// Whether a backdrop frame, once drawn, is shown again from the picture kept of it for as long as
// everything it is drawn from stays the same (its frame of the flight, the scene, the palette, the
// board's textures, the view): its drawing calls still run, writing no pixel, and the kept picture
// goes back where they would have drawn. The same pixels either way. On in a window (the flight
// moves 17 times a second, the menus are drawn 36 times), off headless unless asked for.
void SetMenuBackdropReuse(bool on);
// Backdrop frames shown from the kept picture since the last SetMenuBackdropReuse (tests).
int32_t MenuBackdropReuses();

// Scene state, for the shell and tests.
struct MenuSceneState {
  int32_t group = -1;        // memory group of the scene's blocks, -1 none
  uint8_t* playList = nullptr;         // default.psq, 12-byte entries
  uint32_t playListBytes = 0;
  uint8_t* animation = nullptr;        // test.pfm
  uint32_t animationBytes = 0;
  int32_t frameCount = -1;   // scriptLoad's result
  uint8_t* placements = nullptr;       // menucar.plc
  uint32_t placementBytes = 0;
  uint32_t* meshes = nullptr;          // menucar.msh
  uint32_t meshBytes = 0;
  uint8_t* textures = nullptr;         // first 64 KB boundary of the texture block
  uint8_t* shadeTable = nullptr;       // first 64 KB boundary of the table block
  uint8_t* blendTable = nullptr;       // shadeTable + 65536
  int32_t pageCount = 0;
  int32_t pageTable[MENU_TEXTURE_PAGES + 1] = {};  // texture id per loaded page, then 0
  DrawWord tableList[3] = {};     // shade table, colour-combination table, 0
  int32_t carModels[MENU_CAR_OBJECTS] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};  // type code of each usable record, -1 none
};
extern MenuSceneState menuScene;
