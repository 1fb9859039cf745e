// The automatic gearbox's choice between gears 1 and 2.
#include <cmath>
#include <cstdlib>

#include "game/sim/car_models.h"
#include "game/sim/drive.h"
#include "game/sim/drive_tables.h"

void AutoSelectGear(int32_t car) {
  CarRecord& c = CarRecords[car];
  const BodyRecord& b = BodyRecords[car];
  const int32_t kmh = speedBin(b.speed, 1.0);
  const int32_t choice = TorqueTable[0][1][kmh] <= TorqueTable[0][2][kmh] && rollsForward(c) ? 2 : 1;
  // Without player rows (tools, tests) every car counts with a threshold of 30.
  static int32_t looseCounters[11];
  PlayerRecord* p = PlayerRecords && car >= 0 && car < PLAYER_ROWS ? &PlayerRecords[car] : nullptr;
  int32_t& counter = p ? p->gearCounter : looseCounters[car >= 0 && car < 11 ? car : 0];
  const int32_t threshold = p ? p->gearThreshold : 30;
  if (choice != c.gear) counter += 1;
  else counter = 0;
  if (counter > threshold) {
    if (c.gear != choice && !driveComputer(car)) GearChangeSound(c);
    c.gear = choice;
  }
}
