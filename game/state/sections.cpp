// The track's placements and section table; the loader fills them, null outside a race.
#include "game/state/sections.h"

constinit SectionsState sectionsState;
