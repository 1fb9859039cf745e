/*
 * Exercises the object records of the world: handles take a record from a fixed pool, place it
 * into a grid of cells, move, hide and free it. A handle carries the wanted pose, and the calls
 * copy it into the record and link the record into the list of the cell that its x and z fall in.
 * The pool, the cell lists and the warm-up counter are globals shared by the tests, so several
 * tests rebuild the grid with a small pool or free and initialise the world again. The last tests
 * cover failed allocations and the number of random draws made while rendering.
 */
#include "tests/engine/world/world_fixture.h"

#include "engine/core/maths.h"
#include "platform/crt/crt.h"

namespace {

class ObjectsTest : public WorldTest {
 protected:
  // The farther vertex, (3, 4, 0), lies 5 from the origin, which is the radius the tests expect
  // from this mesh.
  const Mesh* box = nullptr;
  void SetUp() override {
    WorldTest::SetUp();
    datakit::MshMesh m;
    m.vertex(3, 4, 0);
    m.vertex(-1, 0, 0);
    box = mesh(m);
  }
  // Walks the list from its head, so the result runs from the newest link to the oldest.
  static std::vector<WorldObject*> cellList(int cell) {
    std::vector<WorldObject*> out;
    for (WorldObject* o = worldCells[cell]; o; o = o->nextInCell) out.push_back(o);
    return out;
  }
};

TEST_F(ObjectsTest, InitDefaultsAndTables) {
  EXPECT_EQ(cam->xScale, 506);  // set by the fixture's worldSetProjection
  worldFree();
  WorldCamera* c = worldInit();  // a new world: fresh defaults
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->xScale, 253);
  EXPECT_EQ(c->yScale, 207);
  EXPECT_EQ(c->nearDistance, 44);
  EXPECT_EQ(c->centreX, 160);
  EXPECT_EQ(c->centreY, 100);
  EXPECT_EQ(c->horizontalFactor, 1.0);
  // Five flags that are each 1 add up to 5.
  EXPECT_EQ(c->aimFlag + c->cullFlag + c->transformFlag + c->emitFlag + c->flattenFlag, 5);
  for (int32_t t : TextureIdTable) ASSERT_EQ(t, -1);
  // Entry i holds the sine of (i - 1800) tenths of a degree, so negative angles down to -180 need
  // no wrapping; 2700 gives 90 degrees.
  EXPECT_FLOAT_EQ(SineTable[1800], 0.0f);
  EXPECT_FLOAT_EQ(SineTable[2700], 1.0f);  // sin 90 = cos 0
  EXPECT_NEAR(SineTable[0], 0.0f, 1e-7);  // sin -180
  EXPECT_NEAR(SineTable[1800 + 300], 0.5f, 1e-6);
  EXPECT_NEAR(SineTable[8099], std::sin(6299 / 10.0 * kPi / 180.0), 1e-6);
}

TEST_F(ObjectsTest, GridCells) {
  EXPECT_EQ(worldColumns, 200);
  EXPECT_EQ(worldRows, 200);
  struct Case { int32_t x, z, cell; };
  // Cells are 256 units wide and numbered row by row: z / 256 * 200 + x / 256. For (51199, 51199)
  // that is 199 * 200 + 199 = 39999.
  for (const Case& c : {Case{51199, 0, 199}, Case{0, 256, 200}, Case{255, 255, 0}, Case{51199, 51199, 39999}}) {
    ObjectHandle& h = object(box, c.x, 0, c.z);
    EXPECT_EQ(worldCells[c.cell], h.object) << c.x << "," << c.z;
  }
}

TEST_F(ObjectsTest, PlaceAndMoveRefuseOutside) {
  ObjectHandle h{};
  ASSERT_EQ(QU_CREATEOBJECT(&h, box, 0, 0, 0, -1, 0), 0);
  h.x = -1;
  EXPECT_EQ(QU_PLACEOBJECT(&h), -1);
  EXPECT_EQ(h.placed, 0);
  h.x = 100, h.z = 100;
  ASSERT_EQ(QU_PLACEOBJECT(&h), 0);
  // 51200 is 200 * 256, the first coordinate past the grid. A refused move must leave the record
  // at its old x.
  for (int32_t x : {51200, -1}) {
    h.x = x;
    EXPECT_EQ(QU_MOVEOBJECT(&h), -1) << x;
    EXPECT_EQ(h.object->x, 100);
  }
  h.x = 51199;
  EXPECT_EQ(QU_MOVEOBJECT(&h), 0);
  EXPECT_EQ(worldCells[199], h.object);
  EXPECT_TRUE(cellList(0).empty());
}

