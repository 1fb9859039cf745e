/*
 * Advances the track-side objects by one tick: obstacles that cars can knock away, the volume of
 * placement sounds, particle emitters and zone effects. An obstacle at rest is tested against the
 * cars, and a hit hands it over to the flight code until it settles again. That test takes two
 * calls in a fixed order, since PolygonOverlapPoint leaves the contact's centre and angle in
 * globals that CollisionObjectContact reads. Particles are described in the shared EffectRequest
 * buffer and passed on at once, so a request has to be complete before the next one is begun.
 */
#include "game/sim/trackside_tick.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/sound/sound.h"
#include "game/sim/convert.h"
#include "game/sim/effect_pool.h"
#include "game/sim/effects.h"
#include "game/sim/ground.h"
#include "game/sim/race_step.h"
#include "game/sim/trackside.h"
#include "game/sim/view_state.h"
#include "game/sim/world_build.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/utils.h"

// The result of the last overlap that was found. A call that returns 0 leaves the centre and the
// angle as they were, so they may be used only after a return of 1.
float OverlapCentreX = 0, OverlapCentreZ = 0, OverlapAngle = 0;
float OverlapPoints[8][2] = {};
int32_t OverlapPointCount = 0;

namespace {

float r() { return RandomUnit(); }

// Converts to 1/1024 units: 1.5 becomes 1536.
int32_t fix(double v) { return TruncInt(v * 1024); }

struct Pos {
  int32_t x, y, z;
};
Pos placementPos(int32_t placement) {
  if (!PlacementHandles || placement < 0 || placement >= levelPlacementCount) return {0, 0, 0};
  const ObjectHandle& h = PlacementHandles[placement];
  return {h.x, h.y, h.z};
}

// The file is read as one 32-bit entry per placement, with -1 for no path. A placement past the
// end of a short file counts as having none.
bool hasScenePath(int32_t placement) {
  if (!levelPosFile.data || placement < 0 || placement >= levelPlacementCount ||
      uint64_t(placement) >= levelPosFile.size / 4)
    return false;
  return reinterpret_cast<const int32_t*>(levelPosFile.data)[placement] != -1;
}

// A TranSprite request: position and sizes already in 1/1024 units.
void tranSprite(int32_t px, int32_t py, int32_t pz, int32_t vx, int32_t vy, int32_t vz, int32_t drag,
                int32_t gravity, int32_t set, int32_t framePos, int32_t frameStep, int32_t size,
                int32_t sizeStep, int32_t frames, int32_t life) {
  int32_t* q = EffectRequest;
  q[0] = EFFECT_TRAN_SPRITE;
  q[1] = px, q[2] = py, q[3] = pz;
  q[4] = vx, q[5] = vy, q[6] = vz;
  q[7] = drag, q[8] = gravity, q[9] = set, q[10] = framePos, q[11] = frameStep;
  q[12] = size, q[13] = sizeStep, q[14] = frames;
  // The buffer is shared with the flying-parts request, which uses some of these slots, so they
  // are cleared.
  for (int k = 15; k <= 21; ++k) q[k] = 0;
  q[22] = life;
  SpawnEffectObject(EffectRequest);
}

bool carTestable(const CarRecord& c) { return c.exploded == 0 && c.sunk == 0 && c.wrecked == 0; }

// Tests the obstacle against the cars and sets it moving on contact. The loop goes on after a hit,
// so a second car in the same tick meets the obstacle with the speed the first one gave it.
void restingObstacle(CollisionObject& o) {
  for (int32_t i = 0; i < carCount; ++i) {
    CarRecord& c = CarRecords[i];
    if (!carTestable(c)) continue;
    // A coarse box test that spares distant cars the trigonometry and the polygon test.
    if (!(std::fabs(c.y - o.y) < 50 && std::fabs(c.x - o.x) < 150 && std::fabs(c.z - o.z) < 150)) continue;
    float car[4][2];
    const double ch = std::cos(c.heading), sh = std::sin(c.heading);
    for (int k = 0; k < 4; ++k) {
      // Turns the four probe offsets by the heading; at heading 0 the long offset lies along x and
      // the lateral one along z.
      car[k][0] = float(c.x + ch * c.probeLong[k] - sh * c.probeLat[k]);
      car[k][1] = float(c.z + sh * c.probeLong[k] + ch * c.probeLat[k]);
    }
    const float ox = float(o.x), oz = float(o.z);
    // A square of 60 units along the axes, whatever the obstacle's own angles are.
    const float box[4][2] = {{ox - 30, oz - 30}, {ox + 30, oz - 30}, {ox + 30, oz + 30}, {ox - 30, oz + 30}};
    if (!PolygonOverlapPoint(car, 4, box, 4)) continue;
    // The contact works on copies, and these are written back only when it reports a hit. The
    // three contactBlock values stand in the places of mass, inertia and impact.
    ContactBody a{c.x, c.z, c.meanMotionX, c.meanMotionZ, BodyRecords[i].spin,
                  c.contactBlock[0], c.contactBlock[1], c.contactBlock[2]};
    ContactBody b{o.x, o.z, o.contactVelX, o.contactVelZ, o.contactSpin, o.mass, o.inertia, o.impact};
    if (!CollisionObjectContact(&a, &b)) continue;
    c.meanMotionX = a.velX;
    c.meanMotionZ = a.velZ;
    BodyRecords[i].spin = a.spin;
    c.contactBlock[2] = a.impact;
    o.contactVelX = b.velX;
    o.contactVelZ = b.velZ;
    o.contactSpin = b.spin;
    o.impact = b.impact;
    o.velX = o.contactVelX;
    // The contact is solved in the x-z plane, so the upward speed has to be supplied here.
    o.velY = 2 * (r() + 1.0);
    o.velZ = o.contactVelZ;
    o.moving = 1;
    o.spinX = o.spinY = o.spinZ = double(o.impact) * 5;
    if (c.contactBlock[2] > 10.0f) {
      // Volume grows by 3000 per unit of impact above 10: an impact of 20 gives 30000, and from 32
      // upwards the limit of 65536 applies.
      const int32_t volume = std::min(TruncInt((std::fabs(c.contactBlock[2]) - 10) * 3000.0), 65536);
      PlayPositionedSound(0, 2, 1, 0, volume, 22000, 0, float(TruncInt(c.x)), float(TruncInt(c.z)));
    }
  }
}

// Corrects by one turn at most, so a spin must stay below a full turn per tick.
void wrapAngle(double& a) {
  if (a < 0) a += 3600;
  else if (a > 3599) a -= 3600;
}

// One tick of flight: damping and gravity first, then the move, then the ground test on the new
// position. The scene object is updated last so that it shows the corrected place.
void movingObstacle(CollisionObject& o) {
  o.velX *= 0.99;
  o.velY -= 0.4;
  o.velZ *= 0.99;
  o.angleX += o.spinX, o.angleY += o.spinY, o.angleZ += o.spinZ;
  wrapAngle(o.angleX), wrapAngle(o.angleY), wrapAngle(o.angleZ);
  o.spinX *= 0.98, o.spinY *= 0.98, o.spinZ *= 0.98;
  o.x = std::clamp(o.x + o.velX, 0.0, 51200.0);
  o.y = std::clamp(o.y + o.velY, -10000.0, 10000.0);
  o.z = std::clamp(o.z + o.velZ, 0.0, 51200.0);
  // The query starts 150 higher, so ground that the obstacle has just sunk into still lies below
  // the point asked for.
  const GroundHit* hit = SurfaceHeightAt(TruncInt(o.x), TruncInt(o.y) + 150, TruncInt(o.z));
  if (hit && hit->code != -1) {
    // Heights in the hit run downwards, hence the minus; the obstacle's centre is held 15 above
    // the surface.
    const double g = -GroundPlaneHeight(*hit, o.x, o.z) + 15;
    if (o.y < g) {
      const double s = std::sqrt(o.velX * o.velX + o.velY * o.velY + o.velZ * o.velZ);
      // Too slow to bounce, so it comes to rest here and restingObstacle handles it from the next
      // tick.
      if (s <= 2.0) {
        o.velX = o.velY = o.velZ = 0;
        o.spinX = o.spinY = o.spinZ = 0;
        o.moving = 0;
      } else {
        const double ax = double(hit->p1[0]) - hit->p2[0], ay = double(hit->p1[1]) - hit->p2[1],
                     az = double(hit->p1[2]) - hit->p2[2];
        const double bx = double(hit->p3[0]) - hit->p2[0], by = double(hit->p3[1]) - hit->p2[1],
                     bz = double(hit->p3[2]) - hit->p2[2];
        // The middle part of the cross product changes sign because the hit's y runs downwards and
        // the velocity's y upwards.
        double block[6] = {ay * bz - az * by, -(az * bx - ax * bz), ax * by - ay * bx, o.velX, o.velY, o.velZ};
        TurnCollisionObject(block);
        o.velX = block[3] * 0.9;
        // A bounce keeps 90 percent of the sideways speed and 60 percent of the upward speed, at
        // most 20. Falling at 10 onto level ground turns into 10 upwards and then 6.
        o.velY = std::min(block[4] * 0.6, 20.0);
        o.velZ = block[5] * 0.9;
        o.y = g;
        o.spinX = o.spinY = o.spinZ = s * 5;
      }
    }
  }
  if (PlacementHandles && o.placement >= 0 && o.placement < levelPlacementCount) {
    ObjectHandle& h = PlacementHandles[o.placement];
    h.x = TruncInt(o.x), h.y = TruncInt(o.y), h.z = TruncInt(o.z);
    h.angle1 = TruncInt(o.angleX), h.angle2 = TruncInt(o.angleY), h.angle3 = TruncInt(o.angleZ);
    if (QU_MOVEOBJECT(&h) != 0) logPrintf("FEL VID QU_MOVEOBJECT COLLISION OBJECT\n");
  }
}

// Shows a sprite during the first fifth of the period and nothing for the rest. With a period of
// 50, tick 0 uses entry 0, ticks 1 to 8 entry 2, tick 9 entry 4, and 40 empty ticks follow. A
// period below 5 shows nothing.
void puff(CollisionObject& o) {
  const int32_t n = o.puffPeriod / 5;
  const int32_t k = TruncInt(o.puffPhase);
  if (k < n) {
    const int32_t entry = k == 0 ? 0 : k == n - 1 ? 4 : 2;
    tranSprite(fix(o.x), fix(o.y + 20), fix(o.z), 0, 0, 0, 1024, 0, 3, 0, 0, 409600, 0,
               FrameListWord(FRAMES_GAPPED_CELLS, entry), 2);
  }
  o.puffPhase += 1.0f;
  if (o.puffPhase >= float(o.puffPeriod)) o.puffPhase = 0;
}

}  // namespace

