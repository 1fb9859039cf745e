// The script player on datakit animations: definition conversion through the cell tables, golden
// words per command, the frame index, and every refusal (bad tags, chunks past the end, bad
// opcodes, records past their payload, indices outside their blocks), under the sanitizers.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "datakit/pfm.h"
#include "engine/core/mem.h"
#include "game/frontend/script.h"

namespace {

using datakit::PfmFile;
using datakit::PfmFrame;
using datakit::PfmSpriteDef;
using datakit::PfmTriangleDef;
using datakit::PfmVertex;

// Checks the script player by writing small animation files with datakit, loading them with
// scriptLoad and comparing the words that scriptBuildFrame produces. A built frame is a
// null-terminated list of pointers to commands. Its first entry is the clear, so the commands
// under test start at entry 1. Tags and chunk sizes are checked while loading, but records only
// while building, so a file with a bad frame still loads. The loaded animation is global state: a
// new load replaces it, and the fixture frees it after each test. Page n maps to texture 100 + n,
// which makes the expected words easy to trace.
const int32_t kPages[30] = {100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                            115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 0};
// Only the addresses matter: a translucent command must carry the address of the table it names,
// and separate arrays keep the two apart.
uint8_t g_shade[4], g_blend[4];
const DrawWord kTables[3] = {reinterpret_cast<DrawWord>(g_shade), reinterpret_cast<DrawWord>(g_blend), 0};

struct Script : ::testing::Test {
  std::vector<uint8_t> file;  // must outlive the player
  void SetUp() override {
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  }
  void TearDown() override {
    // The player's group goes first, while the memory system still knows it; memFreeAll then
    // clears the rest.
    scriptFree();
    memFreeAll();
  }
  // Returns the frame count, or -1 for a refused file. The default of 29 pages leaves the last
  // entry of kPages out, so 28 is the highest usable page.
  int32_t load(const PfmFile& f, size_t pages = 29) {
    file = f.bytes();
    return scriptLoad(file.data(), file.size(), kPages, pages, kTables);
  }
  // Walks to the null that ends the list, so it must not be given the null list of a refused
  // frame. The pointers lead into the player's memory and go stale at the next load.
  static std::vector<DrawWord*> entries(DrawList l) {
    std::vector<DrawWord*> v;
    for (; *l; ++l) v.push_back(*l);
    return v;
  }
};

// Built commands hold positions times 32: (8, 16) becomes 256, 512 and (-8, 40) becomes -256,
// 1280. With four vertices, index 4 is the first outside the block.
std::vector<PfmVertex> someVertices() { return {{8, 16}, {-8, 40}, {800, 320}, {1, -1}}; }

// A one-frame file holding definitions and the given frame.
PfmFile oneFrame(const PfmFrame& f, const std::vector<PfmTriangleDef>& tris = {},
                 const std::vector<PfmSpriteDef>& sprites = {}) {
  PfmFile file;
  // The vertex block must precede the frame, because a frame looks for its vertices only backwards
  // in the file.
  file.vertices(someVertices()).triangles(tris).sprites(sprites).frame(f);
  return file;
}

TEST_F(Script, CellIndexCountsOutOfRangeAsZero) {
  // The index is page * 16 + row * 4 + column, in cells of 64 texels. Here 256 lies off the page
  // and counts as column 0, so page 2 gives 2 * 16 = 32; below, t of 64 is row 1 and gives 4.
  EXPECT_EQ(scriptCellIndex(256, 10, 2), 32);
  EXPECT_EQ(scriptCellIndex(-1, 64, 0), 4);
}

TEST_F(Script, TriangleDefinitionsTakeTheirBlendFromTheFirstCorner) {
  struct Case { uint16_t s0, t0; uint32_t page; DrawWord type, parameter, texture; };
  // Corners are in 1/256 texel. The first two cases are the two extreme corners of one cell: 128
  // to 191 is column 2 and 64 to 127 is row 1, so both give cell 1 * 4 + 2 = 6 and the fraction
  // must not matter.
  const Case cases[] = {
      {128 * 256, 64 * 256, 5, 124, 127, 105},          // page 5 cell 6
      {191 * 256 + 255, 127 * 256 + 255, 5, 124, 127, 105},
      {0, 128 * 256, 1, 118, 0, 101},                    // page 1 cell 8
      {0, 0, 1, 117, 0, 101},
      {0, 0, 16, 117, 127, 116},                         // pages from 16 on
      {128 * 256, 64 * 256, 40, 117, 127, -1},           // beyond the page table
  };
  for (const Case& c : cases) {
    PfmFrame f;
    f.textured(0, 1, 2, 0).texturedWithParameter(0, 1, 2, 0);
    ASSERT_EQ(load(oneFrame(f, {{c.s0, c.t0, 1, 2, 3, 4, c.page}})), 1);
    auto e = entries(scriptBuildFrame(0));
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1][0], c.type) << c.page;
    // Word 16 follows the type and three corners of five words each (1 + 3 * 5). The form with a
    // parameter appends it as word 17.
    EXPECT_EQ(e[1][16], c.texture) << c.page;
    EXPECT_EQ(e[2][0], c.type);
    EXPECT_EQ(e[2][17], c.parameter) << c.page;
  }
}

