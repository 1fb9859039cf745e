// Calls of the game frame and the race step into race-simulation parts not built yet, with the
// state those parts own. Each has its owner's name and a neutral result; the real one replaces it.
#pragma once
#include <cstdint>

// Per-car routines of the game frame: they work on currentCar.
void RestartCar();
void EmitCarEffects();
void UpdateRainZoneFlags();
void EmitExhaustSmoke();
void EmitTurboBurst();
void EmitTurboFlames();

void TickCarsAndWorld();
void UpdateEffectObjects();
void AnimateSceneryObjects();
void DrawGhost();
extern int32_t resultsOutHandled;  // out-cars the result screen has handled

// Calls of the race step.
void CarVerticalMotion(int32_t car);
void CarBodySway(int32_t car);
void SquashCarMesh(int32_t car);
void CarCarImpactEffects(int32_t a, int32_t b);
// Steps 20 to 22 of the local race rules: events, squash timer, network state.
void LocalCarEvents(int32_t car, int32_t flagA, int32_t flagB);
void RemoteCarRaceLogic(int32_t car, int32_t state);
void RemoteCarDrift(int32_t car);
void CarLandedCheck(int32_t car);
void UpdateComputerDriver(int32_t car);
void RecordGhostSample();

// The shared effect request, the spawn and LightningActive are in effects.h.
#include "game/sim/effects.h"

// Per-tick operations of the effect update: animated surfaces and the track-side objects.
void StepSurfaceAnimations();
void MoveCollisionObjects();
void UpdateAmbientSounds();
void UpdateEffectEmitters();
void UpdateZoneObjects();

// Ghost recording and zones.
extern int32_t GhostRecordingFull;
int32_t ZoneCount();
// Zone i of the zone table: its object's position, its placement's kind and its state.
void ZoneInfo(int32_t i, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state);

// Animated surfaces: the race set-up frees them all, then adds one per animated placement mesh.
void FreeSurfaceAnimations();
void AddSurfaceAnimation(const uint32_t* mesh, int32_t frame);
