// A new effect object from the shared request.
#pragma once
#include <cstdint>

// Copies the request into a slot; the slot index, or -1 when the request was dropped.
int32_t SpawnEffectObject(const int32_t* request);
