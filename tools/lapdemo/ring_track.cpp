/*
 * Generates a circular track as flat geometry, stands cars on it and steers them round it. The
 * build turns each angular slice into one placed mesh and, from the same triangles, collects the
 * ground grid and the marker list. Car setup then points the global car and body arrays at the
 * caller's vectors. The driver reads those arrays and the markers, so it needs both earlier steps,
 * and is meant to run before each simulation step.
 */
#include "tools/lapdemo/ring_track.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "datakit/msh.h"
#include "datakit/srf.h"
#include "engine/core/file.h"
#include "engine/core/maths.h"
#include "game/sim/body.h"
#include "game/sim/ground.h"
#include "game/sim/race_step.h"
#include "game/state/race_state.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

namespace {

struct IPoint { int32_t x, z; };

// The modulo makes piece 39's far edge use k = 40, which becomes 0, so the ring closes on exactly
// the same rounded corners it began with.
IPoint ringPoint(const RingTrack& t, int k, int32_t r) {
  double a = 2 * kPi * (k % t.pieces) / t.pieces;
  return {int32_t(std::lround(t.centreX + r * std::cos(a))), int32_t(std::lround(t.centreZ + r * std::sin(a)))};
}

}  // namespace

bool RingTrackBuild(RingTrack& t, const std::string& srfPath) {
  if (!worldInit() || worldCreateGrid(51200, 51200, t.pieces + 50) != 0) return false;
  // With the defaults these are 2240, 2340, 2660 and 2760, from the inside out.
  const int32_t radii[4] = {t.radius - t.roadHalfWidth - t.bandWidth, t.radius - t.roadHalfWidth,
                            t.radius + t.roadHalfWidth, t.radius + t.roadHalfWidth + t.bandWidth};
  std::vector<datakit::SrfTriangle> ground;
  t.meshes.clear();
  t.handles.clear();
  t.markers.clear();
  t.outline.clear();
  for (int k = 0; k < t.pieces; ++k) {
    // First index is the radius, second the slice's near (0) or far (1) edge.
    IPoint p[4][2];
    for (int r = 0; r < 4; ++r) p[r][0] = ringPoint(t, k, radii[r]), p[r][1] = ringPoint(t, k + 1, radii[r]);
    // The piece's origin: the mean of its road corners.
    int32_t ox = (p[1][0].x + p[2][0].x + p[1][1].x + p[2][1].x) / 4;
    int32_t oz = (p[1][0].z + p[2][0].z + p[1][1].z + p[2][1].z) / 4;
    datakit::MshMesh m;
    std::vector<std::pair<int32_t, std::vector<IPoint>>> tris;
    // Three quads, inner band, road, outer band, each two triangles wound alike.
    const int32_t codes[3] = {t.bandCode, t.roadCode, t.bandCode};
    for (int q = 0; q < 3; ++q) {
      IPoint a = p[q][0], b = p[q + 1][0], c = p[q + 1][1], d = p[q][1];
      tris.push_back({codes[q], {a, b, c}});
      tris.push_back({codes[q], {a, c, d}});
    }
    // Word offset of the first triangle record: 2 words, then three vertices of three words per
    // triangle. Six triangles give 56, and at 11 words a record the next ones start at 67, 78 and
    // so on.
    uint32_t words = uint32_t(2 + 3 * 3 * tris.size());
    for (size_t i = 0; i < tris.size(); ++i) {
      uint32_t v[3];
      datakit::SrfTriangle g{uint32_t(k), words + uint32_t(11 * i), {}, {}};
      for (int j = 0; j < 3; ++j) {
        // Mesh vertices are relative to the piece's origin, while the ground triangle keeps world
        // coordinates.
        v[j] = m.vertex(tris[i].second[j].x - ox, 0, tris[i].second[j].z - oz);
        g.x[j] = tris[i].second[j].x;
        g.z[j] = tris[i].second[j].z;
      }
      // The surface code goes in the upper 16 bits: 90 gives 90 * 65536 + 17 = 5898257.
      m.textured(int(uint32_t(tris[i].first) << 16 | 17), v[0], v[1], v[2], 0, 0, 0, 0, 0, 0, 0);
      ground.push_back(g);
    }
    std::vector<uint8_t> b = m.bytes();
    // Rounded up to whole words. Later growth of the outer vector moves the inner ones but not
    // their buffers, so the pointer passed on below stays valid.
    auto& mesh = t.meshes.emplace_back((b.size() + 3) / 4);
    std::memcpy(mesh.data(), b.data(), b.size());
    // A deque, because adding at its end leaves the addresses of earlier handles unchanged.
    ObjectHandle& h = t.handles.emplace_back();
    h = ObjectHandle{};
    h.x = ox, h.y = 0, h.z = oz;
    if (QU_CREATEOBJECT(&h, mesh.data(), 0, 0, k, -1, 0) != 0 || QU_PLACEOBJECT(&h) != 0) return false;
    t.markers.push_back({double(ox), double(oz)});
    for (int r : {1, 2})
      t.outline.push_back({double(p[r][0].x), double(p[r][0].z), double(p[r][1].x), double(p[r][1].z)});
  }
  std::vector<uint8_t> srf = datakit::srfWrite(datakit::srfBuild(ground, 200, 200));
  if (fileSave(srfPath.c_str(), srf.data(), uint32_t(srf.size())) != 1) return false;
  if (SurfaceGridLoad(srfPath.c_str(), worldObjectPool) != 1) return false;
  SectionsPerLap = t.pieces;
  return true;
}

