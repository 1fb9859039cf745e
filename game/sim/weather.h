// Weather and rain zones: the zone flag of each viewport (from the frame driver per shown car) and
// the per-tick weather: drops in and out, the rain tint, drift and fall, the weather objects round
// the car, the weather sound and the lightning.
#pragma once
#include <cstdint>

// Inside the weather zone of `kind` on the current track (section s of the car).
bool InWeatherZone(int32_t kind, int32_t track, int32_t section);
void UpdateRainZoneFlags();
void UpdateWeather();
// Viewport 0's rain strength: its drop mesh's primitive count (0 without falling weather).
int32_t RainStrength();
