// The race set-up's own values, apart from its routines so that code reading them links alone.
#include "game/program/race_start.h"

int32_t ChampionshipPoints[MAX_CARS] = {};
int32_t ResultsTrack = 0;
uint32_t GhostVoice = 0;
uint8_t* LightConeMask = nullptr;
const char* const CarModelDirectories[11] = {"COMPACT", "ROADSTER", "OFFROAD", "COP",     "MUSCLE",  "SCHOOL",
                                             "VAN",     "BUBBLE",   "TRUCK",   "PICKUP",  "STOCKCAR"};
