// What the wheels throw up: spray, landing dust, the dust trail and sparks.
#pragma once
#include <cstdint>

// Per rendered frame and car (current car), from EmitCarEffects.
void EmitWheelSpray();
void EmitLandingDust();
void EmitDust();
// Per tick and car (current car).
void EmitSurfaceSparks();

// 1 where a landing on that surface code 0..39 raises dust.
extern const uint8_t LandingDustTable[40];