int32_t FloatSign(float v) {
  if (v > 0) return 1;
  if (v == 0) return 0;
  return -1;
}

// Collects the points where the outlines cross, then stores their mean as the contact centre and
// the direction between the two farthest as the contact line. A polygon lying wholly inside the
// other has no crossings and gives 0.
int32_t PolygonOverlapPoint(const float (*a)[2], int32_t na, const float (*b)[2], int32_t nb) {
  OverlapPointCount = 0;
  auto cross = [](float ex, float ez, float px, float pz) { return ex * pz - ez * px; };
  for (int32_t i = 0; i < na; ++i) {
    const float* ai = a[i];
    const float* an = a[(i + 1) % na];
    const float ex = ai[0] - an[0], ez = ai[1] - an[1];
    for (int32_t j = 0; j < nb; ++j) {
      const float* u = b[j];
      const float* w = b[(j + 1) % nb];
      const float fx = u[0] - w[0], fz = u[1] - w[1];
      const int s1 = int(Sign(cross(ex, ez, ai[0] - u[0], ai[1] - u[1])));
      const int s2 = int(Sign(cross(ex, ez, ai[0] - w[0], ai[1] - w[1])));
      // Both ends of the second edge lie on the same side of the first edge's line, so they cannot
      // cross; the next pair of signs asks the same the other way round.
      if (s1 == s2) continue;
      const int s3 = int(Sign(cross(fx, fz, u[0] - ai[0], u[1] - ai[1])));
      const int s4 = int(Sign(cross(fx, fz, u[0] - an[0], u[1] - an[1])));
      if (s3 == s4) continue;
      const float den = fz * ex - fx * ez;
      if (den == 0) continue;
      // The table is full, so a ninth crossing makes the whole test fail.
      if (OverlapPointCount == 8) return 0;
      // Line A: ai + t (an - ai); line B: u + q (w - u).
      const float t = cross(-fx, -fz, u[0] - ai[0], u[1] - ai[1]) / cross(-fx, -fz, -ex, -ez);
      OverlapPoints[OverlapPointCount][0] = ai[0] - t * ex;
      OverlapPoints[OverlapPointCount][1] = ai[1] - t * ez;
      ++OverlapPointCount;
    }
  }
  if (OverlapPointCount == 0) return 0;
  float sx = 0, sz = 0;
  for (int32_t k = 0; k < OverlapPointCount; ++k) sx += OverlapPoints[k][0], sz += OverlapPoints[k][1];
  OverlapCentreX = sx / float(OverlapPointCount);
  OverlapCentreZ = sz / float(OverlapPointCount);
  float best = 0;
  int32_t bi = 0, bj = 0;
  for (int32_t i = 0; i < OverlapPointCount; ++i)
    for (int32_t j = i; j < OverlapPointCount; ++j) {
      const float dx = OverlapPoints[i][0] - OverlapPoints[j][0], dz = OverlapPoints[i][1] - OverlapPoints[j][1];
      const float d = dx * dx + dz * dz;
      if (d > best) best = d, bi = i, bj = j;
    }
  // With a single crossing, or with all of them in one spot, there is no direction to take and the
  // angle is 0.
  OverlapAngle = bi == bj ? 0.0f
                          : std::atan2(OverlapPoints[bi][1] - OverlapPoints[bj][1],
                                       OverlapPoints[bi][0] - OverlapPoints[bj][0]);
  return 1;
}

