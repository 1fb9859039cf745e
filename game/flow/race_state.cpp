/*
 * Defines the shared race state: player rows, network session, set-up record, pause and notice
 * flags, name tags and track palette. Pointers start null and the plain flags at zero.
 */
#include "game/flow/race_state.h"

PlayerRecord* PlayerRecords = nullptr;
NetSession netSession{};
RaceSetupRecord raceSetup{};
int32_t cdTrackPlaying = 0;
int32_t soundEffectsOn = 0;

int32_t racePaused = 0;
int32_t confirmKind = 0;
int32_t questionOpen = 0;
int32_t restartDelay = 0;
int32_t quitDelay = 0;
int32_t netNotice = 0;
int32_t noticePlayer = 0;
int32_t raceEndRequest = 0;
int32_t raceRestart = 0;
int32_t championshipRetries = 0;

int32_t hostQuitTimer = 0;
int32_t hostRestartTimer = 0;
int32_t noticeShown[PLAYER_ROWS] = {};

ObjectHandle* carNameTags[MAX_CARS] = {};
const uint8_t* trackPaletteFile = nullptr;
