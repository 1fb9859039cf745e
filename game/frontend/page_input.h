// The menus' page input: the key filter, the hidden words and the confirmations.
#pragma once
#include <cstdint>

#include "game/frontend/menu.h"

int32_t MenuPageInput(uint8_t key, int8_t action);
void CheckCheatWords();
extern const char* const CheatWords[8];
void ConfirmQuit(int32_t argument, int8_t action);
void ConfirmStartRace(int32_t argument, int8_t action);
void OpenNetworkGame(int32_t argument, int8_t action);
void ConfirmRestoreSettings(int32_t argument, int8_t action);
void ConfirmResetGhosts(int32_t argument, int8_t action);
extern MenuCallback const MenuCallbacks[5];
// The display reopen after the network dialog (the display's open; tests may make it fail).
extern int (*frontEndReopenDisplay)();
void CommitMenuChoices();
// The title confirmation's rebuild: locked models out, car pages' limits, choices lowered.
void RebuildMenuCars();
