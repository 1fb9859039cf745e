// Falls, landings, deadly surfaces, body sway and car-car debris: the race step's per-car calls
// (the squash helpers they share are in squash.h).
#pragma once
#include <cstdint>

// The car's height: gravity, following the ground, landings, deadly or water surfaces under it.
void CarVerticalMotion(int32_t car);
// Flattens the car's mesh copy at full volume (a squash of the race step).
void SquashCarMesh(int32_t car);
void CarBodySway(int32_t car);
// Debris and sounds of a contact between cars a and b.
void CarCarImpactEffects(int32_t a, int32_t b);
