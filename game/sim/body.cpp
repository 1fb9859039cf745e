// Rigid bodies of the cars: integration, corners and contacts.
#include "game/sim/body.h"

#include <cmath>

namespace {
constexpr double G = 9.81;
constexpr double QUARTER = 1.570798;  // the lateral direction's quarter turn, as the car model has it
constexpr double PUSH = 0.25;         // metres a contact pushes each body out
constexpr int MAX_POINTS = 8;

// Moves the body by one step of a 72nd of a second. The two tilts are turned into slopes along the
// world axes, and each cosine shortens the horizontal travel. On level ground a velocity of 36
// moves it 0.5.
void position(BodyRecord* b, double h) {
  double a1 = std::atan(std::cos(h) * std::tan(b->tiltAlong) + std::sin(h) * std::tan(b->tiltAcross));
  double a2 = std::atan(std::sin(h) * std::tan(b->tiltAlong) + std::cos(h) * std::tan(b->tiltAcross));
  b->posX += std::cos(a1) * b->velX / 72.0;
  b->posZ += std::cos(a2) * b->velZ / 72.0;
}

// Edge e runs from corner e to the next; the mask joins corner 3 back to corner 0.
void cornerEdge(const double (*c)[2], int e, const double** a, const double** b) {
  *a = c[e];
  *b = c[(e + 1) & 3];
}

// The arm from a body's centre to a contact point, as components and in polar form.
struct Lever {
  double rx, rz, angle, length;
};
Lever lever(const BodyRecord* b, double kx, double kz) {
  Lever l{kx - b->posX, kz - b->posZ, 0.0, 0.0};
  if (l.rx != 0.0 || l.rz != 0.0) l.angle = std::atan2(l.rz, l.rx);
  l.length = std::sqrt(l.rx * l.rx + l.rz * l.rz);
  return l;
}
// Adds the spin's share to the centre's velocity: a point 2 along x with spin 1 gains 2 in z.
void pointVelocity(const BodyRecord* b, const Lever& l, double* vx, double* vz) {
  *vx = b->velX - std::sin(l.angle) * l.length * b->spin;
  *vz = b->velZ + std::cos(l.angle) * l.length * b->spin;
}
}  // namespace

