// The host's word on the finish of a car that another machine drives. The finishing machine says
// its car finished (its state: out, with a place and its race time); the host places that finish
// once, when its own lap count has the car over the line on its last lap, at the finisher's own
// time unless what the host has seen of that machine's clock shows it cannot be. Every machine
// then shows the host's place and time.
//
// What the host trusts of a machine: the positions it sends, and the rate of its clock, not its
// reading. A race time is the real time since that machine's green, so from its first racing
// states on it keeps pace with the host's real clock: a state cannot have been sent before the
// host's last receive that did not bring it, and every state is a frame, at least a tick on. What
// a slow or stopped clock shows below that is no evidence, and a finish below it is not taken: a
// clock that runs slow gains the latency allowance at most. The host's own stall is a long gap
// between its receives (its race clock is the real one), which the bound allows.
#pragma once
#include <cstdint>

// A frame of a game is at least a tick: a racing clock that moves less is not a running one.
constexpr double kNetFrameLeast = 0.027;
// A frame counts at most this much: a finish can be stamped up to a frame before the clock that the
// state before its claim carried.
constexpr double kNetFrameMost = 0.3;
// How far a machine's clock may stand ahead of the host's, or behind what its pace makes it: the
// latency between two machines and a frame of each.
constexpr double kNetClockLag = 0.6;
// The start countdown (200 ticks): before its green a machine's race time is the countdown's, and
// its green's state still carries the countdown's last.
constexpr double kNetCountdown = 200.0 / 36;
// States of the finishing machine between its claim and the host's count of the line, either
// way round, that are latency (the host counts from the positions the machine sent).
constexpr int32_t kNetFinishLatencyStates = 4;

// What the host has seen of one remote car's clock and finish.
struct NetFinishWatch {
  int32_t green = 0;        // the machine said its race began: its race times are a race's
  double ahead = 0.0;       // the most the host's clock can stand ahead of the machine's: the host's
                            // clock when the green came, or the least it stood ahead of a racing time
  int32_t clockSeen = 0;    // a racing state carried the machine's clock
  double clock = 0.0;       // the last such race time
  double clockAfter = 0.0;  // the host's race clock of the receive before the one that brought it
  double clockTaken = 0.0;  // the host's race clock of the receive that brought it
  int32_t leastSeen = 0;    // states since the host's green and the machine's
  double least = 0.0;       // the least the machine's clock can show by its last state
  double leastBefore = 0.0; // ... by the state before (a claim carries the frame before's time)
  double estimate = 0.0;    // what the host makes of the machine's clock by its last state
  double estimateBefore = 0.0;  // ... by the state before
  int32_t claims = 0;       // states since the claim first came, its time unchanged, before the line
  double claimTime = 0.0;   // the claim's race time
  int32_t claimFits = 0;    // it fitted the clock seen when it first came
  int32_t counted = 0;      // the host's lap count has the car over the line on its last lap
  double lineClock = 0.0;   // the machine's clock then, as near as the host can tell
  int32_t stale = 0;        // the claim had stood still before the line: no finish, the real one awaited
  double staleTime = 0.0;   // that claim's race time
  int32_t afterLine = 0;    // states of that claim again since the line
  int32_t placed = 0;       // placed: nothing changes it any more
  double placedTime = 0.0;
  int32_t refusedSeen = 0;  // a claim was refused after the car was placed or put out
  double refusedTime = 0.0; // its time: the same claim again is not refused again
};

// One state from the car's machine as the host received it.
struct NetFinishState {
  bool claim = false;     // out with a place: a claim of a finish at `raceTime`; else racing
  double raceTime = 0.0;
  bool green = false;     // its car's state says the machine's race has just begun
  double now = -1.0;      // the host's race clock of the receive that brought it (below 0: no green yet)
  double before = -1.0;   // that of the host's last receive before it that took all there was (below 0: none)
};

// What a step of the watch asks of the host.
struct NetFinishStep {
  int32_t place = 0;    // 1: place the car at `time`
  double time = 0.0;
  int32_t refused = 0;  // 1: a claim no race could have given was dropped
};

// A racing time no race has by the host's race clock `now`: below 0, or past `now` by more than the
// latency (up to the machine's green, past its countdown). Such a state is refused whole.
bool netRaceTimeImpossible(const NetFinishWatch& w, double raceTime, double now);
// A state from the car's machine. `countsLaps` 0: the host counts no laps, and a claim is judged as
// it comes.
NetFinishStep netFinishSeeState(NetFinishWatch& w, const NetFinishState& s, bool countsLaps);
// The host's lap count had the car over the line on its last lap at the position of the last state
// seen (or on from it).
NetFinishStep netFinishSeeLine(NetFinishWatch& w);
// A claim of the car's machine once the host has placed the car or put it out: the placed time
// again is nothing; another time is refused, once however often it comes.
NetFinishStep netFinishSeeLateClaim(NetFinishWatch& w, double raceTime);
// Whether a claim at `raceTime`, come with the last state seen at host race clock `now`, fits the
// clock the host has seen: no earlier than the least that clock showed by the state before, give or
// take the frame the finish was stamped in; no later than it can have run by `now`.
bool netFinishFits(const NetFinishWatch& w, double raceTime, double now);