// Applies an impulse at right angles to the contact line and changes the speed and spin of both
// bodies. It returns 0 and changes nothing when they are not closing. Both inertias and the sum of
// the masses must not be zero.
int32_t CollisionObjectContact(ContactBody* A, ContactBody* B) {
  const float cx = OverlapCentreX, cz = OverlapCentreZ, phi = OverlapAngle;
  const float sp = std::sin(phi), cp = std::cos(phi);
  struct Point {
    float theta, r, vx, vz;
  };
  auto at = [&](const ContactBody* b) {
    Point p;
    p.theta = std::atan2(cz - float(b->z), cx - float(b->x));
    const float dx = cx - float(b->x), dz = cz - float(b->z);
    p.r = std::sqrt(dx * dx + dz * dz);
    // Speed of the body at the contact point: its own speed plus what its spin adds at distance r
    // from its centre.
    p.vx = float(b->velX) - std::sin(p.theta) * p.r * float(b->spin);
    p.vz = float(b->velZ) + std::cos(p.theta) * p.r * float(b->spin);
    return p;
  };
  const Point pa = at(A), pb = at(B);
  // The first sign tells on which side of the contact line the centre of A lies, the second which
  // way A moves relative to B. If they differ, the bodies are already parting, and another impulse
  // would pull them back together.
  if (FloatSign(cp * (cz - float(A->z)) - sp * (cx - float(A->x))) !=
      FloatSign(cp * (pa.vz - pb.vz) - sp * (pa.vx - pb.vx)))
    return 0;
  const float vn = (sp * pb.vx - cp * pb.vz) - (sp * pa.vx - cp * pa.vz);
  // The fraction is cut off, so a closing speed of 7.9 is reported as 7.
  const float impact = float(std::abs(TruncInt(vn)));
  A->impact = B->impact = impact;
  // Spin gained per unit of speed change, from the lever arm of the contact point; it is zero when
  // the push goes through the centre.
  const float ka = std::cos(phi - pa.theta) * pa.r * A->mass / A->inertia;
  const float kb = std::cos(phi - pb.theta) * pb.r * B->mass / B->inertia;
  // The factor 1.5 stops the approach and adds half of it as rebound. For equal masses hit through
  // their centres at closing speed 4, both changes are 3, so the bodies part at 2.
  const float ja = -1.5f * vn * (B->mass / (A->mass + B->mass)) / (ka * pa.r * std::cos(phi - pa.theta) + 1);
  const float jb = -1.5f * vn * (A->mass / (A->mass + B->mass)) / (kb * pb.r * std::cos(phi - pb.theta) + 1);
  A->spin += ja * ka;
  A->velX -= sp * ja;
  A->velZ += cp * ja;
  B->spin -= jb * kb;
  B->velX += sp * jb;
  B->velZ -= cp * jb;
  return 1;
}

