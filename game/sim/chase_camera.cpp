// The chase cameras that trail the cars, and the cars' scene objects posed once per frame.
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/maths.h"
#include "engine/world/world.h"
#include "game/sim/car_models.h"
#include "game/sim/race_step.h"
#include "game/sim/view_state.h"
#include "game/sim/world_build.h"
#include "game/state/cameras.h"
#include "game/state/game_state.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"

namespace {
// Keeps one car's chase camera record up to date and copies a car's state into its scene objects
// and meshes. UpdateChaseCamera works on currentCar: it reads the car and its road section, then
// eases the view values in CameraRecords toward their goals by a fraction per call, so the speed
// of the easing depends on how often it runs. PlaceCarObjects takes a car index, writes that car's
// position and angles into its body, wheel, shadow and name handles, and rewrites the vertices of
// its private wheel and shadow meshes. The two share no state beyond the car records, which
// neither of them changes.
constexpr double kTwoPi = 2 * kPi;

// Eases `heading` an eighth of the way toward `target` along the shorter way round; returns the
// camera's view heading in tenths.
double easeHeading(double& heading, double target) {
  // One turn is added or taken off so the step crosses the zero heading instead of going round.
  // From 0.1 to a target of 6.2, d is -6.1, becomes about 0.18, and the heading drops by about
  // 0.023.
  double d = heading - target;
  if (d > kPi) d -= kTwoPi;
  else if (d <= -kPi) d += kTwoPi;
  heading -= d / 8;
  if (heading >= kTwoPi) heading -= kTwoPi;
  else if (heading <= 0) heading += kTwoPi;
  // The view scale runs the other way and starts a quarter turn off: heading 0 gives 900, and pi
  // gives -900, which wraps to 2700.
  double t = 900 - heading * 1800 / kPi;
  if (t < 0) t += 3600;
  else if (t > 3599) t -= 3600;
  return t;
}

// Truncates toward zero and does not wrap: 0.1 rad gives 57.
int32_t tenths(double radians) { return static_cast<int32_t>(radians * 1800 / kPi); }

// A row without an object (world construction made none for it) is left alone.
void move(ObjectHandle* h, const char* line) {
  if (h && h->object && QU_MOVEOBJECT(h) == -1) logPrintf("%s", line);
}
}  // namespace

// The order matters: the follow step places the camera with the heading and distance left by the
// previous call, and the pitch is worked out from the height before this call changes it.
void UpdateChaseCamera() {
  const int32_t n = currentCar;
  if (!CameraRecords || !CarRecords || n < 0 || n >= carCount) return;
  const CarRecord& car = CarRecords[n];
  CameraRecord& c = CameraRecords[n];
  // Divisor for the pitch and height easing: a gap of 100 closes by 4 a call during the countdown
  // and by 10 afterwards.
  const double k = startCountdown >= 0 ? 25.0 : 10.0;
  const bool racing = car.out == 0;
  // 1. Follow the car; an out car's camera stands unless the car drives on by itself.
  if (racing || car.autopilot == 1) {
    c.forwardX = car.x - std::cos(c.heading) * c.distance * 0.5;
    c.forwardZ = car.z - std::sin(c.heading) * c.distance * 0.5;
    c.carY = c.lookBackCarY = car.y;
    c.targetHeading = car.heading;
    // The tilt is held while the car flips, so the camera does not pitch over with it.
    if (car.flipCounter == 0) c.tilt = car.tiltAlong;
    c.lookBackX = car.x + std::cos(c.heading) * c.distance * 0.5;
    c.lookBackZ = car.z + std::sin(c.heading) * c.distance * 0.5;
    c.lookBackTargetHeading = car.heading + kPi;
  }
  // 2. Crash pitch.
  if (car.exploded == 0 && car.sunk == 0 && car.wrecked == 0) c.crashPitch *= 0.98;
  else c.crashPitch += (150 - c.crashPitch) / 30;
  // 3, 4. Headings.
  c.viewHeading = easeHeading(c.heading, c.targetHeading);
  c.lookBackViewHeading = easeHeading(c.lookBackHeading, c.lookBackTargetHeading);
  // 5, 6. Alignment with the road: 100 looking along or against it, 0 across.
  const SectionView sv = SectionViewOf(car.section);
  double hs = sv.heading;
  // Kind 3 sections carry two headings, and the view is lined up with their average. The section
  // number can be negative, hence the absolute value as the index.
  if (car.sectionKind == 3 && sv.valid) {
    const SectionRow& row = SectionTable[std::abs(car.section)];
    hs = (row.heading + row.alternativeHeading) / 2;
  }
  const double a = racing && sv.valid ? 50 * (1 + std::cos(2 * (c.heading - hs))) : 0.0;
  // 7, 8. Pitch.
  const double b = car.wrecked == 0 ? c.tilt * 3600 / 31.4159265358979 : 0.0;
  c.pitchTerm += (b + 3 * a + (c.height - c.carY - c.desiredHeight) / 2 - c.pitchTerm) / k;
  // 9. Slope ramp.
  const int32_t v = sv.slope;
  // Slope codes 1 to 10 give -50 to -500 and codes 11 to 20 give 50 to 500, so 3 becomes -150 and
  // 13 becomes 150. Other codes bring the ramp back to 0.
  double target = 0;
  if (v >= 1 && v <= 10) target = -50.0 * v;
  else if (v >= 11 && v <= 20) target = 50.0 * (v - 10);
  // The ramp moves with the car's speed, 30 a call at 90 km/h, so it stands still under a stopped
  // car.
  if (c.slopeRamp < target) c.slopeRamp += car.speedKmh / 3;
  else if (c.slopeRamp > target) c.slopeRamp -= car.speedKmh / 3;
  // 10, 11. Height and distance.
  c.height += (c.desiredHeight + 2 * a - c.slopeRamp - (c.height - c.carY)) / k;
  // The camera stays at least 200 above the car, whatever the slope ramp takes off.
  if (c.height < c.carY + 200) c.height = c.carY + 200;
  // Aligned with the road (a = 100) the goal is 200, across it 400. The result is cut to a whole
  // number, so when growing, the distance stops once it is less than 10 short of the goal.
  c.distance = static_cast<int32_t>(c.distance + (400 - 2 * a - c.distance) / 10);
}

