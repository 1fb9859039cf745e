// Calls across the front end's parts that are not all built yet (shell and media services, page
// input and drawing, menu manager and pages, menu scene and script player). Each has its owner's
// name and a neutral result; the real one replaces it and leaves seams.cpp.
#pragma once
#include <cstdint>

#include "game/frontend/menu.h"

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