// Mirrors the velocity in slots 3 to 5 at the plane whose normal is in slots 0 to 2. The normal
// may have any length, because the step is divided by its square; a zero normal changes nothing.
void TurnCollisionObject(double* block) {
  const double nx = block[0], ny = block[1], nz = block[2];
  const double len2 = nx * nx + ny * ny + nz * nz;
  if (!(len2 > 0)) return;
  const double u = block[3] * nx + block[4] * ny + block[5] * nz;
  // Already moving away from the surface; mirroring would send it back into the ground.
  if (u > 0) return;
  const double k = 2 * u / len2;
  block[3] -= k * nx;
  block[4] -= k * ny;
  block[5] -= k * nz;
}

// An obstacle hit in this tick starts its flight in the next one, since the choice is made once
// per obstacle.
void MoveCollisionObjects() {
  if (!CollisionObjects) return;
  for (int32_t i = 0; i < CollisionObjectCount; ++i) {
    CollisionObject& o = CollisionObjects[i];
    if (o.moving == 0) restingObstacle(o);
    else movingObstacle(o);
    if (o.type == 4) puff(o);
  }
}

double AmbientGain(int32_t dx, int32_t dz) {
  // Squares in 64 bits: 32 bits overflow past 46341 units.
  const int64_t d2 = int64_t(dx) * dx + int64_t(dz) * dz;
  // Falls off in a straight line: 1 at the source, 0.5 at 750 units, and 0 from 1500 on.
  const double g = d2 != 0 ? (1500 - std::sqrt(double(d2))) / 1500 : 1.0;
  return g < 0 ? 0 : g;
}

