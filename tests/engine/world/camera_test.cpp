/*
 * Checks the camera stages one by one: projection scales, aiming, choosing map cells, gathering
 * and culling objects, and projecting their vertices. The stages pass data through shared globals:
 * cam holds the settings and counts, worldVisible the chosen objects and worldProjected the
 * vertices. Tests that call worldTransform directly must therefore fill worldVisible and
 * visibleCount themselves. Projected vertices are compared with a separate double-precision
 * calculation, and further tests cover mirroring, clamps and limits.
 */
#include "tests/engine/world/world_fixture.h"

#include <algorithm>
#include <array>
#include <map>

#include "engine/core/maths.h"

namespace {

using CameraTest = WorldTest;

TEST_F(CameraTest, SetProjection) {
  struct Case { int w, h, xs, ys, nearD, cx, cy; };
  // Width and height scale separately: 506 x 320 / 640 is 253, and 497 x 200 / 480 is 207 after
  // truncation. The centre is half of each size.
  for (const Case& c : {Case{640, 480, 506, 497, 53, 320, 240}, Case{320, 200, 253, 207, 24, 160, 100}}) {
    worldSetProjection(c.w, c.h);
    EXPECT_EQ(cam->xScale, c.xs) << c.w;
    EXPECT_EQ(cam->yScale, c.ys) << c.w;
    EXPECT_EQ(cam->nearDistance, c.nearD) << c.w;
    EXPECT_EQ(cam->centreX, c.cx) << c.w;
    EXPECT_EQ(cam->centreY, c.cy) << c.w;
  }
}

TEST_F(CameraTest, Aim) {
  // Angles are tenths of a degree, 3600 to a turn. Yaw 0 looks along +z and 900 along +x. Positive
  // pitch looks down: a target 500 lower at distance 1000 gives atan(0.5) = 26.5 degrees, or 265,
  // and one 45 degrees up gives 3600 - 450 = 3150.
  struct Case { int tx, ty, tz; double pitch, yaw; };
  cam->x = 1000, cam->y = 500, cam->z = 1000;
  // Aiming copies this into roll, whatever the target is.
  cam->rollSource = 77;
  for (const Case& c : {Case{1000, 500, 2000, 0, 0}, Case{2000, 500, 1000, 0, 900}, Case{1000, 500, 0, 0, 1800},
                        Case{0, 500, 1000, 0, 2700}, Case{2000, 500, 2000, 0, 450}, Case{2000, 500, 0, 0, 1350},
                        Case{0, 500, 0, 0, 2250}, Case{0, 500, 2000, 0, 3150}, Case{1000, 0, 2000, 265, 0},
                        Case{1000, 1500, 2000, 3150, 0}}) {
    cam->targetX = c.tx, cam->targetY = c.ty, cam->targetZ = c.tz;
    worldAimCamera();
    EXPECT_NEAR(cam->pitch, c.pitch, 1) << c.tx << "," << c.ty << "," << c.tz;
    EXPECT_NEAR(cam->yaw, c.yaw, 1) << c.tx << "," << c.ty << "," << c.tz;
    // The camera's angles are doubles, but aiming leaves whole tenths in the pitch.
    EXPECT_EQ(cam->pitch, std::trunc(cam->pitch));
    EXPECT_EQ(cam->roll, 77);
  }
  // Straight up at the target: pitch 2700, yaw kept.
  cam->yaw = 123;
  // With no horizontal distance there is no direction to derive a yaw from, so the old 123 has to
  // survive. The target below gives the opposite pitch, 900.
  cam->targetX = 1000, cam->targetY = 900, cam->targetZ = 1000;
  worldAimCamera();
  EXPECT_EQ(cam->pitch, 2700);
  EXPECT_EQ(cam->yaw, 123);
  cam->targetY = 100;
  worldAimCamera();
  EXPECT_EQ(cam->pitch, 900);
}

TEST_F(CameraTest, FootprintOrder) {
  std::vector<std::pair<int, int>> cells;
  for (int i = 0; i < FOOTPRINT_CELLS; ++i) {
    int32_t c, r;
    worldFootprintCell(i, &c, &r);
    cells.push_back({c, r});
  }
  // Row -10 runs from column -3 to 4, which is 8 cells, so index 8 starts the next row at column
  // -5.
  EXPECT_EQ(cells.front(), std::make_pair(-3, -10));
  EXPECT_EQ(cells[7], std::make_pair(4, -10));
  EXPECT_EQ(cells[8], std::make_pair(-5, -9));
  EXPECT_EQ(cells[309], std::make_pair(-2, 9));
  EXPECT_EQ(cells[308], std::make_pair(-3, 9));
  std::map<int, int> perRow;
  for (auto& c : cells) ++perRow[c.second];
  EXPECT_EQ(perRow[-4], 20);
  EXPECT_EQ(perRow[0], 19);
  EXPECT_EQ(perRow[8], 10);
  // Strictly rising rows, and rising columns within a row, also prove that no cell occurs twice.
  for (size_t i = 1; i < cells.size(); ++i)
    EXPECT_TRUE(cells[i - 1].second < cells[i].second ||
                (cells[i - 1].second == cells[i].second && cells[i - 1].first < cells[i].first));
}

TEST_F(CameraTest, DirectionTable) {
  struct Case { int p, a, c, r; };
  // Both arguments count steps of 10 degrees and the result is a distance of 8 cells. Step 3 is 30
  // degrees: 8 x sin is 4 and 8 x cos is 6.9, rounded to 7. Pitch steps 9 and 27 look straight
  // down or up, so nothing is left horizontally.
  for (const Case& c : {Case{0, 0, 0, 8}, Case{0, 9, 8, 0}, Case{0, 18, 0, -8}, Case{0, 27, -8, 0},
                        Case{9, 0, 0, 0}, Case{27, 5, 0, 0}, Case{0, 3, 4, 7}}) {
    int32_t col, row;
    worldDirection(c.p, c.a, &col, &row);
    EXPECT_EQ(col, c.c) << c.p << "," << c.a;
    EXPECT_EQ(row, c.r) << c.p << "," << c.a;
  }
}

// Supplies a mesh of one vertex and one point, enough for an object to be gathered.
class GatherTest : public WorldTest {
 protected:
  const Mesh* dot = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    datakit::MshMesh m;
    m.point(m.vertex(0, 0, 0), 5);
    dot = mesh(m);
  }
  // Copies the visible part of the list in its order, so tests can compare order as well as
  // content.
  std::vector<WorldObject*> visible() const {
    return std::vector<WorldObject*>(worldVisible, worldVisible + cam->visibleCount);
  }
};

