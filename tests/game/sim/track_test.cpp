#include "tests/game/sim/race_fixture.h"

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "game/sim/track.h"

namespace {

class TrackTest : public RaceWorld {
 protected:
  void SetUp() override {
    RaceWorld::SetUp();
    RoadHit.code = -1;
    makeCars(1);
  }
  void TearDown() override {
    logClose();
    logToFile = 0;
    RaceWorld::TearDown();
  }
  // The visible list as a gather would leave it: every object created so far, in order.
  void visibleAll() {
    int32_t n = worldFreeTop;
    for (int32_t i = 0; i < n; ++i) worldVisible[i] = &worldObjectPool[i];
    cam->gatheredCount = n;
  }
  static std::string logText() {
    std::ifstream f("Default.fil", std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
};

TEST_F(TrackTest, CrossingRule) {
  const int32_t a[3] = {0, 0, 0}, b[3] = {100, 0, 0}, c[3] = {0, 0, 100};
  struct Case { int32_t x, z; bool in; };
  for (const Case& k : {Case{10, 10, true}, Case{60, 60, false}, Case{0, 50, true}, Case{50, 50, false},
                        Case{10, 0, true}, Case{10, 100, false}, Case{-1, 10, false}})
    EXPECT_EQ(PointInTriangle(a, b, c, k.x, k.z), k.in) << k.x << "," << k.z;
}

TEST_F(TrackTest, WalkTakesTheHighestWithinTheAllowance) {
  object(flatSquare(300, -30, 1), 1000, 0, 1000);  // 30 below the probe at 0
  object(flatSquare(300, 20, 2), 1000, 0, 1000);   // 20 above
  object(flatSquare(300, 60, 3), 1000, 0, 1000);   // 60 above: out of reach
  object(flatSquare(300, 10, 45), 1000, 0, 1000);  // code 45: never a road
  visibleAll();
  GroundHit* h = WalkRoadPolygons(1100, 0, 1100, 50);
  ASSERT_EQ(h->code, 2);
  EXPECT_EQ(h->p1[1], -20);
  EXPECT_EQ(h->p1[0], 1000);
  EXPECT_EQ(h->owner, &worldObjectPool[1]);
  // Nothing under the point: -1.
  EXPECT_EQ(WalkRoadPolygons(5000, 0, 5000, 50)->code, -1);
}

TEST_F(TrackTest, ZonesWinAndAreGatedByThePreviousWalk) {
  object(flatSquare(300, 0, 1), 1000, 0, 1000);
  object(flatSquare(300, 0, 0), 1000, 0, 1000, 301);  // zone object 301
  visibleAll();
  RoadHit.code = 1;
  GroundHit* h = WalkRoadPolygons(1100, 0, 1100, 50);
  EXPECT_EQ(h->code, 301);
  EXPECT_EQ(h->normal[0], 1000);  // the zone's position
  EXPECT_EQ(h->p2[0], 300);       // mesh-local
  // After a walk that found nothing the zones are skipped.
  EXPECT_EQ(WalkRoadPolygons(9000, 0, 9000, 50)->code, -1);
  EXPECT_EQ(WalkRoadPolygons(1100, 0, 1100, 50)->code, 1);
  EXPECT_EQ(WalkRoadPolygons(1100, 0, 1100, 50)->code, 301);
}

TEST_F(TrackTest, CandidatesPastEightAreLoggedAndTheTableStopsAtTen) {
  logOpen();
  logToFile = 1;
  for (int i = 0; i < 12; ++i) object({Tri{1, {{0, -i, 0}, {300, -i, 0}, {0, -i, 300}}}}, 1000, 0, 1000);
  visibleAll();
  GroundHit* h = WalkRoadPolygons(1010, 0, 1010, 50);
  EXPECT_EQ(h->code, 1);
  EXPECT_EQ(h->p1[1], -9);  // the highest of the ten kept
  std::string line = "N\xe4, nu g\xe5r det f\xf6rl\xe5ngt\n";
  std::string all;
  for (int i = 0; i < 4; ++i) all += line;
  EXPECT_EQ(logText(), all);
}

TEST_F(TrackTest, SharedEdgesCancelInTheWallGather) {
  // Two triangles of a square: 4 outline edges.
  object(flatSquare(400, 0, 0), 1000, 0, 1000);
  visibleAll();
  double out[CAR_WALL_EDGES][4];
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 0), 4);
  // A neighbour whose shared edge is 20 units off keeps both copies.
  object(flatSquare(400, 0, 0), 1420, 0, 1000);
  visibleAll();
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 0), 8);
  // 15 off cancels.
  TearDown();
  SetUp();
  object(flatSquare(400, 0, 0), 1000, 0, 1000);
  object(flatSquare(400, 0, 0), 1415, 0, 1000);
  visibleAll();
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 0), 6);
}

