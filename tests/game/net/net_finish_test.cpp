// The host's decision on a remote car's finish, event by event: the states of the finishing
// machine (racing with its race time, or claiming a finish) and the host's own count of the line,
// each at the host's race clock. What is placed, at which time, and which claims were refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/net/net_finish.h"

namespace {

struct Event {
  char kind;    // 'R' racing state, 'C' claim, 'L' the host counts the line
  double time;  // the state's race time (R, C)
  double now;   // the host's race clock
};

// `n` racing states a frame apart, from race time t at host clock h.
std::vector<Event> racing(double t, double h, int n, double frame = 1.0 / 36) {
  std::vector<Event> out;
  for (int k = 0; k < n; ++k) out.push_back({'R', t + k * frame, h + k * frame});
  return out;
}
// `n` claims of time c, a frame apart from host clock h.
std::vector<Event> claims(double c, double h, int n) {
  std::vector<Event> out;
  for (int k = 0; k < n; ++k) out.push_back({'C', c, h + k / 36.0});
  return out;
}
std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
std::vector<Event> line(double at) { return {{'L', 0, at}}; }
std::vector<Event> claim(double c, double h) { return {{'C', c, h}}; }

struct Outcome {
  int placed = 0;
  double time = 0;
  int refused = 0;
  int placings = 0;  // how many steps asked to place (never more than one)
};

Outcome run(const std::vector<Event>& events, bool countsLaps = true) {
  NetFinishWatch w;
  Outcome o;
  for (const Event& e : events) {
    const NetFinishStep s = e.kind == 'L' ? netFinishSeeLine(w, e.now)
                                          : netFinishSeeState(w, e.kind == 'C', e.time, e.now, countsLaps);
    o.refused += s.refused;
    if (s.place) {
      ++o.placings;
      o.placed = 1;
      o.time = s.time;
    }
  }
  EXPECT_EQ(o.placed, w.placed);
  if (o.placed) {
    EXPECT_EQ(o.time, w.placedTime);
  }
  return o;
}

TEST(NetFinish, TheHostsDecisionTable) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::vector<Event> events;
    int placed;
    double time;  // when placed
    int refused;
  } cases[] = {
      // The finisher's own time, when the host counts the line within a few states of the claim.
      {"the claim comes with the line", racing(18.0, 18.1, 72) + claim(19.97, 20.12) + line(20.12), 1, 19.97, 0},
      {"the line first, the claim a state later", racing(18.0, 18.1, 72) + line(20.1) + claim(19.97, 20.12), 1,
       19.97, 0},
      {"the line a few states after the claim", racing(18.0, 18.1, 72) + claims(19.97, 20.12, 4) + line(20.2), 1,
       19.97, 0},
      {"a finish stamped a frame behind the clock", racing(18.0, 18.1, 73) + claim(19.8, 20.15) + line(20.15), 1,
       19.8, 0},
      // An honest lag is never refused: a paused or slow machine's clock falls behind the host's.
      {"a machine paused 6 s", racing(1.0, 1.05, 100) + racing(3.8, 9.9, 150) + claim(7.94, 14.05) + line(14.05),
       1, 7.94, 0},
      {"a machine at 3 frames a second", racing(1.0, 1.2, 30, 0.3) + claim(9.7, 10.2) + line(10.2), 1, 9.7, 0},
      {"a machine whose clock is a little ahead", racing(1.2, 1.0, 72) + claim(3.17, 3.0) + line(3.0), 1, 3.17, 0},
      {"no clock seen at all", claim(12.0, 12.1) + line(12.1), 1, 12.0, 0},
      // A claim repeated while the car still drives to the line is no finish: the car's real finish,
      // which comes after the line with a time of its own, is placed; one earlier than the clock
      // those states must have run to is not, nor the same claim on and on, and the car is placed
      // where the host counted it, at the clock the host makes of the machine's then.
      {"claimed a quarter lap early", racing(18.0, 18.1, 54) + claims(19.5, 19.6, 18) + line(20.1), 0, 0, 1},
      {"claimed a quarter lap early, then finished",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 18) + line(20.1) + claim(20.0, 20.13), 1, 20.0, 1},
      {"claimed early with the clock standing still between, then finished",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 6) + racing(19.47, 19.8, 1) + claims(19.5, 19.85, 6) + line(20.1) +
           claim(20.0, 20.13),
       1, 20.0, 1},
      {"claimed early, then a finish earlier than its clock can show",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 18) + line(20.1) + claim(19.6, 20.13), 1,
       18.0 + 53 / 36.0 + (20.1 - (18.1 + 53 / 36.0)), 2},
      {"claimed early, the same claim on after the line",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 18) + line(20.1) + claims(19.5, 20.13, 5), 1,
       18.0 + 53 / 36.0 + (20.1 - (18.1 + 53 / 36.0)), 2},
      {"claimed early, the real finish in the states the line is counted in",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 18) + claim(20.0, 20.1) + line(20.1), 1, 20.0, 1},
      {"claimed early, then racing, then the old claim at the line",
       racing(18.0, 18.1, 54) + claims(19.5, 19.6, 6) + racing(19.8, 19.8, 10) + claims(19.5, 20.1, 1) + line(20.1),
       1, 19.8 + 9 / 36.0 + (20.1 - (19.8 + 9 / 36.0)), 2},
      {"a claim a little earlier each state", [] {
         std::vector<Event> e = racing(18.0, 18.1, 54);
         for (int k = 0; k < 18; ++k) e = e + claim(19.5 - k * 0.01, 19.6 + k / 36.0);
         return e + line(20.1);
       }(),
       1, 18.0 + 53 / 36.0 + (20.1 - (18.1 + 53 / 36.0)), 1},
      // A claim the clock shows cannot be: the host's count stands.
      // (The clock the host makes of the machine's at the line: the last it saw, run on at the
      // host's pace to the host's count.)
      {"later than the line", racing(38.0, 38.0, 72) + line(40.0) + claim(64.0, 40.03), 1, 40.0, 1},
      {"later than the clock can have run", racing(38.0, 38.0, 72) + claim(45.5, 40.0) + line(40.0), 1, 40.0, 1},
      {"earlier than its own clock at the line", racing(38.0, 38.0, 72) + claim(39.0, 40.0) + line(40.0), 1, 40.0,
       1},
      {"in no time", racing(4.0, 4.0, 36) + claim(0.0, 5.0) + line(5.0), 1, 5.0, 1},
      {"a billion seconds", racing(4.0, 4.0, 36) + claim(1e9, 5.0) + line(5.0), 1, 5.0, 1},
      {"the largest times", racing(4.0, 4.0, 36) + claim(1e300, 5.0) + line(5.0), 1, 5.0, 1},
      {"no number", racing(4.0, 4.0, 36) + claim(inf, 5.0) + line(5.0), 1, 5.0, 1},
      // States whose clock cannot be a machine's are no evidence of it.
      {"a racing time of 0 before the claim", racing(98.0, 98.0, 72) + racing(0.0, 100.0, 1) + claim(1.0, 100.0) +
                                                  line(100.0),
       1, 100.0, 1},
      {"a clock ahead of the host's", racing(1.0, 1.0, 36) + racing(30.0, 2.0, 1) + claim(30.0, 2.05) + line(2.05),
       1, 1.0 + 35 / 36.0 + 2.05 - (1.0 + 35 / 36.0), 1},
      {"racing states whose clock stood still", racing(10.0, 10.0, 1) + racing(10.0, 10.0, 1, 0.0) + racing(10.0, 11.0, 1) +
                                       claim(10.5, 11.0) + line(11.0),
       1, 10.5, 0},
      // The line counted while nothing came (a stopped machine's car drifting on): the claim that
      // comes with the real line later fits the clock seen since.
      {"the line counted while the machine was silent",
       racing(10.0, 10.0, 36) + line(13.0) + racing(16.0, 16.0, 72) + claim(17.97, 18.0), 1, 17.97, 0},
      // Nothing is placed before the host counts the line.
      {"a claim without the line", racing(10.0, 10.0, 36) + claims(10.97, 11.0, 100), 0, 0, 0},
      {"the line without a claim", racing(10.0, 10.0, 36) + line(11.0) + racing(11.0, 11.0, 20), 0, 0, 0},
      // Once placed, nothing changes the finish: not a later claim, not finishing again lower.
      {"a later claim after the placed one", racing(3.0, 3.0, 73) + claim(5.0, 5.03) + line(5.03) +
                                                 claims(5.0, 5.06, 10) + claim(64.0, 6.0),
       1, 5.0, 1},
      {"finishing again lower each time", racing(3.0, 3.0, 73) + claim(5.0, 5.03) + line(5.03) + claim(2.5, 5.1) +
                                              claim(0.25, 5.15) + claim(0.0, 5.2),
       1, 5.0, 3},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.events);
    EXPECT_EQ(o.placed, c.placed) << c.name;
    EXPECT_LE(o.placings, 1) << c.name << ": placed once";
    if (c.placed) {
      EXPECT_NEAR(o.time, c.time, 1e-9) << c.name;
    }
    EXPECT_EQ(o.refused, c.refused) << c.name;
  }
}

