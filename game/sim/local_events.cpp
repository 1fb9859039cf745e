// Steps 20 to 22 of the local race rules: zone and ground dangers, flips, jumps, the squash timer
// and the state network peers replay.
#include <cmath>

#include "game/sim/convert.h"
#include "game/sim/race_logic.h"
#include "game/sim/falls.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/utils.h"

namespace {

void play(int32_t bank, int32_t group, int32_t sample, const CarRecord& c) {
  PlayPositionedSound(bank, group, sample, 0, 65536, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
}

// Another car within 30 in x and z stands on this one.
bool carOnTop(int32_t car) {
  const CarRecord& c = CarRecords[car];
  for (int32_t i = 0; i < carCount; ++i)
    if (i != car && std::fabs(CarRecords[i].x - c.x) < 30 && std::fabs(CarRecords[i].z - c.z) < 30) return true;
  return false;
}

}  // namespace

void LocalCarEvents(int32_t car, int32_t flagA, int32_t flagB) {
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  // Flag A wrecks the car: 1 blows it up, 3 is a zone wreck.
  if (flagA == 1) {
    c.exploded = 1;
    RequestCarWreck(car, 3);
  } else if (flagA == 3) {
    c.wrecked = 1;
    RequestCarWreck(car, 10);
  }
  // Flag B moves it: 1 flips it, 2 makes it jump, 3 squashes it.
  if (flagB == 1 && !c.airborne && c.flipCounter == 0) {
    c.flipCounter = 1;
    c.fallSpeed -= 8;
    if (c.fallSpeed < -10) c.fallSpeed = -10;
    RequestFlipParts(car);
  } else if (flagB == 2 && !c.airborne && std::fabs(c.y - c.groundHeight) < 50) {
    c.fallSpeed -= 4.5 + 3 * RandomUnit();
    b.spin -= 2.5 + 1.5 * RandomUnit();
    c.airborne = 1;
    if (c.fallSpeed < -10) c.fallSpeed = -10;
    if (jumpSoundLock == 0) {
      play(1, 0, 8, c);
      jumpSoundLock = 15;
    }
  }
  StartSquash(car, flagB, 65536);
  if (jumpSoundLock > 0) jumpSoundLock -= 1;
  if (c.squashTimer > 0) {
    c.squashTimer += 1;
    if (c.squashTimer >= 200 || (c.meshSquashed == 1 && c.squashPending == 0)) {
      if (carOnTop(car)) {
        c.squashTimer = 200;
      } else {
        RestoreCarMesh(car);
        if (!c.airborne) c.fallSpeed -= 6;
        play(0, 2, 7, c);
      }
    }
    SquashSmokePuff(car);
  }
  // In a network game the event goes out with the car's state (wrecks negative).
  if (netSession.role != NET_ROLE_LOCAL) {
    if (flagA > 0) c.state = -flagA;
    else if (flagB > 0) c.state = flagB;
  }
}

