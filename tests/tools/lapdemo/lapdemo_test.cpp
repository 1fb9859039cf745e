/*
 * Checks the generated ring track through the game's own ground and wall lookups, then runs the
 * built demo-lap program end to end. The fixture builds the track and one car into global world
 * state, which its teardown releases for the next case. The program test runs twice and compares
 * the traces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/core/mem.h"
#include "game/sim/ground.h"
#include "game/sim/track.h"
#include "game/state/sections.h"
#include "tools/lapdemo/ring_track.h"

namespace {

// A file that cannot be opened reads as an empty string, not as an error.
std::string readAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class RingTrackTest : public ::testing::Test {
 protected:
  RingTrack track;
  std::vector<CarRecord> cars;
  std::vector<BodyRecord> bodies;
  void SetUp() override {
    // Teardown leaves the memory groups in place, so a later case in the same process must not
    // initialise them again.
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    ASSERT_TRUE(RingTrackBuild(track, "ring.srf"));
    RingTrackCars(track, 1, cars, bodies);
  }
  void TearDown() override {
    SurfaceGridFree();
    worldFree();
    recordsState = RecordsState{};
  }
};

TEST_F(RingTrackTest, EveryRoadTriangleFindsItselfAndWallsLineTheRoad) {
  // Centroids of every triangle answer their own code and piece.
  for (size_t k = 0; k < track.meshes.size(); ++k) {
    const Mesh* m = track.meshes[k].data();
    const int32_t* v = meshVertices(m);
    // Primitive records follow two header words and three words per vertex. Each takes 11 words:
    // the surface code in the top half of the first, then three vertex indices.
    const uint32_t* rec = m + 2 + 3 * meshVertexCount(m);
    for (uint32_t p = 0; p < meshPrimitiveCount(m); ++p, rec += 11) {
      int32_t cx = 0, cz = 0;
      for (int j = 1; j <= 3; ++j) cx += v[3 * rec[j]], cz += v[3 * rec[j] + 2];
      const WorldObject* o = &worldObjectPool[k];
      GroundHit* h = SurfaceHeightAt(o->x + cx / 3, 50, o->z + cz / 3);
      ASSERT_EQ(h->code, int32_t(rec[0] >> 16)) << k << "/" << p;
      ASSERT_EQ(h->param2, int32_t(k));
    }
  }
  // Along the centre line: walls on both sides, none across the road within 300.
  for (int k = 0; k < track.pieces; ++k) {
    const auto& m = track.markers[size_t(k)];
    cars[0].x = m.x, cars[0].y = 5, cars[0].z = m.z;
    PlaceCameraOverCar(0);
    double edges[CAR_WALL_EDGES][4];
    int32_t n = GatherWallEdges(edges, int32_t(m.x), 5, int32_t(m.z), 0);
    double r0 = std::hypot(m.x - track.centreX, m.z - track.centreZ);
    int inner = 0, outer = 0;
    for (int32_t e = 0; e < n; ++e) {
      double mx = (edges[e][0] + edges[e][2]) / 2, mz = (edges[e][1] + edges[e][3]) / 2;
      if (std::hypot(mx - m.x, mz - m.z) >= 300) continue;
      double r = std::hypot(mx - track.centreX, mz - track.centreZ);
      // The midpoint's distance from the ring's centre decides the side. With r0 at 1000, 850
      // counts as inner and 1150 as outer, while 1050 lies on the road and fails.
      if (r < r0 - 100) ++inner;
      else if (r > r0 + 100) ++outer;
      else ADD_FAILURE() << "an edge across the road at piece " << k;
    }
    EXPECT_GT(inner, 0) << k;
    EXPECT_GT(outer, 0) << k;
  }
  EXPECT_EQ(SectionsPerLap, track.pieces);
}

#ifdef QX_BIN_DIR_BUILT
TEST(LapDemoTest, ThreeLapsAndTheSameTraceTwice) {
  std::string bin = std::string(QX_BIN_DIR_BUILT) + "/demo-lap";
  for (const char* name : {"a", "b"}) {
    std::string cmd = bin + " --headless --out lap_" + name + ".png --race-trace trace_" + name + ".txt > out_" + name + ".txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  std::string out = readAll("out_a.txt");
  EXPECT_NE(out.find("lap 1 "), std::string::npos);
  EXPECT_NE(out.find("lap 3 "), std::string::npos);
  EXPECT_NE(out.find("finish "), std::string::npos);
  std::string a = readAll("trace_a.txt");
  // Without a minimum size, two missing or empty traces would compare equal and pass.
  EXPECT_GT(a.size(), 1000u);
  EXPECT_EQ(a, readAll("trace_b.txt"));
  EXPECT_NE(std::system((bin + " --no-such-option 2>/dev/null").c_str()), 0);
}
#endif

}  // namespace
