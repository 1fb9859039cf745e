// The race-wide car arrays; world construction fills them, leaving the race frees them.
#include "game/state/records.h"

CarRecord* CarRecords = nullptr;
BodyRecord* BodyRecords = nullptr;
int32_t carCount = 0;
int32_t currentCar = 0;
