/*
 * Holds the one record of track-side lists and offers a bounds-checked view of its zones, joining
 * a zone's kind and state with the position of its scene object.
 */
#include "game/sim/trackside.h"

#include "game/sim/world_build.h"
#include "game/state/level_files.h"

constinit TracksideState tracksideState;

int32_t ZoneCount() { return ZoneObjects ? ZoneObjectCount : 0; }

void ZoneInfo(int32_t i, int32_t* x, int32_t* y, int32_t* z, int32_t* kind, int32_t* state) {
  *x = *y = *z = *kind = *state = 0;
  if (!ZoneObjects || i < 0 || i >= ZoneObjectCount) return;
  const int32_t placement = ZoneObjects[i].placement;
  // A zone without a usable placement row keeps position zero but still reports its kind and
  // state.
  if (PlacementHandles && placement >= 0 && placement < levelPlacementCount) {
    const ObjectHandle& h = PlacementHandles[placement];
    *x = h.x;
    *y = h.y;
    *z = h.z;
  }
  *kind = ZoneObjects[i].code;
  *state = ZoneObjects[i].state;
}