TEST_F(GatherTest, FootprintFollowsViewAndOrder) {
  // A cell is 256 units, so 25600 is cell 100. Looking along +z puts the footprint's centre 8
  // cells ahead, at row 108, with rows 98 to 117 around it. The object at row 96 falls outside,
  // and those at 101 and 108 come out in row order.
  cam->x = 25600 + 128, cam->z = 25600 + 128;  // cell (100, 100)
  ObjectHandle& ahead = object(dot, 25600 + 128, 0, 25600 + 8 * 256);
  ObjectHandle& behind = object(dot, 25600 + 128, 0, 25600 - 4 * 256);
  ObjectHandle& nearRow = object(dot, 25600 + 128, 0, 25600 + 1 * 256);  // row -7 of the footprint
  worldGatherVisible();
  EXPECT_EQ(visible(), (std::vector<WorldObject*>{nearRow.object, ahead.object}));
  EXPECT_EQ(cam->gatheredCount, 2);
  cam->pitch = 900;  // looking down: around the camera's own cell
  worldGatherVisible();
  EXPECT_EQ(visible(), (std::vector<WorldObject*>{behind.object, nearRow.object, ahead.object}));
  // 900 + 10800 is the same angle as 900, but without wrapping it would index far past the
  // direction table.
  cam->pitch = 900 + 3600 * 3;  // wrapped before the table lookup
  worldGatherVisible();
  EXPECT_EQ(cam->visibleCount, 3);
  // -2700 is the same angle as 900, and 2700 looks straight up. Both centre the footprint on the
  // camera's own cell, as in the case above.
  for (double pitch : {-2700.0, 2700.0, 2750.0}) {
    cam->pitch = pitch;
    worldGatherVisible();
    EXPECT_EQ(cam->visibleCount, 3) << pitch;
  }
}