// Zero is a sign of its own here, which SegmentCrossing relies on for points lying exactly on a
// line.
int SignOf(double value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

// Advances one step in a fixed order: spin, heading, velocity, position. The corners are not
// touched, so UpdateBodyCorners has to follow before any contact test. The factor k scales the
// pull of the slope.
void IntegrateCarBody(BodyRecord* b, int32_t airborne, double k) {
  double h = b->heading;
  // In the air there is no grip: velocity and spin stay as they are, while heading and position
  // carry on.
  if (airborne) {
    b->lateralSpeed = std::cos(h + QUARTER) * b->velX + std::sin(h + QUARTER) * b->velZ;
    b->tractionLimit = 0;
    b->lateralLimit = 0;
    b->sliding = 1;
    b->speed = std::cos(h) * b->velX + std::sin(h) * b->velZ;
    double h2 = h + b->spin / 72.0;
    b->heading = h2;
    position(b, h2);
    return;
  }
  double m = b->mass, j = b->inertia;
  double tilt = std::cos(b->tiltAcross) * std::cos(b->tiltAlong);
  // Grip times weight, reduced by both tilts, so a car on a slope holds less.
  b->tractionLimit = tilt * b->gripLong * m * G;
  b->lateralLimit = tilt * b->gripLat * m * G;
  b->speed = b->velX * std::cos(h) + b->velZ * std::sin(h);
  double target, step, d = 0.0, s = 0.0;
  if (!b->locked) {
    // Turn rate from the steering angle and the axle distance: speed 20, tangent 0.1 and 2.5
    // between the axles give 0.8.
    target = std::tan(b->steer) * b->speed / (b->axleFront + b->axleRear);
    step = 3.0 * b->tractionLimit / j / 72.0;
  } else {
    if (b->velX != 0.0 || b->velZ != 0.0) d = std::atan2(b->velZ, b->velX);
    s = std::sqrt(b->velX * b->velX + b->velZ * b->velZ);
    // With locked wheels the spin follows the angle between heading and travel, and is zero when
    // they agree.
    target = 0.2 * s * std::sin(h - d);
    step = 2.0 * b->tractionLimit / j / 72.0;
  }
  // Spin changes by at most one step and lands on the target when within reach, so it cannot swing
  // back and forth around it.
  if (std::fabs(b->spin - target) <= step) b->spin = target;
  else b->spin = target <= b->spin ? b->spin - step : b->spin + step;
  b->sliding = 0;
  double h2 = h + b->spin / 72.0;
  b->heading = h2;
  double fx = std::cos(h2), fz = std::sin(h2), lx = std::cos(h2 + QUARTER), lz = std::sin(h2 + QUARTER);
  if (!b->locked) {
    double f = b->driveForce;
    if (f >= b->tractionLimit) {
      f = b->tractionLimit;
      b->sliding = 1;
    }
    double a = f / m + G * k * std::sin(b->tiltAlong);
    double side = G * k * std::sin(b->tiltAcross);
    b->velX += (fx * a + lx * side) / 72.0;
    b->velZ += (fz * a + lz * side) / 72.0;
    b->lateralSpeed = lx * b->velX + lz * b->velZ;
    // Grip removes sideways speed up to a limit: 7200 on a mass of 1000 allows 7200 / 1000 / 72 =
    // 0.1 per step, so 0.3 drops to 0.2.
    double q = std::fmin(std::fabs(b->lateralSpeed), b->lateralLimit / m / 72.0);
    if (b->lateralSpeed < 0) q = -q;
    b->velX -= lx * q;
    b->velZ -= lz * q;
  } else {
    double sa = std::sin(b->tiltAlong), sb = std::sin(b->tiltAcross);
    b->velX += G * k * (fx * sa + lx * sb) / 72.0;
    b->velZ += G * k * (fz * sa + lz * sb) / 72.0;
    // Locked wheels brake against the direction of travel; the cap at the speed before the slope's
    // pull stops friction from throwing the car backwards.
    double q = std::fmin(b->lateralLimit / m / 72.0, s);
    b->velX -= std::cos(d) * q;
    b->velZ -= std::sin(d) * q;
  }
  position(b, h2);
}

// Turns the car's own corner offsets by the heading. The stretched set is scaled about the centre
// and serves the wall test; a stretch of 1 makes both sets equal.
void UpdateBodyCorners(BodyRecord* b, double stretch) {
  double c = std::cos(b->heading), s = std::sin(b->heading);
  for (int i = 0; i < 4; ++i) {
    double o = b->cornerLong[i], t = b->cornerLat[i];
    b->corner[i][0] = o * c - t * s + b->posX;
    b->corner[i][1] = b->posZ + t * c + o * s;
    b->stretchedCorner[i][0] = (o * c - t * s) * stretch + b->posX;
    b->stretchedCorner[i][1] = (t * c + o * s) * stretch + b->posZ;
  }
}

// Each segment's ends must lie on different sides of the other's line. An end exactly on the line
// counts as a crossing, while segments on one common line do not cross.
bool SegmentCrossing(const double p1[2], const double p2[2], const double q1[2], const double q2[2], double out[2]) {
  double dPx = p1[0] - p2[0], dPz = p1[1] - p2[1];
  double dQx = q1[0] - q2[0], dQz = q1[1] - q2[1];
  if (SignOf(dPx * (p1[1] - q1[1]) - dPz * (p1[0] - q1[0])) == SignOf(dPx * (p1[1] - q2[1]) - dPz * (p1[0] - q2[0])))
    return false;
  if (SignOf(dQx * (q1[1] - p1[1]) - dQz * (q1[0] - p1[0])) == SignOf(dQx * (q1[1] - p2[1]) - dQz * (q1[0] - p2[0])))
    return false;
  double den1 = dQz * dPx - dQx * dPz, den2 = dQx * dPz - dQz * dPx;
  // Rules out parallel segments before the divisions.
  if (den1 == 0.0 || den2 == 0.0) return false;
  out[0] = (q1[0] * dQz * dPx + dQx * (p1[1] - q1[1]) * dPx - p1[0] * dQx * dPz) / den1;
  out[1] = (q1[1] * dQx * dPz + dQz * (p1[0] - q1[0]) * dPz - p1[1] * dQz * dPx) / den2;
  return true;
}

// Direction of the line through the two points farthest apart, used as the contact line. For
// (0,0), (3,0) and (1,1) it takes the first two. No points, or coinciding ones, give 0.
double ChordAngle(const double (*pt)[2], int n) {
  int bi = 0, bj = 0;
  double best = -1.0;
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double d = std::pow(pt[i][0] - pt[j][0], 2) + std::pow(pt[i][1] - pt[j][1], 2);
      if (d > best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  if (n == 0 || best <= 0.0) return 0.0;
  return std::atan2(pt[bi][1] - pt[bj][1], pt[bi][0] - pt[bj][0]);
}

// Returns 1 when the outlines cross, even if the cars are already parting and ResolveCarCollision
// changes nothing.
int CollideCars(BodyRecord* a, BodyRecord* b) {
  a->impact = b->impact = 0;
  a->contactX = a->contactZ = b->contactX = b->contactZ = 0;
  double rr = a->radius + b->radius;
  // Compares squared distances: when the bounding circles are apart, the sixteen edge tests are
  // skipped.
  if (rr * rr < (a->posX - b->posX) * (a->posX - b->posX) + (a->posZ - b->posZ) * (a->posZ - b->posZ)) return 0;
  double pts[MAX_POINTS][2];
  int n = 0;
  for (int ea = 0; ea < 4; ++ea)
    for (int eb = 0; eb < 4; ++eb) {
      const double *p1, *p2, *q1, *q2;
      cornerEdge(a->corner, ea, &p1, &p2);
      cornerEdge(b->corner, eb, &q1, &q2);
      double x[2];
      if (!SegmentCrossing(p1, p2, q1, q2, x)) continue;
      // A ninth crossing would not fit the array; the pair is then treated as not touching.
      if (n == MAX_POINTS) return 0;
      pts[n][0] = x[0];
      pts[n][1] = x[1];
      ++n;
    }
  if (n == 0) return 0;
  double kx = 0, kz = 0;
  for (int i = 0; i < n; ++i) kx += pts[i][0], kz += pts[i][1];
  kx /= n;
  kz /= n;
  double phi = ChordAngle(pts, n);
  a->contactX = b->contactX = kx;
  a->contactZ = b->contactZ = kz;
  ResolveCarCollision(a, b, kx, kz, phi);
  UpdateBodyCorners(a, 1.0);
  UpdateBodyCorners(b, 1.0);
  return 1;
}

// Applies the hit across the contact line of angle phi, changing spin and velocity and pushing the
// cars apart.
int ResolveCarCollision(BodyRecord* a, BodyRecord* b, double kx, double kz, double phi) {
  Lever la = lever(a, kx, kz), lb = lever(b, kx, kz);
  double cp = std::cos(phi), sp = std::sin(phi);
  int side = SignOf(cp * la.rz - sp * la.rx);
  double vax, vaz, vbx, vbz;
  pointVelocity(a, la, &vax, &vaz);
  pointVelocity(b, lb, &vbx, &vbz);
  // Goes on only while a's contact point moves towards b across the line; without this, parting
  // cars would be struck again.
  if (SignOf(cp * (vaz - vbz) - sp * (vax - vbx)) != side) return 0;
  double vn = (sp * vbx - cp * vbz) - (sp * vax - cp * vaz);
  a->impact = b->impact = std::fabs(vn);
  double ka = 2.0 * std::cos(phi - la.angle) * a->mass * la.length / a->inertia;
  double kb = 2.0 * std::cos(phi - lb.angle) * b->mass * lb.length / b->inertia;
  double e = a->restitution * b->restitution + 1.0;
  double ms = a->mass + b->mass;
  // Each car's share is weighted by the other's mass: with 1000 against 3000, the lighter one
  // takes 0.75.
  double ja = -(b->mass / ms) * vn * e / ((std::cos(la.angle) * cp + sp * std::sin(la.angle)) * ka * la.length + 1.0);
  double jb = -(a->mass / ms) * vn * e / ((std::cos(lb.angle) * cp + sp * std::sin(lb.angle)) * kb * lb.length + 1.0);
  a->spin += ja * ka;
  a->velX -= sp * ja;
  a->velZ += cp * ja;
  a->posX -= PUSH * sp * SignOf(ja);
  a->posZ += PUSH * cp * SignOf(ja);
  b->spin -= jb * kb;
  b->velX += sp * jb;
  b->velZ -= cp * jb;
  b->posX += PUSH * sp * SignOf(jb);
  b->posZ -= PUSH * cp * SignOf(jb);
  return 1;
}

// Wall edges arrive as x, z, x, z in world units and are scaled to the body's before being tested
// against the stretched corners.
int CollideCarWithWalls(BodyRecord* b, const double (*edges)[4], int32_t count) {
  double pts[MAX_POINTS][2];
  int n = 0;
  for (int32_t i = 0; i < count; ++i) {
    double w1[2] = {edges[i][0] * WORLD_TO_BODY, edges[i][1] * WORLD_TO_BODY};
    double w2[2] = {edges[i][2] * WORLD_TO_BODY, edges[i][3] * WORLD_TO_BODY};
    for (int e = 0; e < 4; ++e) {
      const double *q1, *q2;
      cornerEdge(b->stretchedCorner, e, &q1, &q2);
      double x[2];
      if (!SegmentCrossing(w1, w2, q1, q2, x)) continue;
      if (n == MAX_POINTS) return 0;
      pts[n][0] = x[0];
      pts[n][1] = x[1];
      ++n;
    }
  }
  // A single crossing gives no chord and so no wall direction.
  if (n < 2) return 0;
  double kx = 0, kz = 0;
  for (int i = 0; i < n; ++i) kx += pts[i][0], kz += pts[i][1];
  kx /= n;
  kz /= n;
  ResolveWallCollision(b, kx, kz, ChordAngle(pts, n));
  UpdateBodyCorners(b, 1.0);
  return 1;
}

// Works like the car hit, but the wall has no mass or motion, so the body takes the whole change.
int ResolveWallCollision(BodyRecord* b, double kx, double kz, double phi) {
  Lever l = lever(b, kx, kz);
  double cp = std::cos(phi), sp = std::sin(phi);
  int side = SignOf(cp * l.rz - sp * l.rx);
  double vx, vz;
  pointVelocity(b, l, &vx, &vz);
  if (SignOf(cp * vz - sp * vx) != side) return 0;
  double vn = cp * vz - sp * vx;
  b->impact = std::fabs(vn);
  double k = std::cos(phi - l.angle) * b->mass * l.length / b->inertia;
  // Limits how far a wall hit can turn the car.
  if (k < -0.1) k = -0.1;
  if (k > 0.1) k = 0.1;
  // With restitution 0.5, no turning and an approach speed of 10, j is -11.5, so the car leaves
  // the wall at 1.5.
  double j = -(b->restitution * 0.3 + 1.0) * vn / ((cp * std::cos(l.angle) + std::sin(l.angle) * sp) * k * l.length + 1.0);
  b->spin += j * k;
  b->velX -= sp * j;
  b->velZ += cp * j;
  b->posX -= PUSH * sp * SignOf(j);
  b->posZ += PUSH * cp * SignOf(j);
  return 1;
}
