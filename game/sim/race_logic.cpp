// Ground contact, sections, laps, records and elimination.
#include "engine/core/maths.h"
#include "game/sim/race_logic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/log.h"
#include "game/sim/convert.h"
#include "game/sim/effects.h"
#include "game/sim/ground.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/sim/restart.h"
#include "game/sim/track.h"
#include "game/sim/trackside.h"
#include "game/sim/view_state.h"
#include "game/state/game_state.h"
#include "game/state/net_notice.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

const double SurfaceGrip[30] = {4.5, 4.0, 4.5, 4.5, 3.5, 3.5, 3.5, 4.5, 4.5, 0.01,
                                4.5, 4.0, 4.5, 4.5, 3.5, 3.5, 3.5, 4.5, 4.5, 0.01,
                                4.5, 4.0, 4.5, 4.5, 3.5, 3.5, 3.5, 4.5, 4.5, 0.01};

RaceLogicHooks raceLogicHooks;

namespace {

const double ModelGrip[11] = {1.3, 1.0, 1.3, 1.1, 1.1, 1.2, 1.01, 1.2, 1.5, 1.0, 1.45};
const double CupGrip[4] = {1.0, 1.15, 1.3, 1.3};
constexpr double ComputerGripFactor = 1.3;
const int ComputerRank[11] = {8, 3, 10, 5, 4, 6, 2, 7, 9, 1, 0};
const double ComputerGrip[4][11] = {
    {1.4, 1.37, 1.4, 1.4, 1.33, 1.37, 1.33, 1.29, 1.29, 1.24, 1.24},
    {1.55, 1.5, 1.55, 1.55, 1.45, 1.5, 1.45, 1.4, 1.4, 1.3, 1.3},
    {1.7, 1.65, 1.7, 1.7, 1.6, 1.65, 1.6, 1.55, 1.55, 1.45, 1.45},
    {1.7, 1.65, 1.7, 1.7, 1.6, 1.65, 1.6, 1.55, 1.55, 1.45, 1.45},
};

const char* const LapRecordText[6] = {"LAP RECORD", "RUNDENREKORD", "RECORD SUL GIRO",
                                      "RECORD DE VUELTA", "VARV REKORD", "RECORD DU TOUR"};
const char* const TrackRecordText[6] = {"TRACK RECORD", "STRECHENREKORD", "RECORD DELLA PISTA",
                                        "RECORD DE PISTA", "BAN REKORD", "RECORD DU CIRCUIT"};
const char* const OutText[6] = {"%s IS OUT", "%s IST AUSGESCHIEDEN", "%s \xC8 FUORI",
                                "%s ESTA FUERA", "%s bR UTE", "%s EST ELIMINE"};

int32_t language() { return raceLanguage >= 0 && raceLanguage < 6 ? raceLanguage : 0; }

// Car 0, and car 1 in split screen, are the players whose records are announced.
bool playerCar(int32_t car) { return car == 0 || (car == 1 && raceSplitScreen); }

void postRecord(const char* text, int32_t car) {
  if (!playerCar(car)) return;
  PostHudMessage(text, 80, 8, raceSplitScreen ? car : -1);
}

enum WallRule { PLAIN, WALL_COUNTS, WALL_SKIPPED };
WallRule wallRule(int32_t code, bool low, int32_t flag) {
  switch (code) {
    case 80: case 90: case 91: return WALL_COUNTS;
    case 81: case 92: return low ? WALL_SKIPPED : PLAIN;
    case 93: return low ? WALL_COUNTS : PLAIN;
    case 110: case 120: case 121: case 130: case 131: case 140: case 141: return flag == 0 ? WALL_COUNTS : PLAIN;
    case 111: return low && flag == 0 ? WALL_SKIPPED : PLAIN;
    default: return PLAIN;
  }
}

struct Probe {
  double px, pz;
};
Probe probePoint(const CarRecord& c, int i, double stretch) {
  double ch = std::cos(c.heading), sh = std::sin(c.heading);
  return {c.x + (ch * c.probeLong[i] - sh * c.probeLat[i]) * stretch,
          c.z + (sh * c.probeLong[i] + ch * c.probeLat[i]) * stretch};
}

double track6(const CarRecord& c, double h) {
  if (raceTrack == 6 && std::fabs(-h - c.groundHeight) > 5 && c.section >= 194 && c.section <= 200)
    return -c.groundHeight;
  return h;
}

void addPairs(double* pairs, int i, double h) {
  // pairs: 0-1 (rear), 2-3 (front), 0-3 (one side), 1-2 (other side)
  pairs[i < 2 ? 0 : 1] += h;
  pairs[i == 0 || i == 3 ? 2 : 3] += h;
}

void lapCompleted(int32_t car, bool records) {
  CarRecord& c = CarRecords[car];
  c.laps += 1;
  c.quarter = 0;
  // In a network game the finish of a car another machine drives is the host's to place (its own
  // count tells it the car is over the line); every machine takes it from the host's states.
  const bool hostsWord = !records && networkGame();
  if (c.laps >= 3 && raceMode != 3 && !hostsWord) {
    c.out = 1;
    c.finishPlace = c.racePosition;
    outCarCount += 1;
    if (playerCar(car)) {
      afterFinishTimer = 0;
      finishBannerTimer[car] = 0;
      tvCameraIndex = 3;
      tvSwitchCounter = 100;
    }
  }
  c.lastLapTime = c.lapTime;
  // laps can arrive from a peer; only laps 1 to 3 have a slot
  if (c.laps >= 1 && c.laps < 4) c.lapTimes[c.laps - 1] = c.lapTime;
  c.lapStartTime = raceSeconds;
  // A peer's car announces and lowers no record here: its own computer does.
  if (!records) return;
  if (c.lastLapTime < LapRecord) {
    LapRecord = c.lastLapTime;
    postRecord(LapRecordText[language()], car);
  }
  if (c.laps == 3 && raceMode != 3 && c.raceTime < trackBestTotal) postRecord(TrackRecordText[language()], car);
}

// Zones near the car (point 0 only); sets the event flags.
void zones(int32_t car, int32_t* flagA, int32_t* flagB) {
  CarRecord& c = CarRecords[car];
  if (LightningActive == 1 && WalkRoadPolygons(TruncInt(c.x), TruncInt(c.y), TruncInt(c.z), 50)->code == 301) *flagB = 1;
  int32_t code = -1;
  for (int32_t k = 0, n = ZoneCount(); k < n; ++k) {
    int32_t ox, oy, oz, kind, state;
    ZoneInfo(k, &ox, &oy, &oz, &kind, &state);
    if (!(c.x - ox < 200 && c.z - oz < 200)) continue;
    if (raceTrack == 5 && kind == 300) {
      if (std::fabs(c.x - ox) < 30 && std::fabs(c.y - oy) < 30 && std::fabs(c.z - oz) < 30) *flagA = 1;
      continue;
    }
    code = FindSpecialZone(TruncInt(c.x), TruncInt(c.y), TruncInt(c.z), car)->code;
    break;
  }
  if (code < 300) return;
  switch (code) {
    case 300: *flagA = 1; break;
    case 301: *flagB = 1; break;
    case 302: *flagB = 2; break;
    case 303: *flagB = 3; break;
    case 304: *flagA = 3; break;
    case 305:
      for (int32_t k = 0, n = ZoneCount(); k < n; ++k) {
        int32_t ox, oy, oz, kind, state;
        ZoneInfo(k, &ox, &oy, &oz, &kind, &state);
        if (std::fabs(c.x - ox) < 80 && std::fabs(c.z - oz) < 80 && state > 0) *flagB = 1;
      }
      break;
    default: break;
  }
}

double clampUnit(double v) { return v < -0.95 ? -0.95 : v > 0.95 ? 0.95 : v; }
double towards(double current, double target) {
  if (target > current + 0.1) return current + 0.1;
  if (target < current - 0.1) return current - 0.1;
  return target;
}

}  // namespace

