// Race-wide flags and values that the race simulation reads and writes, each with its writer.
// Defined in game/flow/seams.cpp until the life cycle, the loader and the race frame own them.
#pragma once
#include <cstdint>

// Race-control flags (life cycle and race frame).
extern int32_t racePaused;         // pause menu: 1 while the local player has paused
extern int32_t restartDelay;       // in-race keys: frames since a restart was asked for
extern int32_t leaveRequested;     // set when the race is to be left
extern int32_t splitCollapsed;     // race frame: 1 once split screen shows one view
extern int32_t finishBannerTimer[2];  // race frame: per viewport, -1 idle
extern int32_t tvCameraIndex;      // race frame: the TV camera in use
extern int32_t tvSwitchCounter;
extern int32_t netNotice;          // network messages: 3 = the host reported an elimination
extern int32_t noticePlayer;       // the car that notice names

// Race values from the race-setup record (loader).
extern int32_t raceTrack;      // 0..6
extern int32_t raceMode;       // 0 championship, 1 single race, 2 time trial, 3 pursue
extern int32_t raceCup;        // 0..3
extern int32_t raceLanguage;   // 0 English, 1 German, 2 Italian, 3 Spanish, 4 Swedish, 5 French
extern int32_t raceSplitScreen;
extern int32_t raceGhost;      // ghost option
extern int32_t netRole;        // 2 local game, 3 host, 4 client
extern int32_t startGridOrder[11];  // grid place of each car
extern double trackBestTotal;  // best total time of the track, from the record

// Race-wide values of the race set-up.
extern double LapRecord;
extern int32_t CarsInRace;
extern int32_t outCarCount;

// Player rows (loader); until the loader lays PlayerRecord down these answer for car i.
int32_t PlayerKind(int32_t car);     // 0 local human, 1 computer, 2 remote human
int32_t PlayerModel(int32_t car);    // 0..10
int32_t PlayerGearbox(int32_t car);  // 0 manual, 1 automatic
const char* PlayerName(int32_t car);
// Viewport rectangle of player row i: left, top, right, bottom (right and bottom exclusive).
void PlayerViewport(int32_t row, int32_t out[4]);
// The chase camera's projection for the world camera placed over a car.
void ChaseCameraProjection(int32_t car, int32_t* xScale, int32_t* yScale, double* nearDistance);

// Calls into the race frame and positioned sound.
uint32_t PlayPositionedSound(int32_t bank, int32_t group, int32_t sample, int32_t loops, int32_t volume,
                             int32_t rate, int32_t priorityBias, float x, float z);
int32_t GameFontSlot(int32_t font);  // font slot of game font 0..7, -1 when not loaded
int32_t RaceScreenWidth();
int SetRaceGraphicsMode();
void ResetRaceClock();

// Game utilities.
double WrapAngle(double angle);               // into [0, 2 pi) by steps of 6.2831853071796
double WrapValue(double value, double period);  // into [0, period)
