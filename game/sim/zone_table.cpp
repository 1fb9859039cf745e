// The zone table as the race rules read it: each zone's object position, its kind and state. A
// file of its own, so that tests faking the per-tick track-side steps still link.
#include "game/state/level_files.h"
#include "game/sim/world_build.h"
#include "game/sim/trackside.h"

int32_t ZoneCount() { return ZoneObjects ? ZoneObjectCount : 0; }

void ZoneInfo(int32_t i, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state) {
  *x = *y = *z = *kind = *state = 0;
  if (!ZoneObjects || i < 0 || i >= ZoneObjectCount) return;
  const int32_t placement = ZoneObjects[i].placement;
  if (PlacementHandles && placement >= 0 && placement < levelPlacementCount) {
    const ObjectHandle& h = PlacementHandles[placement];
    *x = h.x;
    *y = h.y;
    *z = h.z;
  }
  *kind = ZoneObjects[i].code;
  *state = ZoneObjects[i].state;
}