double finishAtTime = -1.0;
int32_t finishAtPlace = 0;
int32_t finishAtStop = -1;
double finishAtStopTime = 0.0;
uint32_t finishAtStopClock = 0;

namespace {

// The stops of the laps the aid drives in a network game: per lap the middle of each of the
// first three quarters, the last section, then the start's section, which ends the lap.
constexpr int32_t kLapStops = 5;
constexpr int32_t kDriveStops = 3 * kLapStops;
// A stop is held a quarter second, less in a short race, but never so briefly that a peer, which
// sees the car once a frame, might miss it.
constexpr double kLongestHold = 0.25, kShortestHold = 0.1;
// A peer's rules for a remote car probe the ground where they last saw it with the height it has
// now: a car that comes more than 25 higher is one in the air to them, whose section they do not
// follow until they see it below the road's height + 5, which a car standing on the road never
// is. Where the road climbs more than this from one stop to the next, the aid stops between.
constexpr int32_t kMostClimb = 20;

// The section-table row of base stop k.
int32_t driveStopRow(int32_t k) {
  const int32_t n = SectionsPerLap, q = n / 4;
  switch (k % kLapStops) {
    case 0: return q + q / 2;
    case 1: return 2 * q + q / 2;
    case 2: return 3 * q + q / 2;
    case 3: return n - 1;
    default: return 0;
  }
}

// The section a car restarts from to stand on row `row` (a restart puts it two rows on).
int32_t restartSectionFor(int32_t row) { return row >= 2 ? row - 2 : SectionsPerLap - 2 + row; }

// The rows the aid puts the car on, in turn: the base stops, and between two of them where the
// road climbs more than kMostClimb the farthest rows it can reach in climbs that size (a climb
// no row splits is taken whole). Made again before the first stop of each race.
std::vector<int32_t> driveRoute;

void planRoute(const CarRecord& c) {
  const int32_t n = SectionsPerLap;
  std::vector<int32_t> height(static_cast<size_t>(n));
  for (int32_t r = 0; r < n; ++r) height[size_t(r)] = MarkerRoadCentre(RestartTargetRow(restartSectionFor(r)).marker).y;
  driveRoute.clear();
  double from = c.groundHeight;  // the grid's road
  int32_t at = 0;
  for (int32_t k = 0; k < kDriveStops; ++k) {
    const int32_t row = driveStopRow(k);
    // Stops between where the road climbs too far: the farthest row each climb reaches.
    while (row > at && height[size_t(row)] - from > kMostClimb) {
      int32_t next = row - 1;
      while (next > at && height[size_t(next)] - from > kMostClimb) --next;
      if (next == at) break;  // a climb no row splits is taken whole
      driveRoute.push_back(next);
      from = height[size_t(next)];
      at = next;
    }
    driveRoute.push_back(row);
    from = height[size_t(row)];
    at = row;
  }
}

// A peer counts a remote car's laps from the places it sees it at: the aid puts car 0 on every
// stop of its route in turn (a restart there, as after a fall: two rows past its section), each
// held long enough for the peers to see it there, the last one at the finish time. Every machine
// then counts the laps by its own rules, and the host places the finish by its own count. The
// stops follow the race clock and none is skipped: after a pause (a stopped or hidden window) the
// ones left come a hold apart, and the car finishes late, at its own time.
void driveLaps(CarRecord& c) {
  if (startCountdown > -1.0) {
    finishAtStop = -1;  // a new race
    return;
  }
  if (SectionsPerLap < 8) return;
  if (finishAtStop < 0) planRoute(c);
  const int32_t stops = int32_t(driveRoute.size());
  if (finishAtStop >= stops - 1) return;
  // The clock since the green (raceSeconds still holds the countdown's in the green's frame).
  const double now = (double(appClock) - clockOrigin) / 1000;
  const double hold = std::clamp(finishAtTime / stops, kShortestHold, kLongestHold);
  const int32_t stop = finishAtStop + 1;
  const double due = finishAtTime - (stops - 1 - stop) * hold;
  if (now < due || (stop > 0 && now < finishAtStopTime + hold)) return;
  // A peer sees the car once a frame: two stops in one frame (a frame's two half steps, the
  // first late) would show it only the second.
  if (stop > 0 && appClock == finishAtStopClock) return;
  // A stop taken within the frame it was due keeps the schedule; a late one moves it on.
  const bool onTime = now - due < MAX_FRAME_TICKS / 36;
  finishAtStop = stop;
  finishAtStopTime = onTime ? due : now;
  finishAtStopClock = appClock;
  c.section = restartSectionFor(driveRoute[size_t(stop)]);
  RestartCar();  // the race rules run with currentCar on this car
  // Down on the road at once: a peer takes a car high above the road for one in the air, whose
  // section it does not follow. The road is where the peer finds it, under the four probe points
  // of a car that stands (the restart's centre can lie well above or below that on a slope).
  c.y = c.groundHeight + 5;
  double ground = 0;
  for (int i = 0; i < 4; ++i) {
    const Probe p = probePoint(c, i, 1.0);
    const GroundHit& hit = *SurfaceHeightAt(TruncInt(p.px), TruncInt(c.y + 50), TruncInt(p.pz));
    ground += hit.code == -1 ? c.groundHeight : -GroundPlaneHeight(hit, p.px, p.pz);
  }
  c.y = ground / 4 + 5;
  c.fallSpeed = 0;
  // The line is crossed at the next probe. On time (within the frame the finish time fell in) the
  // race time is the one asked for; late, the car's own clock stands.
  if (stop == stops - 1 && onTime) {
    c.raceTime = finishAtTime;
    c.lapTime = finishAtTime - c.lapStartTime;
  }
}

}  // namespace

