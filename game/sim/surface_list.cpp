// The race-wide list of animated surfaces, shared by building, stepping and freeing.
#include "game/sim/surface_anim.h"

std::vector<std::unique_ptr<SurfaceAnimation>> SurfaceAnimations;
int32_t SurfaceAnimationCount = 0;
