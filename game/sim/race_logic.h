// The race rules of a car this computer simulates: ground probes, section, quarters, laps and
// records; and the elimination rule of the pursue mode.
#pragma once
#include <cstdint>

void LocalCarRaceLogic(int32_t car);
void CheckElimination();

// Grip of surface codes 0..29.
extern const double SurfaceGrip[30];