TEST_F(ObjectsTest, MoveKeepsPlaceInCellAndRelinksAtHead) {
  ObjectHandle& a = object(box, 10, 0, 10);
  ObjectHandle& b = object(box, 20, 0, 20);
  ObjectHandle& c = object(box, 30, 0, 30);
  ASSERT_EQ(cellList(0), (std::vector<WorldObject*>{c.object, b.object, a.object}));
  // 200 / 256 is still cell 0, so the pose changes but the list order does not.
  b.x = 200, b.y = 7, b.angle2 = 900;
  ASSERT_EQ(QU_MOVEOBJECT(&b), 0);
  EXPECT_EQ(cellList(0), (std::vector<WorldObject*>{c.object, b.object, a.object}));
  EXPECT_EQ(b.object->y, 7);
  EXPECT_EQ(b.object->angle2, 900);
  ObjectHandle& d = object(box, 300, 0, 0);
  // 400 / 256 is cell 1, so b leaves the middle of its old list and goes in front of d.
  b.x = 400;
  ASSERT_EQ(QU_MOVEOBJECT(&b), 0);
  EXPECT_EQ(cellList(0), (std::vector<WorldObject*>{c.object, a.object}));
  EXPECT_EQ(cellList(1), (std::vector<WorldObject*>{b.object, d.object}));
  a.x = 500;  // the tail of its list
  ASSERT_EQ(QU_MOVEOBJECT(&a), 0);
  EXPECT_EQ(cellList(0), (std::vector<WorldObject*>{c.object}));
}

TEST_F(ObjectsTest, PlaceTwiceHideAndShowAgain) {
  ObjectHandle& a = object(box, 10, 0, 10);
  // A second link would make the record follow itself in the list, so placing again must not add
  // one.
  EXPECT_EQ(QU_PLACEOBJECT(&a), 0);
  EXPECT_EQ(cellList(0).size(), 1u);
  EXPECT_EQ(QU_HIDEOBJECT(&a), 0);
  EXPECT_EQ(a.placed, 0);
  EXPECT_TRUE(cellList(0).empty());
  EXPECT_EQ(QU_HIDEOBJECT(&a), 0);  // unplaced: nothing changes
  a.x = 300;
  EXPECT_EQ(QU_MOVEOBJECT(&a), 0);  // pose only
  EXPECT_TRUE(cellList(1).empty());
  EXPECT_EQ(QU_PLACEOBJECT(&a), 0);
  EXPECT_EQ(cellList(1).size(), 1u);
}

TEST_F(ObjectsTest, PoolRunsOut) {
  ASSERT_EQ(worldCreateGrid(2000, 2000, 11), 0);
  ObjectHandle h{};
  // Reusing one handle does not give its earlier records back; the pool counts what was taken.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(QU_CREATEOBJECT(&h, box, 0, 0, 0, -1, 0), 0) << i;
  WorldObject* last = h.object;
  EXPECT_EQ(QU_CREATEOBJECT(&h, box, 0, 0, 0, -1, 0), -1);
  EXPECT_EQ(h.object, last);  // the handle is left unchanged
  // The records fill slots 0 to 10; the slot after them holds -1 as the end mark.
  EXPECT_EQ(reinterpret_cast<intptr_t>(worldFreeStack[11]), -1);
}

TEST_F(ObjectsTest, FreeUnlinksAndRefusesEmptyStack) {
  ASSERT_EQ(worldCreateGrid(2000, 2000, 2), 0);
  ObjectHandle h{};
  EXPECT_EQ(QU_FREEOBJECT(&h), -1);  // nothing taken yet
  h.x = 10, h.z = 10;
  ASSERT_EQ(QU_CREATEOBJECT(&h, box, 0, 0, 0, -1, 0), 0);
  ASSERT_EQ(QU_PLACEOBJECT(&h), 0);
  EXPECT_EQ(QU_FREEOBJECT(&h), 0);
  EXPECT_EQ(worldCells[0], nullptr);
  EXPECT_EQ(worldFreeTop, 0);
  EXPECT_EQ(QU_FREEOBJECT(&h), -1);
}

// While b is still out the stack is not empty, so the second free has to be refused because of the
// handle itself. Pushing the record twice would let two later objects share it.
TEST_F(ObjectsTest, FreeingAHandleTwiceReturnsTheRecordOnce) {
  ASSERT_EQ(worldCreateGrid(2000, 2000, 2), 0);
  ObjectHandle a{}, b{};
  ASSERT_EQ(QU_CREATEOBJECT(&a, box, 0, 0, 0, -1, 0), 0);
  ASSERT_EQ(QU_CREATEOBJECT(&b, box, 0, 0, 0, -1, 0), 0);
  WorldObject* record = a.object;
  EXPECT_EQ(QU_FREEOBJECT(&a), 0);
  EXPECT_EQ(QU_FREEOBJECT(&a), -1);
  EXPECT_EQ(worldFreeTop, 1);
  EXPECT_EQ(worldFreeStack[1], record);
}

