// The heads-up display's panel: the size choice, the layout tables the HUD reads and the panel
// sprites cut from the panel pictures once per race (the size-dependent ones again when the view
// size changes mid-race).
#pragma once
#include <cstdint>

#include "engine/gfx2d/ops2d.h"

constexpr int PANEL_SIZES = 3;  // 0 small, 1 normal, 2 high
constexpr int PANEL_RECTS = 36;
constexpr int HUD_OFFSETS = 8;
constexpr int HUD_POSITIONS = 28;  // 14 x, y pairs

struct PanelRect {
  int32_t x, y, width, height;
};

extern const PanelRect PanelRects[PANEL_SIZES][PANEL_RECTS];
extern const int32_t HudOffsets[PANEL_SIZES][HUD_OFFSETS];
extern const int32_t HudPositions[PANEL_SIZES][HUD_POSITIONS];

extern int32_t PanelSize;  // 0 small, 1 normal, 2 high
extern int32_t HudStyle;   // the HUD message font, 7
// The rows of the current size.
extern const PanelRect* currentPanelRects;
extern const int32_t* currentHudOffsets;
extern const int32_t* currentHudPositions;

// A panel picture as loaded: 846-byte header, then rows of `pitch` pixels.
struct PanelPicture {
  const uint8_t* data;
  uint32_t size;
  int32_t pitch;
  const char* name;
};
// The current size's pictures.
extern PanelPicture panelPictureA, panelPictureB, signsPicture;

// The panel's sprites by group; a handle stays null when its cut failed.
struct PanelSpriteGroups {
  // Size-dependent (cut again by RelayoutPanel).
  SpriteRecord* PanelTop[5];
  SpriteRecord* PanelRow[9];
  SpriteRecord* PanelTriple[3];
  SpriteRecord* PanelFrames[4];
  SpriteRecord* PanelSigns[16];
  // Cut once per race.
  SpriteRecord* SystemColumn[6];
  SpriteRecord* SystemTiles[12];
  SpriteRecord* PanelSmallTiles[10];
  SpriteRecord* PanelTinyTiles[12];
  SpriteRecord* PanelBar[1];
  SpriteRecord* PanelBarHigh[1];
  SpriteRecord* PanelMark[1];
  SpriteRecord* SystemBanner[1];
  SpriteRecord* SystemIcon[1];
  SpriteRecord* SystemDials[3];
  SpriteRecord* TrophyRow0[3];
  SpriteRecord* TrophyRow1[3];
  SpriteRecord* TrophyRow2[3];
  SpriteRecord* TrophyRow3[3];
};
extern PanelSpriteGroups PanelSprites;
constexpr int PANEL_SPRITE_COUNT = 97;
constexpr int PANEL_SIZED_SPRITE_COUNT = 37;

// Panel size from viewSize and the split-screen flag; HudStyle and the current HudOffsets row.
void SelectViewLayout();
// Chooses the size and cuts every group (load step 3). Sprites of an earlier layout are freed first.
void LayoutPanel();
// Gives the size-dependent sprites the current size's images; their handles stay the same.
void RelayoutPanel();
// Frees every panel sprite.
void FreePanelSprites();
