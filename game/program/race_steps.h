// The race's three load steps, one per game frame (step 3 puts a local game into
// NET_PHASE_RACING), and leaving the race.
#pragma once

void LoadStep1();
void LoadStep2();
void LoadStep3();
void LeaveRace();
