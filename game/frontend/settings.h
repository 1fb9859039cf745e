// The front end's copy of the race-setup record: its defaults, its loading at every front-end
// entry and the car models the car pages offer.
#pragma once
#include <cstdint>

#include "game/state/race_setup.h"

// The copy the menus edit in place: all zero at program start.
extern RaceSetupRecord frontEndSetup;
// ResetSettingsOf on the front end's copy.
void ResetSettings();
// The record loading of every front-end entry: defaults, default menu positions and best times,
// then the file when it is version 31 (a short one replaces only the bytes it holds), checked,
// then normalised (view size for the menus, the difficulty held to what is unlocked).
void LoadFrontEndSetup();

// The car models the car pages offer (ascending, without the locked ones) and their count.
extern int32_t SelectableCars[CAR_MODEL_COUNT];
extern int32_t SelectableCarCount;
// Rebuilds the list from the record's progress and lowers carChoice into it.
void RebuildSelectableCars(RaceSetupRecord& rec);
