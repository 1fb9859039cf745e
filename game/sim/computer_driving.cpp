// The computer driver's decision: look along the route, pick a speed and a line, dodge the car
// ahead, back out when stuck, and hand one set of controls to the drive train.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/sim/computer_driver.h"
#include "game/sim/convert.h"
#include "game/sim/drive.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "platform/crt/crt.h"

extern const double SurfaceGrip[30];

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

}  // namespace

void UpdateComputerDriver(int32_t car) {
  const int32_t n = SectionsPerLap;
  if (!ComputerDrivers || !RouteLists || n <= 0 || car < 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const BodyRecord& b = BodyRecords[car];
  ComputerDriverRecord& d = ComputerDrivers[car];
  const int32_t track = raceTrack >= 0 && raceTrack < 7 ? raceTrack : 0;
  const int32_t cup = raceCup >= 0 && raceCup < 4 ? raceCup : 0;
  // 1.
  int32_t s = c.section;
  if (s >= n) s = track == 0 && d.lastSection > 80 && d.lastSection < 94 ? 94 : d.lastSection;
  int32_t a = s < 0 ? -s : s;
  if (a >= n) {
    // a peer's or an old record's section outside this lap
    a %= n;
    s = s < 0 ? -a : a;
  }
  int32_t lane = s < 0 ? 1 : 0;
  RoutePoint* const* here = RouteLists[a];
  // 2.
  if (isPoint(here[1]) && (here[1]->kind == 1 || here[1]->kind == 2)) {
    const SectionRow& row = SectionTable[a];
    if (d.forkLaneFixed == 0 && row.marker == row.alternativeMarker) {
      if (here[1]->kind == 1) lane = d.sideRatio < 0 ? 1 : 0;
      else lane = d.sideRatio > 0 ? 1 : 0;
    } else {
      lane = d.plannedLane;
    }
  }
  // 3.
  for (const Fork& f : kForks[track]) {
    if (f.section != a) continue;
    d.forkLaneFixed = int16_t(f.lane);
    d.forkDraw = crtRand() / 32768.0;
    if (f.percent == 0) d.plannedLane = 0;
    else if (f.percent == 100) d.plannedLane = 1;
    else d.plannedLane = (0.3 + 0.7 * d.boldness) * d.forkDraw * f.percent / 100 > 0.125 ? 1 : 0;
    break;
  }
  // 4.
  const RoutePoint* L[6];
  const int32_t l = here[1] ? lane : d.plannedLane;
  for (int k = 0; k < 6; ++k) {
    int32_t t = (a + kOffsets[k]) % n;
    if (t >= n - 3) t = n - 1;
    L[k] = node(t, l);
  }
  // 5.
  const RoutePoint* Q = isPoint(here[lane]) ? here[lane] : here[0];
  const Gate cur = (Q->kind == 1 || Q->kind == 2) ? wholeGate(a, Q) : Gate{Q->p1, Q->p2};
  Gate next{L[0]->p1, L[0]->p2};
  if (L[0]->kind == 1 || L[0]->kind == 2) {
    const int32_t a1 = (a + 1) % n;
    const RoutePoint* e = isPoint(RouteLists[a1][lane]) ? RouteLists[a1][lane] : RouteLists[a1][0];
    next = wholeGate(a1, isPoint(e) ? e : L[0]);
  }
  // 6. (a car on both p2 ends, or on both p1 ends, has no ratio: the middle stands in)
  const double num = dist(c.x, c.z, cur.p1) + dist(c.x, c.z, next.p1);
  const double den = dist(c.x, c.z, cur.p2) + dist(c.x, c.z, next.p2);
  double r = num > 0 && den > 0 ? num / den : 1.0;
  if (!(r == r)) r = 1.0;
  if (r < 1) r = -1 / r;
  d.sideRatio = r;
  // 7.
  const double dh = wrap(double(L[0]->heading) - double(Q->heading));
  // 8.
  int side = 0;
  int k = 5;
  Point2 M{};
  for (; k >= 1; --k) {
    M = mid(L[k]);
    const double th = std::atan2(M.z - c.z, M.x - c.x);
    bool clear = true;
    for (int j = 0; j <= k; ++j) {
      const double aA = wrap(std::atan2(M.z - L[j]->gateA[1], M.x - L[j]->gateA[0]) - th);
      const double aB = wrap(std::atan2(M.z - L[j]->gateB[1], M.x - L[j]->gateB[0]) - th);
      if (aA * aB >= 0) {
        side = aA < 0 ? -1 : 1;
        clear = false;
        break;
      }
    }
    if (clear) break;
  }
  if (k < 1) {
    k = 0;
    M = mid(L[1]);
  }
  // 9.
  const int32_t look = kOffsets[k];
  const int32_t T = (a + look) % n;
  // 10.
  const int32_t surface = std::clamp<int32_t>(Q->surface, 0, 29);
  const double g = std::max(0.0, (8 - SurfaceGrip[surface]) / 8);
  // 11.
  const int bends = std::min(k + 1, 5);
  double bend = 0;
  for (int i = 0; i < bends; ++i) {
    double di = std::fabs(double(L[i]->heading) - double(L[i + 1]->heading));
    if (di > kDriverPi) di = std::fabs(di - kDriverTwoPi);
    bend += 1.6 * (0.6 + 0.4 * d.cornerWeight) * di * di / bends;
  }
  const double S = (g + 0.8) * bend + 1;
  // 12.
  RoutePoint* const* target = RouteLists[T];
  const RoutePoint* U = isPoint(target[lane]) ? target[lane] : target[0];
  const double h = double(Q->p1[1]) - double(U->p1[1]);
  double v = 1 + 1.1 * h * d.hillWeight / (40.0 * look);
  v = v < 1 ? 1 : std::sqrt(v);
  // 13.
  const double B = 0.3 + (d.pace + 1) / 2;
  const double Cf = 1 + 2 * d.caution / (k + 2);
  const double Df = 1 + (S - 1) / 2.5;
  const double E = B * v / Cf / Df;
  const double top = 120 + 60 * d.urge;
  const double F = 1.5 * d.urge * std::max(0.0, top - c.speedKmh) / top;
  double throttle = std::min(100.0, 100 * (E * (1 + F) + F / 4));
  // 14.
  const int32_t key = s & ~1;
  int32_t limit = -1;
  for (const Limit& e : kLimits[track])
    if (e.key == key) limit = e.kmh;
  int32_t brake = 0;
  bool fullThrottle = false;
  if (limit != -1 && limit != 500 && limit / 3.6 < b.speed)
    brake = std::clamp(TruncInt((c.speedKmh - limit) * 50 / 100), 0, 50);
  if (limit == 500) {
    throttle = 100;
    fullThrottle = cup == 0;
  }
  // 15.
  const double thT = std::atan2(M.z - c.z, M.x - c.x);
  double hp = wrap(c.heading + 0.15 * wrap(c.motionHeading - c.heading));
  double slip = std::fabs(c.heading - c.motionHeading);
  if (slip > kDriverPi) slip = kDriverTwoPi - slip;
  if (slip > 0.785399) hp = c.heading;
  const double e = wrap(thT - hp);
  const double ec = wrap(double(Q->heading) - hp);
  // 16.
  double steer = (1 + 0.25 * (S - 1)) * e * 75;
  const int32_t model = PlayerModel(car);
  if (model == 5 || model == 8) steer *= 1.2;
  if (cup == 1) steer *= 0.9;
  else if (cup == 2) steer *= 0.8;
  else if (cup == 3) steer *= 0.75;
  steer = std::clamp(steer, -100.0, 100.0);
  // 17.
  int32_t nearest = -1;
  double best = 100000;
  for (int32_t i = 0; i < carCount; ++i) {
    if (i == car) continue;
    const double di = std::hypot(CarRecords[i].x - c.x, CarRecords[i].z - c.z);
    if (di < best) best = di, nearest = i;
  }
  if (nearest >= 0) {
    const CarRecord& o = CarRecords[nearest];
    const double R = 800 * d.awareness;
    double rel = std::atan2(o.rearAxleZ - c.frontAxleZ, o.rearAxleX - c.frontAxleX) - hp + kQuarter;
    if (std::isfinite(rel)) {
      rel = std::remainder(rel, kDriverTwoPi);
      if (rel > kDriverPi) rel -= kDriverTwoPi;
      else if (rel < -kDriverPi) rel += kDriverTwoPi;
    }
    if (rel > 1.270798 && rel < 1.870798 && best < R) {
      rel -= kQuarter;
      const double p = rel >= 0 ? kQuarter - 3 * rel : -kQuarter - 3 * rel;
      double av = std::clamp(p * -40 * (R - best) / R, -100.0, 100.0);
      const double os = ComputerDrivers[nearest].sideRatio;
      if ((os < -1.9 && av < 0) || (os > 1.9 && av > 0)) av = -av;
      steer += (av - steer) / S;
    }
  }
  // 18.
  if (k > 2 && S < 2 && std::fabs(dh) < 0.3) {
    if (side == -1) {
      const double goal = std::min(50.0, 50 * (S - 1));
      const double div = d.sideRatio >= 0 ? 2.5 * d.sideRatio : 2.5;
      steer += (goal - steer) / div;
    } else if (side == 1) {
      const double goal = std::max(-50.0, -50 * (S - 1));
      const double div = d.sideRatio <= 0 ? -2.5 * d.sideRatio : 2.5;
      steer += (goal - steer) / div;
    }
  }
  // 19.
  if (c.squashTimer != 0 && c.squashTimer < 32.4 - 9 * cup) steer = -steer;
  d.lastSteer = steer;
  // 20.
  const bool backOut = backOutStretch(s, a, d.sideRatio);
  if (std::fabs(ec) > 1.4 || (b.speed < 6.944444444444445 && !c.airborne)) {
    d.stuckTicks += carCount;
  } else if (d.stuckTicks <= 43.2) {
    d.stuckTicks = 0;
  } else {
    d.stuckTicks = backOut ? d.stuckTicks + carCount : 0;
  }
  if (d.stuckTicks >= 151.2) d.stuckTicks = 0;
  // 21.
  if (d.stuckTicks > 43.2 && d.stuckTicks < 97.2) {
    if (d.stuckTicks < 54) d.lastSteer = 0;
    else if (backOut) d.lastSteer = -100;
    else if (d.lastSteer > -70 && d.lastSteer < 0) d.lastSteer = -70;
    else if (d.lastSteer >= 0 && d.lastSteer < 70) d.lastSteer = 70;
    ApplyCarControls(0, TruncInt(std::min(100.0, 1.5 * throttle)), TruncInt(-d.lastSteer), 0);
  } else {
    // 22.
    if ((d.stuckTicks > 97.2 && d.stuckTicks < 108) || c.airborne) d.lastSteer = 0;
    const bool calm = S < 1.07 + 0.13 * d.boldness && look >= 4 && std::fabs(d.lastSteer) < 3 + 5 * d.boldness;
    const int32_t boost =
        c.turboCharge == 100 && !c.airborne && brake == 0 && (calm || fullThrottle) && !noTurboStretch(s, a) ? 1 : 0;
    if (brake > 0) ApplyCarControls(0, brake, TruncInt(d.lastSteer), 0);
    else ApplyCarControls(TruncInt(throttle), 0, TruncInt(d.lastSteer), boost);
  }
  // 23.
  d.lastSection = a;
}