TEST_F(Script, SpriteDefinitionsOfTheEffectPagesBlendByCell) {
  // Sprite texels are whole numbers, unlike triangle corners. The first two cases share their
  // texels, so only the page decides the cell size; with 64-texel cells, (100, 170) is column 1 of
  // row 2, cell 2 * 4 + 1 = 9.
  struct Case { uint16_t s0, t0, page; DrawWord type, alpha; };
  const Case cases[] = {
      {100, 170, 23, 26, 127},  // 42-texel cell 13
      {100, 170, 24, 7, 0},     // 64-texel cell 9
      {0, 0, 23, 26, 207},
      {0, 0, 26, 27, 127},
      {0, 0, 27, 26, 191},
      {128, 64, 28, 26, 63},    // cell 6
      {64, 192, 28, 27, 127},   // cell 13
      {0, 0, 3, 7, 127},
  };
  for (const Case& c : cases) {
    PfmFrame f;
    f.sprite(0, 256, 256, 0);
    ASSERT_EQ(load(oneFrame(f, {}, {{-3, 4, c.s0, c.t0, 7, 8, c.page}})), 1);
    auto e = entries(scriptBuildFrame(0));
    ASSERT_EQ(e.size(), 2u);
    // Word 1 of a sprite command is the address of the converted definition, so it is cast back to
    // a pointer to check the definition's own words.
    const auto* def = reinterpret_cast<const DrawWord*>(e[1][1]);
    EXPECT_EQ(e[1][0], c.type) << c.page;
    EXPECT_EQ(def[7], c.alpha) << c.page;
    EXPECT_EQ(def[8], c.type);
    EXPECT_EQ(def[0], -3 * 256);
    EXPECT_EQ(def[1], 4 * 256);
    EXPECT_EQ(def[2], c.s0 * 256);
    EXPECT_EQ(def[5], 8 * 256);
    EXPECT_EQ(def[6], kPages[c.page]);
  }
}

