// Car restart: back on the road two sections ahead, at the centre of the piece's road, standing.
#include "game/sim/restart.h"

#include <cmath>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/world/world.h"
#include "game/sim/convert.h"
#include "game/sim/ground.h"
#include "game/sim/falls.h"
#include "game/sim/track.h"
#include "game/sim/view_state.h"
#include "game/state/cameras.h"
#include "game/state/level_files.h"
#include "game/state/race_state.h"
#include "game/state/records.h"
#include "game/state/sections.h"
#include "game/state/utils.h"

int32_t RestartCount[11] = {};

RestartTarget RestartTargetRow(int32_t s) {
  const int32_t n = SectionsPerLap;
  if (!SectionTable || n <= 0) return {0, 0, 0.0};
  const int64_t a = s < 0 ? -int64_t(s) : int64_t(s);
  int32_t row = 0;
  int32_t marker = SectionTable[0].marker;
  double heading = SectionTable[0].heading;
  if (a + 2 < n) {
    row = int32_t(a + 2);
    const SectionRow& r = SectionTable[row];
    marker = r.marker;
    heading = r.heading;
    if (s < 0 && r.alternativeMarker >= 0) {
      marker = r.alternativeMarker;
      heading = r.alternativeHeading;
    } else if (s < 0 && r.alternativeMarker == -2) {
      // The skip ends at the lap's end: past the last row the start's row stands in.
      int32_t k = row + 1;
      while (k < n && SectionTable[k].alternativeMarker == -2) ++k;
      row = k < n ? k : 0;
      marker = SectionTable[row].marker;
      heading = SectionTable[row].heading;
    }
  }
  double h = heading - kGameHalfPi;
  if (h < 0) h += kGameTwoPi;
  return {row, marker, h};
}

RoadCentre MarkerRoadCentre(int32_t marker) {
  if (!Placements || marker < 0 || marker >= placementCount) return {25600, 0, 25600};
  const PlacementRecord& p = Placements[marker];
  const size_t words = levelMeshFile.data ? levelMeshFile.size / 4 : 0;
  if (p.meshOffset + 2 > words) return {p.x + 25600, p.y, p.z + 25600};
  const Mesh* mesh = reinterpret_cast<const Mesh*>(levelMeshFile.data) + p.meshOffset;
  const size_t avail = words - p.meshOffset;
  const uint32_t v = meshVertexCount(mesh), prims = meshPrimitiveCount(mesh);
  const int32_t* vert = meshVertices(mesh);
  if (2 + 3 * size_t(v) > avail) return {p.x + 25600, p.y, p.z + 25600};
  // Road triangles first; a piece without any gives all its triangles, one without triangles
  // its own position.
  for (int pass = 0; pass < 2; ++pass) {
    int64_t sx = 0, sy = 0, sz = 0, count = 0;
    size_t at = 2 + 3 * size_t(v);
    for (uint32_t k = 0; k < prims && at < avail; ++k) {
      const uint32_t* rec = mesh + at;
      const int bytes = meshRecordBytes(int8_t(rec[0] & 0xFF));
      if (bytes == 0 || at + size_t(bytes) / 4 > avail) break;
      at += size_t(bytes) / 4;
      if (bytes != 44 && bytes != 20) continue;
      if (pass == 0 && (rec[0] >> 16) >= 40) continue;
      for (int c = 1; c <= 3; ++c) {
        const uint32_t idx = rec[c];
        if (idx >= v) continue;
        sx += int64_t(vert[3 * idx]) + p.x + 25600;
        sy += int64_t(p.y) - vert[3 * idx + 1];
        sz += int64_t(vert[3 * idx + 2]) + p.z + 25600;
        ++count;
      }
    }
    if (count > 0) return {int32_t(sx / count), int32_t(sy / count), int32_t(sz / count)};
  }
  return {p.x + 25600, p.y, p.z + 25600};
}

