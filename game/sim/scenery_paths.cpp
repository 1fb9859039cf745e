/*
 * Turns the absolute keyframe positions in the level's .POS words into steps, plays those steps on
 * the placed objects, and writes a text trace of the moving state. Preparation must run once on a
 * freshly loaded image, before the first tick, because both work on the same words. A path that
 * preparation rejects gets the word -1, which the tick and the trace then skip.
 */
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "game/sim/effect_pool.h"
#include "game/sim/ghost.h"
#include "game/sim/scene_paths.h"
#include "game/sim/world_build.h"
#include "game/sim/world_tick.h"
#include "game/state/level_files.h"

void PrepareAnimPaths() {
  if (levelPlacementCount < 1 || !levelPosFile.data) return;
  int32_t* w = ScenePathWords();
  const int64_t total = ScenePathWordCount();
  const int64_t table = levelPlacementCount;
  std::vector<std::pair<int64_t, int64_t>> taken;  // word ranges of the paths already prepared
  for (int32_t i = 0; i < levelPlacementCount && i < total; ++i) {
    if (w[i] == -1) continue;
    const int64_t at = int64_t(i) + w[i];
    bool ok = w[i] >= 0 && at >= table && at + 2 <= total;
    int64_t n = 0;
    if (ok) {
      n = w[at];
      ok = n >= 1 && at + 2 + SCENE_KEYFRAME_WORDS * n <= total;
    }
    const int64_t end = at + 2 + SCENE_KEYFRAME_WORDS * n;
    // Ranges are half open, so a path may begin on the very word where another ends.
    for (const auto& [a, b] : taken)
      if (ok && at < b && a < end) ok = false;
    if (!ok) {
      // Preparing a shared path twice would turn its steps into differences of steps.
      logPrintf("The path of placement %d overlaps another path or the table; it is left still\n", int(i));
      w[i] = -1;
      continue;
    }
    taken.emplace_back(at, end);
    int32_t* key = w + at + 2;
    // Keyframe 0 is overwritten in the first pass, yet the last keyframe needs its old position to
    // close the loop.
    const uint32_t first[3] = {uint32_t(key[0]), uint32_t(key[1]), uint32_t(key[2])};
    for (int64_t k = 0; k < n; ++k) {
      int32_t* cur = key + SCENE_KEYFRAME_WORDS * k;
      const int32_t* next = k + 1 < n ? key + SCENE_KEYFRAME_WORDS * (k + 1) : nullptr;
      for (int c = 0; c < 3; ++c) {
        const uint32_t to = next ? uint32_t(next[c]) : first[c];
        // An x of 100, 130, 120 becomes -30, 10, 20; subtracting these moves an object from 100 to
        // 130, 120 and back to 100. The steps sum to zero, so a full loop leaves no drift.
        cur[c] = int32_t(uint32_t(cur[c]) - to);
      }
    }
  }
}

void WorldTraceWrite(FILE* out) {
  auto drops = [](int v) { return WeatherDropMesh[v] ? int(WeatherDropMesh[v][1] / 2) : 0; };
  std::fprintf(out, " || %d %d %d %d %d", RainZoneFlags[0], RainZoneFlags[1], drops(0), drops(1), GhostSampleIndex);
  // A missing object still yields six fields, which keeps the columns in place.
  auto pose = [out](const ObjectHandle* h) {
    if (h) std::fprintf(out, " | %d %d %d %d %d %d", h->x, h->y, h->z, h->angle1, h->angle2, h->angle3);
    else std::fprintf(out, " | - - - - - -");
  };
  pose(GhostHandles);
  const ObjectHandle* path = nullptr;
  if (levelPosFile.data && PlacementHandles) {
    const int32_t* w = ScenePathWords();
    for (int32_t i = 0; i < levelPlacementCount && int64_t(i) < ScenePathWordCount() && !path; ++i)
      if (w[i] != -1) path = &PlacementHandles[i];
  }
  pose(path);
}

void AnimateSceneryObjects() {
  if (levelPlacementCount < 1 || !levelPosFile.data || !PlacementHandles) return;
  int32_t* w = ScenePathWords();
  const int64_t total = ScenePathWordCount();
  for (int32_t i = 0; i < levelPlacementCount && i < total; ++i) {
    if (w[i] == -1) continue;
    ObjectHandle& h = PlacementHandles[i];
    if (!h.placed) continue;
    // The offset counts from the placement's own word: word 3 holding 20 puts the path at word 23.
    const int64_t at = int64_t(i) + w[i];
    if (w[i] < 0 || at + 2 > total) continue;
    const int32_t n = w[at];
    int32_t& index = w[at + 1];
    if (index == n) index = 0;
    if (n < 1 || index < 0 || index >= n || at + 2 + int64_t(SCENE_KEYFRAME_WORDS) * n > total) continue;
    const int32_t* key = w + at + 2 + SCENE_KEYFRAME_WORDS * index;
    h.x = int32_t(uint32_t(h.x) - uint32_t(key[0]));
    h.y = int32_t(uint32_t(h.y) - uint32_t(key[1]));
    h.z = int32_t(uint32_t(h.z) - uint32_t(key[2]));
    // Only one turn is taken off: 3700 becomes 100, but 7300 would become 3700.
    h.angle1 = key[3] >= 3600 ? key[3] - 3600 : key[3];
    h.angle2 = key[4] >= 3600 ? key[4] - 3600 : key[4];
    h.angle3 = key[5] >= 3600 ? key[5] - 3600 : key[5];
    if (QU_MOVEOBJECT(&h) != 0) logPrintf("FEL VID QU_MOVEOBJECT ANIM OBJ\n");
    ++index;
  }
}
