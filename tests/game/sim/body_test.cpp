/*
 * Checks the car physics: single integration steps, corner placement, collisions between cars and
 * with walls, and two small geometry helpers. Each test builds a body with car(), changes a few
 * fields, runs one operation and compares the result with a value worked out by hand. A step lasts
 * 1/72 of a time unit, which is why 72 divides most expected changes. The collision tests must
 * call UpdateBodyCorners after placing a car, because the contact tests work on the stored
 * corners; ResolveCarCollision is instead given its contact directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/maths.h"
#include "game/sim/body.h"

namespace {

// A body 4 long and 2 wide, with its axles 2 apart. The corners go round the outline, the rear
// pair first. With the default mass the traction limit is 4.2 * 500 * 9.81 = 20601.
BodyRecord car(double mass = 500) {
  BodyRecord b{};
  b.mass = mass;
  b.inertia = 8000;
  b.restitution = 0.6;
  b.axleFront = 1.0;
  b.axleRear = 1.0;
  b.gripLong = b.gripLat = 4.2;
  b.radius = 4.0;
  const double lon[4] = {-2, -2, 2, 2}, lat[4] = {-1, 1, 1, -1};
  for (int i = 0; i < 4; ++i) b.cornerLong[i] = lon[i], b.cornerLat[i] = lat[i];
  return b;
}

TEST(BodyTest, ParkedCarStays) {
  BodyRecord b = car();
  b.heading = 0.7;
  for (int i = 0; i < 50; ++i) IntegrateCarBody(&b, 0, 1.0);
  EXPECT_EQ(b.speed, 0.0);
  EXPECT_EQ(b.heading, 0.7);
  EXPECT_EQ(b.posX, 0.0);
  EXPECT_EQ(b.sliding, 0);
}

// Gravity along the slope is scaled by the factor: for 4.0 one step adds 9.81 * 4 * sin(0.1) / 72,
// about 0.0544.
TEST(BodyTest, SlopeAcceleratesAlongTheHeadingBySlopeFactor) {
  for (double k : {1.0, 4.0}) {
    BodyRecord b = car();
    b.tiltAlong = 0.1;
    IntegrateCarBody(&b, 0, k);
    // the lateral direction's quarter turn is not exactly pi / 2
    EXPECT_NEAR(b.velX, 9.81 * k * std::sin(0.1) / 72, 1e-12) << k;
    EXPECT_NEAR(b.velZ, 0.0, 1e-7);
  }
}

// Forward force is cut to 20601, so the step gains 20601 / 500 / 72, about 0.572, and the car
// counts as sliding. The same force backwards is applied in full, about -27.8, without sliding.
TEST(BodyTest, DriveForceCutAtTheTractionLimitOnly) {
  BodyRecord b = car();
  b.driveForce = 1e6;
  IntegrateCarBody(&b, 0, 1.0);
  double limit = 4.2 * 500 * 9.81;
  EXPECT_DOUBLE_EQ(b.tractionLimit, limit);
  EXPECT_EQ(b.sliding, 1);
  EXPECT_NEAR(b.velX, limit / 500 / 72, 1e-9);
  BodyRecord r = car();
  r.driveForce = -1e6;
  IntegrateCarBody(&r, 0, 1.0);
  EXPECT_EQ(r.sliding, 0);
  EXPECT_NEAR(r.velX, -1e6 / 500 / 72, 1e-9);
}

TEST(BodyTest, SpinStepsTowardItsTarget) {
  BodyRecord b = car();
  double limit = 4.2 * 500 * 9.81;
  // One step at full grip changes the spin by 3 * limit / inertia / 72, so this inertia makes that
  // 0.2.
  b.inertia = 3 * limit / 72 / 0.2;  // a step of 0.2 rad/s
  b.velX = 10;
  b.steer = std::atan(0.2);  // target tan(steer) x 10 / 2 = 1.0
  double spins[5];
  for (double& s : spins) {
    IntegrateCarBody(&b, 0, 1.0);
    s = b.spin;
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(spins[i], 0.2 * (i + 1), 1e-12) << i;
  EXPECT_NEAR(spins[4], 1.0, 1e-3);
  EXPECT_NE(spins[4], spins[3] + 0.2);  // the last step lands on the target itself
}

// Friction must not set a resting car in motion, hence the exact zeros. For the sliding car mass
// cancels out, and one step takes 4.2 * 9.81 / 72, about 0.572, off the speed.
TEST(BodyTest, LockedWheelsAtRestAndSliding) {
  BodyRecord b = car();
  b.locked = 1;
  b.heading = 1.0;
  IntegrateCarBody(&b, 0, 1.0);
  EXPECT_EQ(b.spin, 0.0);
  EXPECT_EQ(b.velX, 0.0);
  EXPECT_EQ(b.velZ, 0.0);
  // Sliding sideways: friction along the old motion, spin toward it.
  BodyRecord s = car();
  s.locked = 1;
  s.velZ = 10;
  IntegrateCarBody(&s, 0, 1.0);
  EXPECT_NEAR(s.velZ, 10 - 4.2 * 9.81 / 72, 1e-12);
  EXPECT_LT(s.spin, 0.0);
}

// The second argument marks the car as airborne. Position and heading still advance, by 3 / 72 and
// 0.72 / 72 = 0.01, while velocity and spin stay exactly as they were.
TEST(BodyTest, AirborneKeepsVelocityAndSpin) {
  BodyRecord b = car();
  b.velX = 3;
  b.velZ = 4;
  b.spin = 0.72;
  IntegrateCarBody(&b, 1, 1.0);
  EXPECT_EQ(b.velX, 3.0);
  EXPECT_EQ(b.spin, 0.72);
  EXPECT_EQ(b.sliding, 1);
  EXPECT_DOUBLE_EQ(b.heading, 0.01);
  EXPECT_DOUBLE_EQ(b.posX, 3.0 / 72);
}

TEST(BodyTest, CornersAndStretch) {
  BodyRecord b = car();
  b.posX = 10;
  b.posZ = 20;
  b.heading = kPi / 2;
  UpdateBodyCorners(&b, 2.0);
  EXPECT_NEAR(b.corner[0][0], 11, 1e-12);  // long -2, lat -1 turned a quarter
  EXPECT_NEAR(b.corner[0][1], 18, 1e-12);
  // The stretch scales the offset from the centre, not the position: (1, -2) becomes (2, -4).
  EXPECT_NEAR(b.stretchedCorner[0][0], 12, 1e-12);
  EXPECT_NEAR(b.stretchedCorner[0][1], 16, 1e-12);
}

TEST(BodyTest, CornerIntoEdgeMeetsAtTheMiddle) {
  BodyRecord a = car(), b = car();
  // B's corner pokes 0.21 into A's front edge (x = 2).
  b.posX = 3.2;
  b.posZ = 0;
  b.heading = kPi / 4;
  // This makes the car a 2 by 2 square. Turned by 45 degrees, its nearest corner lies at 3.2 -
  // 1.414 = 1.786, inside the other car's edge at 2.
  for (double& v : b.cornerLong) v = v > 0 ? 1 : -1;
  UpdateBodyCorners(&a, 1.0);
  UpdateBodyCorners(&b, 1.0);
  a.velX = 5;  // A drives into B
  EXPECT_EQ(CollideCars(&a, &b), 1);
  EXPECT_NEAR(a.contactX, 2.0, 1e-9);
  EXPECT_NEAR(a.contactZ, 0.0, 1e-9);
  EXPECT_GT(a.impact, 0.0);
  EXPECT_EQ(a.impact, b.impact);
  EXPECT_LT(a.velX, 5.0);
  EXPECT_GT(b.velX, 0.0);
  // The same touch while the two move apart: contact, no change.
  BodyRecord c = car(), d = car();
  d.posX = 3.2;
  d.heading = kPi / 4;
  for (double& v : d.cornerLong) v = v > 0 ? 1 : -1;
  UpdateBodyCorners(&c, 1.0);
  UpdateBodyCorners(&d, 1.0);
  c.velX = -5;
  // The return value reports the touch alone, so it is 1 even though no impulse is applied.
  EXPECT_EQ(CollideCars(&c, &d), 1);
  EXPECT_EQ(c.impact, 0.0);
  EXPECT_EQ(c.velX, -5.0);
  EXPECT_EQ(d.velX, 0.0);
  // Far apart: the circles decide.
  d.posX = 9;
  UpdateBodyCorners(&d, 1.0);
  // The two radii of 4 add up to 8, less than the 9 between the centres.
  EXPECT_EQ(CollideCars(&c, &d), 0);
}

// The exchange is 5 * 1.36 = 6.8, split inversely to mass: the heavy car loses a third and ends at
// 2.733, the light one gains two thirds, 4.533. Total momentum stays 5000. Each car is also moved
// 0.25 away from the other.
TEST(BodyTest, HeavyAndLightShareTheExchange) {
  BodyRecord a = car(1000), b = car(500);
  a.posZ = -2;
  b.posZ = 2;
  a.velZ = 5;
  ASSERT_EQ(ResolveCarCollision(&a, &b, 0, 0, 0.0), 1);
  double exchange = 5 * (0.6 * 0.6 + 1);
  EXPECT_NEAR(a.velZ, 5 - exchange * 500 / 1500, 1e-9);
  EXPECT_NEAR(b.velZ, exchange * 1000 / 1500, 1e-9);
  EXPECT_DOUBLE_EQ(a.impact, 5.0);
  EXPECT_DOUBLE_EQ(a.posZ, -2.25);
  EXPECT_DOUBLE_EQ(b.posZ, 2.25);
}

// Walls are given in world units, so dividing by WORLD_TO_BODY puts them at the intended body
// coordinates. The first wall, at x = 1.5, cuts both long sides; the second starts inside the car
// and leaves through z = -1 only.
TEST(BodyTest, WallNeedsTwoCrossings) {
  BodyRecord b = car();
  b.velX = 5;
  UpdateBodyCorners(&b, 1.0);
  // A wall across the front edge crosses two sides: answered, pushed back.
  const double across[1][4] = {{1.5 / WORLD_TO_BODY, -5 / WORLD_TO_BODY, 1.5 / WORLD_TO_BODY, 5 / WORLD_TO_BODY}};
  BodyRecord w = b;
  EXPECT_EQ(CollideCarWithWalls(&w, across, 1), 1);
  EXPECT_LT(w.velX, 0.0);
  EXPECT_GT(w.impact, 4.0);
  // A wall end poking into one side only: ignored.
  const double poke[1][4] = {{0, -0.5 / WORLD_TO_BODY, 0, -5 / WORLD_TO_BODY}};
  BodyRecord p = b;
  EXPECT_EQ(CollideCarWithWalls(&p, poke, 1), 0);
  EXPECT_EQ(p.velX, 5.0);
}

TEST(BodyTest, SignAndChord) {
  EXPECT_EQ(SignOf(-0.1), -1);
  EXPECT_EQ(SignOf(0.0), 0);
  EXPECT_EQ(SignOf(3.0), 1);
  const double same[2][2] = {{1, 1}, {1, 1}};
  // Coinciding points have no direction, and the answer is defined as 0.
  EXPECT_EQ(ChordAngle(same, 2), 0.0);
  const double pts[3][2] = {{0, 0}, {1, 0}, {0, 3}};
  // The expected angle, about -1.249, runs from the last point to the middle one, the pair lying
  // farthest apart here.
  EXPECT_DOUBLE_EQ(ChordAngle(pts, 3), std::atan2(0 - 3, 1 - 0));
}

}  // namespace
