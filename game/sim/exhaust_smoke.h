// The exhaust's smoke.
#pragma once
#include <cstdint>

// A drive-train emitter of the current car.
void EmitExhaustSmoke();
