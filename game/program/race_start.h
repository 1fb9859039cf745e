// The race set-up: race sounds and voices, the reset of every race-wide value and the animated
// surfaces (the race clock's reset is the race step's, the iris's light-cone mask the race
// frame's).
#pragma once
#include <cstdint>

#include "game/sim/surface_anim.h"

// Model directory names by model 0..10.
extern const char* const CarModelDirectories[11];
constexpr uint32_t ENGINE_TABLE_BYTES = 800;

void LoadRaceSounds();
void ResetRaceState();
void StartPlacementAnimations();

// The animated surfaces' calls of the race set-up: the real ones unless a test records them.
struct RaceStartHooks {
  void (*FreeSurfaceAnimations)() = ::FreeSurfaceAnimations;
  void (*AddSurfaceAnimation)(const uint32_t* templateMesh, int32_t kind) = ::AddSurfaceAnimation;
};
extern RaceStartHooks raceStartHooks;
