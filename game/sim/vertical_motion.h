// Falls, landings and deadly surfaces: the car's vertical motion, a per-car call of the race step.
#pragma once
#include <cstdint>

// The car's height: gravity, following the ground, landings, deadly or water surfaces under it.
void CarVerticalMotion(int32_t car);
// Flattens the car's mesh copy at full volume (a squash of the race step).
void SquashCarMesh(int32_t car);