// Sets volumes by distance from the listener, which is the trackside camera while one is shown and
// otherwise the viewed car. In split screen the second car listens too, and the louder of the two
// gains is used.
void UpdateAmbientSounds() {
  if (!AmbientSounds || carCount <= 0) return;
  for (int32_t i = 0; i < AmbientSoundCount; ++i) {
    const AmbientSound& row = AmbientSounds[i];
    // The voice is left at the volume it already has.
    if (raceObstacles == 0 && hasScenePath(row.placement)) continue;
    double lx, lz;
    // Three cameras per track: track 2 with camera 1 reads row 7 of the 21.
    const int32_t tvRow = raceTrack * 3 + tvCameraIndex;
    if (TvPhase() && tvCameraIndex >= 0 && tvCameraIndex <= 2 && tvRow >= 0 && tvRow < 21) {
      lx = TvCameraTable[tvRow][0];
      lz = TvCameraTable[tvRow][2];
    } else {
      const int32_t car = viewedCar >= 0 && viewedCar < carCount ? viewedCar : 0;
      lx = CarRecords[car].x;
      lz = CarRecords[car].z;
    }
    const Pos p = placementPos(row.placement);
    double g = AmbientGain(TruncInt(std::fabs(p.x - lx)), TruncInt(std::fabs(p.z - lz)));
    if (raceSplitScreen != 0 && carCount > 1)
      g = std::max(g, AmbientGain(TruncInt(std::fabs(p.x - CarRecords[1].x)), TruncInt(std::fabs(p.z - CarRecords[1].z))));
    // Full volume is 65536. The first two sounds of track 4 may reach it, while the others stop at
    // three quarters, 49152.
    if (Voice* v = sndVoice(row.voice))
      v->volume = raceTrack == 4 && i < 2 ? TruncInt(g * 65536) : TruncInt(g * 0.75 * 65536);
  }
}