void FinishAtCheck(int32_t car) {
  if (finishAtTime < 0 || car != 0 || !CarRecords || carCount < 1) return;
  CarRecord& c = CarRecords[car];
  const bool network = networkGame();
  if (c.out) {
    const int32_t last = int32_t(driveRoute.size()) - 1;
    if (last >= 0 && finishAtStop == last && finishAtPlace > 0 && c.laps >= 3) {
      c.finishPlace = finishAtPlace;
      // In a network game the place is this machine's claim, made once: the host's word follows.
      if (network) finishAtStop = last + 1;
    }
    return;
  }
  if (raceMode == 3) return;
  if (network) {
    driveLaps(c);
    return;
  }
  if (raceSeconds < finishAtTime) return;
  // The third lap ends here: the race time is the one asked for, the lap the time since it began.
  if (c.laps < 2) c.laps = 2;
  c.raceTime = finishAtTime;
  c.lapTime = finishAtTime - c.lapStartTime;
  lapCompleted(car, true);
  if (finishAtPlace > 0) c.finishPlace = finishAtPlace;
}

void UpdateCarSection(int32_t car, const GroundHit* probe) {
  CarRecord& c = CarRecords[car];
  bool keep = c.airborne || c.landedCounter != 0 || probe[3].code == -1 || probe[0].code == -1 ||
              probe[1].code == -1 || probe[0].param2 != probe[1].param2 || probe[0].code >= 100 || c.restartRequest;
  bool changed = false;
  if (!keep && probe[0].param2 != SECTION_NONE) {
    if (probe[0].param2 != c.section) {
      c.prevSection = c.section;
      changed = true;
    }
    c.section = probe[0].param2;
    c.sectionKind = probe[0].param1;
  }
  if (changed) c.sectionAge = 0;
  else if (c.sectionAge < 29) c.sectionAge += 1;
  // quarters
  int64_t q = SectionsPerLap / 4, s = std::llabs(int64_t(c.section));
  if (c.quarter == 0 && q <= s && s < 2 * q) c.quarter = 1;
  else if (c.quarter == 1 && 2 * q <= s && s < 3 * q) c.quarter = 2;
  else if (c.quarter == 2 && 3 * q <= s && s < 4 * q) c.quarter = 3;
}

