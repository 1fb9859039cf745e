/*
 * Checks the pass that turns projected vertices and mesh records into draw commands, sorts them
 * into depth buckets and flattens the buckets into the draw list. Most tests skip the transform
 * and hand made-up vertices to emitWith, then inspect the buckets. worldFlattenBuckets also
 * empties the buckets, which is why loops call it between cases. Later tests fill the command
 * memory and link nodes, check mesh validation and run one whole scene through worldRenderScene.
 */
#include "tests/engine/world/world_fixture.h"

namespace {

class EmitTest : public WorldTest {
 protected:
  // Projected vertex at pixel (x, y) with projected depth d.
  static ProjectedVertex pv(int x, int y, int d) { return {x * 256, y * 256, d}; }
  WorldObject* obj(const datakit::MshMesh& m, int param1 = 0, int kind = 0) {
    return object(mesh(m), 100, 0, 100, kind, param1).object;
  }
  // Builds a mesh with one triangle. The texture coordinates are six different values, so a
  // swapped pair would show in the command.
  static datakit::MshMesh tri(int type, int verts = 3) {
    datakit::MshMesh m;
    for (int i = 0; i < verts; ++i) m.vertex(0, 0, 0);
    if (type == 15 || type == 20 || type == 28) m.triangle(type, 0, 1, 2, 40);
    else m.textured(type, 0, 1, 2, 256, 512, 768, 1024, 1280, 1536, 1);
    return m;
  }
  // Counter-clockwise on the y-down screen.
  static std::vector<ProjectedVertex> front(int da, int db, int dc) {
    return {pv(100, 100, da), pv(100, 200, db), pv(200, 200, dc)};
  }
};

TEST_F(EmitTest, PointDepthAndBucket) {
  datakit::MshMesh m;
  m.point(m.vertex(0, 0, 0), 0x1234);
  WorldObject* o = obj(m);
  // A depth of 200 is still too near and 201 is drawn. The bucket is three times the depth divided
  // by 16, so that a point sorts alongside triangles, which add up three depths: 603 >> 4 = 37.
  emitWith(o, {pv(10, 20, 200)});
  EXPECT_EQ(cam->emittedCount, 0);
  emitWith(o, {pv(10, 20, 201)});
  EXPECT_EQ(cam->emittedCount, 1);
  ASSERT_EQ(onlyBucket(), 37);
  DrawWord* c = buckets()[0].second[0];
  EXPECT_EQ(c[0], 1);
  EXPECT_EQ(c[1], 10 * 256);
  EXPECT_EQ(c[2], 20 * 256);
  EXPECT_EQ(c[3], 0x1234);
}

TEST_F(EmitTest, ShadedPointCarriesShadeTable) {
  static uint8_t shade[65536];
  worldShadeTable = shade;
  datakit::MshMesh m;
  m.shadedPoint(m.vertex(0, 0, 0), 7);
  emitWith(obj(m), {pv(1, 2, 1000)});
  ASSERT_EQ(onlyBucket(), 187);
  DrawWord* c = buckets()[0].second[0];
  EXPECT_EQ(c[0], 2);
  // The command carries the table's address as it was when emitted, in the fifth word.
  EXPECT_EQ(c[4], reinterpret_cast<DrawWord>(shade));
}

TEST_F(EmitTest, TriangleBuckets) {
  // The bucket is the sum of the three depths >> 4: 600 is refused, 601 gives 37, and 96000 is
  // held at 5999. A param1 of 100 or more moves a triangle nearer: 3600 >> 4 is 225, but type 15
  // lands in 133 and types 20 and 28 in 149. Types 22, 23 and 25 come out 80 lower than 18, 19 and
  // 24. Results below 0 become 0.
  struct Case { int type, param1, da, db, dc, bucket; };
  for (const Case& c : {Case{15, 0, 200, 200, 200, -1}, Case{15, 0, 200, 200, 201, 37}, Case{15, 100, 200, 200, 201, 0},
                        Case{15, 0, 32000, 32000, 32000, 5999}, Case{15, 150, 1000, 1000, 1600, 133},
                        Case{20, 150, 1000, 1000, 1600, 149}, Case{28, 150, 1000, 1000, 1600, 149},
                        Case{17, 0, 500, 500, 600, 100}, Case{17, 210, 1000, 1000, 1600, 141},
                        Case{17, 211, 1000, 1000, 1600, 133}, Case{18, 0, 500, 500, 600, 100},
                        Case{22, 0, 500, 500, 600, 20}, Case{23, 0, 500, 500, 600, 20},
                        Case{25, 100, 1000, 1000, 1600, 133 - 80}, Case{24, 100, 1000, 1000, 1600, 133},
                        Case{21, 0, 500, 500, 600, 100}, Case{19, 0, 200, 200, 200, -1}}) {
    emitWith(obj(tri(c.type), c.param1), front(c.da, c.db, c.dc));
    EXPECT_EQ(onlyBucket(), c.bucket) << c.type << " " << c.param1 << " " << c.da + c.db + c.dc;
    if (c.bucket >= 0) {
      int drawType = buckets()[0].second[0][0];
      // Types 21, 22, 23 and 25 exist in meshes only; they are drawn as 17, 18, 19 and 24.
      int want = c.type == 21 ? 17 : c.type == 22 ? 18 : c.type == 23 ? 19 : c.type == 25 ? 24 : c.type;
      EXPECT_EQ(drawType, want) << c.type;
    }
    worldFlattenBuckets();
  }
}

TEST_F(EmitTest, FacingAndMirror) {
  for (int type : {15, 17, 18}) {
    WorldObject* o = obj(tri(type));
    // The front triangle with its last two corners swapped, so its winding is clockwise on the
    // screen.
    std::vector<ProjectedVertex> back = {pv(100, 100, 300), pv(200, 200, 300), pv(100, 200, 300)};
    emitWith(o, back);
    EXPECT_EQ(cam->emittedCount, 0) << type;
    // A mirrored picture reverses all windings, so the mask must swap which side is kept: the back
    // triangle is drawn and the front one dropped.
    worldMirrorMask = -1;
    emitWith(o, back);
    EXPECT_EQ(cam->emittedCount, 1) << type;
    emitWith(o, front(300, 300, 300));
    EXPECT_EQ(cam->emittedCount, 0) << type;
    // The mask is a global and would turn the next type's expectations around.
    worldMirrorMask = 0;
    worldFlattenBuckets();
  }
}

// Sides of 5000 pixels are 1,280,000 in 24.8, and their product is about 1.6 x 10^12. In 32 bits
// its sign, which decides the facing, would be chance.
TEST_F(EmitTest, LargeFlatTriangleFacing) {
  // 24.8 products of a full-screen triangle exceed 32 bits.
  emitWith(obj(tri(15)), {pv(-2000, -2000, 300), pv(-2000, 3000, 300), pv(3000, 3000, 300)});
  EXPECT_EQ(cam->emittedCount, 1);
}

// Fuzz-found: vertices at the ends of the 24.8 range overflowed the facing product's 64 bits.
TEST_F(EmitTest, FacingOfTrianglesAtTheCoordinateLimits) {
  // The difference between two such coordinates can reach 2^32 - 1, and a product of two
  // differences nearly 2^64, which is more than a signed 64-bit value holds. Both windings are
  // tried under both mirror settings, so a wrong sign can't go unnoticed.
  const ProjectedVertex a{INT32_MIN, INT32_MIN, 300}, b{INT32_MAX, INT32_MIN, 300}, c{0, INT32_MAX, 300};
  for (int mirror : {0, -1}) {
    worldMirrorMask = mirror;
    worldFlattenBuckets();
    emitWith(obj(tri(15)), {a, c, b});  // counter-clockwise on the y-down screen
    EXPECT_EQ(cam->emittedCount, mirror ? 0 : 1) << mirror;
    worldFlattenBuckets();
    emitWith(obj(tri(15)), {a, b, c});
    EXPECT_EQ(cam->emittedCount, mirror ? 1 : 0) << mirror;
  }
  worldMirrorMask = 0;
}

TEST_F(EmitTest, ClipBoxAndTexturedRunShortcut) {
  // Wholly left of the view: the box test drops it.
  std::vector<ProjectedVertex> left = {pv(-300, 100, 300), pv(-300, 200, 300), pv(-200, 200, 300)};
  for (int type : {15, 17, 18}) {
    emitWith(obj(tri(type)), left);
    EXPECT_EQ(cam->emittedCount, 0) << type;
  }
  // Vertex a inside the view: type 17 skips the box test even for a box the test would pass anyway.
  emitWith(obj(tri(17)), {pv(639, 479, 300), pv(639, 900, 300), pv(900, 900, 300)});
  EXPECT_EQ(cam->emittedCount, 1);
}

TEST_F(EmitTest, TexturedCommandLayout) {
  // The object's kind picks a row of 32 entries and the record's page the column, here kind 2 and
  // page 1. The id found there ends up in word 16.
  TextureIdTable[2 * 32 + 1] = 9;
  emitWith(obj(tri(17), 0, 2), front(300, 301, 302));
  DrawWord* c = buckets()[0].second[0];
  std::vector<DrawWord> got(c, c + DRAW_WORDS_TEXTURED);
  // After the type come three corners of x, y, depth, s and t. drawTexturedCorners and the drawing
  // routines rely on these positions.
  std::vector<DrawWord> want = {17, 100 * 256, 100 * 256, 300, 256, 512, 100 * 256, 200 * 256, 301, 768, 1024,
                                200 * 256, 200 * 256, 302, 1280, 1536, 9};
  EXPECT_EQ(got, want);
}

TEST_F(EmitTest, OutOfRangeTexturePageDrawsUntextured) {
  datakit::MshMesh m;
  for (int i = 0; i < 3; ++i) m.vertex(0, 0, 0);
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, 40);   // page 40 of kind 15: past the table
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, -1);   // page -1 of kind 0: before it
  for (int32_t& t : TextureIdTable) t = 3;
  emitWith(object(mesh(m), 10, 0, 10, 15).object, front(300, 300, 300));
  auto b = buckets();
  // Records in a bucket come out last first, so entry 0 is page -1: 15 x 32 - 1 = 479 is still
  // inside the table. Entry 1 is page 40, whose index of 520 is outside, and it gets -1, the
  // untextured id.
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].second.size(), 2u);
  EXPECT_EQ(b[0].second[0][16], TextureIdTable[15 * 32 + 30]);  // page -1 + 15 x 32 is inside
  EXPECT_EQ(b[0].second[1][16], -1);
}