TEST_F(TrackTest, WallCodesAndWindows) {
  object(flatSquare(400, 0, 120), 1000, 0, 1000);
  object(flatSquare(400, 0, 45), 3000, 0, 1000);
  visibleAll();
  double out[CAR_WALL_EDGES][4];
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 0), 0);
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 1), 4);
  EXPECT_EQ(GatherWallEdges(out, 3100, 0, 1100, 1), 0);
  // Window: object y plus car y, by track.
  TearDown();
  SetUp();
  object(flatSquare(400, 0, 1), 1000, 100, 1000);
  visibleAll();
  raceTrack = 6;
  EXPECT_EQ(GatherWallEdges(out, 1100, 30, 1100, 0), 0);  // 130 >= 125
  raceTrack = 2;
  EXPECT_EQ(GatherWallEdges(out, 1100, 30, 1100, 0), 4);
  EXPECT_EQ(GatherWallEdges(out, 1100, -100, 1100, 0), 4);  // the sum, not the difference
}

TEST_F(TrackTest, ScratchAndOutputLimits) {
  // 300 separate triangles: 900 edge records would not fit; whole triangles up to 800.
  std::vector<Tri> tris;
  for (int i = 0; i < 300; ++i) tris.push_back(Tri{0, {{i * 40, 0, 0}, {i * 40 + 30, 0, 0}, {i * 40, 0, 30}}});
  object(std::vector<Tri>(tris.begin(), tris.begin() + 150), 1000, 0, 1000);
  object(std::vector<Tri>(tris.begin() + 150, tris.end()), 1000, 0, 1200);
  visibleAll();
  double out[CAR_WALL_EDGES][4];
  EXPECT_EQ(GatherWallEdges(out, 1100, 0, 1100, 0), CAR_WALL_EDGES);
}

// The cancellation finds the first reverse copy of each edge as a plain scan does, also with
// copies that match several others.
TEST_F(TrackTest, CancellationMatchesThePlainScan) {
  std::vector<Tri> tris;
  uint32_t seed = 7;
  auto next = [&] { return int32_t((seed = seed * 1103515245u + 12345u) >> 16) % 60; };
  for (int i = 0; i < 120; ++i) {
    int32_t x = next(), z = next();
    tris.push_back(Tri{0, {{x, 0, z}, {x + next() % 20, 0, z + 15}, {x - 10, 0, z + next() % 20}}});
  }
  object(tris, 1000, 0, 1000);
  visibleAll();
  double out[CAR_WALL_EDGES][4];
  int32_t n = GatherWallEdges(out, 1000, 0, 1000, 0);
  // The plain scan over the same records.
  std::vector<std::array<double, 5>> rec;
  for (const Tri& t : tris)
    for (int e = 0; e < 3; ++e)
      rec.push_back({0.0, 1000.0 + t.v[e][0], 1000.0 + t.v[e][2], 1000.0 + t.v[(e + 1) % 3][0], 1000.0 + t.v[(e + 1) % 3][2]});
  std::vector<std::array<double, 4>> expect;
  auto near = [](double a, double b) { return std::fabs(std::trunc(a - b)) < 16; };
  for (size_t i = 0; i < rec.size(); ++i) {
    if (rec[i][0] == 0.0)
      for (size_t j = i + 1; j < rec.size(); ++j)
        if (near(rec[i][1], rec[j][3]) && near(rec[i][2], rec[j][4]) && near(rec[i][3], rec[j][1]) &&
            near(rec[i][4], rec[j][2])) {
          rec[i][0] = rec[j][0] = 1.0;
          break;
        }
    if (rec[i][0] == 0.0) expect.push_back({rec[i][1], rec[i][2], rec[i][3], rec[i][4]});
  }
  ASSERT_EQ(size_t(n), expect.size());
  for (int32_t e = 0; e < n; ++e)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(out[e][k], expect[size_t(e)][size_t(k)]) << e;
  EXPECT_LT(n, int32_t(rec.size()));
}

TEST_F(TrackTest, ZoneSearchPlacesTheCameraAndFindsNothingWithoutObjects) {
  cars[0].x = 20000;
  cars[0].y = 10;
  cars[0].z = 20000;
  GroundHit* h = FindSpecialZone(20000, 10, 20000, 0);
  EXPECT_EQ(h->code, -1);
  EXPECT_EQ(cam->pitch, 850);
  EXPECT_EQ(cam->y, 510);
  EXPECT_EQ(cam->xScale, 200);
  EXPECT_EQ(cam->nearDistance, 25);
}

}  // namespace
