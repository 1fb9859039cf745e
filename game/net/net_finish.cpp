#include "game/net/net_finish.h"

#include <algorithm>
#include <cmath>

namespace {

NetFinishStep place(NetFinishWatch& w, double time, bool refused) {
  w.placed = 1;
  w.placedTime = time;
  NetFinishStep s;
  s.place = 1;
  s.time = time;
  s.refused = refused ? 1 : 0;
  return s;
}

NetFinishStep refuse() {
  NetFinishStep s;
  s.refused = 1;
  return s;
}

// The most the machine's clock can show by host race clock `now`: the last racing time, run on by
// the host's time since the receive before the one that brought it (its send came after that),
// never past the host's own clock beyond the latency.
double most(const NetFinishWatch& w, double now) {
  const double top = now + kNetClockLag;
  if (!w.clockSeen) return top;
  return std::min(top, w.clock + std::max(0.0, now - w.clockAfter) + kNetClockLag);
}

// The clock the state shows the host: each state a frame on from the last, never below what the
// host's real clock allows (a state cannot have been sent before the host's last receive that did
// not bring it), and its own racing time when that is evidence of the clock. True when it is.
bool advance(NetFinishWatch& w, const NetFinishState& s) {
  if (s.green && !w.green) {
    // The machine's race clock starts again at 0, by the time the host took this state (or at the
    // host's green, before it): what its countdown showed counts no more.
    w = NetFinishWatch{};
    w.green = 1;
    w.ahead = std::max(0.0, s.now);
  }
  if (s.now < 0) return false;
  // Before its green a machine's race time is its countdown's, and its green's state still carries
  // the countdown's last.
  const bool racing = w.green && !s.claim && !s.green && std::isfinite(s.raceTime) && s.raceTime >= 0 &&
                      s.raceTime <= s.now + kNetClockLag;
  // A state is sent before the host takes it: the host's clock stands ahead of the machine's by no
  // more than it was seen to, and the machine's keeps the real time's pace.
  if (racing) w.ahead = std::min(w.ahead, s.now - s.raceTime);
  const double floor = s.before >= 0 ? s.before - w.ahead - kNetClockLag : 0.0;
  w.leastBefore = w.leastSeen ? w.least : floor;
  w.estimateBefore = w.leastSeen ? w.estimate : floor;
  double least = std::max(w.leastSeen ? w.least + kNetFrameLeast : 0.0, floor);
  const bool evidence = racing && s.raceTime >= least;
  if (evidence) {
    least = s.raceTime;
    w.clockSeen = 1;
    w.clock = s.raceTime;
    w.clockAfter = s.before >= 0 ? s.before : s.now;
    w.clockTaken = s.now;
  }
  w.leastSeen = 1;
  w.least = least;
  // The host's guess of the clock: the least it can show, or the last racing time run on by the
  // host's real time between that state's receive and the last receive before this one.
  w.estimate = least;
  if (w.clockSeen && s.before >= 0) w.estimate = std::max(least, w.clock + std::max(0.0, s.before - w.clockTaken));
  return evidence;
}

}  // namespace

bool netRaceTimeImpossible(const NetFinishWatch& w, double raceTime, double now) {
  if (now < 0) return false;  // before the host's green its clock tells nothing
  if (!(raceTime >= 0)) return true;
  if (raceTime <= now + kNetClockLag) return false;
  // A machine not yet started (up to its green's state) still shows its countdown.
  return w.green || raceTime > kNetCountdown + kNetFrameMost + kNetClockLag;
}

bool netFinishFits(const NetFinishWatch& w, double raceTime, double now) {
  if (!std::isfinite(raceTime) || raceTime < 0 || raceTime > most(w, now)) return false;
  return !w.leastSeen || raceTime >= w.leastBefore - kNetFrameMost;
}

NetFinishStep netFinishSeeState(NetFinishWatch& w, const NetFinishState& s, bool countsLaps) {
  const bool running = advance(w, s);
  if (s.now < 0) return {};  // nothing is judged before the host's green
  if (w.placed) return s.claim ? netFinishSeeLateClaim(w, s.raceTime) : NetFinishStep{};
  const bool claim = s.claim;
  const double raceTime = s.raceTime;
  NetFinishStep step;
  if (!claim) {
    if (running) {
      // A clock seen running after a claim withdraws it (one that stood still was no finish): a
      // claim comes again with the line.
      if (w.claims > kNetFinishLatencyStates) step.refused = 1;
      w.claims = 0;
    } else if (w.claims > 0) {
      w.claims += 1;  // the clock stood still: one more state since the claim
    }
    return step;
  }
  const bool fits = netFinishFits(w, raceTime, s.now);
  // A claim that comes after the line and cannot be is placed where the host counted the car, at
  // its clock then, or by the state before this one when the host counted it earlier (its car
  // drifted over while its machine was silent).
  const double counted = std::max(w.lineClock, w.estimateBefore);
  if (w.stale) {
    // After a claim that stood still before the line, the real finish comes with a time of its
    // own. The old claim again is latency for a few states, then the host's count stands.
    if (raceTime == w.staleTime)
      return ++w.afterLine > kNetFinishLatencyStates ? place(w, w.lineClock, true) : NetFinishStep{};
    return fits ? place(w, raceTime, false) : place(w, counted, true);
  }
  if (!countsLaps || w.counted) {
    if (fits) return place(w, raceTime, false);
    // Without a count of its own the host keeps the car as it knows it; with one, it places the
    // car where it counted it.
    return countsLaps ? place(w, counted, true) : refuse();
  }
  if (w.claims > 0 && raceTime != w.claimTime) {
    // Another claim replaces the last; one that had stood still was no finish.
    if (w.claims > kNetFinishLatencyStates) step.refused = 1;
    w.claims = 0;
  }
  if (w.claims == 0) {
    w.claimTime = raceTime;
    w.claimFits = fits ? 1 : 0;
  }
  w.claims += 1;
  return step;
}

NetFinishStep netFinishSeeLine(NetFinishWatch& w) {
  if (w.placed || w.counted) return {};
  w.counted = 1;
  w.lineClock = w.estimate;
  if (w.claims == 0) return {};  // the claim comes with the next states
  // A claim made state after state before the car reached the line is no finish: its real finish
  // is awaited.
  if (w.claims > kNetFinishLatencyStates) {
    w.stale = 1;
    w.staleTime = w.claimTime;
    return refuse();
  }
  return w.claimFits ? place(w, w.claimTime, false) : place(w, w.lineClock, true);
}

NetFinishStep netFinishSeeLateClaim(NetFinishWatch& w, double raceTime) {
  if (w.placed && raceTime == w.placedTime) return {};
  if (w.refusedSeen && raceTime == w.refusedTime) return {};
  w.refusedSeen = 1;
  w.refusedTime = raceTime;
  return refuse();
}