TEST_F(GatherTest, GroupFilterAndSelf) {
  cam->x = 25600, cam->z = 25600;
  ObjectHandle& g0 = object(dot, 25600, 0, 27000, 0, 0, -1, 0);
  ObjectHandle& g5 = object(dot, 25600, 0, 27000, 0, 0, -1, 5);
  object(dot, 25600, 0, 27000, 0, 0, -1, 4);
  // A filter of 5 lets through group 5 and group 0 but not group 4; a filter of 0 lets through
  // every group. The three objects share a cell, and the one created later comes out first.
  worldGroupFilter = 5;
  worldGatherVisible();
  EXPECT_EQ(visible(), (std::vector<WorldObject*>{g5.object, g0.object}));
  worldGroupFilter = 0;
  worldGatherVisible();
  EXPECT_EQ(cam->visibleCount, 3);
  // An object whose self pointer is null must be passed over by the gather.
  g0.object->self = nullptr;
  worldGatherVisible();
  EXPECT_EQ(cam->visibleCount, 2);
}

TEST_F(GatherTest, SquareGatherAndCull) {
  // Camera in cell (3, 3) looking along +z; a 60 x 60 square reaches every object below.
  cam->x = 1000, cam->y = 0, cam->z = 1000;
  // A non-zero value replaces the view-dependent footprint with a square around the camera, so all
  // six objects are gathered and the cull alone decides.
  cam->gatherSquare = 60;
  ObjectHandle& ahead = object(dot, 1000, 0, 4000, 0, 0, 100);
  ObjectHandle& straddle = object(dot, 1000, 0, 800, 0, 0, 100);  // sphere across the near distance
  object(dot, 1000, 0, 10, 0, 0, 100);                   // dz = -990: sphere wholly behind
  object(dot, 6000, 0, 2000, 0, 0, 100);                 // far left of the view
  // World +x lies to the left on the screen: x = 200 is right of the camera at 1000, and x = 6000
  // is off the left edge.
  ObjectHandle& right = object(dot, 200, 0, 3000, 0, 0, 100);  // inside, to the right
  object(dot, 1000, -6000, 2000, 0, 0, 100);             // far below the view (world y up)
  worldMainView.clipX1 = 639;
  setClipFromView();
  worldCullVisible();
  // gatheredCount keeps the number before culling, while visibleCount has dropped to the three
  // survivors.
  EXPECT_EQ(cam->gatheredCount, 6);
  std::vector<WorldObject*> v = visible();
  // Sorted by address, since this test is about which objects survive and not about their order.
  std::sort(v.begin(), v.end());
  std::vector<WorldObject*> want{ahead.object, straddle.object, right.object};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(v, want);
}