void UpdateCarGrip(int32_t car) {
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  for (int32_t v : c.wheelSurface)
    if (v < 0 || v > 29) return;
  c.grip = (SurfaceGrip[c.wheelSurface[0]] + SurfaceGrip[c.wheelSurface[1]] + SurfaceGrip[c.wheelSurface[2]] +
            SurfaceGrip[c.wheelSurface[3]]) / 4;
  int32_t model = PlayerModel(car);
  if (model < 0 || model > 10) model = 0;
  int32_t cup = raceCup >= 0 && raceCup < 4 ? raceCup : 0;
  if (PlayerKind(car) != 1) {
    b.gripLong = c.grip * ModelGrip[model];
    b.gripLat = ModelGrip[model] * c.grip * CupGrip[cup];
  } else {
    b.gripLong = c.grip * ComputerGripFactor;
    b.gripLat = ComputerGrip[cup][ComputerRank[model]] * c.grip * ComputerGripFactor;
  }
}

void CarProbeLap(int32_t car, const GroundHit& hit, bool records) {
  CarRecord& c = CarRecords[car];
  // A probe without ground carries another query's section words: it takes no part here.
  if (hit.code == -1) return;
  if (c.quarter == 3 && hit.param2 == 0 && std::llabs(int64_t(c.lastProbeSection)) == SectionsPerLap - 1 &&
      c.autopilot == 0)
    lapCompleted(car, records);
  if (hit.param2 != SECTION_NONE) c.lastProbeSection = hit.param2;
}