void RingTrackCars(RingTrack& t, int n, std::vector<CarRecord>& cars, std::vector<BodyRecord>& bodies) {
  cars.assign(size_t(n), CarRecord{});
  bodies.assign(size_t(n), BodyRecord{});
  // The globals alias the caller's storage: resizing or destroying either vector leaves them
  // dangling.
  CarRecords = cars.data();
  BodyRecords = bodies.data();
  carCount = n;
  CarsInRace = n;
  const double minX = -40, maxX = 40, minZ = -20, maxZ = 20;
  for (int i = 0; i < n; ++i) {
    CarRecord& c = cars[size_t(i)];
    BodyRecord& b = bodies[size_t(i)];
    // Grid rows behind the start line: two abreast, 60 across, 80 between rows.
    double a = 2 * kPi * 0.5 / t.pieces - (i / 2) * 80.0 / t.radius;
    // Even cars stand at radius 2440, odd ones at 2560.
    double r = t.radius + (i % 2 ? 60 : -60);
    c.x = t.centreX + r * std::cos(a);
    c.z = t.centreZ + r * std::sin(a);
    // A quarter turn past the radius is the tangent, facing the way section numbers rise.
    c.heading = WrapAngle(a + kPi / 2);
    c.y = 5;
    c.grip = 0.4;
    c.gear = 1;
    c.stretch = 1;
    c.airPitchRate = 0.01;
    c.steeringLock = 10.0;
    c.swayDampAcross = c.swayDampAlong = 0.97;
    c.swayLimitAcross = 35.0;
    c.swayLimitAlong = 20.0;
    c.turboCharge = 100.0;
    c.catchUpTorque = 1.0;
    c.section = 0;
    c.prevSection = 0;
    c.lastProbeSection = 0;
    c.racePosition = i + 1;
    c.frontAxleDistance = 30;
    c.rearAxleDistance = 30;
    c.wallGatherX = c.wallGatherZ = -100000;
    const double pl[4] = {1.1 * minX, minX, maxX, maxX}, pt[4] = {1.1 * minZ, maxZ, maxZ, minZ};
    for (int k = 0; k < 4; ++k) c.probeLong[k] = pl[k], c.probeLat[k] = pt[k], c.wheelSurface[k] = -1;
    c.rearAxleX = c.x - std::cos(c.heading) * c.rearAxleDistance;
    c.rearAxleZ = c.z - std::sin(c.heading) * c.rearAxleDistance;
    c.frontAxleX = c.x + std::cos(c.heading) * c.frontAxleDistance;
    c.frontAxleZ = c.z + std::sin(c.heading) * c.frontAxleDistance;
    b.mass = 500;
    b.inertia = 8000;
    b.restitution = 0.6;
    b.axleFront = 1.5 * 30 * WORLD_TO_BODY;
    b.axleRear = 2.0 * 30 * WORLD_TO_BODY;
    b.gripLong = b.gripLat = 4.2;
    b.radius = 4.0;
    b.heading = c.heading;
    b.posX = c.x * WORLD_TO_BODY;
    b.posZ = c.z * WORLD_TO_BODY;
    // The first three entries hold x, the last three z.
    for (int k = 0; k < 3; ++k) b.posCopies[k] = b.posX, b.posCopies[3 + k] = b.posZ;
    const double cl[4] = {minX, minX, maxX, maxX}, ct[4] = {minZ, maxZ, maxZ, minZ};
    for (int k = 0; k < 4; ++k) b.cornerLong[k] = 0.050556 * cl[k], b.cornerLat[k] = 0.050556 * ct[k];
    // Called last, once position, heading and corner offsets are set.
    UpdateBodyCorners(&b, 1.0);
  }
}

void RingTrackDrive(const RingTrack& t, int32_t car, double targetSpeed, int ahead) {
  const CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  // The sign is dropped and a section outside the ring falls back to 0, keeping the marker index
  // valid. Near the lap's end it wraps: section 39 with 2 ahead aims at marker 1.
  int64_t s = std::llabs(int64_t(c.section)) >= t.pieces ? 0 : std::llabs(int64_t(c.section));
  const RingTrack::Point& m = t.markers[size_t((s + ahead) % t.pieces)];
  double want = std::atan2(m.z - c.z, m.x - c.x);
  // Takes the shorter way round: wanting -3.1 at heading 3.1 gives about 0.08, not -6.2.
  double err = std::remainder(want - c.heading, 2 * kPi);
  double steer = err * 1.5;
  // Full lock is reached at an error of 0.3 radians.
  b.steer = steer > 0.45 ? 0.45 : steer < -0.45 ? -0.45 : steer;
  double force = (targetSpeed - b.speed) * 2000;
  // From rest with a target of 28 the raw 56000 is cut to 9000; the force only tapers within 4.5
  // of the target, and turns negative above it.
  b.driveForce = force > 9000 ? 9000 : force < -9000 ? -9000 : force;
  b.locked = startCountdown >= 0 ? 1 : 0;
}