// Independent reference: double-precision view coordinates and perspective division.
struct Ref {
  double sx, sy, depth;
};
// Rotates a mesh vertex by the object's angles, makes it relative to the camera, rotates it into
// view space and divides by depth. It returns the units of ProjectedVertex: 24.8 screen
// coordinates and four times the depth.
Ref reference(const WorldCamera& c, const WorldObject& o, const int32_t v[3]) {
  auto rad = [](double tenths) { return tenths * kPi / 1800.0; };
  // Object rotation (mesh y points down).
  double sa = std::sin(-rad(o.angle1)), ca = std::cos(-rad(o.angle1));
  double sb = std::sin(-rad(o.angle2)), cb = std::cos(-rad(o.angle2));
  double sc = std::sin(rad(o.angle3)), cc = std::cos(rad(o.angle3));
  double col0[3] = {sc * sa * sb + cb * cc, -ca * sc, sc * sa * cb - sb * cc};
  double col1[3] = {cc * sa * sb - cb * sc, -ca * cc, cc * sa * cb + sb * sc};
  double col2[3] = {ca * sb, sa, ca * cb};
  double w[3];
  for (int k = 0; k < 3; ++k) w[k] = v[0] * col0[k] + v[1] * col1[k] + v[2] * col2[k];
  double p[3] = {o.x + w[0] - c.x, o.y + w[1] - c.y, o.z + w[2] - c.z};
  double u = -rad(c.pitch), vv = -rad(c.yaw), ww = -rad(c.roll);
  double cp = std::cos(u), sp = std::sin(u), cy = std::cos(vv), sy = std::sin(vv), cr = std::cos(ww),
         sr = std::sin(ww);
  double r0[3] = {cy * cr - sr * sp * sy, -cp * sr, sr * sp * cy + sy * cr};
  double r1[3] = {cr * sp * sy + cy * sr, cp * cr, sy * sr - cr * sp * cy};
  double r2[3] = {-cp * sy, sp, cp * cy};
  auto dot = [&](const double* r) { return r[0] * p[0] + r[1] * p[1] + r[2] * p[2]; };
  // The near distance is added to the view depth before dividing, so a vertex level with the
  // camera has depth nearDistance, not 0.
  double depth = dot(r2) + c.nearDistance;
  // Only x scales under 251 use the factor here. For larger scales the reference therefore fits an
  // unmirrored camera only.
  double hf = c.xScale < 251 ? c.horizontalFactor : 1.0;
  return {c.centreX * 256.0 - c.xScale * 256.0 * hf * dot(r0) / depth,
          c.centreY * 256.0 - c.yScale * 256.0 * dot(r1) / depth, 4 * depth};
}

// verts repeats the mesh's 12 vertices in the same order, so index i means the same vertex in the
// mesh, in worldProjected and in the reference.
class ProjectTest : public WorldTest {
 protected:
  const Mesh* cube = nullptr;
  std::vector<std::array<int32_t, 3>> verts;
  void SetUp() override {
    WorldTest::SetUp();
    datakit::MshMesh m;
    for (int x : {-300, 300})
      for (int y : {-250, 0, 250})
        for (int z : {-300, 300}) {
          m.vertex(x, y, z);
          verts.push_back({x, y, z});
        }
    cube = mesh(m);
  }
  // Puts the object into the visible list by hand, skipping gather and cull. The tolerance is in
  // 1/256 pixel; the depth tolerance of 4 is one world unit.
  void check(ObjectHandle& h, double tolerance) {
    cam->visibleCount = 1;
    worldVisible[0] = h.object;
    worldTransform();
    ASSERT_EQ(cam->projectedCount, int(verts.size()));
    for (size_t i = 0; i < verts.size(); ++i) {
      Ref r = reference(*cam, *h.object, verts[i].data());
      const ProjectedVertex& p = worldProjected[i];
      EXPECT_NEAR(p.x, r.sx, tolerance) << i;
      EXPECT_NEAR(p.y, r.sy, tolerance) << i;
      EXPECT_NEAR(p.depth, r.depth, 4) << i;
    }
  }
};

TEST_F(ProjectTest, AgainstDoubleReference) {
  struct Case { double x, y, z, pitch, yaw, roll; int xs, ys; int a1, a2, a3; };
  // The x scales 506 and 425 take one variant of the transform and 200 the other. Fractional
  // camera positions and turned objects catch rounding that whole numbers would hide.
  for (const Case& c : {Case{25600.25, 300.5, 20000.75, 0, 0, 0, 506, 497, 0, 0, 0},
                        Case{25100.5, -200.0, 22000.125, 3500, 300, 0, 506, 497, 0, 0, 0},
                        Case{27000.0, 800.0, 23500.0, 100, 3300, 50, 425, 425, 450, 300, 200},
                        Case{25650.0, 100.0, 21000.0, 3550, 50, 3590, 200, 164, 0, 0, 0},
                        Case{24000.0, 50.0, 22500.0, 50, 600, 0, 200, 164, 1200, 0, 3000}}) {
    cam->x = c.x, cam->y = c.y, cam->z = c.z;
    cam->pitch = c.pitch, cam->yaw = c.yaw, cam->roll = c.roll;
    cam->xScale = c.xs, cam->yScale = c.ys;
    ObjectHandle& h = object(cube, 25600, 0, 25600);
    h.object->angle1 = uint16_t(c.a1), h.object->angle2 = uint16_t(c.a2), h.object->angle3 = uint16_t(c.a3);
    // 1/16 pixel; the wide variant drops two bits behind the division.
    SCOPED_TRACE(c.xs);
    check(h, 16);
  }
}