// Counts a timer for each active emitter and spawns a sprite once it passes a random limit, then
// starts again from zero. An emitter that is switched off keeps its timer where it stood.
void UpdateEffectEmitters() {
  if (!EffectEmitters) return;
  for (int32_t i = 0; i < EffectEmitterCount; ++i) {
    EffectEmitter& e = EffectEmitters[i];
    const Pos P = placementPos(e.placement);
    switch (e.kind) {
      case 0:
      case 1: {
        if (raceSmoke != 1) break;
        ++e.timer;
        // The limit is drawn anew on every tick, which makes the gaps between puffs uneven.
        if (e.timer > 2 + 3 * r()) {
          const int32_t vx = fix(r() - 0.5), vy = fix(2 * (r() + 1.0)), vz = fix(r() - 0.5);
          const int32_t size = fix((r() + 1.0) * 100), step = fix(2 * (r() + 1.0));
          tranSprite(P.x << 10, P.y << 10, P.z << 10, vx, vy, vz, 1024, 0, e.kind == 0 ? 4 : 5, 0, 163, size, step,
                     UpperCellFrames, 50);
          e.timer = 0;
        }
        break;
      }
      case 6:
      case -46: {
        if (!(raceSmoke == 1 && raceObstacles == 1)) break;
        ++e.timer;
        if (e.timer > 2 + 3 * r()) {
          const int32_t vx = fix(r() - 0.5), vy = fix(1 + 2.0 * r()), vz = fix(r() - 0.5);
          const int32_t size = fix((r() + 1.0) * 100), step = fix(2 * (r() + 1.0));
          tranSprite(P.x << 10, P.y << 10, P.z << 10, vx, vy, vz, 1024, 0, 4, 0, 163, size, step,
                     LowerCellFrames, 50);
          e.timer = 0;
        }
        break;
      }
      case 3: {
        if (raceMode == 2 && hasScenePath(e.placement)) break;
        ++e.timer;
        if (e.timer > 3 + 4 * r()) {
          const int32_t vx = fix(2.0 * r()), vy = fix(r() + 3.0), vz = fix(2.0 * r() - 9);
          const int32_t size = fix((r() + 1.0) * 100), step = fix(2 * (r() + 1.0));
          // Unlike the other emitters, this one passes a drag of 1013 / 1024, about 0.99, and a
          // gravity of about -0.1.
          tranSprite(P.x << 10, P.y << 10, P.z << 10, vx, vy, vz, 1013, -102, 4, 3072, 51, size, step,
                     LowerCellFrames, 100);
          e.timer = 0;
        }
        break;
      }
      case 8: {
        ++e.timer;
        if (e.timer > 10 + 10 * r()) {
          // The random offset has a fraction, so the position is converted as a whole instead of
          // being shifted like a plain placement position.
          const int32_t px = fix(P.x + 40.0 * r()), py = fix(P.y + 10.0 * r()), pz = fix(P.z + 40.0 * r());
          const int32_t vy = fix(r() + 2.0);
          const int32_t size = fix((r() + 1.0) * 150), step = fix(r() + 2.0);
          tranSprite(px, py, pz, 0, vy, 0, 1024, 0, 4, 0, 53, size, step, LowerCellFrames, 150);
          e.timer = 0;
        }
        break;
      }
      case 9: {
        ++e.timer;
        if (e.timer > 15 + 15 * r()) {
          const int32_t px = fix(P.x + 150.0 * r() - 75), py = fix(P.y + 10.0 * r()), pz = fix(P.z + 150.0 * r() - 75);
          const int32_t vy = fix(r() + 1.0);
          const int32_t size = fix((r() + 1.0) * 150), step = fix(r() + 2.0);
          tranSprite(px, py, pz, 0, vy, 0, 1024, 0, 5, 0, 40, size, step, UpperCellFrames, 150);
          e.timer = 0;
        }
        break;
      }
      default: break;
    }
  }
}

