// The world tick (first step of every fixed tick: car display angles, surface sparks, weather and
// the results reveal) and the scenery objects that follow keyframe paths from the level's .POS.
#pragma once
#include <cstdint>
#include <cstdio>

void TickCarsAndWorld();
// Turns the loaded paths into steps, once per race; entries that overlap the offset table or a path
// an earlier entry took are dropped (set to -1) and logged.
void PrepareAnimPaths();
void AnimateSceneryObjects();
// The results reveal of one tick (the race-over test already passed).
void AdvanceResultsReveal();

// The world's part of a race-trace line: zone flags, drops per viewport, the ghost sample index,
// the ghost body's pose and the first path object's pose.
void WorldTraceWrite(FILE* out);
