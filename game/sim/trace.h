// The race trace: one line per simulated frame with each car's position, heading and standing,
// for end-to-end comparisons of runs (headings in exact hexadecimal floating point).
#pragma once
#include <cstdio>

// 1, or 0 when the file cannot be created. Replaces a trace already open.
int RaceTraceOpen(const char* path);
// Closes the trace: 0 when every line reached the file (or none was open), else the errno of
// the first write that failed (a full disk).
int RaceTraceClose();
bool RaceTraceActive();
// Writes the current frame: raceFrameCounter, then per car x, z, heading, section, quarter,
// laps, racePosition, out, gear, revs, speedKmh, body steer (hexadecimal), turboCharge, turboMode
// and the rate of engine voice 1 (0 without one); then fallSpeed, airborne, exploded, sunk,
// wrecked, restartRequest, squashTimer, flipCounter, lastLapTime, and the car's driver record's
// stuckTicks, sideRatio (hexadecimal), plannedLane and lastSteer (hexadecimal).
void RaceTraceFrame();
// The same line into any stream (tests).
void RaceTraceWrite(FILE* out);
// A results row drawn: "results STATE PLACE CAR NAME TIME" (car -1 is the ghost, time in seconds).
void RaceTraceResultsRow(int state, int place, int car, const char* name, double time);
// A network notice shown: "notice CODE PLAYER TEXT" (the text as posted on the screen).
void RaceTraceNotice(int code, int player, const char* text);
// A results page composed, with the footer it shows: "footer TEXT".
void RaceTraceFooter(const char* text);
