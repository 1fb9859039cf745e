// The end-of-race bookkeeping: a faster time-trial run becomes the track's ghost, a championship
// moves on to its next race, and the race-setup record is written back.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/file.h"
#include "engine/core/log.h"
#include "game/sim/ghost.h"
#include "game/sim/ghost_play.h"
#include "game/sim/race_step.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/utils.h"
#include "game/view/race_end.h"
#include "platform/host/files.h"

namespace {

void put16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t((v >> 8) & 0xFF);
}

void ghostPath(char* out, size_t size) { std::snprintf(out, size, "GHOSTS\\%s.GST", trackShortName); }

// A best time of nothing or less is no run: a damaged header must not keep every run out.
bool isStoredRun(int32_t hundredths) { return hundredths > 0; }

// The time the run must beat, in hundredths; none (INT32_MAX) when nothing stands in the way.
int64_t timeToBeat() {
  if (ghostLoadedThisRace) return isStoredRun(GhostBestTime) ? GhostBestTime : INT32_MAX;
  char path[64];
  ghostPath(path, sizeof path);
  const int32_t stored = StoredGhostTime(path, raceTrack);
  return stored >= 0 ? stored : INT32_MAX;
}

}  // namespace

void SaveRaceGhost() {
  if (raceMode != 2 || GhostRecordingFull != 0 || !GhostSamples || !CarRecords || carCount < 1) return;
  // Nothing recorded yet: there is no last sample to stand on.
  if (GhostSampleIndex <= 0) return;
  const double t = CarRecords[0].raceTime;
  const double hundredths = std::trunc(t * 100);
  if (!(t >= 0) || hundredths > 32767) return;
  if (!(t < double(timeToBeat()) / 100.0)) return;
  const int32_t last = std::min(GhostSampleIndex, GHOST_SAMPLES) - 1;
  for (int32_t k = GhostSampleIndex; k < GHOST_SAMPLES; ++k) GhostSamples[k] = GhostSamples[last];

  std::vector<uint8_t> file(GHOST_FILE_BYTES, 0);
  put16(&file[0], PlayerModel(0));
  put16(&file[2], raceTrack);
  put16(&file[4], int32_t(hundredths));
  std::strncpy(reinterpret_cast<char*>(&file[6]), PlayerName(0), 3);
  for (int32_t k = 0; k < GHOST_SAMPLES; ++k) {
    uint8_t* p = &file[GHOST_HEADER_BYTES + GHOST_SAMPLE_BYTES * size_t(k)];
    const GhostSample& s = GhostSamples[k];
    const int16_t v[7] = {s.x, s.y, s.z, s.tiltAcross, s.heading, s.tiltAlong, s.progress};
    for (int f = 0; f < 7; ++f) put16(p + 2 * f, v[f]);
  }
  char path[64];
  ghostPath(path, sizeof path);
  if (!fsIsDirectory("GHOSTS")) fsMakeDir("GHOSTS");
  // Through a temporary file: a failed write keeps the old ghost, and the run's other results
  // (points, best times, the record) are still kept below.
  if (!fsReplaceFile(path, file.data(), file.size())) {
    logPrintf("Error while saving ghostcar!\n");
    std::fprintf(stderr, "skidora: cannot save the ghost car %s\n", path);
  }
}

namespace {

void moveChampionshipOn() {
  if (raceMode != 0 || ResultsTrack <= raceTrack || !CarRecords) return;
  raceSetup.track = std::min(raceSetup.track + 1, 6);
  const int32_t n = std::clamp(carCount, 0, int32_t(GRID_SLOTS));
  for (int32_t i = 0; i < n; ++i) ChampionshipPoints[i] += PlacePoints(CarRecords[i].finishPlace);
  int32_t grid[MAX_CARS];
  NextGridOrder(CarRecords, n, grid);
  for (int32_t i = 0; i < n; ++i) raceSetup.gridOrder[i] = grid[i];
}

}  // namespace

int SaveRaceSetup() {
  RaceSetupRecord& r = raceSetup;
  const int32_t n = r.carCount;
  if (raceMode != 0 && n > 1 && netSession.role == NET_ROLE_LOCAL) {
    for (int32_t k = 0; k < n; ++k) {
      const int32_t i = static_cast<int32_t>(RandomUnit() * float(n));
      const int32_t j = static_cast<int32_t>(RandomUnit() * float(n));
      if (i >= 0 && i < GRID_SLOTS && j >= 0 && j < GRID_SLOTS) std::swap(r.gridOrder[i], r.gridOrder[j]);
    }
  }
  r.viewSize = savedViewSize;
  r.panelSize = 1;
  return SaveRaceSetupFile(r);
}

int32_t StoredGhostTime(const char* path, int32_t track) {
  std::vector<uint8_t> file(GHOST_FILE_BYTES);
  if (fileReadAt(path, file.data(), GHOST_FILE_BYTES, 0) != 1) return -1;
  GhostFile header{};
  if (!GhostFileHoldsRun(file.data(), file.size()) || !ParseGhostFile(file.data(), file.size(), &header, nullptr))
    return -1;
  return header.track == track ? header.bestTime : -1;
}

void RaceResults() {
  SaveRaceGhost();
  moveChampionshipOn();
  SaveRaceSetup();
}
