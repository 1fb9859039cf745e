/*
 * Supplies an image store initialiser that does no work and returns 1.
 */
#include "engine/gfx2d/imagestore.h"

int imageStoreInit() { return 1; }