// A host that counts no laps (a peer without a track) judges a claim by its time alone, as it
// comes: a fitting one is placed, any other dropped with nothing placed.
TEST(NetFinish, WithoutALapCountAClaimIsJudgedAsItComes) {
  struct Case {
    const char* name;
    std::vector<Event> events;
    int placed;
    double time;
    int refused;
  } cases[] = {
      {"honest", racing(0.0, 0.0, 180) + claim(5.0, 5.01), 1, 5.0, 0},
      {"in no time", racing(0.0, 0.0, 180) + claim(0.0, 5.01), 0, 0, 1},
      {"a billion seconds", racing(0.0, 0.0, 180) + claim(1e9, 5.01), 0, 0, 1},
      {"a racing 0 in the same frame", racing(0.0, 0.0, 180) + racing(0.0, 5.0, 1) + claim(1.0, 5.0), 0, 0, 1},
      {"again after a refused one", racing(0.0, 0.0, 180) + claim(0.0, 5.01) + claim(4.98, 5.04), 1, 4.98, 1},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.events, false);
    EXPECT_EQ(o.placed, c.placed) << c.name;
    if (c.placed) {
      EXPECT_NEAR(o.time, c.time, 1e-9) << c.name;
    }
    EXPECT_EQ(o.refused, c.refused) << c.name;
  }
}

}  // namespace