void RestartCar() {
  if (!CarRecords || currentCar < 0 || currentCar >= carCount) return;
  const int32_t car = currentCar;
  CarRecord& c = CarRecords[car];
  BodyRecord& b = BodyRecords[car];
  // The restart place: the road's centre at the marker of the car's section.
  const RestartTarget t = RestartTargetRow(c.section);
  const RoadCentre rc = MarkerRoadCentre(t.marker);
  int32_t X = rc.x;
  const int32_t Y = rc.y, Z = rc.z;
  // The world around that place, gathered from a camera above it, so that the road's
  // triangles can be found there.
  if (PlacementTypeFields && t.marker >= 0 && t.marker < placementCount)
    worldGroupFilter = int32_t(PlacementTypeFields[t.marker].group);
  if (worldCamera) {
    WorldCamera& w = *worldCamera;
    w.aimFlag = 0;
    w.x = X;
    w.y = Y + 750;
    w.z = Z;
    w.pitch = 850;
    w.yaw = 0;
    w.roll = 0;
    w.rollSource = 0;
    double nearDistance = 0;
    ChaseCameraProjection(car, &w.xScale, &w.yScale, &nearDistance);
    w.nearDistance = TruncInt(nearDistance);
    worldGatherVisible();
  }
  // The road under the place, a little to the side when none is found there.
  GroundHit hit = *WalkRoadPolygons(X, Y + 250, Z, 50);
  if (hit.code == -1) {
    X -= 20;
    hit = *WalkRoadPolygons(X, Y + 250, Z, 50);
    if (hit.code == -1) logPrintf("N\xE4 nu ger jag upp! Ingen yta under bilen vid restart!");
  }
  for (GroundHit& w : c.wheelProbe) w = hit;
  if (c.squashTimer != 0) RestoreCarMesh(car);
  // The car stands still above the road. Without a road triangle the hit's plane words belong
  // to another query: the centre's height stands in.
  const bool plane = hit.code >= 0 && hit.code < 300;
  const double ground = plane ? -GroundPlaneHeight(hit, X, Z) : double(Y);
  c.x = X;
  c.y = Y + 250;
  c.z = Z;
  c.motionX = c.motionZ = c.prevMotionX = c.prevMotionZ = c.fallSpeed = 0;
  c.heading = t.heading;
  c.motionHeading = c.tiltAcross = c.tiltAlong = 0;
  const double ch = std::cos(c.heading), sh = std::sin(c.heading);
  c.rearAxleX = c.x - ch * c.rearAxleDistance;
  c.rearAxleZ = c.z - sh * c.rearAxleDistance;
  c.frontAxleX = c.x + ch * c.frontAxleDistance;
  c.frontAxleZ = c.z + sh * c.frontAxleDistance;
  c.rearAxleMotionX = c.rearAxleMotionZ = c.frontAxleMotionX = c.frontAxleMotionZ = 0;
  c.groundHeight = c.prevGroundHeight = ground;
  for (int32_t& w : c.wheelSurface) w = -1;
  c.airborne = 1;
  c.steerInput = 0;
  c.revs = 0;
  c.sparkTimer = 0;
  c.gear = 1;
  if (PlayerRecords && car < PLAYER_ROWS) PlayerRecords[car].gearCounter = 0;
  c.restartRequest = 0;
  c.skidA = c.skidB = 0;
  c.speedKmh = 0;
  c.surfaceFlag = 0;
  c.landedCounter = 0;
  c.brakeSkidCountdown = 0;
  const int32_t section =
      PlacementSections && t.marker >= 0 && t.marker < MAX_PLACEMENTS ? PlacementSections[t.marker].section : 0;
  c.section = c.prevSection = section;
  // Put back on the start's piece, the car has passed the last section: the lap counts.
  if (t.row == 0 && SectionsPerLap > 0) c.lastProbeSection = SectionsPerLap - 1;
  c.rearTravelDirection = c.rearSlip = c.frontTravelDirection = c.frontSlip = 0;
  c.steeringAngle = 0;
  c.swayAcross = c.swayAlong = 0;
  c.displayAngle1 = (c.swayAcross + c.tiltAcross * 180 / kGamePi) * 10;
  c.displayAngle2 = (c.swayAlong + c.tiltAlong * 180 / kGamePi) * 10;
  if (CameraRecords) CameraRecords[car].crashPitch = 0;
  // The body at rest where the car stands.
  b.heading = c.heading;
  b.spin = 0;
  b.posX = c.x * 0.04596;
  b.posZ = c.z * 0.04596;
  b.velX = b.velZ = b.speed = 0;
  b.steer = 0;
  b.locked = 0;
  PlaceCarObjects(car);
  RestartCount[car] += 1;
}
