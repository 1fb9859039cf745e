#include "game/sim/world_tick.h"

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "game/flow/ghost.h"
#include "game/flow/level_files.h"
#include "game/flow/race_state.h"
#include "game/flow/world_build.h"
#include "game/sim/race_step.h"
#include "game/sim/records.h"
#include "game/sim/seams.h"
#include "game/sim/effect_pool.h"
#include "game/sim/weather.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr int KEYFRAME_WORDS = 6;

int32_t* pathWords() { return reinterpret_cast<int32_t*>(levelPosFile.data); }
int64_t pathWordCount() { return levelPosFile.data ? int64_t(levelPosFile.size / 4) : 0; }

void displayAngles(CarRecord& c) {
  if (c.flipCounter == 0) {
    const double target1 = (c.swayAcross + c.tiltAcross * 180 / kPi) * 10;
    c.displayAngle1 += (target1 - c.displayAngle1) / 4;
    double d = std::fmod((c.swayAlong + c.tiltAlong * 180 / kPi) * 10 - c.displayAngle2, 3600.0);
    while (d > 1800) d -= 3600;
    while (d < -1800) d += 3600;
    c.displayAngle2 += d / 4;
  } else {
    c.displayAngle1 = c.tiltAcross * 1800 / kPi;
    c.displayAngle2 = c.tiltAlong * 1800 / kPi;
  }
}

bool raceOverForPlayers() {
  if (carCount <= 0) return false;
  if (raceSplitScreen == 0) return CarRecords[0].out != 0;
  return CarRecords[0].out != 0 && carCount > 1 && CarRecords[1].out != 0;
}

}  // namespace

void AdvanceResultsReveal() {
  resultsRevealCounter += 10;
  if (resultsRevealCounter <= 319) return;
  resultsRevealCounter = 319;
  if (raceMode == 3) {
    // Rows count down from the last car's row, whatever the field size.
    if ((carCount - 1) - resultsRow < outCarCount - 1) {
      resultsRow -= 1;
      resultsRevealCounter = 0;
    }
    return;
  }
  if (resultsRow < outCarCount - 1) {
    resultsRow += 1;
    resultsRevealCounter = 0;
  }
  // The ghost's row only exists where a ghost ran; elsewhere the best ghost time is stale.
  if (raceMode == 2 && raceGhost != 0 && raceSeconds > double(GhostBestTime / 100) && resultsRow < 2 &&
      ((CarRecords[0].out == 0 && outCarCount == 0) || (CarRecords[0].out != 0 && outCarCount == 1))) {
    resultsRow += 1;
    resultsRevealCounter = 0;
  }
}

void TickCarsAndWorld() {
  for (int32_t i = 0; i < carCount; ++i) {
    currentCar = i;
    CarRecord& c = CarRecords[i];
    displayAngles(c);
    EmitSurfaceSparks();
    if (c.blowTimer > 0 && c.blowTimer < 10) c.blowTimer += 0.3;
  }
  currentCar = carCount;
  UpdateWeather();
  if (raceOverForPlayers() && afterFinishTimer >= 120.0 && leaveRequested == 0) AdvanceResultsReveal();
  if (resultsState == 7 && resultsSwingAngle < 1.57) resultsSwingAngle += 0.1;
}

void PrepareAnimPaths() {
  if (levelPlacementCount < 1 || !levelPosFile.data) return;
  int32_t* w = pathWords();
  const int64_t total = pathWordCount();
  const int64_t table = levelPlacementCount;
  std::vector<std::pair<int64_t, int64_t>> taken;  // word ranges of the paths already prepared
  for (int32_t i = 0; i < levelPlacementCount && i < total; ++i) {
    if (w[i] == -1) continue;
    const int64_t at = int64_t(i) + w[i];
    bool ok = w[i] >= 0 && at >= table && at + 2 <= total;
    int64_t n = 0;
    if (ok) {
      n = w[at];
      ok = n >= 1 && at + 2 + KEYFRAME_WORDS * n <= total;
    }
    const int64_t end = at + 2 + KEYFRAME_WORDS * n;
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
    const uint32_t first[3] = {uint32_t(key[0]), uint32_t(key[1]), uint32_t(key[2])};
    for (int64_t k = 0; k < n; ++k) {
      int32_t* cur = key + KEYFRAME_WORDS * k;
      const int32_t* next = k + 1 < n ? key + KEYFRAME_WORDS * (k + 1) : nullptr;
      for (int c = 0; c < 3; ++c) {
        const uint32_t to = next ? uint32_t(next[c]) : first[c];
        cur[c] = int32_t(uint32_t(cur[c]) - to);
      }
    }
  }
}

void AnimateSceneryObjects() {
  if (levelPlacementCount < 1 || !levelPosFile.data || !PlacementHandles) return;
  int32_t* w = pathWords();
  const int64_t total = pathWordCount();
  for (int32_t i = 0; i < levelPlacementCount && i < total; ++i) {
    if (w[i] == -1) continue;
    ObjectHandle& h = PlacementHandles[i];
    if (!h.placed) continue;
    const int64_t at = int64_t(i) + w[i];
    if (w[i] < 0 || at + 2 > total) continue;
    const int32_t n = w[at];
    int32_t& index = w[at + 1];
    if (index == n) index = 0;
    if (n < 1 || index < 0 || index >= n || at + 2 + int64_t(KEYFRAME_WORDS) * n > total) continue;
    const int32_t* key = w + at + 2 + KEYFRAME_WORDS * index;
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

void WorldTraceWrite(FILE* out) {
  auto drops = [](int v) { return WeatherDropMesh[v] ? int(WeatherDropMesh[v][1] / 2) : 0; };
  std::fprintf(out, " || %d %d %d %d %d", RainZoneFlags[0], RainZoneFlags[1], drops(0), drops(1), GhostSampleIndex);
  auto pose = [out](const ObjectHandle* h) {
    if (h) std::fprintf(out, " | %d %d %d %d %d %d", h->x, h->y, h->z, h->angle1, h->angle2, h->angle3);
    else std::fprintf(out, " | - - - - - -");
  };
  pose(GhostHandles);
  const ObjectHandle* path = nullptr;
  if (levelPosFile.data && PlacementHandles) {
    const int32_t* w = pathWords();
    for (int32_t i = 0; i < levelPlacementCount && int64_t(i) < pathWordCount() && !path; ++i)
      if (w[i] != -1) path = &PlacementHandles[i];
  }
  pose(path);
}
