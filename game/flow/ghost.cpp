// Ghost files: parsing and loading (the save comes with the race's end).
#include "game/flow/ghost.h"

GhostSample* GhostSamples = nullptr;
int32_t GhostSampleIndex = 0;
int32_t GhostBestTime = 0;
int32_t GhostModel = 0;
char GhostName[16] = {};
ObjectHandle* GhostHandles = nullptr;
Mesh GhostBodyMesh[GHOST_BODY_WORDS] = {};
Mesh GhostWheelMeshes[4][GHOST_WHEEL_WORDS] = {};
