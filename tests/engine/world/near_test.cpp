// Primitives reaching behind the near plane are cut there: the cut corners are projected as the
// transform projects vertices, texture positions follow the edge, and nothing is drawn from a
// vertex whose depth was raised to the plane.
#include <algorithm>
#include <cmath>
#include <vector>

#include "tests/engine/world/world_fixture.h"

namespace {

// The camera stands at (25600, 100, 25600) looking along +z, level; the objects lie on the ground
// (y 0) at the camera's x and z, so a mesh vertex (dx, 0, dz) is dz ahead and 100 below the eye.
class NearPlaneTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    cam->aimFlag = 0;
    cam->x = 25600, cam->y = 100, cam->z = 25600;
  }

  // Screen position (24.8) of view-space point (dx, 100 below, dz) as a double-precision camera
  // sees it: the depth divisor is the view depth plus the near distance.
  struct Screen {
    double x, y;
  };
  Screen screen(double dx, double dz) const {
    const double d = dz + cam->nearDistance;
    return {cam->centreX * 256.0 - cam->xScale * 256.0 * dx / d, cam->centreY * 256.0 + cam->yScale * 256.0 * 100 / d};
  }
  int32_t nearDepth() const { return 4 * cam->nearDistance; }
  // A new world for the next case of a table.
  void fresh() {
    worldFree();
    SetUp();
  }

  std::vector<const DrawWord*> draw(const datakit::MshMesh& m) {
    object(mesh(m), 25600, 0, 25600);
    std::vector<const DrawWord*> out;
    for (DrawList l = worldRenderScene(); l && *l; ++l) out.push_back(*l);
    return out;
  }
  // Corner k of a textured command: x, y, depth, s, t.
  static const DrawWord* corner(const DrawWord* cmd, int k) { return cmd + 1 + 5 * k; }
};

// A ground triangle with corner a 200 behind the camera and b, c 400 ahead (facing the camera).
datakit::MshMesh groundTriangle(int type, int az = -200, int bz = 400) {
  datakit::MshMesh m;
  uint32_t a = m.vertex(0, 0, az), b = m.vertex(-300, 0, bz), c = m.vertex(300, 0, 400);
  if (type == 15) m.triangle(15, a, b, c, 40);
  else m.textured(type, a, b, c, 0, 0, 150 * 256, 0, 0, 150 * 256, 0);
  return m;
}

TEST_F(NearPlaneTest, OneCornerBehindGivesTheQuadInFront) {
  for (int xScale : {506, 200}) {  // the wide and the narrow projection
    SCOPED_TRACE(xScale);
    fresh();
    cam->xScale = xScale;
    std::vector<const DrawWord*> cmds = draw(groundTriangle(17));
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(worldObjectBehind[0], 1);
    // The fan (cut a-b, b, c) and (cut a-b, c, cut a-c); the cuts lie a third of the way from a.
    const Screen cutB = screen(-100, 0), cutC = screen(100, 0), b = screen(-300, 400), c = screen(300, 400);
    const Screen want[2][3] = {{cutB, b, c}, {cutB, c, cutC}};
    const int32_t wantS[2][3][2] = {{{50 * 256, 0}, {150 * 256, 0}, {0, 150 * 256}},
                                    {{50 * 256, 0}, {0, 150 * 256}, {0, 50 * 256}}};
    // Commands of one bucket come newest first.
    for (int t = 0; t < 2; ++t)
      for (int k = 0; k < 3; ++k) {
        const DrawWord* v = corner(cmds[size_t(1 - t)], k);
        EXPECT_EQ(cmds[size_t(t)][0], 17);
        EXPECT_NEAR(v[0], want[t][k].x, 16) << t << " " << k;
        EXPECT_NEAR(v[1], want[t][k].y, 16) << t << " " << k;
        EXPECT_GE(v[2], nearDepth());
        EXPECT_NEAR(v[3], wantS[t][k][0], 1) << t << " " << k;
        EXPECT_NEAR(v[4], wantS[t][k][1], 1) << t << " " << k;
      }
    EXPECT_EQ(corner(cmds[1], 0)[2], nearDepth());
    EXPECT_EQ(corner(cmds[0], 2)[2], nearDepth());
  }
}

TEST_F(NearPlaneTest, EveryKindOfPrimitive) {
  // Flat and keyed triangles are cut as the textured ones; a triangle with two corners behind
  // keeps one triangle, one wholly behind is dropped.
  struct Case {
    int type, az, bz;
    size_t commands;
  };
  for (const Case& k : {Case{15, -200, 400, 2}, Case{18, -200, 400, 2}, Case{24, -200, 400, 2}, Case{17, -200, -100, 1},
                        Case{15, -200, -100, 1}, Case{17, 200, 400, 1}}) {
    SCOPED_TRACE(::testing::Message() << k.type << " " << k.az << " " << k.bz);
    std::vector<const DrawWord*> cmds = draw(groundTriangle(k.type, k.az, k.bz));
    ASSERT_EQ(cmds.size(), k.commands);
    for (const DrawWord* cmd : cmds) {
      EXPECT_EQ(cmd[0], k.type == 15 ? 15 : k.type);
      if (k.type == 15) continue;
      for (int c = 0; c < 3; ++c) EXPECT_GE(corner(cmd, c)[2], nearDepth());
    }
    fresh();
  }
  {
    datakit::MshMesh m;
    uint32_t a = m.vertex(0, 0, -200), b = m.vertex(-300, 0, -100), c = m.vertex(300, 0, -300);
    m.textured(17, a, b, c, 0, 0, 0, 0, 0, 0, 0);
    m.point(a, 5);
    EXPECT_TRUE(draw(m).empty());
  }
}

