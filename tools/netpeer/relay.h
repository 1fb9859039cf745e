// netpeer's relay: a member between a real client and the host. It takes the client's connections
// on a port of its own and carries every frame both ways unchanged, but for the client's car
// states, whose finish and clock it may rewrite: a car that says it finished before it did, later
// than it did or that it quit; a clock that runs slow, stands still now and then, or racing times no
// race has.
#pragma once
#include <cstdint>
#include <string>

struct RelayPlan {
  std::string host;          // "ADDR:PORT" of the session's host
  uint16_t port = 0;         // where the client connects (0: a free port, printed)
  double earlyClaim = -1.0;  // >= 0: from this race time on, the car's racing states say it
                             // finished first at this time (its own finish goes through)
  double lateClaim = -1.0;   // >= 0: the car's finish says this race time
  bool finishQuit = false;   // the car's finish says it quit (out without a place)
  double clockScale = 1.0;   // every race time from the green on, racing and finished, times this
  bool racingTimeSet = false;
  double racingTime = 0.0;   // with racingTimeSet: every second racing state from the green on says this
  uint32_t clockEvery = 1;   // clockScale, clockStep and clockHold act on every this-many-th racing state
  double clockStep = -1.0;   // >= 0: the clock stands still but on those states, each moving it on this
                             // much; the finish says where it stands then
  bool clockHold = false;    // those states say the race time of the state before
  uint32_t seconds = 120;    // how long to relay at most
};

// Relays as planned until the client that raced through it has gone (or the time is up) and
// prints what it rewrote; 0 when a client connected, 1 otherwise.
int relayRun(const RelayPlan& plan);
