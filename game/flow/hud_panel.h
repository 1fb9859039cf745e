// What the heads-up display reads of the panel layout: the panel size, the layout rows and the
// sprite groups cut from the panel pictures (null handles draw nothing).
#pragma once
#include <cstdint>

#include "engine/gfx2d/sprite.h"

extern int32_t PanelSize;  // 0 small, 1 normal, 2 high
extern const int32_t HudOffsets[3][8];
extern const int32_t HudPositions[3][28];
// Rectangles {x, y, width, height} of the panel pictures by panel size.
extern const int32_t PanelRects[3][36][4];

extern SpriteRecord* PanelTop[5];
extern SpriteRecord* PanelRow[9];
extern SpriteRecord* PanelTriple[3];
extern SpriteRecord* PanelFrames[4];
extern SpriteRecord* PanelSigns[16];
extern SpriteRecord* PanelSmallTiles[10];
extern SpriteRecord* PanelTinyTiles[12];
extern SpriteRecord* PanelBar[1];
extern SpriteRecord* PanelBarHigh[1];
extern SpriteRecord* PanelMark[1];
extern SpriteRecord* SystemDials[3];