void CarProbePoint(int32_t car, int i, double* px, double* pz) {
  const CarRecord& c = CarRecords[car];
  Probe p = probePoint(c, i, c.stretch);
  *px = p.px;
  *pz = p.pz;
}

void LocalCarRaceLogic(int32_t car) {
  CarRecord& c = CarRecords[car];
  FinishAtCheck(car);
  for (int i = 0; i < 4; ++i) {
    c.prevWheelSurface[i] = c.wheelSurface[i];
    c.wheelSurface[i] = -1;
  }
  int32_t flagA = 0, flagB = 0;
  double pairs[4] = {0, 0, 0, 0}, groundSum = 0, h[4];
  int32_t count = 0;
  GroundHit probe[4];
  bool lowPoint3 = false;
  // The ground under the four probe points at their full offsets.
  for (int i = 0; i < 4; ++i) {
    Probe p = probePoint(c, i, c.stretch);
    probe[i] = *SurfaceHeightAt(TruncInt(p.px), TruncInt(c.y + 50), TruncInt(p.pz));
    if (i == 0) zones(car, &flagA, &flagB);
    CarProbeLap(car, probe[i]);
    h[i] = track6(c, GroundPlaneHeight(probe[i], p.px, p.pz));
    addPairs(pairs, i, h[i]);
    c.wheelSurface[i] = c.firstWheelSurface[i] = probe[i].code;
    bool low = c.y < -h[i] + 20;
    if (i == 3) lowPoint3 = low;
    int32_t code = probe[i].code;
    if (code >= 10 && code <= 19) c.surfaceFlag = 1;
    else if (code >= 0 && code <= 9 && low) c.surfaceFlag = 0;
    WallRule w = wallRule(code, low, c.surfaceFlag);
    if (w != PLAIN) c.wallCheck = 1;
    if (w != WALL_SKIPPED) {
      groundSum += -h[i];
      count += 1;
    }
  }
  UpdateCarSection(car, probe);
  // No ground under any wheel, or every wheel on a code above 40 for more than five steps on the
  // ground: the car blows up (flag A).
  auto all = [&](auto pred) {
    for (int i = 0; i < 4; ++i)
      if (!pred(c.wheelSurface[i])) return false;
    return true;
  };
  if (all([](int32_t v) { return v < 0; })) flagA = 1;
  if (all([](int32_t v) { return v > 40; }) && !c.airborne) {
    if (++c.offRoadCount > 5) flagA = 1;
  } else {
    c.offRoadCount = 0;
  }
  // Over rough ground the probes are taken again at half their offsets.
  c.halfProbe = 0;
  if (!all([](int32_t v) { return v <= 19; })) {
    c.halfProbe = 1;
    pairs[0] = pairs[1] = pairs[2] = pairs[3] = 0;
    groundSum = 0;
    count = 4;
    for (int i = 0; i < 4; ++i) {
      Probe p = probePoint(c, i, c.stretch / 2);
      probe[i] = *SurfaceHeightAt(TruncInt(p.px), TruncInt(c.y + 50), TruncInt(p.pz));
      h[i] = track6(c, GroundPlaneHeight(probe[i], p.px, p.pz));
      addPairs(pairs, i, h[i]);
      groundSum += -h[i];
      c.wheelSurface[i] = probe[i].code;
      int32_t code = probe[i].code;
      if (code >= 10 && code <= 19) c.surfaceFlag = 1;
      else if (code >= 0 && code <= 9 && lowPoint3) c.surfaceFlag = 0;
    }
  }
  if (all([](int32_t v) { return v < 0; })) flagA = 1;
  for (int i = 0; i < 4; ++i)
    if (probe[i].code < 0) probe[i] = c.wheelProbe[i];
  // Kerbs and walls do not lift the car: a probe far from the car's ground, or on code 80 or
  // above, counts at the car's own ground (less its fall).
  double limit = 100 + c.speedKmh / 2;
  bool marked[4];
  int nMarked = 0;
  for (int i = 0; i < 4; ++i) {
    marked[i] = std::fabs(std::trunc(-h[i] - c.groundHeight)) > limit || probe[i].code >= 80;
    nMarked += marked[i];
  }
  if (nMarked >= 1 && nMarked <= 3) {
    groundSum = 0;
    pairs[0] = pairs[1] = pairs[2] = pairs[3] = 0;
    for (int i = 0; i < 4; ++i) {
      if (marked[i]) h[i] = c.fallSpeed - c.groundHeight;
      groundSum += -h[i];
      addPairs(pairs, i, h[i]);
    }
  }
  UpdateCarGrip(car);
  for (int i = 0; i < 4; ++i) c.wheelProbe[i] = probe[i];
  double g = count > 0 ? groundSum / count : -double(probe[0].p1[1]);  // word 5 is y-down
  // The slopes along and across the car, eased towards.
  double along = c.tiltAlong, across = c.tiltAcross;
  if (!c.airborne) {
    double d = std::fabs((c.probeLong[0] - c.probeLong[3]) * c.stretch) / (c.halfProbe + 1);
    double w = std::fabs(c.probeLat[0] - c.probeLat[1]) / (c.halfProbe + 1);
    if (d != 0) along = towards(c.tiltAlong, std::asin(clampUnit((pairs[1] / 2 - pairs[0] / 2) / d)));
    if (w != 0) across = towards(c.tiltAcross, std::asin(clampUnit((pairs[2] / 2 - pairs[3] / 2) / w) * -0.6));
  }
  c.prevGroundHeight = c.groundHeight;
  c.groundHeight = g;
  if (c.halfProbe != c.prevHalfProbe) c.prevGroundHeight = g;
  c.prevHalfProbe = c.halfProbe;
  // The car's tilts: the slopes on the ground, a flip turning it over, in the air the pitch
  // turning by its rate up to 45 degrees.
  if (!c.airborne && c.flipCounter == 0) {
    c.tiltAcross = across;
    c.tiltAlong = along;
  } else if (c.flipCounter > 0) {
    c.flipCounter += 1;
    c.tiltAlong = std::fmod(c.flipCounter * 0.078, 2 * kPi);
    if (c.flipCounter > 80) {
      c.displayAngle1 = c.tiltAcross * 180 / kGamePi * 10;
      c.displayAngle2 = 0;
      c.tiltAlong = 0;
      c.flipCounter = 0;
    }
  } else if (c.tiltAlong < 0.78539816339745) {
    c.tiltAlong += c.airPitchRate;
  }
  raceLogicHooks.LocalCarEvents(car, flagA, flagB);
}