TEST_F(Script, EveryOpcodeWritesItsGoldenWords) {
  PfmFrame f;
  const uint8_t skipped[7] = {1, 2, 3, 4, 5, 6, 7};
  f.sprite(0, 512, 128, 1)
      .line(0, 2, 9)
      .skipped(skipped)
      .flat(0, 1, 2, 44)
      .textured(2, 1, 0, 0)
      .texturedWithParameter(0, 1, 2, 0)
      .translucent(0, 1, 3, 33, 1)
      .translucent(0, 1, 3, 33, 2);  // beyond the two tables: 0
  // Page 17 is chosen for the triangle and page 2 for the sprite, giving textures 117 and 102.
  ASSERT_EQ(load(oneFrame(f, {{10, 20, 30, 40, 50, 60, 17}}, {{5, 6, 1, 2, 3, 4, 2}})), 1);
  DrawList l = scriptBuildFrame(0);
  ASSERT_NE(l, nullptr);
  auto e = entries(l);
  // The clear and seven commands; the skipped record adds no entry.
  ASSERT_EQ(e.size(), 8u);
  auto words = [](const DrawWord* c, int n) { return std::vector<DrawWord>(c, c + n); };
  EXPECT_EQ(words(e[0], 2), (std::vector<DrawWord>{0, 0}));
  // Sprite: type, definition, own transform, x, y, transform, spare.
  EXPECT_EQ(e[1][0], 7);
  // The transform lies inside the command, in words 5 to 8, and word 2 points at it. A copy of the
  // command elsewhere would still point at the original's transform.
  EXPECT_EQ(e[1][2], reinterpret_cast<DrawWord>(e[1] + 5));
  // Vertex 1 gives the position. The record's 512 and 128 fill the first and last of the four
  // transform words, with zeros between.
  EXPECT_EQ(words(e[1] + 3, 7), (std::vector<DrawWord>{-8 * 32, 40 * 32, 512 * 256, 0, 0, 128 * 256, 0}));
  const auto* sd = reinterpret_cast<const DrawWord*>(e[1][1]);
  EXPECT_EQ(words(sd, 9), (std::vector<DrawWord>{5 * 256, 6 * 256, 256, 512, 768, 1024, 102, 127, 7}));
  EXPECT_EQ(words(e[2], 6), (std::vector<DrawWord>{11, 8 * 32, 16 * 32, 800 * 32, 320 * 32, 9}));
  EXPECT_EQ(e[3], e[2] + 6);  // opcode 13 wrote nothing
  EXPECT_EQ(words(e[3], 8), (std::vector<DrawWord>{15, 256, 512, -256, 1280, 25600, 10240, 44}));
  // The corners come in the record's order, 2, 1, 0, each as x, y, 1, s, t. The first 117 is the
  // command type and the last is the texture of page 17; that they are equal is chance.
  EXPECT_EQ(words(e[4], 17), (std::vector<DrawWord>{117, 25600, 10240, 1, 10, 20, -256, 1280, 1, 30, 40, 256,
                                                     512, 1, 50, 60, 117}));
  EXPECT_EQ(e[5], e[4] + 17);
  EXPECT_EQ(e[5][0], 117);
  EXPECT_EQ(e[5][1], 256);
  EXPECT_EQ(e[5][17], 127);
  EXPECT_EQ(e[6], e[5] + 18);
  EXPECT_EQ(words(e[6], 9), (std::vector<DrawWord>{20, 256, 512, -256, 1280, 32, -32, 33, kTables[1]}));
  EXPECT_EQ(e[7][8], 0);
}

TEST_F(Script, AFrameOfOnlyTheEndByteIsTheClear) {
  PfmFrame big;
  for (int i = 0; i < 20; ++i) big.flat(0, 1, 2, 5);
  PfmFile file;
  file.vertices(someVertices()).frame(big).frame(PfmFrame());
  ASSERT_EQ(load(file), 2);
  // Frame 0 holds twenty flats, so a single entry here shows that none of its records reach frame
  // 1.
  auto e = entries(scriptBuildFrame(1));
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0][0], 0);
}

TEST_F(Script, AFileWithoutRecordsStillHoldsTheClearAndTheEnd) {
  PfmFile file;
  file.frame(PfmFrame()).frame(PfmFrame());
  ASSERT_EQ(load(file), 2);
  for (int f = 0; f < 2; ++f) EXPECT_EQ(entries(scriptBuildFrame(f)).size(), 1u);
}

TEST_F(Script, FramesUseTheNearestVertexBlockBeforeThem) {
  PfmFrame f;
  f.line(0, 0, 1);
  PfmFile file;
  // The first frame sees x = 1, giving 32. The other two share the second block, where x = 3 gives
  // 96.
  file.vertices({{1, 2}}).frame(f).vertices({{3, 4}, {5, 6}}).frame(f).frame(f);
  ASSERT_EQ(load(file), 3);
  const int want[] = {32, 96, 96};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entries(scriptBuildFrame(i))[1][1], want[i]) << i;
}

