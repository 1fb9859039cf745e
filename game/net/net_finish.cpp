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
  // No earlier than the clock the machine showed racing, give or take the frame the line fell in;
  // no later than that clock can have run since, at the host's pace.
  return raceTime >= w.clock - kNetFrameMost && raceTime <= w.clock + std::max(0.0, at - w.clockAt) + kNetClockLag;
}

NetFinishStep netFinishSeeState(NetFinishWatch& w, bool claim, double raceTime, double now, bool countsLaps) {
  if (w.placed) return claim && raceTime != w.placedTime ? refuse() : NetFinishStep{};
  if (!claim) {
    const bool running = std::isfinite(raceTime) && raceTime >= 0 && raceTime <= now + kNetClockLag &&
                         (!w.clockSeen || raceTime >= w.clock + kNetFrameLeast);
    if (running) {
      w.clockSeen = 1;
      w.clock = raceTime;
      w.clockAt = now;
      // A clock seen running after a claim withdraws it: a claim comes again with the line.
      w.claims = 0;
    } else if (w.claims > 0) {
      w.claims += 1;  // the clock stood still: one more state since the claim
    }
    return {};
  }
  if (!countsLaps || w.counted) {
    if (netFinishFits(w, raceTime, now)) return place(w, raceTime, false);
    // Without a count of its own the host keeps the car as it knows it; with one, it places the
    // car where it counted it.
    return countsLaps ? place(w, w.lineClock, true) : refuse();
  }
  w.claims += 1;
  w.claimTime = raceTime;
  w.claimAt = now;
  return {};
}

NetFinishStep netFinishSeeLine(NetFinishWatch& w, double at) {
  if (w.placed || w.counted) return {};
  w.counted = 1;
  w.lineClock = w.clockSeen ? w.clock + std::max(0.0, at - w.clockAt) : std::max(0.0, at);
  if (w.claims == 0) return {};  // the claim comes with the next states
  // A claim made state after state before the car reached the line is no finish: the car is
  // placed where it crossed.
  if (w.claims > kNetFinishLatencyStates || !netFinishFits(w, w.claimTime, w.claimAt))
    return place(w, w.lineClock, true);
  return place(w, w.claimTime, false);
}
