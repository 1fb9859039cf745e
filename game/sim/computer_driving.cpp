// The computer driver's decision: look along the route, pick a speed and a line, dodge the car
// ahead, back out when stuck, and hand one set of controls to the drive train.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/sim/computer_driver.h"
#include "game/sim/convert.h"
#include "game/sim/drive.h"
#include "game/sim/race_logic.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "platform/crt/crt.h"

namespace {

// The driver model's own six-digit turn values (not kPi): the steering depends on the digits.
constexpr double kDriverPi = 3.141596;
constexpr double kDriverTwoPi = 6.283192;
constexpr double kQuarter = 1.570798;
constexpr int kOffsets[6] = {1, 2, 3, 4, 6, 8};

struct Fork {
  int32_t section, percent, lane;
};
constexpr Fork kNoFork = {2, 50, 0};
const Fork kForks[7][4] = {
    {{10, 60, 0}, {130, 40, 0}, kNoFork, kNoFork},
    {{5, 50, 0}, {90, 50, 0}, kNoFork, kNoFork},
    {{50, 40, 0}, kNoFork, kNoFork, kNoFork},
    {{15, 35, 0}, {55, 45, 0}, kNoFork, kNoFork},
    {{5, 100, 0}, {33, 50, 0}, {110, 50, 0}, kNoFork},
    {{50, 50, 0}, {90, 50, 1}, kNoFork, kNoFork},
    {{10, 60, 0}, {190, 0, 0}, kNoFork, kNoFork},
};

struct Limit {
  int32_t key, kmh;
};
constexpr Limit kNoLimit = {-999, 0};
const Limit kLimits[7][8] = {
    {{104, 500}, {140, 110}, {142, 90}, {144, 90}, {146, 90}, {148, 110}, kNoLimit, kNoLimit},
    {{78, 500}, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit},
    {{-180, 500}, {174, 500}, {90, 110}, {92, 80}, {94, 80}, kNoLimit, kNoLimit, kNoLimit},
    {{154, 100}, {192, 500}, {114, 100}, {116, 110}, kNoLimit, kNoLimit, kNoLimit, kNoLimit},
    {{48, 120}, {50, 90}, {-52, 90}, {-54, 130}, {-78, 500}, {-186, 500}, {100, 110}, {106, 110}},
    {{-84, 500}, {-118, 500}, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit},
    {{100, 500}, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit, kNoLimit},
};

double wrap(double a) {
  if (a < -kDriverPi) a += kDriverTwoPi;
  else if (a > kDriverPi) a -= kDriverTwoPi;
  return a;
}

struct Point2 {
  double x, z;
};
Point2 mid(const RoutePoint* p) {
  return {double(p->p1[0] + (p->p2[0] - p->p1[0]) / 2), double(p->p1[2] + (p->p2[2] - p->p1[2]) / 2)};
}

bool isPoint(const RoutePoint* p) { return p && p->gap == 0; }

const RoutePoint* node(int32_t section, int32_t lane) {
  RouteNode n = FindRouteNode(int16_t(section), int16_t(lane), 1);
  return RouteLists[n.section][n.lane];
}

// The whole piece's gate where the lane entry is one half of a split gate.
struct Gate {
  const int32_t* p1;
  const int32_t* p2;
};
Gate wholeGate(int32_t section, const RoutePoint* q) {
  RoutePoint* const* list = RouteLists[section];
  if (isPoint(list[0]) && isPoint(list[1])) {
    if (q->kind == 1) return {list[1]->p1, list[0]->p2};
    if (q->kind == 2) return {list[0]->p1, list[1]->p2};
  }
  return {q->p1, q->p2};
}

double dist(double x, double z, const int32_t* p) { return std::hypot(x - p[0], z - p[2]); }

bool backOutStretch(int32_t s, int32_t a, double sideRatio) {
  switch (raceTrack) {
    case 1: return a >= 85 && a <= 94 && sideRatio < 0;
    case 4: return s >= 62 && s <= 64;
    case 5: return a >= 146 && a <= 148;
    default: return false;
  }
}
bool noTurboStretch(int32_t s, int32_t a) {
  if (raceTrack == 4) return a >= 41 && a <= 53;
  if (raceTrack == 0) return (s >= -161 && s <= -157) || (s >= 91 && s <= 101);
  return false;
}

// What the stages below need of the stuck counter, in race ticks (36 a second): the driver backs
// out after 1.2 s of crawling or pointing away, turns its wheels out after 1.5 s, drives forward
// again after 2.7 s with straight wheels until 3 s, and starts over at 4.2 s.
constexpr double kStuckBackOutTicks = 43.2;
constexpr int32_t kStuckSteerOutTicks = 54;
constexpr double kStuckForwardTicks = 97.2;
constexpr int32_t kStuckSteerAgainTicks = 108;
constexpr double kStuckStartOverTicks = 151.2;
constexpr double kCrawlSpeedMs = 6.944444444444445;  // 25 km/h
constexpr double kPointingAwayRad = 1.4;             // from the route's heading
constexpr double kKmhPerMs = 3.6;

// The look-out: another car within 0.3 rad of straight ahead (the cone is offset by a quarter
// turn), closer than 800 units per unit of awareness.
constexpr double kDodgeConeLowRad = 1.270798;
constexpr double kDodgeConeHighRad = 1.870798;
constexpr double kLookoutUnitsPerAwareness = 800;
constexpr double kDodgeSteerPerRad = -40;
constexpr double kFarSideRatio = 1.9;  // the other car keeps to one edge: dodge to the other

// Aiming: the heading leans 15% towards the motion unless the car slides more than 45 degrees.
constexpr double kMotionLean = 0.15;
constexpr double kSlideRad = 0.785399;
constexpr double kSteerPerRad = 75;

// A squashed car steers the wrong way for its first 0.9 s, 0.25 s less per cup.
constexpr double kSquashFlipTicks = 32.4;
constexpr double kSquashFlipTicksPerCup = 9;

// Steps 1 and 2: the signed section the car is on (negative on the second lane of a split), its
// lap section and the lane it drives.
struct RoutePlace {
  int32_t s, a, lane;
  RoutePoint* const* here;  // section a's list
};
RoutePlace findRoutePlace(const CarRecord& c, const ComputerDriverRecord& d, int32_t n, int32_t track) {
  RoutePlace p{};
  p.s = c.section;
  if (p.s >= n) p.s = track == 0 && d.lastSection > 80 && d.lastSection < 94 ? 94 : d.lastSection;
  p.a = p.s < 0 ? -p.s : p.s;
  if (p.a >= n) {
    // a peer's or an old record's section outside this lap
    p.a %= n;
    p.s = p.s < 0 ? -p.a : p.a;
  }
  p.lane = p.s < 0 ? 1 : 0;
  p.here = RouteLists[p.a];
  if (isPoint(p.here[1]) && (p.here[1]->kind == 1 || p.here[1]->kind == 2)) {
    const SectionRow& row = SectionTable[p.a];
    if (d.forkLaneFixed == 0 && row.marker == row.alternativeMarker) {
      if (p.here[1]->kind == 1) p.lane = d.sideRatio < 0 ? 1 : 0;
      else p.lane = d.sideRatio > 0 ? 1 : 0;
    } else {
      p.lane = d.plannedLane;
    }
  }
  return p;
}

// Step 3: in a fork section of the track the lane is drawn anew at every decision.
void planFork(ComputerDriverRecord& d, int32_t track, int32_t a) {
  for (const Fork& f : kForks[track]) {
    if (f.section != a) continue;
    d.forkLaneFixed = int16_t(f.lane);
    d.forkDraw = crtRand() / 32768.0;
    if (f.percent == 0) d.plannedLane = 0;
    else if (f.percent == 100) d.plannedLane = 1;
    else d.plannedLane = (0.3 + 0.7 * d.boldness) * d.forkDraw * f.percent / 100 > 0.125 ? 1 : 0;
    break;
  }
}

// Step 4: the route points 1, 2, 3, 4, 6 and 8 sections ahead.
struct LookAhead {
  const RoutePoint* L[6];
};
LookAhead lookAhead(const RoutePlace& p, const ComputerDriverRecord& d, int32_t n) {
  LookAhead ahead{};
  const int32_t l = p.here[1] ? p.lane : d.plannedLane;
  for (int k = 0; k < 6; ++k) {
    int32_t t = (p.a + kOffsets[k]) % n;
    if (t >= n - 3) t = n - 1;
    ahead.L[k] = node(t, l);
  }
  return ahead;
}

// Steps 5 and 6: which edge of the road the car keeps to, from its distances to the ends of the
// current and the next gate (|ratio| >= 1; positive nearer the p2 ends). A car on both p2 ends,
// or on both p1 ends, has no ratio: the middle stands in.
double sideRatioAt(const CarRecord& c, const RoutePlace& p, const RoutePoint* Q, const LookAhead& ahead, int32_t n) {
  const Gate cur = (Q->kind == 1 || Q->kind == 2) ? wholeGate(p.a, Q) : Gate{Q->p1, Q->p2};
  Gate next{ahead.L[0]->p1, ahead.L[0]->p2};
  if (ahead.L[0]->kind == 1 || ahead.L[0]->kind == 2) {
    const int32_t a1 = (p.a + 1) % n;
    RoutePoint* const* list = RouteLists[a1];
    const RoutePoint* e = isPoint(list[p.lane]) ? list[p.lane] : list[0];
    next = wholeGate(a1, isPoint(e) ? e : ahead.L[0]);
  }
  const double num = dist(c.x, c.z, cur.p1) + dist(c.x, c.z, next.p1);
  const double den = dist(c.x, c.z, cur.p2) + dist(c.x, c.z, next.p2);
  double r = num > 0 && den > 0 ? num / den : 1.0;
  if (!(r == r)) r = 1.0;
  if (r < 1) r = -1 / r;
  return r;
}

// Step 8: the farthest look-ahead point whose sight line passes every gate before it; `side`
// says on which side the last blocked gate lay. None visible: index 0, aiming at the second point.
struct Sight {
  int k;
  Point2 aim;
  int side;
};
Sight farthestVisible(const CarRecord& c, const LookAhead& ahead) {
  Sight v{5, {}, 0};
  for (; v.k >= 1; --v.k) {
    v.aim = mid(ahead.L[v.k]);
    const double th = std::atan2(v.aim.z - c.z, v.aim.x - c.x);
    bool clear = true;
    for (int j = 0; j <= v.k; ++j) {
      const RoutePoint* g = ahead.L[j];
      const double aA = wrap(std::atan2(v.aim.z - g->gateA[1], v.aim.x - g->gateA[0]) - th);
      const double aB = wrap(std::atan2(v.aim.z - g->gateB[1], v.aim.x - g->gateB[0]) - th);
      if (aA * aB >= 0) {
        v.side = aA < 0 ? -1 : 1;
        clear = false;
        break;
      }
    }
    if (clear) break;
  }
  if (v.k < 1) {
    v.k = 0;
    v.aim = mid(ahead.L[1]);
  }
  return v;
}

// Steps 10 and 11: how hard the road ahead turns, up to the visible point, weighed by the
// surface's lack of grip; 1 on a straight.
double cornerSeverity(const ComputerDriverRecord& d, const RoutePoint* Q, const LookAhead& ahead, int k) {
  const int32_t surface = std::clamp<int32_t>(Q->surface, 0, 29);
  const double looseness = std::max(0.0, (8 - SurfaceGrip[surface]) / 8);
  const int bends = std::min(k + 1, 5);
  double bend = 0;
  for (int i = 0; i < bends; ++i) {
    double turn = std::fabs(double(ahead.L[i]->heading) - double(ahead.L[i + 1]->heading));
    if (turn > kDriverPi) turn = std::fabs(turn - kDriverTwoPi);
    bend += 1.6 * (0.6 + 0.4 * d.cornerWeight) * turn * turn / bends;
  }
  return (looseness + 0.8) * bend + 1;
}

// Step 12: a climb to the target section asks for more throttle (route heights grow downward).
double climbFactor(const ComputerDriverRecord& d, const RoutePoint* Q, int32_t target, int32_t lane, int32_t look) {
  RoutePoint* const* list = RouteLists[target];
  const RoutePoint* U = isPoint(list[lane]) ? list[lane] : list[0];
  const double rise = double(Q->p1[1]) - double(U->p1[1]);
  double v = 1 + 1.1 * rise * d.hillWeight / (40.0 * look);
  return v < 1 ? 1 : std::sqrt(v);
}

// Step 13: the throttle from the driver's pace and caution, the bends and the climb, with the urge
// to reach its top speed (120 km/h, up to 180 with full urge).
double targetThrottle(const ComputerDriverRecord& d, const CarRecord& c, int k, double severity, double climb) {
  const double paceFactor = 0.3 + (d.pace + 1) / 2;
  const double cautionFactor = 1 + 2 * d.caution / (k + 2);
  const double bendFactor = 1 + (severity - 1) / 2.5;
  const double base = paceFactor * climb / cautionFactor / bendFactor;
  const double topKmh = 120 + 60 * d.urge;
  const double urge = 1.5 * d.urge * std::max(0.0, topKmh - c.speedKmh) / topKmh;
  return std::min(100.0, 100 * (base * (1 + urge) + urge / 4));
}

// Step 14: the track's speed limits by section pair; 500 km/h means full throttle (and, in the
// first cup, the turbo allowed whatever the line).
struct SpeedLimit {
  int32_t brake = 0;
  bool fullThrottle = false;
};
SpeedLimit applySpeedLimit(const CarRecord& c, const BodyRecord& b, int32_t track, int32_t cup, int32_t s,
                           double* throttle) {
  const int32_t key = s & ~1;
  int32_t limit = -1;
  for (const Limit& e : kLimits[track])
    if (e.key == key) limit = e.kmh;
  SpeedLimit r;
  if (limit != -1 && limit != 500 && limit / kKmhPerMs < b.speed)
    r.brake = std::clamp(TruncInt((c.speedKmh - limit) * 50 / 100), 0, 50);
  if (limit == 500) {
    *throttle = 100;
    r.fullThrottle = cup == 0;
  }
  return r;
}

// Step 15: the heading the car aims from, leaning into its motion unless it slides.
double aimHeading(const CarRecord& c) {
  double hp = wrap(c.heading + kMotionLean * wrap(c.motionHeading - c.heading));
  double slip = std::fabs(c.heading - c.motionHeading);
  if (slip > kDriverPi) slip = kDriverTwoPi - slip;
  if (slip > kSlideRad) hp = c.heading;
  return hp;
}

// Step 16: steering towards the visible point, harder in bends; some models steer harder, the
// higher cups softer.
double steerToward(int32_t car, int32_t cup, double error, double severity) {
  double steer = (1 + 0.25 * (severity - 1)) * error * kSteerPerRad;
  const int32_t model = PlayerModel(car);
  if (model == 5 || model == 8) steer *= 1.2;
  if (cup == 1) steer *= 0.9;
  else if (cup == 2) steer *= 0.8;
  else if (cup == 3) steer *= 0.75;
  return std::clamp(steer, -100.0, 100.0);
}

// Step 17: the nearest car straight ahead and within the look-out is dodged, away from the edge
// it keeps to.
double dodgeNearestCar(int32_t car, const CarRecord& c, const ComputerDriverRecord& d, double hp, double severity,
                       double steer) {
  int32_t nearest = -1;
  double best = 100000;
  for (int32_t i = 0; i < carCount; ++i) {
    if (i == car) continue;
    const double di = std::hypot(CarRecords[i].x - c.x, CarRecords[i].z - c.z);
    if (di < best) best = di, nearest = i;
  }
  if (nearest < 0) return steer;
  const CarRecord& o = CarRecords[nearest];
  const double range = kLookoutUnitsPerAwareness * d.awareness;
  double rel = std::atan2(o.rearAxleZ - c.frontAxleZ, o.rearAxleX - c.frontAxleX) - hp + kQuarter;
  if (std::isfinite(rel)) {
    rel = std::remainder(rel, kDriverTwoPi);
    if (rel > kDriverPi) rel -= kDriverTwoPi;
    else if (rel < -kDriverPi) rel += kDriverTwoPi;
  }
  if (rel > kDodgeConeLowRad && rel < kDodgeConeHighRad && best < range) {
    rel -= kQuarter;
    const double p = rel >= 0 ? kQuarter - 3 * rel : -kQuarter - 3 * rel;
    double av = std::clamp(p * kDodgeSteerPerRad * (range - best) / range, -100.0, 100.0);
    const double os = ComputerDrivers[nearest].sideRatio;
    if ((os < -kFarSideRatio && av < 0) || (os > kFarSideRatio && av > 0)) av = -av;
    steer += (av - steer) / severity;
  }
  return steer;
}

// Step 18: on an easy stretch with a far view the car drifts to the line the blocked gate asks.
double holdLine(const ComputerDriverRecord& d, const Sight& v, double severity, double dh, double steer) {
  if (v.k > 2 && severity < 2 && std::fabs(dh) < 0.3) {
    if (v.side == -1) {
      const double goal = std::min(50.0, 50 * (severity - 1));
      const double div = d.sideRatio >= 0 ? 2.5 * d.sideRatio : 2.5;
      steer += (goal - steer) / div;
    } else if (v.side == 1) {
      const double goal = std::max(-50.0, -50 * (severity - 1));
      const double div = d.sideRatio <= 0 ? -2.5 * d.sideRatio : 2.5;
      steer += (goal - steer) / div;
    }
  }
  return steer;
}

// Step 20: the stuck counter counts in ticks (each decision stands for car-count ticks) while the
// car crawls or points away; inside a back-out stretch it keeps counting once past the back-out.
void updateStuckCounter(ComputerDriverRecord& d, const CarRecord& c, const BodyRecord& b, double routeError,
                        bool backOut) {
  if (std::fabs(routeError) > kPointingAwayRad || (b.speed < kCrawlSpeedMs && !c.airborne)) {
    d.stuckTicks += carCount;
  } else if (d.stuckTicks <= kStuckBackOutTicks) {
    d.stuckTicks = 0;
  } else {
    d.stuckTicks = backOut ? d.stuckTicks + carCount : 0;
  }
  if (d.stuckTicks >= kStuckStartOverTicks) d.stuckTicks = 0;
}

bool backingOut(const ComputerDriverRecord& d) {
  return d.stuckTicks > kStuckBackOutTicks && d.stuckTicks < kStuckForwardTicks;
}

// Step 21: backing out, straight at first, then with the wheels turned out; the throttle goes in
// as the brake, which the automatic box turns into reverse.
void backOutControls(ComputerDriverRecord& d, double throttle, bool backOut) {
  if (d.stuckTicks < kStuckSteerOutTicks) d.lastSteer = 0;
  else if (backOut) d.lastSteer = -100;
  else if (d.lastSteer > -70 && d.lastSteer < 0) d.lastSteer = -70;
  else if (d.lastSteer >= 0 && d.lastSteer < 70) d.lastSteer = 70;
  ApplyCarControls(0, TruncInt(std::min(100.0, 1.5 * throttle)), TruncInt(-d.lastSteer), 0);
}

// Step 22: driving, with the turbo on a calm stretch with a far view, or where the limit says
// full throttle.
void driveControls(ComputerDriverRecord& d, const CarRecord& c, const RoutePlace& p, const SpeedLimit& limit,
                   double throttle, double severity, int32_t look) {
  if ((d.stuckTicks > kStuckForwardTicks && d.stuckTicks < kStuckSteerAgainTicks) || c.airborne) d.lastSteer = 0;
  const bool calm =
      severity < 1.07 + 0.13 * d.boldness && look >= 4 && std::fabs(d.lastSteer) < 3 + 5 * d.boldness;
  const int32_t boost = c.turboCharge == 100 && !c.airborne && limit.brake == 0 && (calm || limit.fullThrottle) &&
                                !noTurboStretch(p.s, p.a)
                            ? 1
                            : 0;
  if (limit.brake > 0) ApplyCarControls(0, limit.brake, TruncInt(d.lastSteer), 0);
  else ApplyCarControls(TruncInt(throttle), 0, TruncInt(d.lastSteer), boost);
}

}  // namespace

