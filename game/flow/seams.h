// Calls of the game frame and the race simulation into flow parts that are not built yet (loader,
// leaving, network race messages, race set-up, drawing, cameras, pause menu, positioned sound).
// Each has its owner's name and a neutral result; the real one replaces it and leaves this file.
#pragma once
#include <cstdint>

#include "game/flow/race_state.h"
#include "game/flow/race_view.h"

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
void LayoutPanel();
void SelectViewLayout();  // the panel size from the view size and split screen
void ResetRaceState();
void StartPlacementAnimations();
void LoadGhost();
void RestoreGamePalette();

// Network race messages.
void netSendCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReceiveCarStates(NetSession* session, CarRecord* cars, BodyRecord* bodies);
void netReadyBarrier(NetSession* session);  // may move the phase from 2 to 3
void netStartBarrier(NetSession* session);  // may move the phase from 3 to 4

// Race set-up. ResetRaceClock sets the clock origin and clears the cars' times.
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
int SetRaceGraphicsMode();
// The chase camera's projection for the world camera placed over a car.
void ChaseCameraProjection(int32_t car, int32_t* xScale, int32_t* yScale, double* nearDistance);

// View size changes of the in-race keys.
void SetupViewports();
void RelayoutPanel();
