// The scenery ticks apart from the path preparation, so that the game frame's tests can stand in for them.
#include "engine/core/log.h"
#include "game/state/level_files.h"
#include "game/sim/world_build.h"
#include "game/sim/scene_paths.h"
#include "game/sim/world_tick.h"

void AnimateSceneryObjects() {
  if (levelPlacementCount < 1 || !levelPosFile.data || !PlacementHandles) return;
  int32_t* w = ScenePathWords();
  const int64_t total = ScenePathWordCount();
  for (int32_t i = 0; i < levelPlacementCount && i < total; ++i) {
    if (w[i] == -1) continue;
    ObjectHandle& h = PlacementHandles[i];
    if (!h.placed) continue;
    const int64_t at = int64_t(i) + w[i];
    if (w[i] < 0 || at + 2 > total) continue;
    const int32_t n = w[at];
    int32_t& index = w[at + 1];
    // The index may rest at n between calls; folding it here replays keyframe 0.
    if (index == n) index = 0;
    if (n < 1 || index < 0 || index >= n || at + 2 + int64_t(SCENE_KEYFRAME_WORDS) * n > total) continue;
    const int32_t* key = w + at + 2 + SCENE_KEYFRAME_WORDS * index;
    h.x = int32_t(uint32_t(h.x) - uint32_t(key[0]));
    h.y = int32_t(uint32_t(h.y) - uint32_t(key[1]));
    h.z = int32_t(uint32_t(h.z) - uint32_t(key[2]));
    h.angle1 = key[3] >= 3600 ? key[3] - 3600 : key[3];
    h.angle2 = key[4] >= 3600 ? key[4] - 3600 : key[4];
    h.angle3 = key[5] >= 3600 ? key[5] - 3600 : key[5];
    if (QU_MOVEOBJECT(&h) != 0) logPrintf("FEL VID QU_MOVEOBJECT ANIM OBJ\n");
    ++index;
  }
}