void CheckElimination() {
  if (!CarRecords || carCount <= 0) return;
  int32_t m = 0;
  for (int32_t i = 0; i < carCount; ++i)
    if (!CarRecords[i].out && CarRecords[i].laps > m) m = CarRecords[i].laps;
  int32_t behind = 0, victim = -1;
  for (int32_t i = 0; i < carCount; ++i)
    if (!CarRecords[i].out && CarRecords[i].laps < m) ++behind, victim = i;
  if (netSession.role == NET_ROLE_CLIENT) {
    // A client acts on the host's notice only, and only for a car it has.
    if (netNotice != NET_NOTICE_ELIMINATION || noticePlayer < 0 || noticePlayer >= carCount) return;
    victim = noticePlayer;
  } else if (behind != 1) {
    return;
  }
  CarRecord& v = CarRecords[victim];
  if (v.blowTimer != 0) return;
  logPrintf("BIL %d RACEEND %d BLOW %.3f", victim, v.out, v.blowTimer);
  v.exploded = 1;
  EffectRequest[0] = 3;
  EffectRequest[1] = TruncInt(v.rearAxleX * 1024);
  EffectRequest[2] = TruncInt(v.y * 1024);
  EffectRequest[3] = TruncInt(v.rearAxleZ * 1024);
  EffectRequest[4] = victim;
  EffectRequest[5] = 0;
  EffectRequest[6] = 80;
  EffectRequest[7] = 1;
  raceLogicHooks.SpawnEffectObject(EffectRequest);
  v.blowTimer = 1.0;
  PlayPositionedSound(0, 2, 4, 0, 49152, 22000, 0, float(CarRecords[0].x), float(CarRecords[0].z));
  v.out = 1;
  v.finishPlace = v.racePosition;
  bool playersOut = CarRecords[0].out && (!raceSplitScreen || carCount < 2 || CarRecords[1].out);
  if (playersOut && afterFinishTimer < 0) {
    afterFinishTimer = 0;
    finishBannerTimer[0] = finishBannerTimer[1] = 0;
  }
  char text[128];
  std::snprintf(text, sizeof text, OutText[language()], PlayerName(victim));
  if (raceSplitScreen) {
    PostHudMessage(text, 80, 8, 0);
    PostHudMessage(text, 80, 8, 1);
  } else {
    PostHudMessage(text, 80, 8, -1);
  }
  outCarCount += 1;
  CarsInRace -= 1;
  if (CarsInRace == 1) {
    for (int32_t i = 0; i < carCount; ++i) {
      CarRecord& c = CarRecords[i];
      if (c.out) continue;
      c.out = 1;
      c.finishPlace = c.racePosition;
      if (afterFinishTimer < 0) {
        afterFinishTimer = 0;
        if (i < 2) finishBannerTimer[i] = 0;
      }
    }
    outCarCount = carCount;
  }
  if (netSession.role == NET_ROLE_HOST) PostNetNotice(NET_NOTICE_ELIMINATION, victim);
  if (playerCar(victim)) {
    afterFinishTimer = 0;
    finishBannerTimer[victim] = 0;
    tvCameraIndex = 3;
    tvSwitchCounter = 100;
  }
}
