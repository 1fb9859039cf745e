// The race-wide car arrays; world construction fills them, leaving the race frees them.
#include "game/state/records.h"

constinit RecordsState recordsState;
