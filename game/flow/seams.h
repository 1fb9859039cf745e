// Calls of the game frame into flow parts that are not built yet (loader, leaving, network race
// messages, race set-up, drawing, cameras, pause menu, HUD). Each has its owner's name and a
// neutral result; the real one replaces it and leaves this file.
#pragma once
#include <cstdint>

#include "game/flow/race_state.h"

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
void ClearDriveControls();
void CreateEffectPool();
void LayoutPanel();
void ResetRaceState();
void StartPlacementAnimations();
void LoadGhost();
void SetRaceGraphicsMode();
void RestoreGamePalette();
void SurfaceGridLoad(const char* path);

// Network race messages.
void netSendCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReceiveCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReadyBarrier(NetSession* session);  // may move the phase from 2 to 3
void netStartBarrier(NetSession* session);  // may move the phase from 3 to 4

// Race set-up.
extern int32_t CarsInRace;
void BuildLightConeMask();
void ResetRaceClock();

// Drawing, cameras, pause menu and HUD.
void PlaceCarObjects(int32_t car);
void UpdateChaseCamera();
void PresentFrame();
void DrawRaceFrame(double dt);
void DrawPauseMenu();
void DrawConfirmBox();
void UpdateWrongWay(int32_t car, double dt);
// The message's slot, -1 when none is free.
int32_t PostHudMessage(const char* text, int32_t durationTicks, int32_t blinkTicks, int32_t where);
