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

}  // namespace

bool netFinishFits(const NetFinishWatch& w, double raceTime, double at) {
  if (!std::isfinite(raceTime) || raceTime < 0 || raceTime > at + kNetClockLag) return false;
  if (!w.clockSeen) return true;
  const double least = w.clock + w.sinceClock * kNetFrameLeast;
  return raceTime >= least - kNetFrameMost && raceTime <= w.clock + std::max(0.0, at - w.clockAt) + kNetClockLag;
}

NetFinishStep netFinishSeeState(NetFinishWatch& w, bool claim, double raceTime, double now, bool countsLaps) {
  if (w.placed) return claim && raceTime != w.placedTime ? refuse() : NetFinishStep{};
  NetFinishStep step;
  if (!claim) {
    const bool running = std::isfinite(raceTime) && raceTime >= 0 && raceTime <= now + kNetClockLag &&
                         (!w.clockSeen || raceTime >= w.clock + kNetFrameLeast);
    if (running) {
      w.clockSeen = 1;
      w.clock = raceTime;
      w.clockAt = now;
      w.sinceClock = 0;
      // A clock seen running after a claim withdraws it (one that stood still was no finish): a
      // claim comes again with the line.
      if (w.claims > kNetFinishLatencyStates) step.refused = 1;
      w.claims = 0;
    } else {
      w.sinceClock += 1;
      if (w.claims > 0) w.claims += 1;  // the clock stood still: one more state since the claim
    }
    return step;
  }
  const bool fits = netFinishFits(w, raceTime, now);
  w.sinceClock += 1;
  if (w.stale) {
    // After a claim that stood still before the line, the real finish comes with a time of its
    // own. The old claim again is latency for a few states, then the host's count stands.
    if (raceTime == w.staleTime)
      return ++w.afterLine > kNetFinishLatencyStates ? place(w, w.lineClock, true) : NetFinishStep{};
    return fits ? place(w, raceTime, false) : place(w, w.lineClock, true);
  }
  if (!countsLaps || w.counted) {
    if (fits) return place(w, raceTime, false);
    // Without a count of its own the host keeps the car as it knows it; with one, it places the
    // car where it counted it.
    return countsLaps ? place(w, w.lineClock, true) : refuse();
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

NetFinishStep netFinishSeeLine(NetFinishWatch& w, double at) {
  if (w.placed || w.counted) return {};
  w.counted = 1;
  w.lineClock = w.clockSeen ? w.clock + std::max(0.0, at - w.clockAt) : std::max(0.0, at);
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
