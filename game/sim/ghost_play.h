// Ghost recording (car 0 into the race's sample buffer, one sample per half step) and playback
// (the stored run in the same buffer, read just ahead of the recording).
#pragma once
#include <cstdint>

#include "game/sim/ghost.h"

// 1 once the recording has filled the sample buffer (the playback then stops).
extern int32_t GhostRecordingFull;
void RecordGhostSample();
void DrawGhost();
// A ghost car runs: a time trial with the ghost option on whose recording is not full.
bool GhostCarRuns();
// Progress of car `car`: laps x (sections per lap + 10) + |section|, the section left out past the
// first quarter until the quarter flag is set.
int32_t CarProgress(int32_t car);
// Race position of car 0 against the ghost: 2 when the ghost's progress is ahead, else 1.
int32_t GhostRacePosition();
// A value saturated to 16 bits (NaN as 0).
int16_t SaturateI16(double v);
