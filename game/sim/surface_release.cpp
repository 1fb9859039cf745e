// Leaving the race releases the animations by this name; apart from the rest so that the race
// set-up's tests can stand in for the build and the free.
#include "game/sim/surface_anim.h"

void ReleaseSurfaceAnimations() { FreeSurfaceAnimations(); }