TEST_F(NearPlaneTest, TwoCornersBehindCutAtTheRightPlaces) {
  // a at -200 and b at -100 behind, c 400 ahead: the cuts lie 2/3 of the way from c to a and 4/5
  // of the way from c to b.
  std::vector<const DrawWord*> cmds = draw(groundTriangle(17, -200, -100));
  ASSERT_EQ(cmds.size(), 1u);
  const Screen onAc = screen(100, 0), onBc = screen(-300 + 600 * 0.2, 0), c = screen(300, 400);
  const Screen want[3] = {onAc, onBc, c};
  // Whatever corner the fan starts at, each of the three must be there.
  for (const Screen& w : want) {
    bool found = false;
    for (int k = 0; k < 3; ++k) {
      const DrawWord* v = corner(cmds[0], k);
      found |= std::abs(v[0] - w.x) <= 16 && std::abs(v[1] - w.y) <= 16;
    }
    EXPECT_TRUE(found) << w.x << " " << w.y;
  }
}

TEST_F(NearPlaneTest, LinesAndPoints) {
  datakit::MshMesh m;
  uint32_t a = m.vertex(0, 0, -200), b = m.vertex(-300, 0, 400);
  m.line(a, b, 7);
  m.line(b, a, 8);
  m.point(a, 9);  // behind: not drawn
  m.point(b, 10);
  std::vector<const DrawWord*> cmds = draw(m);
  ASSERT_EQ(cmds.size(), 3u);
  const Screen cut = screen(-100, 0), far = screen(-300, 400);
  int lines = 0;
  for (const DrawWord* cmd : cmds) {
    if (cmd[0] == DRAW_POINT) {
      EXPECT_EQ(cmd[3], 10);
      continue;
    }
    ASSERT_EQ(cmd[0], DRAW_LINE);
    ++lines;
    const bool aFirst = cmd[5] == 7;
    const DrawWord* cutEnd = aFirst ? cmd + 1 : cmd + 3;
    const DrawWord* farEnd = aFirst ? cmd + 3 : cmd + 1;
    EXPECT_NEAR(cutEnd[0], cut.x, 16);
    EXPECT_NEAR(cutEnd[1], cut.y, 16);
    EXPECT_NEAR(farEnd[0], far.x, 16);
    EXPECT_NEAR(farEnd[1], far.y, 16);
  }
  EXPECT_EQ(lines, 2);
}

TEST_F(NearPlaneTest, NeighboursShareTheirCutAndTheirBucket) {
  // Two triangles sharing the edge a-b (a behind): both cut it at the same point, so no crack
  // opens between them, and each triangle's parts go to the bucket of its whole depth sum.
  datakit::MshMesh m;
  uint32_t a = m.vertex(0, 0, -200), b = m.vertex(-200, 0, 400), c = m.vertex(200, 0, 400), d = m.vertex(-600, 0, 300);
  m.textured(17, a, b, c, 0, 0, 0, 0, 0, 0, 0);
  m.textured(21, a, d, b, 0, 0, 0, 0, 0, 0, 0);
  object(mesh(m), 25600, 0, 25600);
  cam->flattenFlag = 0;
  worldRenderScene();
  std::vector<std::pair<int32_t, int32_t>> cutsOfAb;
  const Screen cut = screen(-200.0 / 3, 0);
  std::vector<int> bucketsSeen;
  for (const auto& [bucket, cmds] : buckets())
    for (const DrawWord* cmd : cmds) {
      bucketsSeen.push_back(bucket);
      for (int k = 0; k < 3; ++k) {
        const DrawWord* v = corner(cmd, k);
        if (std::abs(v[0] - cut.x) <= 16 && std::abs(v[1] - cut.y) <= 16)
          cutsOfAb.push_back({int32_t(v[0]), int32_t(v[1])});
      }
    }
  ASSERT_EQ(cutsOfAb.size(), 3u);  // both parts of the first triangle, one of the second
  for (const auto& p : cutsOfAb) EXPECT_EQ(p, cutsOfAb[0]);
  // Depth sums with a's depth raised to the plane: (212 + 1812 + 1812) >> 4 and (212 + 1412 + 1812) >> 4.
  std::sort(bucketsSeen.begin(), bucketsSeen.end());
  bucketsSeen.erase(std::unique(bucketsSeen.begin(), bucketsSeen.end()), bucketsSeen.end());
  EXPECT_EQ(bucketsSeen, (std::vector<int>{214, 239}));
}

TEST_F(NearPlaneTest, WhollyInFrontIsUntouched) {
  // The same triangle moved 300 ahead: no vertex behind, no view-space copy needed, and the
  // command's corners are the projected vertices themselves.
  datakit::MshMesh m = groundTriangle(17, 100, 400);
  object(mesh(m), 25600, 0, 25600);
  cam->flattenFlag = 0;
  worldRenderScene();
  EXPECT_EQ(worldObjectBehind[0], 0);
  std::vector<ProjectedVertex> projected(worldProjected, worldProjected + 3);
  auto all = buckets();
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].second.size(), 1u);
  const DrawWord* cmd = all[0].second[0];
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(corner(cmd, k)[0], projected[size_t(k)].x);
    EXPECT_EQ(corner(cmd, k)[1], projected[size_t(k)].y);
    EXPECT_EQ(corner(cmd, k)[2], projected[size_t(k)].depth);
  }
}

}  // namespace
