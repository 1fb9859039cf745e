// Calls across the front end's parts (shell and media services, menu manager and pages, menu
// scene and script player) that are not all built yet. Each has a neutral result; the owner's
// real definition replaces it and leaves this file.
#pragma once
#include <cstdint>

// Shell and media services.
void PollMenuSound();   // feeds the sound output while sound is on
void FlipMenuScreen();  // presents the frame
// What the scene reads of the shell's state: the menu palette (768 bytes), the colour-combination
// table (64 KB), the 640 x 400 menu screen and the menus' display size.
const uint8_t* MenuPaletteBytes();
const uint8_t* MenuColourTableBytes();
uint8_t* MenuScreenPixels();
void MenuDisplaySize(int32_t* width, int32_t* height);

// Pages: the loading text of the current menu language.
const char* MenuLoadingText();