TEST_F(ProjectTest, FullTurnAndNegativeAngles) {
  cam->z = 22000, cam->x = 25700, cam->y = 100;
  ObjectHandle& h = object(cube, 25600, 0, 25600);
  cam->visibleCount = 1;
  worldVisible[0] = h.object;
  worldTransform();
  // Copied, because the next worldTransform writes over worldProjected.
  std::vector<ProjectedVertex> plain(worldProjected, worldProjected + verts.size());
  // A full turn must give exactly the same numbers as angle 0, not merely close ones.
  h.object->angle1 = 3600;
  worldTransform();
  for (size_t i = 0; i < verts.size(); ++i) {
    EXPECT_EQ(worldProjected[i].x, plain[i].x);
    EXPECT_EQ(worldProjected[i].y, plain[i].y);
    EXPECT_EQ(worldProjected[i].depth, plain[i].depth);
  }
  // Stored as 65526 and expected back as 3590, so the field must be read as signed -10 before
  // wrapping. Taken as unsigned, 65526 would wrap to 726.
  h.object->angle1 = uint16_t(-10);
  h.object->angle2 = 2500;  // looked up as sin(-2500): must stay inside the table
  worldTransform();
  EXPECT_EQ(h.object->angle1, 3590);
  EXPECT_EQ(h.object->angle2, 2500);
  check(h, 16);
}

TEST_F(ProjectTest, MirrorInBothVariants) {
  cam->z = 22000, cam->x = 25700;
  ObjectHandle& h = object(cube, 25600, 0, 25600);
  cam->xScale = 200;
  cam->visibleCount = 1;
  worldVisible[0] = h.object;
  worldTransform();
  std::vector<ProjectedVertex> normal(worldProjected, worldProjected + verts.size());
  EXPECT_EQ(worldMirrorMask, 0);
  // A negative factor flips x around the screen centre. It also sets worldMirrorMask to -1, which
  // the emit pass needs because mirroring reverses every triangle's winding.
  cam->horizontalFactor = -1.0;
  worldTransform();
  EXPECT_EQ(worldMirrorMask, -1);
  for (size_t i = 0; i < verts.size(); ++i)
    EXPECT_NEAR(worldProjected[i].x - cam->centreX * 256, -(normal[i].x - cam->centreX * 256), 2);
  // The wide variant mirrors too; factors beyond one screen width are clamped.
  cam->xScale = 425;
  cam->horizontalFactor = 1.0;
  worldTransform();
  EXPECT_EQ(worldMirrorMask, 0);
  std::vector<ProjectedVertex> wide(worldProjected, worldProjected + verts.size());
  // -3 must give the same picture as -1. The tolerance is 8 instead of 2, as this variant works
  // with two bits less.
  for (double f : {-1.0, -3.0}) {
    cam->horizontalFactor = f;
    worldTransform();
    EXPECT_EQ(worldMirrorMask, -1) << f;
    for (size_t i = 0; i < verts.size(); ++i)
      EXPECT_NEAR(worldProjected[i].x - cam->centreX * 256, -(wide[i].x - cam->centreX * 256), 8) << f;
  }
  cam->horizontalFactor = 2.0;
  worldTransform();
  EXPECT_EQ(worldMirrorMask, 0);
  // A factor of 2 is clamped to 1, so the result has to be identical, not just near.
  for (size_t i = 0; i < verts.size(); ++i) EXPECT_EQ(worldProjected[i].x, wide[i].x);
}

