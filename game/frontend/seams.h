// Calls across the front end's parts (shell and media services, page input and drawing, menu
// manager and pages, menu scene and script player) that are not all built yet. Each has its
// owner's name and a neutral result in seams.cpp; the real one replaces it and leaves that file.
#pragma once
#include <cstdint>

#include "game/frontend/menu.h"
#include "game/frontend/pages.h"
#include "game/frontend/scene.h"
#include "game/frontend/script.h"

// Page callbacks of every front-end page: the key filter (0 = let the manager act) and the
// per-frame update.
int32_t MenuPageInput(uint8_t key, int8_t action);
void MenuPageUpdate();
// The five numbered menu callbacks and their table (callback n is entry n - 1).
void ConfirmQuit(int32_t argument, int8_t action);
void ConfirmStartRace(int32_t argument, int8_t action);
void OpenNetworkGame(int32_t argument, int8_t action);
void ConfirmRestoreSettings(int32_t argument, int8_t action);
void ConfirmResetGhosts(int32_t argument, int8_t action);
extern MenuCallback const MenuCallbacks[5];
// Media services: feed the sound output while menu sounds are on; present the frame.
void PollMenuSound();
void FlipMenuScreen();
// Menu sounds play and the output is fed.
extern int32_t soundOn;
// The menus' 64 KB colour-combination table.
extern const uint8_t* MenuColourTable;

// What the scene reads of the shell's state: the menu palette (768 bytes), the colour-combination
// table (64 KB), the 640 x 400 menu screen and the menus' display size.
const uint8_t* MenuPaletteBytes();
const uint8_t* MenuColourTableBytes();
uint8_t* MenuScreenPixels();
void MenuDisplaySize(int32_t* width, int32_t* height);
// Pages: the loading text of the current menu language.
const char* MenuLoadingText();