void UpdateComputerDriver(int32_t car) {
  const int32_t n = SectionsPerLap;
  if (!ComputerDrivers || !RouteLists || n <= 0 || car < 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const BodyRecord& b = BodyRecords[car];
  ComputerDriverRecord& d = ComputerDrivers[car];
  const int32_t track = raceTrack >= 0 && raceTrack < 7 ? raceTrack : 0;
  const int32_t cup = raceCup >= 0 && raceCup < 4 ? raceCup : 0;

  // Where the car is and what lies ahead.
  const RoutePlace place = findRoutePlace(c, d, n, track);
  planFork(d, track, place.a);
  const LookAhead ahead = lookAhead(place, d, n);
  const RoutePoint* Q = isPoint(place.here[place.lane]) ? place.here[place.lane] : place.here[0];
  d.sideRatio = sideRatioAt(c, place, Q, ahead, n);
  const double dh = wrap(double(ahead.L[0]->heading) - double(Q->heading));
  const Sight sight = farthestVisible(c, ahead);
  const int32_t look = kOffsets[sight.k];
  const int32_t target = (place.a + look) % n;

  // How fast.
  const double severity = cornerSeverity(d, Q, ahead, sight.k);
  const double climb = climbFactor(d, Q, target, place.lane, look);
  double throttle = targetThrottle(d, c, sight.k, severity, climb);
  const SpeedLimit limit = applySpeedLimit(c, b, track, cup, place.s, &throttle);

  // Where to.
  const double aimFrom = aimHeading(c);
  const double error = wrap(std::atan2(sight.aim.z - c.z, sight.aim.x - c.x) - aimFrom);
  const double routeError = wrap(double(Q->heading) - aimFrom);
  double steer = steerToward(car, cup, error, severity);
  steer = dodgeNearestCar(car, c, d, aimFrom, severity, steer);
  steer = holdLine(d, sight, severity, dh, steer);
  if (c.squashTimer != 0 && c.squashTimer < kSquashFlipTicks - kSquashFlipTicksPerCup * cup) steer = -steer;
  d.lastSteer = steer;

  // Stuck, or driving.
  const bool backOut = backOutStretch(place.s, place.a, d.sideRatio);
  updateStuckCounter(d, c, b, routeError, backOut);
  if (backingOut(d)) backOutControls(d, throttle, backOut);
  else driveControls(d, c, place, limit, throttle, severity, look);
  d.lastSection = place.a;
}