TEST_F(EmitTest, KeyedReplacementCoordinates) {
  emitWith(obj(tri(18), 351), front(300, 300, 300));
  DrawWord* c = buckets()[0].second[0];
  // With param1 351 a type 18 triangle gets fixed coordinates in place of the mesh's own. In
  // texels they are (64,128), (127,128) and (64,191).
  EXPECT_EQ(c[4], 16384);
  EXPECT_EQ(c[5], 32768);
  EXPECT_EQ(c[9], 32512);
  EXPECT_EQ(c[10], 32768);
  EXPECT_EQ(c[14], 16384);
  EXPECT_EQ(c[15], 48896);
  worldFlattenBuckets();
  emitWith(obj(tri(19), 351), front(300, 300, 300));
  // Type 19 with the same param1 keeps the mesh's value, 256.
  EXPECT_EQ(buckets()[0].second[0][4], 256);
}

TEST_F(EmitTest, SameBucketReverseOrderAndFlatten) {
  datakit::MshMesh m;
  for (int i = 0; i < 3; ++i) m.vertex(0, 0, 0);
  m.triangle(15, 0, 1, 2, 40).triangle(15, 0, 1, 2, 41);
  m.point(0, 42);
  emitWith(obj(m), {pv(100, 100, 1000), pv(100, 200, 1000), pv(200, 200, 1000)});
  // Triangles: sum 3000 -> bucket 187; point: 3000 -> bucket 187 too.
  auto b = buckets();
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(b[0].first, 187);
  ASSERT_EQ(b[0].second.size(), 3u);
  // New commands are linked in at the head of a bucket, so the last record of the mesh comes
  // first. Flattening keeps that order and ends the list with a null.
  EXPECT_EQ(b[0].second[0][0], 1);
  EXPECT_EQ(b[0].second[1][7], 41);
  EXPECT_EQ(b[0].second[2][7], 40);
  worldFlattenBuckets();
  EXPECT_EQ(worldDrawList[0][0], 1);
  EXPECT_EQ(worldDrawList[1][7], 41);
  EXPECT_EQ(worldDrawList[2][7], 40);
  EXPECT_EQ(worldDrawList[3], nullptr);
  EXPECT_TRUE(buckets().empty());
}

