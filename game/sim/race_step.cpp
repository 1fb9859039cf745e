// Frame timing, the start countdown and the half step of the race.
#include "engine/core/maths.h"
#include "game/sim/race_step.h"

#include <cmath>
#include <cstdlib>

#include "engine/world/world.h"
#include "game/sim/body.h"
#include "game/sim/computer_driver.h"
#include "game/sim/convert.h"
#include "game/sim/drive.h"
#include "game/sim/falls.h"
#include "game/sim/vertical_motion.h"
#include "game/sim/ghost_play.h"
#include "game/sim/positions.h"
#include "game/sim/race_logic.h"
#include "game/sim/track.h"
#include "game/sim/view_state.h"
#include "game/state/game_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

// Advances the race in half ticks of 1/72 s. FrameTime turns the application clock into ticks,
// RaceStartCountdown runs that clock up to the start, and RaceStep spends ticks in half steps.
// Each half step applies the race rules and moves the bodies, ranks the cars, resolves car pairs
// and walls on the bodies, and last copies the bodies into the car records. The phases share those
// two record arrays, currentCar and the race clock, so their order matters.
RaceStepHooks raceStepHooks;

namespace {

// The cap is tested before the cast, so a huge impact cannot overflow the integer; there is no
// lower bound.
int32_t volumeOf(double v) {
  double t = std::trunc(v);
  return t >= 65536.0 ? 65536 : static_cast<int32_t>(t);
}

void playAt(int32_t sample, const CarRecord& c, int32_t volume) {
  PlayPositionedSound(0, 2, sample, 0, volume, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
}

// The visibility group of the car's section marker; 0 (all groups) when there is none.
int32_t sectionGroup(int32_t section) {
  // Widened first, since the magnitude of the lowest 32-bit value does not fit in 32 bits.
  int64_t s = std::llabs(int64_t(section));
  if (!SectionTable || !PlacementTypeFields || s >= SectionsPerLap || s >= MAX_SECTIONS) return 0;
  // The sign picks the road: section -12 reads row 12's alternative marker, 12 its ordinary one.
  int32_t marker = section < 0 ? SectionTable[s].alternativeMarker : SectionTable[s].marker;
  if (marker < 0 || marker >= placementCount) return 0;
  return static_cast<int32_t>(PlacementTypeFields[marker].group);
}

void halfStep() {
  // A. race rules and bodies
  for (int32_t i = 0; i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    BodyRecord& b = BodyRecords[i];
    // Uses the speed the previous half step left: 110 km/h gives 1.5. UpdateBodyCorners takes it
    // below.
    c.stretch = 1 + c.speedKmh / 220;
    if (CarWrecked(i)) continue;
    bool remote = CarRemote(i);
    // The road walk of the race rules reads the current car.
    currentCar = i;
    if (remote) RemoteCarRaceLogic(i, c.state);
    else LocalCarRaceLogic(i);
    // A landing sets the counter to 1; the sound plays at that value only, then 2, 3 and 4 pass
    // before it returns to 0.
    if (c.landedCounter > 0) {
      if (c.landedCounter == 1) {
        // A fall speed of 2 gives 20480; full volume is reached at 7.5.
        double v = std::trunc(std::fabs(c.fallSpeed * 8192) + 4096);
        PlayPositionedSound(0, 2, 9, 0, v >= 65536 ? 65536 : int32_t(v), 22000, 0, float(TruncInt(c.x)),
                            float(TruncInt(c.z)));
      }
      if (++c.landedCounter > 4) c.landedCounter = 0;
    }
    b.tiltAlong = c.tiltAlong;
    b.tiltAcross = c.tiltAcross;
    double slope = c.grip > 0.4 ? 1.0 : 4.0;
    if (remote) {
      // A remote car is not integrated: it coasts on its last velocity unless a fresh state has
      // just placed it.
      if (!c.out) {
        RemoteCarDrift(i);
        CarLandedCheck(i);
      }
    } else {
      IntegrateCarBody(&b, c.airborne, slope);
      raceStepHooks.CarVerticalMotion(i);
      if (netSession.role != NET_ROLE_LOCAL) CarBodySway(i);
    }
    // For remote cars landing needs less than 5 above the ground, so between 5 and 30 the airborne
    // flag holds and does not flicker.
    if (c.y > c.groundHeight + 30) c.airborne = 1;
    UpdateBodyCorners(&b, c.stretch);
  }
  // B. ranking
  RankCars();
  if (raceMode == 3) CheckElimination();
  // C.
  for (int32_t i = 0; i < carCount; ++i) CarRecords[i].netFresh = 0;
  // D. car pairs
  for (int32_t i = 0; i + 1 < carCount; ++i)
    for (int32_t j = i + 1; j < carCount; ++j) {
      CarRecord& a = CarRecords[i];
      CarRecord& b = CarRecords[j];
      if (!(std::fabs(a.x - b.x) < 200 && std::fabs(a.z - b.z) < 200)) continue;
      if (CarWrecked(i) || CarWrecked(j) || a.squashTimer || b.squashTimer) continue;
      if (!(std::fabs(a.y - b.y) < 70)) continue;
      if (std::fabs(a.x - b.x) < 25 && std::fabs(a.z - b.z) < 25) {
        // Cars this close on both axes count as one on top of the other. The one with the smaller
        // fall speed is squashed; on a tie it is j.
        int32_t v = a.fallSpeed < b.fallSpeed ? i : j;
        CarRecord& s = CarRecords[v];
        s.squashTimer = 1;
        s.meshSquashed = 1;
        // The remote rules restore a squashed mesh as soon as squashPending is 0, so a network
        // player's car does not get it here.
        if (!(PlayerKind(v) == 2 && v != 0)) s.squashPending = 1;
        raceStepHooks.SquashCarMesh(v);
      }
      // Still runs in the half step that starts a squash; from the next one the squash timer skips
      // the pair.
      if (CollideCars(&BodyRecords[i], &BodyRecords[j])) {
        double mean = (BodyRecords[i].impact + BodyRecords[j].impact) / 2;
        if (mean > 15) CarCarImpactEffects(i, j);
        playAt(3, a, volumeOf(std::fabs(mean * 800)));
      }
    }
  // E. walls
  for (int32_t i = 0; i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    BodyRecord& b = BodyRecords[i];
    // One wall test per request: the flag is cleared at the end of the pass.
    if (c.wallCheck != 1) continue;
    int32_t edges = 0;
    if (!CarWrecked(i) && !CarRemote(i)) {
      worldGroupFilter = afterFinishTimer < 120 ? sectionGroup(c.section) : 0;
      PlaceCameraOverCar(i);
      // The gathered edges are reused until the car is more than 150 from the gathering place on
      // either axis.
      if (std::fabs(c.x - c.wallGatherX) > 150 || std::fabs(c.z - c.wallGatherZ) > 150) {
        c.wallEdgeCount = GatherWallEdges(c.wallEdges, TruncInt(c.x), TruncInt(c.y), TruncInt(c.z), c.surfaceFlag);
        c.wallGatherX = c.x;
        c.wallGatherZ = c.z;
      }
      edges = c.wallEdgeCount;
    }
    // An exploded or sunk car still gets here, but with no edges.
    if (!c.wrecked) CollideCarWithWalls(&b, c.wallEdges, edges);
    if (b.impact > 5) playAt(3, c, volumeOf((b.impact - 5) * 2500));
    b.impact = 0;
    c.wallCheck = 0;
  }
  // F. bodies back into the cars
  for (int32_t i = 0; i < carCount; ++i) {
    if (CarWrecked(i)) continue;
    CarRecord& c = CarRecords[i];
    BodyRecord& b = BodyRecords[i];
    c.heading = WrapAngle(b.heading);
    c.prevMotionX = c.motionX;
    c.prevMotionZ = c.motionZ;
    // Must precede the new position: motion is the displacement over this half step.
    c.motionX = b.posX * BODY_TO_WORLD - c.x;
    c.motionZ = b.posZ * BODY_TO_WORLD - c.z;
    c.x = b.posX * BODY_TO_WORLD;
    c.z = b.posZ * BODY_TO_WORLD;
    double ch = std::cos(c.heading), sh = std::sin(c.heading);
    double rx = c.x - ch * c.rearAxleDistance, rz = c.z - sh * c.rearAxleDistance;
    double fx = c.x + ch * c.frontAxleDistance, fz = c.z + sh * c.frontAxleDistance;
    // The stored axle points are still the previous half step's; they are replaced only after the
    // differences are taken.
    c.rearAxleMotionX = rx - c.rearAxleX;
    c.rearAxleMotionZ = rz - c.rearAxleZ;
    c.frontAxleMotionX = fx - c.frontAxleX;
    c.frontAxleMotionZ = fz - c.frontAxleZ;
    c.rearAxleX = rx, c.rearAxleZ = rz;
    c.frontAxleX = fx, c.frontAxleZ = fz;
    if (c.brakeSkidCountdown > 0) c.brakeSkidCountdown -= 1;
    c.motionHeading = c.motionX == 0 && c.motionZ == 0 ? 0 : std::atan2(c.motionZ, c.motionX);
    c.speedKmh = std::fabs(b.speed * 3.6);
    // Other machines' cars keep the slip values they already have.
    bool slips =
        netSession.role == NET_ROLE_LOCAL || (netSession.role == NET_ROLE_HOST && PlayerKind(i) == 1) || i == 0;
    c.rearTravelDirection = c.rearAxleMotionX == 0 && c.rearAxleMotionZ == 0 ? 0 : std::atan2(c.rearAxleMotionZ, c.rearAxleMotionX);
    if (slips) c.rearSlip = WrapValue(c.rearTravelDirection - c.heading, 2 * kPi);
    c.frontTravelDirection =
        c.frontAxleMotionX == 0 && c.frontAxleMotionZ == 0 ? 0 : std::atan2(c.frontAxleMotionZ, c.frontAxleMotionX);
    // Front slip is measured from the steered wheel: heading 0.1, steer 0.2 and travel 0.3 give 0.
    if (slips) c.frontSlip = WrapValue(c.frontTravelDirection - (b.steer + c.heading), 2 * kPi);
    // Parity is 1 in every second half step, so this control runs once per tick.
    if (halfStepParity == 1 && (PlayerKind(i) == 1 || c.autopilot)) {
      currentCar = i;
      if (netSession.role == NET_ROLE_LOCAL || netSession.role == NET_ROLE_HOST) {
        if ((PlayerGearbox(i) == 1 && c.gear != 0) || c.autopilot) AutoSelectGear(i);
        // One car per tick gets a full driver decision; other computer cars hold a fixed throttle
        // without steering. With 6 cars each has its turn every 6 ticks. Before the start,
        // decisions begin in the last 30 ticks of the countdown.
        if (i == driverTurn && (startCountdown < 0 || startCountdown > 170)) raceStepHooks.UpdateComputerDriver(i);
        else raceStepHooks.ApplyCarControls(7938, 0, 0, 0);
      }
    }
  }
  // G.
  if (halfStepParity == 0 && ++driverTurn >= carCount) driverTurn = 0;
  // H.
  if (raceMode == 2 && startCountdown == -1.0 && GhostRecordingFull == 0) RecordGhostSample();
}

}  // namespace

bool CarWrecked(int32_t car) {
  const CarRecord& c = CarRecords[car];
  return c.exploded || c.sunk || c.wrecked || c.restartRequest;
}
bool CarRemote(int32_t car) {
  int32_t kind = PlayerKind(car);
  return (kind == 2 && car != 0) || (kind == 1 && netSession.role == NET_ROLE_CLIENT);
}

double FrameTime() {
  double t = appClock / MS_PER_TICK;
  double dt = t - lastTick;
  // Under one tick lastTick stays put, so short frames add up until a whole tick has passed.
  if (dt < 1.0) return dt;
  frameRate = static_cast<int32_t>(36 / dt);
  frameRateSum += frameRate;
  frameRateCount += 1;
  lastTick = t;
  // Moving the origin along with the clock holds the race time still during a pause.
  if (racePaused == 1 && netSession.role == NET_ROLE_LOCAL) clockOrigin = TruncInt(clockOrigin + dt * MS_PER_TICK);
  raceSeconds = (double(appClock) - clockOrigin) / 1000;
  // The excess of a long frame is dropped from the simulation, as lastTick has already moved on,
  // but raceSeconds keeps it.
  return dt < MAX_FRAME_TICKS ? dt : MAX_FRAME_TICKS;
}

void RaceStartCountdown() {
  if (startCountdown > -1.0) {
    startCountdown = (double(appClock) - clockOrigin) / MS_PER_TICK;
    // 200 ticks are about 5.6 s from the clock origin.
    if (startCountdown >= 200 || networkStart == 1) {
      // A peer started by another's start restarts its clock as the leader did at its green:
      // both read 0 then, within the latency, and the race times agree.
      FrameTime();
      ResetRaceClock();
      startCountdown = -1.0;
      networkStart = 2;
      if (CarRecords && carCount > 0) CarRecords[0].state = CAR_EVENT_STARTED;
    }
  }
  raceFrameCounter += 1;
  UpdateRaceTimes();
  if (raceSplitScreen && CarRecords && carCount > 1 && CarRecords[0].out && CarRecords[1].out && splitCollapsed == 0 &&
      afterFinishTimer >= 120) {
    splitCollapsed = 1;  // the game frame sets the one-view display
  }
  if (restartDelay > 0) {
    restartDelay = TruncInt(restartDelay + frameTicks);
    if (restartDelay > 20) leaveRequested = 1;
  }
}

void UpdateCarMeanMotion(int32_t car) {
  CarRecord& c = CarRecords[car];
  c.meanMotionX = (c.frontAxleMotionX + c.rearAxleMotionX) / 2;
  c.meanMotionZ = (c.rearAxleMotionZ + c.frontAxleMotionZ) / 2;
}

void RaceStep(double ticks) {
  halfStepAccumulator += ticks;
  // A remainder up to and including 0.5 waits for the next frame: 0.2 left over plus 1.7 ticks
  // runs three half steps and leaves 0.4.
  while (halfStepAccumulator > 0.5) {
    halfStep();
    halfStepAccumulator -= 0.5;
    halfStepParity ^= 1;
  }
}
