// Until the Glide display driver exists, these entries let start-up and the shell run.
#include "engine/gfx2d/display.h"

int gfxInit(int) { return 1; }
int gfxOpen() { return 1; }
int gfxClose() { return 1; }