TEST_F(ProjectTest, NearClampAndNoDivisionByZero) {
  cam->z = 25600, cam->x = 25600, cam->y = 0;  // inside the cube: vertices behind the camera
  ObjectHandle& h = object(cube, 25600, 0, 25600);
  cam->visibleCount = 1;
  worldVisible[0] = h.object;
  worldTransform();
  // Vertices behind the camera are raised to the near distance, which in depth units is four times
  // as large.
  for (size_t i = 0; i < verts.size(); ++i) EXPECT_GE(worldProjected[i].depth, 4 * cam->nearDistance);
  // With a near distance of 0 or below, the clamp alone would allow a divisor of 0, so the depth
  // has a floor of 1. The cull is run with the same values just to show that it completes.
  for (int nearD : {0, -20}) {
    cam->nearDistance = nearD;
    worldTransform();
    for (size_t i = 0; i < verts.size(); ++i) EXPECT_GE(worldProjected[i].depth, 1);
    cam->gatherSquare = 5;
    worldCullVisible();
  }
}

TEST_F(ProjectTest, VertexLimitCutsVisibleList) {
  datakit::MshMesh big;
  for (int i = 0; i < 7000; ++i) big.vertex(i % 100, 0, i / 100);
  const Mesh* m = mesh(big);
  cam->z = 20000, cam->x = 25600;
  // Three objects of 7000 vertices need 21000, more than fits. The third is left out whole and the
  // visible list is cut to two, so later stages don't meet an object without vertices.
  for (int i = 0; i < 3; ++i) worldVisible[i] = object(m, 25600, 0, 25600).object;
  cam->visibleCount = 3;
  worldTransform();
  EXPECT_EQ(cam->projectedCount, 14000);
  EXPECT_EQ(cam->visibleCount, 2);
  EXPECT_EQ(worldObjectVertices[1].first, worldProjected + 7000);
}

}  // namespace

namespace {

TEST_F(ProjectTest, ProjectObjectAppendsBehindTheTransform) {
  cam->z = 22000, cam->x = 25700, cam->y = 100;
  ObjectHandle& h = object(cube, 25600, 0, 25600);
  h.object->angle1 = 450, h.object->angle3 = 200;
  cam->visibleCount = 1;
  worldVisible[0] = h.object;
  worldTransform();
  std::vector<ProjectedVertex> once(worldProjected, worldProjected + verts.size());
  // The position is passed relative to the camera. The new vertices go behind the ones already
  // there and raise projectedCount, leaving the first block intact.
  worldProjectObject(25600 - 25700, 0 - 100, 25600 - 22000, h.object, cube);
  ASSERT_EQ(cam->projectedCount, 2 * int(verts.size()));
  for (size_t i = 0; i < verts.size(); ++i) {
    const ProjectedVertex& p = worldProjected[verts.size() + i];
    EXPECT_EQ(p.x, once[i].x);
    EXPECT_EQ(p.y, once[i].y);
    EXPECT_EQ(p.depth, once[i].depth);
  }
}

TEST_F(ProjectTest, FarVerticesKeepAPositiveDepth) {
  datakit::MshMesh far;
  // Four times this depth is about 8,000,000,000, beyond 32 bits. It must stop at INT32_MAX,
  // because a wrapped value could turn negative. The vertex behind the camera gets the near depth.
  far.vertex(0, 0, 2000000000);
  far.vertex(0, 0, -2000000000);
  const Mesh* m = mesh(far);
  cam->x = 25600, cam->z = 25000;
  worldVisible[0] = object(m, 25600, 0, 25600).object;
  cam->visibleCount = 1;
  worldTransform();
  ASSERT_EQ(cam->projectedCount, 2);
  EXPECT_EQ(worldProjected[0].depth, INT32_MAX);
  EXPECT_EQ(worldProjected[1].depth, 4 * cam->nearDistance);
}

}  // namespace
