// The turbo's and the start's emitters.
#pragma once
#include <cstdint>

// Drive-train emitters of the current car.
void EmitTurboBurst();
void EmitTurboFlames();
// Fire and smoke at the car on the elimination place.
void EmitStartSparks(int32_t car);
