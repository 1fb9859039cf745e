// Skid marks and their sounds.
#pragma once
#include <cstdint>

// Per rendered frame and car (current car): skid marks, spray, landing dust, dust trail.
void EmitCarEffects();
void UpdateSkidMarks();

// Skid colour by surface code (-1 none) and the skid sounds' volume and base rate by sample.
int32_t SkidColour(int32_t code);
extern const int32_t SkidSoundVolume[10];
extern const int32_t SkidSoundRate[10];
