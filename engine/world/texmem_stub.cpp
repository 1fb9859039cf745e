/*
 * Gives worldTexMemReset an empty body, so calling it changes nothing.
 */
#include "engine/world/world_local.h"
void worldTexMemReset() {}