// Gives zones of code 302 and 305 their effects and leaves the other codes alone.
void UpdateZoneObjects() {
  if (!ZoneObjects) return;
  for (int32_t i = 0; i < ZoneObjectCount; ++i) {
    ZoneObject& z = ZoneObjects[i];
    const Pos P = placementPos(z.placement);
    if (z.code == 302) {
      ++z.timer;
      // With a draw between 0 and 1 the timer never passes at 1 and does at 2, so a sprite comes
      // on every second tick.
      if (r() + 1.0 < z.timer) {
        const int32_t px = TruncInt(P.x + 150.0 * r() - 75), pz = TruncInt(P.z + 150.0 * r() - 75);
        const int32_t vy = TruncInt((r() + 1.0) * 0.5 * 1024);
        const int32_t size = TruncInt((r() + 1.0) * 150 * 1024), step = TruncInt((r() + 1.0) * 3 * 1024);
        tranSprite(px << 10, P.y << 10, pz << 10, 0, vy, 0, 1024, 0, 4, 0, 271, size, step,
                   UpperCellFrames, 30);
        z.timer = 0;
      }
      // True for draws from 0.1 to just under 0.2, about one tick in ten if the draws are even.
      if (TruncInt(10 * r()) == 1) {
        int32_t* q = EffectRequest;
        q[0] = EFFECT_FLYING_PARTS;
        q[1] = TruncInt(P.x + 100.0 * r() - 50) << 10;
        q[2] = TruncInt(P.y + 100.0 * r()) << 10;
        q[3] = TruncInt(P.z + 100.0 * r() - 50) << 10;
        q[4] = TruncInt((20.0 * r() - 10) * 1024);
        q[5] = TruncInt((r() + 1.0) * 5 * 1024);
        q[6] = TruncInt((20.0 * r() - 10) * 1024);
        q[7] = 1024, q[8] = -460;
        q[9] = q[10] = q[11] = 0;
        q[12] = TruncInt((100.0 * r() - 50) * 1024);
        q[13] = TruncInt((100.0 * r() - 50) * 1024);
        q[14] = TruncInt((100.0 * r() - 50) * 1024);
        q[15] = TruncInt(4 + 7.0 * r());
        q[16] = 0, q[17] = 0, q[18] = 0, q[19] = 60;
        SpawnEffectObject(EffectRequest);
      }
    } else if (z.code == 305) {
      // Runs a pause and then a burst. On the 41st tick state becomes 1 and is raised to 2 in the
      // same tick; the even states 2 to 14 then spawn seven sprites, and after state 15 both
      // counters return to 0, which makes a cycle of 55 ticks.
      ++z.timer;
      if (z.timer > 40 && z.state == 0) z.state = 1;
      if (z.state > 0) {
        if (z.state % 2 == 0) {
          const int32_t px = TruncInt(P.x + 50.0 * r() - 25), pz = TruncInt(P.z + 50.0 * r() - 25);
          const int32_t vx = TruncInt((2.0 * r() - 1) * 1024), vz = TruncInt((2.0 * r() - 1) * 1024);
          const int32_t size = TruncInt((100 + 150.0 * r()) * 1024), step = TruncInt((r() + 1.0) * 3 * 1024);
          tranSprite(px << 10, P.y << 10, pz << 10, vx, 10240, vz, 1024, 0, 4, 0, 399, size, step,
                     LowerCellFrames, 20);
        }
        ++z.state;
        if (z.state > 15) z.state = z.timer = 0;
      }
    }
  }
}