TEST_F(EmitTest, EndTypesStopTheList) {
  // Covers gaps in the type numbers, a number past the last type and a negative one. The first
  // triangle shows that records before the end type are still drawn, and the second that nothing
  // after it is.
  for (int endType : {0, 3, 12, 29, -5}) {
    datakit::MshMesh m;
    for (int i = 0; i < 3; ++i) m.vertex(0, 0, 0);
    m.triangle(15, 0, 1, 2, 40).raw(endType, 4).triangle(15, 0, 1, 2, 41);
    emitWith(obj(m), front(300, 300, 300));
    EXPECT_EQ(cam->emittedCount, 1) << endType;
    worldFlattenBuckets();
  }
}

TEST_F(EmitTest, TexturedRunTakesType17Only) {
  datakit::MshMesh m;
  for (int i = 0; i < 3; ++i) m.vertex(0, 0, 0);
  // Consecutive type 17 records are handled as a run. Types 21 and 15 must end the run without
  // being lost, so all six records are emitted.
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  m.textured(21, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  m.textured(17, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0);
  m.triangle(15, 0, 1, 2, 40);
  emitWith(obj(m), front(300, 300, 300));
  EXPECT_EQ(cam->emittedCount, 6);
  // A primitive count that ends inside a run stops the run there.
  datakit::MshMesh cut = m;
  // The header claims 2 primitives while the records of all six remain. The run must go by the
  // count, not by the types it finds next.
  cut.forceCounts(3, 2);
  std::vector<uint8_t> b = cut.bytes();
  std::vector<uint32_t> words((b.size() + 3) / 4);
  std::memcpy(words.data(), b.data(), b.size());
  WorldObject* o = obj(m);
  // The object points straight into this vector, so words has to outlive the emit call.
  o->mesh = words.data();
  emitWith(o, front(300, 300, 300));
  EXPECT_EQ(cam->emittedCount, 2);
}

TEST_F(EmitTest, LinesSpritesAndBrightLines) {
  TextureIdTable[3 * 32] = 5;
  datakit::MshMesh m;
  uint32_t a = m.vertex(0, 0, 0), b = m.vertex(0, 0, 0);
  m.line(a, b, 12).brightLine(a, b, 3, 4, 5).sprite(26, a, 0, 256, 2560, 5120, 200, 1000, 2000);
  // The line ends have depths 200 and 201, just enough to be drawn; the sprite hangs on the first
  // vertex and is too near.
  emitWith(obj(m, 0, 3), {pv(10, 20, 200), pv(30, 40, 201)});
  auto bk = buckets();
  // Lines: 200 + 2 x 201 = 602 -> 37; the sprite needs a depth above 200 and is dropped.
  ASSERT_EQ(bk.size(), 1u);
  bk.insert(bk.begin(), bk[0]);
  EXPECT_EQ(bk[1].first, 37);
  ASSERT_EQ(bk[1].second.size(), 2u);
  DrawWord* bright = bk[1].second[0];
  // The bright line's last value moves to the front: the mesh's 3, 4, 5 are stored as 5, 3, 4
  // after the two ends.
  EXPECT_EQ(std::vector<DrawWord>(bright, bright + 8),
            (std::vector<DrawWord>{13, 2560, 5120, 7680, 10240, 5, 3, 4}));
  DrawWord* line = bk[1].second[1];
  EXPECT_EQ(std::vector<DrawWord>(line, line + 6), (std::vector<DrawWord>{11, 2560, 5120, 7680, 10240, 12}));
  worldFlattenBuckets();
}

TEST_F(EmitTest, SpriteCommand) {
  TextureIdTable[3 * 32] = 5;
  datakit::MshMesh m;
  m.sprite(7, m.vertex(0, 0, 0), 256, 512, 2560, 5120, 200, 1000, 2000);
  emitWith(obj(m, 0, 3), {pv(10, 20, 400)});
  ASSERT_EQ(onlyBucket(), 70);  // trunc(400 x 2.8) >> 4
  DrawWord* c = buckets()[0].second[0];
  // A sprite command is 17 words: 5 of its own, the 8-word size block and the 4-word matrix. Words
  // 1 and 2 point into the command itself, so copying it elsewhere would leave them aimed at the
  // old place.
  EXPECT_EQ(c[1], reinterpret_cast<DrawWord>(c + 5));
  EXPECT_EQ(c[2], reinterpret_cast<DrawWord>(c + 13));
  // The half sizes come from the rectangle: (2560 - 256) / 2 = 1152 and (5120 - 512) / 2 = 2304.
  // Then follow the rectangle, the texture id 5 and the alpha 200.
  EXPECT_EQ(std::vector<DrawWord>(c + 3, c + 17),
            (std::vector<DrawWord>{2560, 5120, 1152, 2304, 256, 512, 2560, 5120, 5, 200, 10, 0, 0, 20}));
}

// Fuzz-found: rectangles near the 32-bit limits overflowed the half sizes.
TEST_F(EmitTest, SpriteRectanglesAtTheIntegerLimits) {
  // The half sizes are 64-bit because a full-range rectangle is 4294967295 wide. Its half is
  // rounded upwards, to 2147483648, and for the reversed rectangle -2147483647.5 becomes
  // -2147483647.
  struct Case {
    int32_t left, top, right, bottom;
    int64_t halfWidth, halfHeight;
  } cases[] = {
      {INT32_MAX - 1000, INT32_MIN, INT32_MAX, INT32_MIN + 2000, 500, 1000},
      {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 2147483648, 2147483648},  // past 32 bits
      {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, -2147483647, -2147483647},
  };
  for (int type : {7, 26, 27})
    for (const Case& c : cases) {
      worldFlattenBuckets();  // empties the buckets of the case before
      datakit::MshMesh m;
      m.sprite(type, m.vertex(0, 0, 0), c.left, c.top, c.right, c.bottom, 200, 1000, 2000);
      emitWith(obj(m), {pv(10, 20, 400)});
      ASSERT_EQ(onlyBucket(), 70);
      DrawWord* cmd = buckets()[0].second[0];
      EXPECT_EQ(cmd[5], c.halfWidth) << type << " " << c.left << " " << c.right;
      EXPECT_EQ(cmd[6], c.halfHeight) << type << " " << c.top << " " << c.bottom;
      EXPECT_EQ(cmd[7], c.left);
      EXPECT_EQ(cmd[10], c.bottom);
    }
}

TEST_F(EmitTest, CommandAndNodeLimits) {
  datakit::MshMesh m;
  m.point(m.vertex(0, 0, 0), 1);
  for (int i = 0; i < 20; ++i) m.point(0, 1);
  WorldObject* o = obj(m);
  // Every object shares this one vertex, so the test can fill the visible list without running the
  // transform.
  worldProjected[0] = pv(1, 1, 1000);
  for (int i = 0; i < WORLD_MAX_VISIBLE; ++i) {
    worldVisible[i] = o;
    worldObjectVertices[i] = {o->mesh, worldProjected};
  }
  cam->visibleCount = WORLD_MAX_VISIBLE;  // 31500 points: more than the link nodes
  worldEmitPrimitives();
  EXPECT_EQ(cam->emittedCount, WORLD_LINK_NODES);
  worldFlattenBuckets();
  // The terminator stands behind the last possible command, so the list needs one slot more than
  // there are link nodes.
  EXPECT_EQ(worldDrawList[WORLD_LINK_NODES], nullptr);
  EXPECT_NE(worldDrawList[WORLD_LINK_NODES - 1], nullptr);
}

TEST_F(EmitTest, CommandMemoryFullStopsThePass) {
  // 10 sprites and a point: 174 words an object; 862 objects fill all but 12 words, so the next
  // object's first sprite does not fit, and its point (which would) is not drawn either.
  datakit::MshMesh m;
  uint32_t v = m.vertex(0, 0, 0);
  for (int i = 0; i < 10; ++i) m.sprite(7, v, 0, 0, 256, 256, 100, 10, 10);
  m.point(v, 1);
  WorldObject* o = obj(m);
  worldProjected[0] = pv(1, 1, 1000);
  // 870 objects would need 870 x 174 = 151,380 words. 862 of them take 149,988, which with the 12
  // left over makes 150,000. A sprite needs 17 words and a point 4.
  for (int i = 0; i < 870; ++i) {
    worldVisible[i] = o;
    worldObjectVertices[i] = {o->mesh, worldProjected};
  }
  cam->visibleCount = 870;
  worldEmitPrimitives();
  EXPECT_EQ(cam->emittedCount, 862 * 11);
  worldFlattenBuckets();
  // The next pass starts with empty memory again (the draw list took the vertex block).
  worldProjected[0] = pv(1, 1, 1000);
  cam->visibleCount = 1;
  worldEmitPrimitives();
  EXPECT_EQ(cam->emittedCount, 11);
}

TEST_F(EmitTest, DepthsAtTheTopOfTheRange) {
  // Three such depths add up to about 6.4 x 10^9, so sums have to be made in 64 bits. All six
  // records must end in the last bucket, even those that are otherwise moved nearer.
  constexpr int32_t big = INT32_MAX - 1;
  datakit::MshMesh m;
  uint32_t a = m.vertex(0, 0, 0), b = m.vertex(0, 0, 0), c = m.vertex(0, 0, 0);
  m.point(a, 1).line(a, b, 2).sprite(7, a, 0, 0, 256, 256, 100, 10, 10).triangle(15, a, b, c, 40);
  m.textured(17, a, b, c, 0, 0, 0, 0, 0, 0, 0).textured(22, a, b, c, 0, 0, 0, 0, 0, 0, 0);
  emitWith(obj(m, 100), front(big, big, big));
  auto bk = buckets();
  ASSERT_EQ(bk.size(), 1u);
  EXPECT_EQ(bk[0].first, 5999);
  EXPECT_EQ(bk[0].second.size(), 6u);
}

TEST_F(EmitTest, MeshCheckRefusesBadMeshes) {
  // Copies the bytes into whole words, because meshCheck takes a word pointer and a length in
  // words.
  auto words = [](const datakit::MshMesh& m) {
    std::vector<uint8_t> b = m.bytes();
    std::vector<uint32_t> w((b.size() + 3) / 4);
    std::memcpy(w.data(), b.data(), b.size());
    return w;
  };
  datakit::MshMesh good = tri(17);
  good.point(0, 1).sprite(7, 2, 0, 0, 0, 0, 0, 0, 0).line(0, 1, 2).brightLine(1, 2, 0, 0, 0);
  good.triangle(20, 0, 1, 2, 3).textured(25, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  auto w = words(good);
  EXPECT_EQ(meshCheck(w.data(), w.size()), 1);
  // One word less cuts the final record. It must be refused, not read past the given length.
  EXPECT_EQ(meshCheck(w.data(), w.size() - 1), 0);  // last record cut
  EXPECT_EQ(meshCheck(w.data(), 1), 0);
  datakit::MshMesh badIndex = tri(15);
  // The mesh has three vertices, so index 3 is the first that is out of range.
  badIndex.line(0, 3, 1);
  auto wi = words(badIndex);
  EXPECT_EQ(meshCheck(wi.data(), wi.size()), 0);
  datakit::MshMesh hugeV = tri(15);
  // 0x40000000 vertices of 12 bytes are 0x300000000 bytes, which is 0 in 32 bits. A check using
  // 32-bit byte counts would find room for them.
  hugeV.forceCounts(0x40000000, 1);
  auto wv = words(hugeV);
  EXPECT_EQ(meshCheck(wv.data(), wv.size()), 0);
  datakit::MshMesh hugeP = tri(15);
  // The count claims 1000 records, but the data ends after one.
  hugeP.forceCounts(3, 1000);
  auto wp = words(hugeP);
  EXPECT_EQ(meshCheck(wp.data(), wp.size()), 0);
  // Records after an end type are never read: garbage there is fine.
  datakit::MshMesh ended = tri(15);
  ended.raw(0, 0).line(0, 99, 1);
  auto we = words(ended);
  EXPECT_EQ(meshCheck(we.data(), we.size()), 1);
  // The span: every word of a whole mesh, of an ended one the words before its end record.
  EXPECT_EQ(meshSpan(w.data(), w.size()), w.size());
  // The ended mesh has the same content as the plain triangle before its end record, so the two
  // lengths must agree. A mesh that fails the check has span 0.
  EXPECT_EQ(meshSpan(we.data(), we.size()), words(tri(15)).size());
  EXPECT_EQ(meshSpan(wi.data(), wi.size()), 0u);
  // A longer length doesn't lengthen the span; it ends with the last record the counts call for.
  EXPECT_EQ(meshSpan(w.data(), w.size() + 5), w.size());
  // Meshes by word offset into a file.
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> fb = datakit::mshFile({good, badIndex}, &offsets);
  std::vector<uint32_t> file(fb.size() / 4);
  std::memcpy(file.data(), fb.data(), fb.size());
  EXPECT_EQ(meshFileCheck(file.data(), file.size(), offsets[0]), 1);
  EXPECT_EQ(meshFileCheck(file.data(), file.size(), offsets[1]), 0);
  // An offset at the very end of the file leaves no room even for the two counts.
  EXPECT_EQ(meshFileCheck(file.data(), file.size(), uint32_t(file.size())), 0);
}

// A small scene through the whole pass: a far ground triangle and a near textured one.
TEST_F(EmitTest, SmallSceneDrawList) {
  datakit::MshMesh ground;
  uint32_t a = ground.vertex(-1000, 0, 1000), b = ground.vertex(1000, 0, 1000), c = ground.vertex(0, 0, -1000);
  ground.triangle(15, a, b, c, 40);
  ground.triangle(15, a, c, b, 41);  // the back side: not drawn
  datakit::MshMesh sign;
  // Mesh y points down, so -300 is the sign's upper edge. Both windings are given below, and
  // whichever way the sign faces, one is drawn.
  uint32_t p = sign.vertex(-100, -300, 0), q = sign.vertex(100, -300, 0), r = sign.vertex(0, -100, 0);
  sign.textured(18, p, q, r, 0, 0, 0, 0, 0, 0, 0);
  sign.textured(18, p, r, q, 0, 0, 0, 0, 0, 0, 0);
  const Mesh* gm = mesh(ground);
  const Mesh* sm = mesh(sign);
  ObjectHandle& far = object(gm, 25600, 200, 28000);
  ObjectHandle& nearObj = object(sm, 25600, 0, 26600);
  // The target is straight ahead at the camera's height, so aiming must produce pitch and yaw 0.
  cam->x = 25600, cam->y = 700, cam->z = 25600;
  cam->targetX = 25600, cam->targetY = 700, cam->targetZ = 30000;
  DrawList list = worldRenderScene();
  ASSERT_EQ(list, worldDrawList);
  EXPECT_EQ(cam->pitch, 0);
  EXPECT_EQ(cam->yaw, 0);
  EXPECT_EQ(cam->visibleCount, 2);
  // Exactly two commands come out, one of each mesh's two windings. The ground is farther away and
  // therefore stands first, so that the sign is painted over it.
  ASSERT_NE(list[0], nullptr);
  ASSERT_NE(list[1], nullptr);
  EXPECT_EQ(list[2], nullptr);
  EXPECT_EQ(list[0][0], 15);
  EXPECT_EQ(list[0][7], 40);
  EXPECT_EQ(list[1][0], 18);
  // Sign: viewed from 1000 units, world x +100 appears left of the centre.
  int32_t depth = 4 * (1000 + cam->nearDistance);
  EXPECT_EQ(list[1][3], depth);
  // This is the vertex at x = -100, so it lands right of the centre: 320 + 506 x 100 / 1053 is
  // about 368. Its world height is 300 and the camera's 700, so it is 400 below: 240 + 497 x 400 /
  // 1053, about 429.
  EXPECT_NEAR(list[1][1], 320 * 256 + 506.0 * 256 * 100 / (1000 + 53), 16);
  EXPECT_NEAR(list[1][2], 240 * 256 + 497.0 * 256 * 400 / (1000 + 53), 16);
  (void)far;
  (void)nearObj;
}

}  // namespace
