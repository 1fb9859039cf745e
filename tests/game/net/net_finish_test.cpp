// The host's decision on a remote car's finish, event by event: the states of the finishing
// machine (its green, racing with its race time, or claiming a finish), each with the host's race
// clock of the receive that brought it and of the receive before, and the host's own count of the
// line. What is placed, at which time, and which claims were refused.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/net/net_finish.h"

namespace {

constexpr double kFrame = 1.0 / 36;

struct Event {
  char kind;      // 'G' the green's state, 'R' racing, 'C' claim, 'L' the host counts the line
  double time;    // the state's race time
  double now;     // the host's race clock of the receive that brought it
  double before;  // the host's race clock of the receive before
};
using Events = std::vector<Event>;

Events operator+(Events a, const Events& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The machine's green at host clock h: its state still shows the countdown's last time.
Events green(double h) { return {{'G', 5.58, h, h - kFrame}}; }
// `n` racing states a frame apart from race time t at host clock h, each in a receive of its own.
Events racing(double t, double h, int n, double frame = kFrame) {
  Events out;
  for (int k = 0; k < n; ++k) out.push_back({'R', t + k * frame, h + k * frame, h + (k - 1) * frame});
  return out;
}
// The race from the green at host clock 0 to race time t, the machine's clock `lead` ahead.
Events raceTo(double t, double lead = 0.0) { return green(0.0) + racing(kFrame, kFrame - lead, int(t * 36)); }
// `n` claims of time c, a frame apart from host clock h.
Events claims(double c, double h, int n) {
  Events out;
  for (int k = 0; k < n; ++k) out.push_back({'C', c, h + k * kFrame, h + (k - 1) * kFrame});
  return out;
}
Events claim(double c, double h) { return claims(c, h, 1); }
// What the host takes in one receive at clock `at` after one at `before` (a backlog, as after a stall
// of the host): the states given, their host clocks replaced.
Events backlog(Events states, double at, double before) {
  for (Event& e : states)
    if (e.kind != 'L') e.now = at, e.before = before;
  return states;
}
Events line() { return {{'L', 0, 0, 0}}; }

struct Outcome {
  int placed = 0;
  double time = 0;
  int refused = 0;
  int placings = 0;  // how many steps asked to place (never more than one)
};

Outcome run(const Events& events, bool countsLaps = true) {
  NetFinishWatch w;
  Outcome o;
  for (const Event& e : events) {
    NetFinishState s;
    s.claim = e.kind == 'C';
    s.green = e.kind == 'G';
    s.raceTime = e.time;
    s.now = e.now;
    s.before = e.before;
    const NetFinishStep step = e.kind == 'L' ? netFinishSeeLine(w) : netFinishSeeState(w, s, countsLaps);
    o.refused += step.refused;
    if (step.place) {
      ++o.placings;
      o.placed = 1;
      o.time = step.time;
    }
  }
  EXPECT_EQ(o.placed, w.placed);
  if (o.placed) {
    EXPECT_EQ(o.time, w.placedTime);
  }
  return o;
}

// A clock that runs slow: every racing time and the claim scaled, from the green at host clock 0
// to race time t on the host's clock.
Events slowClock(double scale, double t) {
  Events e = green(0.0);
  for (int k = 1; k < int(t * 36); ++k) e.push_back({'R', k * kFrame * scale, k * kFrame, (k - 1) * kFrame});
  return e;
}

struct Case {
  const char* name;
  Events events;
  int placed;
  double time;  // when placed, to within `near`
  int refused;
  double near = 1e-9;
};

void expectCases(const std::vector<Case>& cases, bool countsLaps = true) {
  for (const Case& c : cases) {
    const Outcome o = run(c.events, countsLaps);
    EXPECT_EQ(o.placed, c.placed) << c.name;
    EXPECT_LE(o.placings, 1) << c.name << ": placed once";
    if (c.placed) {
      EXPECT_NEAR(o.time, c.time, c.near) << c.name;
    }
    EXPECT_EQ(o.refused, c.refused) << c.name;
  }
}

// Honest machines: each finish is placed at its own time, however the states came.
TEST(NetFinish, AnHonestFinishIsPlacedAtItsOwnTime) {
  const double t20 = kFrame + (int(20 * 36) - 1) * kFrame;  // the last racing time of raceTo(20)
  expectCases({
      {"the claim comes with the line", raceTo(20) + claim(t20, 20.03) + line(), 1, t20, 0},
      {"the line first, the claim a state later", raceTo(20) + line() + claim(t20, 20.03), 1, t20, 0},
      {"the line a few states after the claim", raceTo(20) + claims(t20, 20.03, 4) + line(), 1, t20, 0},
      {"a finish stamped a frame behind the clock", raceTo(20) + claim(t20 - 0.28, 20.03) + line(), 1,
       t20 - 0.28, 0},
      // A stopped machine's clock runs on through its stop: after it, its states say so.
      {"a machine stopped 6 s", raceTo(8) + racing(14.0, 14.02, 200) + claim(14.0 + 199 * kFrame, 19.6) + line(),
       1, 14.0 + 199 * kFrame, 0},
      // Stopped between the frame it finished in and the next: the claim comes late, with that
      // frame's time.
      {"a machine stopped 3 s after its finish", raceTo(20) + claim(t20, 23.0) + line(), 1, t20, 0},
      // The host stopped 8 s while the machine drove its last lap: what it sent comes in one
      // receive, the line among it.
      {"the host stopped 8 s", raceTo(26) + backlog(racing(26.0, 0, 180) + claim(31.0, 0) + line() + claims(31.0, 0, 60),
                                                   34.0, 26.0),
       1, 31.0, 0},
      {"the host stopped 8 s, the line counted after the backlog",
       raceTo(26) + backlog(racing(26.0, 0, 180) + claims(31.0, 0, 3), 34.0, 26.0) + line(), 1, 31.0, 0},
      {"a machine at 3 frames a second", green(0) + racing(0.3, 0.31, 60, 0.3) + claim(0.3 + 59 * 0.3, 18.31) + line(),
       1, 0.3 + 59 * 0.3, 0},
      {"a machine whose clock is a little ahead", raceTo(20, 0.2) + claim(t20, 19.85) + line(), 1, t20, 0},
      // A machine stopped over its green starts late: its clock counts from its green.
      {"a green 3 s after the host's", green(3.0) + racing(kFrame, 3.0 + kFrame, 600) + claim(600 * kFrame, 19.7) +
                                           line(),
       1, 600 * kFrame, 0},
      {"a green before the host's", green(-1.0) + racing(0.1, 0.05, 700) + claim(0.1 + 699 * kFrame, 19.5) + line(), 1,
       0.1 + 699 * kFrame, 0},
      {"no green seen", racing(0.0, 0.0, 430) + claim(11.97, 12.0) + line(), 1, 11.97, 0},
  });
}

// Claims that the host's count does not bear out, and clocks that cannot be: the host places the
// car where its own count has it cross the line, at what it makes of the machine's clock then (its
// last racing time, run on by the host's real time since), or awaits the real finish.
TEST(NetFinish, AClaimTheClockCannotShowIsPlacedWhereTheHostCountedIt) {
  const double inf = std::numeric_limits<double>::infinity();
  const double t40 = kFrame + (int(40 * 36) - 1) * kFrame;
  const double t19 = kFrame + (int(19.5 * 36) - 1) * kFrame;
  // The machine drives on after its early claim, racing 18 states more: where the host counts it.
  const Events early = raceTo(19.5) + claims(19.5, 19.5 + kFrame, 18);
  const double earlyLine = t19 + 18 * kFrame;
  expectCases({
      // A claim repeated while the car still drives to the line is no finish: the car's real finish,
      // which comes after the line with a time of its own, is placed.
      {"claimed a quarter lap early", early + line(), 0, 0, 1},
      {"claimed a quarter lap early, then finished", early + line() + claim(20.0, 20.03), 1, 20.0, 1},
      {"claimed early, the real finish in the states the line is counted in", early + claim(20.0, 20.03) + line(), 1,
       20.0, 1},
      {"claimed early, then a finish earlier than its clock can show", early + line() + claim(19.6, 20.03), 1,
       earlyLine, 2, 0.02},
      {"claimed early, the same claim on after the line", early + line() + claims(19.5, 20.03, 5), 1, earlyLine, 2,
       0.02},
      {"claimed early, then racing, then the old claim at the line",
       raceTo(19.5) + claims(19.5, 19.5 + kFrame, 6) + racing(t19 + 7 * kFrame, 19.5 + 7 * kFrame, 10) +
           claim(19.5, 19.5 + 17 * kFrame) + line(),
       1, t19 + 17 * kFrame, 2, 0.02},
      {"a claim a little earlier each state",
       [] {
         Events e = raceTo(19.5);
         for (int k = 0; k < 18; ++k) e = e + claim(19.5 - k * 0.01, 19.5 + (k + 1) * kFrame);
         return e + line();
       }(),
       1, earlyLine, 1, 0.02},
      {"later than the line", raceTo(40) + line() + claim(64.0, 40.03), 1, t40, 1, 0.03},
      {"later than the clock can have run", raceTo(40) + claim(45.5, 40.03) + line(), 1, t40, 1, 0.03},
      {"earlier than its own clock at the line", raceTo(40) + claim(39.0, 40.03) + line(), 1, t40, 1, 0.03},
      {"in no time", raceTo(5) + claim(0.0, 5.03) + line(), 1, 5.0, 1, 0.03},
      {"a billion seconds", raceTo(5) + claim(1e9, 5.03) + line(), 1, 5.0, 1, 0.03},
      {"the largest times", raceTo(5) + claim(1e300, 5.03) + line(), 1, 5.0, 1, 0.03},
      {"no number", raceTo(5) + claim(inf, 5.03) + line(), 1, 5.0, 1, 0.03},
      // States whose clock cannot be a machine's are no evidence of it.
      {"a racing time of 0 before the claim", raceTo(40) + racing(0.0, 40.03, 1) + claim(1.0, 40.06) + line(), 1, t40,
       1, 0.06},
      {"racing states whose clock stood still a moment",
       raceTo(10) + racing(10.0, 10.0, 1) + racing(10.0, 11.0, 1) + claim(10.5, 11.0) + line(), 1, 10.5, 0},
      {"racing states whose clock stood still for 30 frames",
       raceTo(10) + racing(10.0, 10.03, 30, 0.0) + claim(10.0, 10.9) + line(), 1, 10.9 - kFrame, 1, 1e-9},
      // Without a green the machine's clock is held to the host's, a frame a state.
      {"no green, a claim from 0", racing(0.0, 0.0, 430) + claim(0.0156, 12.0) + line(), 1, 430 * kNetFrameLeast, 1,
       1e-9},
      // The line counted while nothing came (a stopped machine's car drifting on): the claim that
      // comes with the real line later fits the clock seen since.
      {"the line counted while the machine was silent", raceTo(10) + line() + racing(16.0, 16.0, 72) + claim(17.97, 18.0),
       1, 17.97, 0},
      // Nothing is placed before the host counts the line.
      {"a claim without the line", raceTo(10) + claims(10.0, 10.03, 100), 0, 0, 0},
      {"the line without a claim", raceTo(10) + line() + racing(10.03, 10.03, 20), 0, 0, 0},
  });
}

// A clock that runs slow gains no more than the latency the host allows: its claim is refused and
// the car placed at the least the host's real clock leaves it, however the clock was slowed.
TEST(NetFinish, AClockThatRunsSlowGainsNoMoreThanTheLatency) {
  const Events thirds = [] {
    // Two of every three racing times stand still, the third a tick and a hair on.
    Events e = green(0.0);
    double t = 0;
    for (int k = 1; k < 40 * 36; ++k) {
      if (k % 3 == 0) t += 0.0275;
      e.push_back({'R', t, k * kFrame, (k - 1) * kFrame});
    }
    return e;
  }();
  const Events halves = [] {
    Events e = green(0.0);
    for (int k = 1; k < 40 * 36; ++k) e.push_back({'R', k * kFrame * (k % 2 ? 0.5 : 1.0), k * kFrame, (k - 1) * kFrame});
    return e;
  }();
  const struct {
    const char* name;
    Events events;
    double claimed;
  } cases[] = {
      {"every time x 0.96", slowClock(0.96, 40), 38.4},
      {"every second time x 0.5", halves, 20.0},
      {"a tick and a hair every third state", thirds, 13.2},
      {"2 s behind from its green on", green(0.0) + racing(kFrame, 2.0 + kFrame, 38 * 36), 38.0},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.events + claim(c.claimed, 40.0) + line());
    EXPECT_EQ(o.placed, 1) << c.name;
    EXPECT_EQ(o.refused, 1) << c.name;
    EXPECT_GE(o.time, 40.0 - kNetClockLag - 2 * kFrame) << c.name;
    EXPECT_LE(o.time, 40.0) << c.name;
  }
}

// Once placed, nothing changes the finish: a later claim is refused, once however often it comes.
TEST(NetFinish, APlacedFinishStands) {
  const double t5 = kFrame + (5 * 36 - 1) * kFrame;
  expectCases({
      {"a later claim after the placed one", raceTo(5) + claim(t5, 5.03) + line() + claims(t5, 5.06, 10) +
                                                claims(64.0, 6.0, 20),
       1, t5, 1},
      {"finishing again lower each time", raceTo(5) + claim(t5, 5.03) + line() + claim(2.5, 5.1) + claim(0.25, 5.15) +
                                              claim(0.0, 5.2),
       1, t5, 3},
  });
}

// A racing state with a time no race has by then is refused whole: below 0, or past the host's clock
// by more than the latency. Before the machine's green its time is its countdown's.
TEST(NetFinish, ARaceTimeNoRaceHasIsRefused) {
  NetFinishWatch counting;
  NetFinishWatch started;
  NetFinishState g;
  g.green = true;
  g.raceTime = 5.58;
  g.now = 0.1;
  g.before = 0.07;
  EXPECT_FALSE(netRaceTimeImpossible(started, g.raceTime, g.now)) << "the green's own state";
  (void)netFinishSeeState(started, g, true);
  const struct {
    const char* name;
    const NetFinishWatch& w;
    double time, now;
    bool impossible;
  } cases[] = {
      {"-5 s", started, -5.0, 30.0, true},
      {"-5 s before the green", counting, -5.0, 30.0, true},
      {"a billion seconds", started, 1e9, 30.0, true},
      {"a billion seconds before the green", counting, 1e9, 30.0, true},
      {"the host's clock and the latency", started, 30.5, 30.0, false},
      {"past them", started, 30.7, 30.0, true},
      {"a countdown's time after the green", started, 5.5, 0.2, true},
      {"a countdown's time before the machine's green", counting, 5.5, 0.2, false},
      {"past a countdown's time", counting, 6.5, 0.2, true},
      {"anything before the host's green", started, -5.0, -1.0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(netRaceTimeImpossible(c.w, c.time, c.now), c.impossible) << c.name;
}

// A host that counts no laps (a peer without a track) judges a claim by its time alone, as it
// comes: a fitting one is placed, any other dropped with nothing placed.
TEST(NetFinish, WithoutALapCountAClaimIsJudgedAsItComes) {
  expectCases(
      {
          {"honest", raceTo(5) + claim(5.0, 5.01), 1, 5.0, 0},
          {"in no time", raceTo(5) + claim(0.0, 5.01), 0, 0, 1},
          {"a billion seconds", raceTo(5) + claim(1e9, 5.01), 0, 0, 1},
          {"a racing 0 in the same frame", raceTo(5) + racing(0.0, 5.0, 1) + claim(1.0, 5.0), 0, 0, 1},
          {"again after a refused one", raceTo(5) + claim(0.0, 5.01) + claim(4.98, 5.04), 1, 4.98, 1},
      },
      false);
}

}  // namespace
