// Cars on a world of road pieces, with the race-wide values a race step reads.
#pragma once
#include "tests/game/sim/sim_fixture.h"

#include <cstring>

#include "game/program/shell.h"
#include "game/sim/positions.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"

class RaceWorld : public SimWorld {
 protected:
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  HudMessage hud[HUD_MESSAGES] = {};

  void SetUp() override {
    SimWorld::SetUp();
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    raceClockState = RaceClockState{};
    HudMessages = hud;
    SectionsPerLap = 32;
    netSession.role = NET_ROLE_LOCAL;
    LapRecord = 1e9;
    startCountdown = -1.0;
    raceClockTicks = 1000;
  }
  // What SetUp set up goes back to its program-start values: a test's network role or cars stay
  // out of the tests after it.
  void TearDown() override {
    raceState = RaceState{};
    recordsState = RecordsState{};
    sectionsState = SectionsState{};
    raceClockState = RaceClockState{};
    HudMessages = nullptr;
    SimWorld::TearDown();
  }

  // n cars standing at (x, z) + i x (0, 60), heading 0, on ground of height 0.
  void makeCars(int n, double x = 1000, double z = 1000) {
    cars.assign(size_t(n), CarRecord{});
    bodies.assign(size_t(n), BodyRecord{});
    CarRecords = cars.data();
    BodyRecords = bodies.data();
    carCount = n;
    CarsInRace = n;
    const double minX = -40, maxX = 40, minZ = -20, maxZ = 20;
    for (int i = 0; i < n; ++i) {
      CarRecord& c = cars[size_t(i)];
      BodyRecord& b = bodies[size_t(i)];
      c.x = x;
      c.z = z + 60 * i;
      c.y = 5;
      c.grip = 0.4;
      c.gear = 1;
      c.stretch = 1;
      c.airPitchRate = 0.01;
      c.section = SECTION_NONE;
      c.prevSection = SECTION_NONE;
      c.lastProbeSection = SECTION_NONE;
      c.racePosition = i + 1;
      c.frontAxleDistance = 30;
      c.rearAxleDistance = 30;
      c.wallGatherX = c.wallGatherZ = -100000;
      const double pl[4] = {1.1 * minX, minX, maxX, maxX}, pt[4] = {1.1 * minZ, maxZ, maxZ, minZ};
      for (int k = 0; k < 4; ++k) c.probeLong[k] = pl[k], c.probeLat[k] = pt[k], c.wheelSurface[k] = -1;
      b.mass = 500;
      b.inertia = 8000;
      b.restitution = 0.6;
      b.axleFront = 1.5 * 30 * WORLD_TO_BODY_F;
      b.axleRear = 2.0 * 30 * WORLD_TO_BODY_F;
      b.gripLong = b.gripLat = 4.2;
      b.radius = 4.0;
      const double cl[4] = {minX, minX, maxX, maxX}, ct[4] = {minZ, maxZ, maxZ, minZ};
      for (int k = 0; k < 4; ++k) b.cornerLong[k] = 0.050556 * cl[k], b.cornerLat[k] = 0.050556 * ct[k];
      place(i, c.x, c.z, 0);
    }
  }
  // Moves car i, body included.
  void place(int i, double x, double z, double heading) {
    CarRecord& c = cars[size_t(i)];
    BodyRecord& b = bodies[size_t(i)];
    c.x = x, c.z = z, c.heading = heading;
    b.posX = x * WORLD_TO_BODY_F;
    b.posZ = z * WORLD_TO_BODY_F;
    b.heading = heading;
  }
  // 32 pieces of 400 x 400 in a row along x from x0, piece k carrying section k.
  void sectionRow(int pieces = 32, int32_t code = 0, int32_t x0 = 800, int32_t z0 = 600) {
    for (int k = 0; k < pieces; ++k) object(flatSquare(400, 0, code), x0 + 400 * k, 0, z0, 0, k);
    loadGround();
  }
  double pieceCentreX(int k, int32_t x0 = 800) const { return x0 + 400 * k + 200; }

  static constexpr double WORLD_TO_BODY_F = 0.04596;
};
