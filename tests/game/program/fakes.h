// Recording stand-ins for what the game frame drives, put in its hooks by fakeReset: each call
// appends its name (and car or argument) to fakeCalls; FrameTime hands out fakeDt; the load steps
// set up the race's cars.
#pragma once
#include <functional>
#include <string>
#include <vector>

extern std::vector<std::string> fakeCalls;
extern double fakeDt;
// Run inside LoadStep3 after its default work (race state reset, local game racing).
extern std::function<void()> fakeOnLoadStep3;
// Run inside netReadyBarrier / netStartBarrier (to move the phase).
extern std::function<void()> fakeOnBarrier;
extern std::vector<std::string> fakeHudMessages;
// Sets up `cars` cars and their player rows (kinds given, the rest computer).
void fakeRace(int cars, std::vector<int> kinds = {});
// Clears the records and the race and puts the recording stand-ins into gameFrameHooks.
void fakeReset();
