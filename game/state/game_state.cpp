/*
 * Defines the storage behind the header's globals, the 8-bit screen and the sprite rectangles.
 */
#include "game/state/game_state.h"

constinit GameState gameState;

uint8_t overlayBuffer[SCREEN_BUFFER_WIDTH * SCREEN_BUFFER_HEIGHT];

const SpriteRect SystemSpriteRects[5] = {
    {236, 0, 20, 20}, {236, 20, 20, 20}, {236, 40, 20, 20}, {236, 60, 20, 20}, {153, 190, 61, 58}};
