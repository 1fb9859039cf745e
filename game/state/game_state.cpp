#include "game/state/game_state.h"

uint32_t appClock = 0;
int32_t appReopening = 0;

int32_t CheatFlags[CHEAT_FLAG_COUNT] = {};

uint8_t overlayBuffer[SCREEN_BUFFER_WIDTH * SCREEN_BUFFER_HEIGHT];
int32_t screenWidth = 0;
int32_t screenHeight = 0;
int32_t gameMemGroup = -1;
const uint8_t* gameColourTable = nullptr;
uint8_t* SystemPicture = nullptr;
uint8_t* SystemPicture2 = nullptr;
uint8_t* SystemPalette = nullptr;
SpriteRecord* CornerSprites[4] = {};
SpriteRecord* SystemBigSprite = nullptr;
int32_t GameFonts[GAME_FONT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};

const SpriteRect SystemSpriteRects[5] = {
    {236, 0, 20, 20}, {236, 20, 20, 20}, {236, 40, 20, 20}, {236, 60, 20, 20}, {153, 190, 61, 58}};
const SpriteRect* currentSpriteRects = nullptr;
