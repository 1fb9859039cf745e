// The race rules of a car this computer simulates: ground probes, section, quarters, laps and
// records; and the elimination rule of the pursue mode.
#pragma once
#include <cstdint>

void LocalCarRaceLogic(int32_t car);
void CheckElimination();

// A test aid: at race time finishAtTime (seconds; < 0 off) car 0 completes its third lap through
// the lap completion, with finish place finishAtPlace when that is above 0. Run by the race rules.
extern double finishAtTime;
extern int32_t finishAtPlace;
void FinishAtCheck(int32_t car);

// Grip of surface codes 0..29.
extern const double SurfaceGrip[30];
