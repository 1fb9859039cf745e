// The race rules of a car this computer simulates: ground probes, section, quarters, laps and
// records; and the elimination rule of the pursue mode.
#pragma once
#include <cstdint>

#include "game/sim/effects.h"

void LocalCarRaceLogic(int32_t car);
void CheckElimination();
// Steps 20 to 22 of the local race rules: events, squash timer, network state.
void LocalCarEvents(int32_t car, int32_t flagA, int32_t flagB);
// Cars another computer simulates: the reduced rules, the drift between messages and the landing.
void RemoteCarRaceLogic(int32_t car, int32_t state);
void RemoteCarDrift(int32_t car);
void CarLandedCheck(int32_t car);
// A remote car's state that another follows before the race step (a backlog of its machine's
// states): the reduced rules see the car where that state put it, as a half step does, so that its
// laps are counted from every position its machine sent. A car out, wrecked or restarting is left.
void RemoteCarSeeState(int32_t car);
// What the race rules call of the rest of the simulation: the real functions unless a test puts
// recording ones in their place.
struct RaceLogicHooks {
  void (*LocalCarEvents)(int32_t car, int32_t flagA, int32_t flagB) = ::LocalCarEvents;
  int32_t (*SpawnEffectObject)(const int32_t* request) = ::SpawnEffectObject;
};
extern RaceLogicHooks raceLogicHooks;

// A test aid: at race time finishAtTime (seconds; < 0 off) car 0 completes its third lap through
// the lap completion, with finish place finishAtPlace when that is above 0. Run by the race rules.
// In a network game the aid drives the laps instead, so that every machine counts them: over the
// last seconds before the finish time car 0 is put on each quarter of each lap and on the line, in
// turn, and between two of those where the road climbs far (finishAtStop: the last of those stops
// it was put on, -1 before the first; finishAtStopTime:
// the race clock it counts as taken at: when it was due, or when it came late; finishAtStopClock:
// the application clock of the frame it was taken in, which takes no other).
extern double finishAtTime;
extern int32_t finishAtPlace;
extern int32_t finishAtStop;
extern double finishAtStopTime;
extern uint32_t finishAtStopClock;
void FinishAtCheck(int32_t car);

// Grip of surface codes 0..29.
extern const double SurfaceGrip[30];

// Pieces the remote cars' reduced rules share with the local ones.
struct GroundHit;
// Section, its age and the quarters from the four probes.
void UpdateCarSection(int32_t car, const GroundHit* probe);
// Grip from the wheel surfaces when all four lie on 0..29.
void UpdateCarGrip(int32_t car);
// The lap test of one probe and the last probe section (probes with ground only); without
// records a completed lap neither lowers the lap record nor posts a record message.
void CarProbeLap(int32_t car, const GroundHit& hit, bool records = true);
// Probe point i of the car at full offsets.
void CarProbePoint(int32_t car, int i, double* px, double* pz);
