// The host's word on the finish of a car that another machine drives. The finishing machine says
// its car finished (its state: out, with a place and its race time); the host places that finish
// once, when its own lap count has the car over the line on its last lap, at the finisher's own
// time unless what the host has seen of that machine's clock shows it cannot be. Every machine
// then shows the host's place and time.
//
// What the host sees of a machine's clock: each racing state carries its race time. That clock
// runs forward with every frame the machine sends (a frame counts at least a tick) and never ahead
// of the host's beyond the latency; it may lag, as a paused or slow machine's does. States that do
// not fit are no evidence of it.
#pragma once
#include <cstdint>

// A frame of a game is at least a tick: a racing clock that moves less is not a running one.
constexpr double kNetFrameLeast = 0.027;
// A frame counts at most this much: the line falls within the frame after the last racing state,
// and a finish can be stamped up to a frame before the clock that state carried.
constexpr double kNetFrameMost = 0.3;
// How far a machine's clock may stand ahead of what the host makes of it: the latency between
// two machines and a frame of each.
constexpr double kNetClockLag = 0.6;
// States of the finishing machine between its claim and the host's count of the line, either
// way round, that are latency (the host counts from the positions the machine sent).
constexpr int32_t kNetFinishLatencyStates = 4;

// What the host has seen of one remote car's finish.
struct NetFinishWatch {
  int32_t clockSeen = 0;   // a racing state carried the machine's clock
  double clock = 0.0;      // the last such race time
  double clockAt = 0.0;    // the host's race clock when it came
  int32_t sinceClock = 0;  // states since that clock, none of them showing it run on
  int32_t claims = 0;      // states since the claim first came, its time unchanged, before the line
  double claimTime = 0.0;  // the claim's race time
  int32_t claimFits = 0;   // it fitted the clock seen when it first came
  int32_t counted = 0;     // the host's lap count has the car over the line on its last lap
  double lineClock = 0.0;  // the machine's clock then, as near as the host can tell
  int32_t stale = 0;       // the claim had stood still before the line: no finish, the real one awaited
  double staleTime = 0.0;  // that claim's race time
  int32_t afterLine = 0;   // states of that claim again since the line
  int32_t placed = 0;      // placed: nothing changes it any more
  double placedTime = 0.0;
};

// What a step of the watch asks of the host.
struct NetFinishStep {
  int32_t place = 0;    // 1: place the car at `time`
  double time = 0.0;
  int32_t refused = 0;  // 1: a claim no race could have given was dropped
};

// A state from the car's machine at host race clock `now`: racing (claim false, its race time), or
// a claim of a finish at `raceTime`. `countsLaps` 0: the host counts no laps, and a claim is
// judged as it comes.
NetFinishStep netFinishSeeState(NetFinishWatch& w, bool claim, double raceTime, double now, bool countsLaps);
// The host's lap count had the car over the line on its last lap at host race clock `at`.
NetFinishStep netFinishSeeLine(NetFinishWatch& w, double at);
// Whether a claim at `raceTime`, come at host race clock `at`, fits the clock the host has seen:
// no earlier than the least that clock can show by then (the last racing time, a frame on for
// every state since), give or take the frame the line fell in; no later than it can have run.
bool netFinishFits(const NetFinishWatch& w, double raceTime, double at);
