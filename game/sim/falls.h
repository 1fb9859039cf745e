// Squashes, body sway and car-car debris: the race step's per-car calls, and the per-car squashed
// mesh and its undoing, which the local and remote race rules and the restart share.
#pragma once
#include <cstdint>

void CarBodySway(int32_t car);
// Debris and sounds of a contact between cars a and b.
void CarCarImpactEffects(int32_t a, int32_t b);

// A counter all cars share: the jump sound plays only at 0.
extern int32_t jumpSoundLock;

// Flattens the car's mesh copy and sets it on the body; the squash sound at `volume`.
void SquashCarMeshAt(int32_t car, int32_t volume);
// Starts a squash on event 3 (zone 303, or the peer's squash state) or a pending request.
void StartSquash(int32_t car, int32_t event, int32_t volume);
// The model's mesh back on the body, the wheels rebuilt, the timer cleared (the restore of a
// squash). 1, or 0 after "Error while changing car mesh\n" when the mesh could not be set.
int32_t RestoreCarMesh(int32_t car);
// The 1-in-6 smoke puff over a squashed car.
void SquashSmokePuff(int32_t car);
// A remote human's car: its squash request belongs to its peer.
bool RemoteHumanCar(int32_t car);
// Wreck requests at the car's wreck point: type 3 (sparkle 1), 7 or 10, age 0, life 80.
void RequestCarWreck(int32_t car, int32_t type);
// The flip's one flying part.
void RequestFlipParts(int32_t car);