TEST_F(ObjectsTest, RadiusFromMesh) {
  ObjectHandle& a = object(box, 10, 0, 10);
  EXPECT_EQ(a.object->radius, 5);
  datakit::MshMesh empty;
  ObjectHandle& b = object(mesh(empty), 10, 0, 10);
  EXPECT_EQ(b.object->radius, -1000);
  // A radius of -1 has the mesh measured, while 77 is stored as given. Setting the mesh again with
  // -1 replaces it by the measured 5 and keeps the object placed.
  ObjectHandle& c = object(box, 10, 0, 10, 0, 0, 77);
  EXPECT_EQ(c.object->radius, 77);
  EXPECT_EQ(QU_SETOBJECTMESH(&c, box, 3, 210, 9, -1, 4), 0);
  EXPECT_EQ(c.object->radius, 5);
  EXPECT_EQ(c.object->kind, 3);
  EXPECT_EQ(c.object->param1, 210);
  EXPECT_EQ(c.object->group, 4);
  EXPECT_EQ(c.placed, 1);
}

// Fuzz-found: vertices near the 32-bit limits overflowed the sum of squares and the conversion.
TEST_F(ObjectsTest, RadiusOfHugeMeshesSaturates) {
  // Cut to 16 bits, 40000 would become -25536. The last case stays in range: 20000 times the root
  // of 2 is 28284.27, stored as 28284.
  struct Case {
    int32_t x, y, z;
    int16_t radius;
  } cases[] = {
      {INT32_MIN, INT32_MIN, INT32_MIN, INT16_MAX},
      {INT32_MAX, INT32_MIN, INT32_MAX, INT16_MAX},
      {40000, 0, 0, INT16_MAX},  // wrapped to a negative radius in 16 bits
      {0, -32767, 0, 32767},
      {-20000, 0, 20000, 28284},
  };
  for (const Case& c : cases) {
    datakit::MshMesh m;
    m.vertex(1, 2, 2);
    m.vertex(c.x, c.y, c.z);
    std::vector<uint8_t> bytes = m.bytes();
    // The byte count is rounded up to whole words, since the check takes 32-bit words and their
    // number.
    std::vector<uint32_t> words((bytes.size() + 3) / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    ASSERT_EQ(meshFileCheck(words.data(), words.size(), 0), 1);
    ObjectHandle& h = object(mesh(m), 10, 0, 10);
    EXPECT_EQ(h.object->radius, c.radius) << c.x << " " << c.y << " " << c.z;
  }
}

TEST_F(ObjectsTest, FreeClearsShadeTableAndRestartsWarmUp) {
  static const uint8_t shade[65536] = {};
  worldShadeTable = shade;
  worldWarmFrame = 0;
  worldFree();
  EXPECT_EQ(worldShadeTable, nullptr);
  EXPECT_EQ(worldWarmFrame, 1);
  ASSERT_NE(worldInit(), nullptr);
  ASSERT_EQ(worldCreateGrid(2000, 2000, 11), 0);
}

TEST_F(ObjectsTest, AllocationFailures) {
  EXPECT_EQ(worldCreateGrid(0x7FFFFFFF, 0x7FFFFFFF, 10), -1);
  EXPECT_EQ(worldCreateGrid(2000, 2000, 0x7FFFFFF0), -1);
  // The world goes first, while the memory group holding its blocks still exists. The second
  // worldFree then runs after a failed init, and memInit must come before the next one.
  worldFree();
  memFreeAll();  // no memory group: every block fails
  EXPECT_EQ(worldInit(), nullptr);
  worldFree();
  memInit();
  ASSERT_NE(worldInit(), nullptr);
}

// The warm-up's draws of the shared generator: 4 per round, 40 rounds for frames 1..9, 2 for
// frames 10..99, none afterwards.
TEST_F(ObjectsTest, WarmUpDrawCount) {
  cam->aimFlag = cam->cullFlag = cam->transformFlag = cam->emitFlag = cam->flattenFlag = 0;
  // Reseeds the shared generator and leaves it at the expected state, so the next frames count on
  // from there.
  auto stateAfter = [](int draws) {
    crtSrand(7);
    for (int i = 0; i < draws; ++i) crtRand();
    return crtRandState();
  };
  crtSrand(7);
  for (int f = 1; f <= 9; ++f) worldRenderScene();
  // 40 rounds of 4 draws make 160 a frame, 1440 for nine frames; the next 90 frames add 8 each,
  // 2160 in total.
  EXPECT_EQ(crtRandState(), stateAfter(9 * 160));
  for (int f = 10; f <= 99; ++f) worldRenderScene();
  EXPECT_EQ(crtRandState(), stateAfter(9 * 160 + 90 * 8));
  // Zero marks the warm-up as finished, so a further frame draws nothing.
  EXPECT_EQ(worldWarmFrame, 0);
  worldRenderScene();
  EXPECT_EQ(crtRandState(), stateAfter(9 * 160 + 90 * 8));
  worldWarmPages(0);
  worldWarmPages(-3);
  EXPECT_EQ(crtRandState(), stateAfter(9 * 160 + 90 * 8));
}

}  // namespace
