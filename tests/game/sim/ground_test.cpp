/*
 * Checks the ground query: which triangle lies under a point, which one wins when several do, and
 * which grid files are refused. The tests place objects in the world first, because a grid's spans
 * name an object and a triangle in its mesh. The grid then comes either from loadGround() or from
 * an SrfFile filled by hand, saved and passed to SurfaceGridLoad. SurfaceHeightAt answers from the
 * loaded grid, and code -1 means that no ground was found.
 */
#include "tests/game/sim/sim_fixture.h"

#include <functional>

namespace {

using datakit::SrfFile;

class GroundTest : public SimWorld {};

TEST_F(GroundTest, OneTriangleAnswersItsPlaneAndStaleWordsStay) {
  object({Tri{7, {{0, -100, 0}, {200, -100, 0}, {0, -100, 200}}}}, 1000, 0, 1000, 12, 34);
  loadGround();
  GroundHit* h = SurfaceHeightAt(1050, 0, 1050);
  ASSERT_EQ(h->code, 7);
  // Corners are returned in world coordinates: the object stands at 1000, 0, 1000, so the third
  // corner's z of 200 becomes 1200.
  EXPECT_EQ(h->p1[0], 1000);
  EXPECT_EQ(h->p1[1], -100);
  EXPECT_EQ(h->p3[2], 1200);
  EXPECT_EQ(h->param1, 12);
  EXPECT_EQ(h->param2, 34);
  EXPECT_EQ(h->owner, &worldObjectPool[0]);
  // (P1 - P2) x (P3 - P2): (-200, 0, 0) x (-200, 0, 200)
  EXPECT_EQ(h->normal[0], 0);
  EXPECT_EQ(h->normal[1], 40000);
  EXPECT_EQ(h->normal[2], 0);
  EXPECT_DOUBLE_EQ(GroundPlaneHeight(*h, 1050, 1050), -100.0);
  // Outside the triangle, then outside the grid: code -1, the rest as before.
  EXPECT_EQ(SurfaceHeightAt(1190, 0, 1190)->code, -1);
  EXPECT_EQ(SurfaceHeightAt(60000, 0, 10)->code, -1);
  EXPECT_EQ(SurfaceHeightAt(10, 0, -300)->code, -1);
  // A miss changes only the code and leaves the corners and parameters of the last hit, so a
  // caller has to test the code before using the rest.
  EXPECT_EQ(h->p1[0], 1000);
  EXPECT_EQ(h->param1, 12);
}

TEST_F(GroundTest, BuiltGridLeavesNoGapBetweenNeighbours) {
  // A fan of skewed triangles; every integer point of the square lies in some span.
  object({Tri{1, {{0, 0, 0}, {97, 0, 13}, {31, 0, 101}}}, Tri{2, {{97, 0, 13}, {150, 0, 150}, {31, 0, 101}}},
          Tri{3, {{0, 0, 0}, {150, 0, 0}, {97, 0, 13}}}, Tri{4, {{150, 0, 0}, {150, 0, 150}, {97, 0, 13}}},
          Tri{5, {{0, 0, 0}, {31, 0, 101}, {0, 0, 150}}}, Tri{6, {{0, 0, 150}, {31, 0, 101}, {150, 0, 150}}}},
         200, 0, 200);
  loadGround();
  // The square runs from 200 to 350 and so crosses the cell border at 256 on both axes. That tests
  // triangles shared between cells as well as the slanted edges between neighbours.
  for (int z = 200; z <= 350; ++z)
    for (int x = 200; x <= 350; ++x) ASSERT_NE(SurfaceHeightAt(x, 0, z)->code, -1) << x << "," << z;
}

TEST_F(GroundTest, PickRule) {
  struct Case {
    const char* name;
    std::vector<std::vector<Tri>> objects;
    int32_t probeY;
    int32_t code;
  };
  // Mesh y grows downward, so a surface at height up gets y = -up, while the probe's y is given as
  // a positive height. Height 90 under probe 100 is thus 10 below it.
  auto tri = [](int32_t code, int32_t up) { return std::vector<Tri>{Tri{code, {{0, -up, 0}, {300, -up, 0}, {0, -up, 300}}}}; };
  // Distance alone does not decide: 10 below wins over 5 above, yet 4 above wins over 17 below.
  // Codes 45 and 46 belong to the low class, where 45 loses to code 10 although it is 2 below the
  // probe and the other 500.
  const Case cases[] = {
      {"10 below beats 5 above", {tri(1, 90), tri(2, 105)}, 100, 1},
      {"4 above beats 17 below", {tri(1, 83), tri(2, 104)}, 100, 2},
      {"high class beats low class however far", {tri(45, 98), tri(10, -400)}, 100, 10},
      {"equal scores keep the earlier", {tri(3, 90), tri(4, 90)}, 100, 3},
      {"two low class by score", {tri(45, 50), tri(46, 99)}, 100, 46},
  };
  for (const Case& c : cases) {
    // Empties the world for each case. The calls stay paired, as the framework has already run
    // SetUp once and runs TearDown after the last case.
    TearDown();
    SetUp();
    for (const auto& o : c.objects) object(o, 500, 0, 500);
    loadGround();
    EXPECT_EQ(SurfaceHeightAt(550, c.probeY, 550)->code, c.code) << c.name;
  }
}

TEST_F(GroundTest, EdgeOfBothHalvesAndTruncatingColumn) {
  // Middle vertex at z 100: the line z = 100 belongs to the rising and the falling half.
  object({Tri{9, {{0, 0, 0}, {200, 0, 100}, {0, 0, 200}}}}, 0, 0, 1000);
  // A triangle reaching below x = 0: x in (-256, 0) is column 0.
  object({Tri{8, {{-40, 0, 0}, {40, 0, 0}, {-40, 0, 80}}}}, 0, 0, 3000);
  loadGround();
  EXPECT_EQ(SurfaceHeightAt(50, 0, 1100)->code, 9);
  // -10 / 256 cuts to 0, not down to -1, so the point is looked up in column 0, where the triangle
  // is stored.
  EXPECT_EQ(SurfaceHeightAt(-10, 0, 3010)->code, 8);
}

TEST_F(GroundTest, ZeroExtentSpanHoldsOnlyItsApexRow) {
  object(flatSquare(100, 0, 5), 0, 0, 0);
  SrfFile f;
  f.columns = f.rows = 1;
  // The fields are apex x and z, left and right slope per row with 65536 as 1, the number of rows,
  // the triangle's word in the mesh and the owner. The square has 6 vertices, so its first
  // triangle starts at word 2 + 18 = 20.
  f.spans = {{10, 20, -65536, 65536, 0, uint16_t(2 + 18), 0}};
  f.rising = {0};
  f.cells = {{0, 0, 0, 1}};
  save("flat.srf", datakit::srfWrite(f));
  ASSERT_EQ(SurfaceGridLoad("flat.srf", worldObjectPool), 1);
  EXPECT_EQ(SurfaceHeightAt(10, 0, 20)->code, 5);
  // One row further the slopes would reach from x 9 to 11 and hold this point, so only the extent
  // of 0 rules it out.
  EXPECT_EQ(SurfaceHeightAt(10, 0, 21)->code, -1);
  EXPECT_EQ(SurfaceHeightAt(11, 0, 20)->code, -1);  // t = 0: left = right = apex x
}

TEST_F(GroundTest, HitTableStopsAtFifty) {
  object(flatSquare(100, 0, 5), 0, 0, 0);
  SrfFile f;
  f.columns = f.rows = 1;
  // All 70 spans hold the probe: 50 rows below the apex each reaches from x 0 to 100. The query
  // has to cope with more hits than its table takes and still answer code 5.
  for (int i = 0; i < 70; ++i) f.spans.push_back({50, 0, -65536, 65536, 100, uint16_t(2 + 18), 0});
  // Entries are byte offsets into the span records, 24 bytes each, so the last of the 70 is 1656.
  for (int i = 0; i < 70; ++i) f.rising.push_back(24 * i);
  f.cells = {{0, 0, 0, 70}};
  save("many.srf", datakit::srfWrite(f));
  ASSERT_EQ(SurfaceGridLoad("many.srf", worldObjectPool), 1);
  EXPECT_EQ(SurfaceHeightAt(50, 0, 50)->code, 5);
}

TEST_F(GroundTest, CorruptFilesAreRefused) {
  object(flatSquare(100, 0, 5), 0, 0, 0);  // slot 0, triangles at words 20 and 31
  // A valid one-cell file, then one fault per case.
  auto good = [] {
    SrfFile f;
    f.columns = f.rows = 1;
    // At the probe (10, 10) the left edge is at x 0 and the right edge at 10, so the point lies
    // exactly on the right edge and still counts.
    f.spans = {{0, 0, 0, 65536, 100, 20, 0}};
    f.rising = {0};
    f.cells = {{0, 0, 0, 1}};
    return f;
  };
  struct Case {
    const char* name;
    std::function<void(SrfFile&)> fault;
    size_t cut = 0;  // bytes cut from the end
  };
  // The unchanged first case proves that each later one fails by its own fault. Owners are slot
  // numbers times 42, so 41 names no slot and 42 x 3 an empty one. Triangles start at words 20 and
  // 31 and the mesh ends at 42. The huge counts need sizes beyond 32 bits: 0x7ffffff0 records of
  // 24 bytes are about 51 billion bytes.
  const Case cases[] = {
      {"valid", [](SrfFile&) {}},
      {"short header", [](SrfFile&) {}, 1000},
      {"cut last entry", [](SrfFile&) {}, 1},
      {"zero cell depth", [](SrfFile& f) { f.cellDepth = 0; }},
      {"negative cell width", [](SrfFile& f) { f.cellWidth = -256; }},
      {"no columns", [](SrfFile& f) { f.columns = 0; }},
      {"huge grid", [](SrfFile& f) { f.columns = f.rows = 0x7fffffff; }},
      {"span count past the file", [](SrfFile& f) { f.spanCount = 0x7ffffff0; }},
      {"negative count", [](SrfFile& f) { f.risingCount = -5; }},
      {"cell run past its area", [](SrfFile& f) { f.cells[0].risingCount = 2; }},
      {"cell offset past its area", [](SrfFile& f) { f.cells[0].risingOffset = 4; }},
      {"falling run with no area", [](SrfFile& f) { f.cells[0].fallingCount = 1; }},
      {"entry not a record", [](SrfFile& f) { f.rising[0] = 12; }},
      {"entry past the records", [](SrfFile& f) { f.rising[0] = 24; }},
      {"owner not a slot", [](SrfFile& f) { f.spans[0].owner = 41; }},
      {"owner past the pool", [](SrfFile& f) { f.spans[0].owner = 42 * 1500; }},
      {"owner not live", [](SrfFile& f) { f.spans[0].owner = 42 * 3; }},
      {"primitive inside a record", [](SrfFile& f) { f.spans[0].primitive = 21; }},
      {"primitive among the vertices", [](SrfFile& f) { f.spans[0].primitive = 5; }},
      {"primitive past the mesh", [](SrfFile& f) { f.spans[0].primitive = 42; }},
  };
  for (const Case& c : cases) {
    SrfFile f = good();
    c.fault(f);
    std::vector<uint8_t> b = datakit::srfWrite(f);
    // The sizes are unsigned, so a cut as large as the file would wrap around; such a case keeps
    // 10 bytes instead.
    b.resize(c.cut >= b.size() ? 10 : b.size() - c.cut);
    save("bad.srf", b);
    int expected = std::string(c.name) == "valid" ? 1 : 0;
    EXPECT_EQ(SurfaceGridLoad("bad.srf", worldObjectPool), expected) << c.name;
    // The valid case runs first, so the later ones also show that a refused file drops the grid
    // loaded before it.
    EXPECT_EQ(SurfaceGridLoaded(), expected == 1) << c.name;
    EXPECT_EQ(SurfaceHeightAt(10, 0, 10)->code, expected ? 5 : -1) << c.name;
  }
  EXPECT_EQ(SurfaceGridLoad("missing.srf", worldObjectPool), 0);
}

TEST_F(GroundTest, VertexIndexPastTheMeshIsRefused) {
  // Build the mesh words by hand: one vertex, a triangle naming vertex 5.
  static uint32_t words[2 + 3 + 11] = {1, 1, 0, 0, 0, 5u << 16 | 17, 0, 0, 5};
  ObjectHandle h{};
  ASSERT_EQ(QU_CREATEOBJECT(&h, words, 0, 0, 0, 10, 0), 0);
  SrfFile f;
  f.columns = f.rows = 1;
  f.spans = {{0, 0, 0, 65536, 100, 5, 0}};
  f.rising = {0};
  f.cells = {{0, 0, 0, 1}};
  save("vert.srf", datakit::srfWrite(f));
  EXPECT_EQ(SurfaceGridLoad("vert.srf", worldObjectPool), 0);
}

TEST_F(GroundTest, FreeForgetsTheGrid) {
  object(flatSquare(100, 0, 5), 0, 0, 0);
  loadGround();
  uint32_t live = memLiveBlocks(MEM_DEFAULT_GROUP);
  SurfaceGridFree();
  // The whole grid sits in a single memory block, so freeing it lowers the count by exactly one.
  EXPECT_EQ(memLiveBlocks(MEM_DEFAULT_GROUP), live - 1);
  EXPECT_FALSE(SurfaceGridLoaded());
  EXPECT_EQ(SurfaceHeightAt(10, 0, 10)->code, -1);
  // A second free finds no grid and must do nothing.
  SurfaceGridFree();
}

}  // namespace
