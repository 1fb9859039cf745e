// Calls of the game frame and the race simulation into flow parts that are not built yet (loader,
// leaving, network race messages, race set-up, drawing, cameras, pause menu, positioned sound).
// Each has its owner's name and a neutral result; the real one replaces it and leaves this file.
#pragma once
#include <cstdint>

#include "game/state/race_state.h"
#include "game/view/panel_layout.h"
#include "game/view/race_view.h"

// Race loader, one step per frame (race_steps.cpp). Step 3 puts a local game into phase 4.
void LoadStep1();
void LoadStep2();
void LoadStep3();
void LeaveRace();

// What the load steps build through later parts.
void CreateCars();  // calls AssignComputerCars
void CreateChaseCameras();
void LoadRaceSounds();
void CreateWorld();
void PrepareAnimPaths();
void InitComputerDrivers();
void CreateEffectPool();
void ResetRaceState();
void StartPlacementAnimations();
void LoadGhost();

// Network race messages (net_protocol.h).
void netSendCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReceiveCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReadyBarrier(NetSession* session);  // may move the phase from 2 to 3
void netStartBarrier(NetSession* session);  // may move the phase from 3 to 4
// Network race set-up, called by the menus' lobby and the race fade.
void netMsgReset();
int32_t netExchangeSetup(NetSession* session, RaceSetupRecord* setup);
void netFinishSetup(NetSession* session, RaceSetupRecord* setup);

// Race set-up. ResetRaceClock sets the clock origin and clears the cars' times.
void BuildLightConeMask();
void ResetRaceClock();

// Drawing, cameras, pause menu and HUD.
void DrawPauseMenu();
void DrawConfirmBox();
// The results pages and the end-of-race bookkeeping (ghost save, championship progress).
void DrawRaceResults();
void RaceResults();
// Rain strength of the weather (0 = none).
int32_t RainStrength();
