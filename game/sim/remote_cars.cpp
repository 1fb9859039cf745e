// Cars another computer simulates: drift between messages, landing, and the reduced race rules
// that replay the peer's events from the car's state.
#include <cmath>

#include "game/sim/convert.h"
#include "game/sim/body.h"
#include "game/sim/effects.h"
#include "game/sim/ground.h"
#include "game/sim/race_logic.h"
#include "game/sim/race_step.h"
#include "game/sim/falls.h"
#include "game/sim/track.h"
#include "game/sim/view_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/utils.h"

void RemoteCarDrift(int32_t car) {
  if (CarRecords[car].netFresh) return;
  BodyRecord& b = BodyRecords[car];
  b.posX += b.velX / 72;
  b.posZ += b.velZ / 72;
}

void CarLandedCheck(int32_t car) {
  CarRecord& c = CarRecords[car];
  if (c.y < c.groundHeight + 5 && c.airborne == 1) {
    c.airborne = 0;
    c.landedCounter = 1;
  }
}

namespace {

// The ground probes, the lap, the section and its quarters, the grip, the stored probes and the
// ground height. A lightning strike under the car makes its state a flip.
void remoteProbes(int32_t car, int32_t& state) {
  CarRecord& c = CarRecords[car];
  for (int i = 0; i < 4; ++i) {
    c.prevWheelSurface[i] = c.wheelSurface[i];
    c.wheelSurface[i] = -1;
  }
  double groundSum = 0;
  GroundHit probe[4];
  // The ground under the four wheels; while lightning strikes, a car on road code 301 flips.
  for (int i = 0; i < 4; ++i) {
    double px, pz;
    CarProbePoint(car, i, &px, &pz);
    probe[i] = *SurfaceHeightAt(TruncInt(px), TruncInt(c.y + 50), TruncInt(pz));
    if (i == 0 && LightningActive == 1 &&
        WalkRoadPolygons(TruncInt(c.x), TruncInt(c.y), TruncInt(c.z), 50)->code == 301)
      state = CAR_EVENT_FLIP;
    CarProbeLap(car, probe[i], false);
    // A point without ground keeps the car's ground: its hit's plane words are another query's.
    groundSum += probe[i].code == -1 ? c.groundHeight : -GroundPlaneHeight(probe[i], px, pz);
    c.wheelSurface[i] = c.firstWheelSurface[i] = probe[i].code;
  }
  // Section, grip and ground height as a local car's, without its wall and slope rules: the
  // peer's state holds the car's own.
  UpdateCarSection(car, probe);
  c.halfProbe = 0;
  UpdateCarGrip(car);
  for (int i = 0; i < 4; ++i) c.wheelProbe[i] = probe[i];
  c.prevGroundHeight = c.groundHeight;
  c.groundHeight = groundSum / 4;
}

}  // namespace

void RemoteCarRaceLogic(int32_t car, int32_t state) {
  CarRecord& c = CarRecords[car];
  remoteProbes(car, state);
  // The event the peer's car state carries.
  switch (state) {
    case CAR_EVENT_EXPLODED:
      c.exploded = 1;
      RequestCarWreck(car, 3);
      break;
    case CAR_EVENT_SUNK:
      c.sunk = 1;
      RequestCarWreck(car, 7);
      break;
    case CAR_EVENT_ZONE_WRECK:
      c.wrecked = 1;
      RequestCarWreck(car, 10);
      break;
    case CAR_EVENT_FLIP:
      if (!c.airborne && c.flipCounter == 0) {
        c.flipCounter = 1;
        RequestFlipParts(car);
      }
      break;
    case CAR_EVENT_JUMP:
      if (!c.airborne && c.y - c.groundHeight < 50 && jumpSoundLock == 0) {
        PlayPositionedSound(1, 0, 8, 0, 65536, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
        jumpSoundLock = 15;
      }
      break;
    default: break;
  }
  if (jumpSoundLock > 0) jumpSoundLock -= 1;
  // The peer's squash event (CAR_EVENT_SQUASH) starts a squash as a zone-303 squash does.
  StartSquash(car, state, 36864);
  if (c.squashTimer > 0) {
    c.squashTimer += 1;
    if (c.squashTimer >= 200 || (c.meshSquashed == 1 && c.squashPending == 0)) {
      RestoreCarMesh(car);
      PlayPositionedSound(0, 2, 7, 0, 36864, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
    }
    SquashSmokePuff(car);
  }
}

void RemoteCarSeeState(int32_t car) {
  if (!CarRecords || !BodyRecords || car <= 0 || car >= carCount) return;
  CarRecord& c = CarRecords[car];
  const BodyRecord& b = BodyRecords[car];
  if (c.out || CarWrecked(car)) return;
  // The car where the state put it, as the race step's last phase places it.
  c.heading = WrapAngle(b.heading);
  c.x = b.posX * BODY_TO_WORLD;
  c.z = b.posZ * BODY_TO_WORLD;
  c.speedKmh = std::fabs(b.speed * 3.6);
  c.stretch = 1 + c.speedKmh / 220;
  // The rules of a half step: its events are the state's own, which the race step replays.
  const int32_t keep = currentCar;
  currentCar = car;
  int32_t state = 0;
  remoteProbes(car, state);
  currentCar = keep;
  if (c.landedCounter > 0 && ++c.landedCounter > 4) c.landedCounter = 0;
  CarLandedCheck(car);
  if (c.y > c.groundHeight + 30) c.airborne = 1;
}