void PlaceCarObjects(int32_t n) {
  if (!CarRecords || n < 0 || n >= carCount) return;
  const CarRecord& car = CarRecords[n];
  const int32_t model = PlayerModel(n) >= 0 && PlayerModel(n) < CAR_MODELS ? PlayerModel(n) : 0;
  const int32_t x = static_cast<int32_t>(car.x), y = static_cast<int32_t>(car.y), z = static_cast<int32_t>(car.z);
  const int32_t pitch = static_cast<int32_t>(car.displayAngle1), yaw = tenths(car.heading),
                roll = static_cast<int32_t>(car.displayAngle2);
  // This flag holds the body, the extra object and the shadow in place, though their handles are
  // still filled in. Wheels and name tags keep moving.
  const bool frozen = CheatFlags[4] != 0;
  // 1. Body.
  ObjectHandle* body = CarBodyHandles ? &CarBodyHandles[n] : nullptr;
  if (body) {
    body->x = x, body->y = y, body->z = z;
    body->angle1 = pitch, body->angle2 = yaw, body->angle3 = roll;
    if (!frozen) move(body, "FEL VID QU_MOVEOBJECT HANDLE CAR\n");
  }
  // 2. Wheel meshes: the front wheels steer; all four lie flat while the car is squashed.
  if (CarWheelMeshes) {
    const double A = car.steeringAngle * kPi / 180, ca = std::cos(A), sa = std::sin(A);
    const bool squashed = car.squashTimer != 0;
    // Without a squash only wheels 0 and 1 are rewritten. The flattened rear wheels therefore stay
    // flat until RebuildCarWheelMeshes restores them.
    for (int w = 0; w < (squashed ? CAR_WHEELS : 2); ++w) {
      const Mesh* src = WheelSourceMesh[model][w];
      Mesh* dst = CarWheelMeshes[n][w];
      if (!src) continue;
      uint32_t count = meshVertexCount(src);
      if (WheelInfo && WheelInfo[model][w].vertexCount >= 0)
        count = std::min<uint32_t>(count, uint32_t(WheelInfo[model][w].vertexCount));
      // The private mesh has a fixed size: two header words, then three words a vertex. The copy
      // stops at the smallest of the source, table, destination and buffer counts.
      count = std::min<uint32_t>(count, std::min<uint32_t>(meshVertexCount(dst), (WHEEL_MESH_WORDS - 2) / 3));
      const int32_t* sv = meshVertices(src);
      int32_t* dv = reinterpret_cast<int32_t*>(dst + 2);
      const double px = WheelOffsetX[model][w], pz = WheelOffsetZ[model][w];
      for (uint32_t i = 0; i < count; ++i) {
        const double vx = sv[3 * i], vy = sv[3 * i + 1], vz = sv[3 * i + 2];
        if (squashed) {
          // Swapping y and z lays the upright wheel on its side, and 1.5 times the z offset pushes
          // it outward.
          dv[3 * i] = static_cast<int32_t>(vx + px);
          dv[3 * i + 1] = static_cast<int32_t>(vz);
          dv[3 * i + 2] = static_cast<int32_t>(vy + 1.5 * pz);
        } else {
          // Always computed from the model's source vertices, so the rotation does not build up
          // over frames. The y is not written, since steering leaves it unchanged.
          dv[3 * i] = static_cast<int32_t>(vx * ca - vz * sa + px);
          dv[3 * i + 2] = static_cast<int32_t>(vx * sa + vz * ca + pz);
        }
      }
    }
  }
  // 3. Wheels.
  const int32_t t1 = tenths(car.tiltAcross), t2 = tenths(car.tiltAlong);
  if (CarWheelHandles)
    for (int w = 0; w < CAR_WHEELS; ++w) {
      ObjectHandle* h = &CarWheelHandles[4 * n + w];
      h->x = x, h->y = y, h->z = z;
      h->angle1 = t1, h->angle2 = yaw, h->angle3 = t2;
      move(h, "FEL VID QU_MOVEOBJECT HANDLE WHEEL\n");
    }
  // 4. Model 7's extra object.
  if (model == ANTENNA_MODEL && !frozen && CarExtraHandles) {
    ObjectHandle* h = &CarExtraHandles[n];
    h->x = x, h->y = y, h->z = z;
    h->angle1 = pitch, h->angle2 = yaw, h->angle3 = roll;
    move(h, "FEL VID QU_MOVEOBJECT HANDLE CAR\n");
  }
  // 5. Shadow mesh corners: wheels 2, 3, 1, 0.
  if (CarShadowMeshes && meshVertexCount(CarShadowMeshes[n]) >= 4) {
    // Only x and z follow the wheel probes; the corners' y stays as the mesh has it.
    int32_t* dv = reinterpret_cast<int32_t*>(CarShadowMeshes[n] + 2);
    const int order[4] = {2, 3, 1, 0};
    for (int i = 0; i < 4; ++i) {
      dv[3 * i] = static_cast<int32_t>(car.probeLong[order[i]]);
      dv[3 * i + 2] = static_cast<int32_t>(car.probeLat[order[i]] * 1.2);
    }
  }
  // 6. Shadow, thrown by the car's height above the ground.
  if (CarShadowHandles) {
    ObjectHandle* h = &CarShadowHandles[n];
    // A car 100 above the ground throws its shadow 100 further along both x and z. The shadow
    // itself lies 2 above the ground height.
    const double above = car.y - car.groundHeight;
    h->x = static_cast<int32_t>(car.x + above);
    h->y = static_cast<int32_t>(car.groundHeight + 2);
    h->z = static_cast<int32_t>(car.z + above);
    if (h->x < 0 || h->x > 50000) h->x = 28000;
    if (h->y < -2500 || h->y > 2500) h->x = 0;
    if (h->z < 0 || h->z > 50000) h->z = 28000;
    h->angle1 = t1, h->angle2 = yaw, h->angle3 = t2;
    if (!frozen) move(h, "FEL VID QU_MOVEOBJECT HANDLE SHADOW\n");
  }
  // 7. Name tags over remote players' cars.
  if (n != 0 && PlayerKind(n) == 2 && CarNameHandles) {
    ObjectHandle* h = &CarNameHandles[n];
    h->x = x, h->y = y, h->z = z;
    // Zero angles keep the tag from turning with the car.
    h->angle1 = h->angle2 = h->angle3 = 0;
    // A tag not yet marked placed goes to QU_PLACEOBJECT instead of being moved.
    if (h->placed) {
      move(h, "FEL VID QU_MOVEOBJECT HANDLE CAR NAME\n");
    } else if (h->object && QU_PLACEOBJECT(h) == -1) {
      logPrintf("FEL VID QU_PLACEOBJECT HANDLE CAR NAME\n");
    }
  }
}