TEST_F(Script, BadFramesGiveNullWithTheListTerminated) {
  struct Case { const char* what; PfmFrame frame; };
  PfmFrame op12, past, noEnd, vertexOut, negative, spriteOut, triOut, countZeroThenBad;
  // The first three frames start with a good flat, so the builder has already written a command
  // when it meets the fault and must still return null.
  op12.flat(0, 1, 2, 3).raw({12, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  past.flat(0, 1, 2, 3).raw({15, 3, 0, 0, 0, 0});  // three records claimed, one partly there
  noEnd.flat(0, 1, 2, 3).withoutEnd();
  vertexOut.flat(0, 1, 4, 3);
  negative.line(-1, 0, 3);
  spriteOut.sprite(1, 256, 256, 0);
  triOut.textured(0, 1, 2, 1);
  // A count of 0 takes up just the opcode and count bytes, so 200 is read as the next opcode.
  countZeroThenBad.raw({15, 0, 200, 0});
  const Case cases[] = {{"opcode 12", op12}, {"record past payload", past}, {"no end byte", noEnd},
                        {"vertex 4 of 4", vertexOut}, {"vertex -1", negative},
                        {"sprite definition 1 of 1", spriteOut}, {"triangle definition 1 of 1", triOut},
                        {"count 0 then opcode 200", countZeroThenBad}};
  for (const Case& c : cases) {
    // One definition of each kind makes index 1 the first outside its block. Loading still reports
    // one frame.
    ASSERT_EQ(load(oneFrame(c.frame, {{0, 0, 0, 0, 0, 0, 1}}, {{1, 1, 0, 0, 1, 1, 1}})), 1) << c.what;
    EXPECT_EQ(scriptBuildFrame(0), nullptr) << c.what;
  }
  // The list stops after what was built.
  ASSERT_EQ(load(oneFrame(op12)), 1);
  EXPECT_EQ(scriptBuildFrame(0), nullptr);
}

TEST_F(Script, FrameNumbersOutsideTheFileGiveNull) {
  PfmFile file;
  file.vertices(someVertices()).frame(PfmFrame()).frame(PfmFrame());
  ASSERT_EQ(load(file), 2);
  for (int f : {-1, 2, 1000000}) EXPECT_EQ(scriptBuildFrame(f), nullptr) << f;
  EXPECT_NE(scriptBuildFrame(1), nullptr);
}

TEST_F(Script, AFrameWithoutAVertexBlockHasNoVertices) {
  PfmFrame line, empty;
  line.line(0, 0, 1);
  PfmFile file;
  // The empty frame needs no vertices and builds. The first line is refused although a block
  // follows it, and the same line after that block builds.
  file.frame(empty).frame(line).vertices(someVertices()).frame(line);
  ASSERT_EQ(load(file), 3);
  EXPECT_NE(scriptBuildFrame(0), nullptr);
  EXPECT_EQ(scriptBuildFrame(1), nullptr);
  EXPECT_NE(scriptBuildFrame(2), nullptr);
}

TEST_F(Script, BadFilesAreRefusedAndLeaveNoGroup) {
  PfmFile good;
  good.vertices(someVertices()).frame(PfmFrame());
  std::vector<uint8_t> g = good.bytes();
  struct Case { const char* what; std::vector<uint8_t> bytes; };
  PfmFile unknown = good;
  unknown.chunk("qu07", {1, 2, 3});
  PfmFile overrun;
  // The chunk holds one byte but claims 1000.
  overrun.vertices(someVertices()).chunk("qu00", {255}, 1000);
  PfmFile noEnd = good;
  noEnd.withoutEnd();
  const Case cases[] = {
      {"unknown tag", unknown.bytes()},
      {"chunk past the end", overrun.bytes()},
      {"no quxx", noEnd.bytes()},
      {"empty", {}},
      {"cut header", std::vector<uint8_t>(g.begin(), g.begin() + 6)},
      {"quxx cut", std::vector<uint8_t>(g.begin(), g.end() - 6)},
  };
  for (const Case& c : cases) {
    // These bytes go straight to scriptLoad, as load() takes a PfmFile. For the empty case data()
    // may be null, so the size has to be checked before a byte is read.
    file = c.bytes;
    EXPECT_EQ(scriptLoad(file.data(), file.size(), kPages, 29, kTables), -1) << c.what;
    EXPECT_EQ(scriptGroup, -1) << c.what;
    EXPECT_EQ(scriptBuildFrame(0), nullptr) << c.what;
  }
}

TEST_F(Script, LoadsAndFreesKeepTheGroupCountSteady) {
  PfmFrame f;
  f.flat(0, 1, 2, 3);
  PfmFile file;
  file.vertices(someVertices()).triangles({{}}).sprites({{}}).frame(f);
  ASSERT_EQ(load(file), 1);
  MemGroupId first = scriptGroup;
  // A second load frees the first group and takes the same id again.
  ASSERT_EQ(load(file), 1);
  EXPECT_EQ(scriptGroup, first);
  // A group left behind by a round would pile up over 300 of them.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(load(file), 1);
    ASSERT_NE(scriptBuildFrame(0), nullptr);
    ASSERT_EQ(scriptFree(), 1);
    ASSERT_EQ(scriptGroup, -1);
  }
  EXPECT_FALSE(memGroupExists(first));
  // Freeing again frees nothing: a group that took the id since stays.
  MemGroupId other = memCreateGroup("other");
  EXPECT_EQ(scriptFree(), 1);
  EXPECT_TRUE(memGroupExists(other));
  memFreeGroup(other);
}

TEST_F(Script, LaterDefinitionChunksReplaceEarlierOnes) {
  PfmFrame f;
  f.textured(0, 1, 2, 0);
  PfmFile file;
  // The two blocks differ only in page, so texture 102 rather than 101 shows that the second one
  // counts.
  file.vertices(someVertices()).triangles({{0, 0, 0, 0, 0, 0, 1}}).triangles({{0, 0, 0, 0, 0, 0, 2}}).frame(f);
  ASSERT_EQ(load(file), 1);
  EXPECT_EQ(entries(scriptBuildFrame(0))[1][16], 102);
}

// Seeded byte mutations of a valid file: loads and builds refuse or succeed, never read astray.
TEST_F(Script, MutatedFilesNeverReadOutsideTheirBlocks) {
  PfmFrame a, b;
  a.sprite(0, 256, 256, 3).line(0, 1, 5).flat(0, 1, 2, 6).textured(0, 1, 2, 0).translucent(1, 2, 3, 40, 0);
  b.texturedWithParameter(3, 2, 1, 1).flat(2, 3, 0, 9);
  PfmFile valid;
  // Page 30 lies beyond the 29 pages given. The last frame uses vertices 1 to 3 against a block of
  // two, so it is refused even before a byte is changed.
  valid.vertices(someVertices()).triangles({{0, 0, 1, 1, 2, 2, 3}, {0, 0, 0, 0, 0, 0, 30}})
      .sprites({{4, 4, 0, 0, 8, 8, 24}}).frame(a).frame(b).vertices({{0, 0}, {1, 1}}).frame(b);
  const std::vector<uint8_t> base = valid.bytes();
  // A fixed seed repeats the same mutations on each run, so a failing round can be reproduced.
  std::mt19937 rng(1234);
  int loaded = 0;
  for (int round = 0; round < 2000; ++round) {
    file = base;
    int n = 1 + int(rng() % 4);
    for (int k = 0; k < n; ++k) file[rng() % file.size()] = uint8_t(rng());
    // About one round in five also cuts the file, to anything from nothing to one byte short.
    if (rng() % 5 == 0) file.resize(rng() % file.size());
    // Copy into a block of exactly its size, so that any read past it is caught.
    std::vector<uint8_t> exact(file);
    int32_t frames = scriptLoad(exact.data(), exact.size(), kPages, 29, kTables);
    if (frames < 0) continue;
    ++loaded;
    // Runs one past both ends, so the frame number check is exercised with each loaded file.
    for (int f = -1; f <= frames; ++f) {
      DrawList l = scriptBuildFrame(f);
      if (!l) continue;
      size_t count = 0;
      // 124 is the highest command type expected in these tests; a larger first word means the
      // entry does not point at a command.
      for (; l[count]; ++count) ASSERT_LE(l[count][0], 124);
    }
    scriptFree();
  }
  // Guards against a loader that refuses nearly everything, which would pass the loop without
  // building a frame.
  EXPECT_GT(loaded, 100);
}

}  // namespace
