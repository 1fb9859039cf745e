// Animated surfaces over a small world: frame groups, steps, shared meshes, record types.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "datakit/msh.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/sim/surface_anim.h"

namespace {

constexpr int32_t C = SURFACE_CELL;

class SurfaceAnim : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    ASSERT_NE(worldInit(), nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, 100), 0);
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: animations, then the world, then the memory pool.
    FreeSurfaceAnimations();
    worldFree();
    memFreeAll();
  }
  // The words stay writable because stepping changes the mesh in place. A deque keeps earlier
  // elements where they are as it grows, so the returned pointers hold for the whole test.
  uint32_t* words(const datakit::MshMesh& m) {
    std::vector<uint8_t> b = m.bytes();
    auto& w = meshes_.emplace_back((b.size() + 3) / 4);
    std::memcpy(w.data(), b.data(), b.size());
    return w.data();
  }
  void place(const uint32_t* mesh, int32_t kind = 0) {
    // The handle's address goes to the world, so it too lives in a deque.
    ObjectHandle& h = handles_.emplace_back();
    h.x = h.z = 1000;
    ASSERT_EQ(QU_CREATEOBJECT(&h, mesh, kind, 0, 0, 100, 0), 0);
  }
  // A template of frames on (s cell, t cell, page).
  static datakit::MshMesh templ(const std::vector<std::array<int32_t, 3>>& frames) {
    datakit::MshMesh m;
    uint32_t v = m.vertex(0, 0, 0);
    // Only the first corner lies in the frame's cell, and off its edge; the others are 0. The
    // frame's cell therefore has to come from that corner, rounded down to a whole cell.
    for (auto [s, t, page] : frames) m.textured(17, v, v, v, s * C + 300, t * C + 5, 0, 0, 0, 0, page);
    return m;
  }
  // A level mesh: one triangle per (s, t) cell corner set, all three vertices inside the cell.
  static datakit::MshMesh level(const std::vector<std::array<int32_t, 3>>& tris) {
    datakit::MshMesh m;
    uint32_t v = m.vertex(0, 0, 0);
    for (auto [s, t, page] : tris)
      m.textured(17, v, v, v, s * C + 10, t * C + 10, s * C + C, t * C, s * C, t * C + C, page);
    return m;
  }
  // Two count words, three words per vertex, then 11 per textured triangle: word 0 the code, 1 to
  // 3 the vertices, 4 to 9 the s, t pairs, 10 the page in its high half. With one vertex, triangle
  // 1 starts at 2 + 3 + 11 = 16. Valid only if the k records before it are all textured triangles.
  static uint32_t* tri(uint32_t* mesh, int k) { return mesh + 2 + 3 * mesh[0] + 11 * k; }
  std::deque<std::vector<uint32_t>> meshes_;
  std::deque<ObjectHandle> handles_;
};

TEST_F(SurfaceAnim, FourFramesCycleAndComeBack) {
  uint32_t* t = words(templ({{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {3, 0, 1}}));
  uint32_t* lv = words(level({{0, 0, 1}, {3, 0, 1}, {1, 1, 1}}));
  place(lv);
  // The whole mesh: 2 counts, 3 vertex words and 3 triangles of 11 words.
  std::vector<uint32_t> start(lv, lv + 2 + 3 + 33);
  AddSurfaceAnimation(t, 0);
  ASSERT_EQ(SurfaceAnimationCount, 1);
  const SurfaceAnimation& a = *SurfaceAnimations[0];
  EXPECT_EQ(a.frameCount, 4);
  EXPECT_EQ(a.step, 1);
  EXPECT_EQ(a.prevStep, 0);
  EXPECT_EQ(a.frameGroups[0].size(), 1u);
  EXPECT_EQ(a.frameGroups[3].size(), 1u);
  StepSurfaceAnimations();
  EXPECT_EQ(int32_t(tri(lv, 0)[4]), 1 * C + 10);  // cell (0,0) shows (64,0)
  EXPECT_EQ(int32_t(tri(lv, 0)[6]), 2 * C);
  EXPECT_EQ(int32_t(tri(lv, 1)[4]), 0 * C + 10);  // cell (192,0) shows (0,0)
  EXPECT_EQ(int32_t(tri(lv, 2)[4]), 1 * C + 10);  // not a frame cell: untouched
  // Three more steps make four, one full cycle of the four frames, so every word must be back at
  // its first value.
  for (int k = 0; k < 3; ++k) StepSurfaceAnimations();
  EXPECT_EQ(std::vector<uint32_t>(lv, lv + 2 + 3 + 33), start);
}

TEST_F(SurfaceAnim, RepeatedFrameAndCellBounds) {
  // Frame 2 repeats frame 0's page and cell: its group is empty.
  uint32_t* t = words(templ({{0, 0, 1}, {1, 0, 1}, {0, 0, 1}}));
  datakit::MshMesh m;
  uint32_t v = m.vertex(0, 0, 0);
  m.textured(17, v, v, v, C, 0, 0, 0, 0, 0, 1);       // s = cell + 16384: first texel of the next cell, still in
  m.textured(17, v, v, v, C + 1, 0, 0, 0, 0, 0, 1);   // one past: out of cell 0 and of cell 1
  m.textured(17, v, v, v, 0, 0, 0, 0, 0, 0, 2);       // other page: out
  uint32_t* lv = words(m);
  place(lv);
  AddSurfaceAnimation(t, 0);
  const SurfaceAnimation& a = *SurfaceAnimations[0];
  EXPECT_EQ(a.frameGroups[0].size(), 1u);
  EXPECT_EQ(a.frameGroups[0][0], tri(lv, 0));
  // A triangle listed under both equal frames would be moved twice in one step.
  EXPECT_TRUE(a.frameGroups[2].empty());
  // The first triangle's corner at C also touches cell 1, but its other corners are at 0; all
  // three must lie in a cell for it to belong.
  EXPECT_TRUE(a.frameGroups[1].empty());
}

TEST_F(SurfaceAnim, PagesMoveAndZeroFrameTemplates) {
  uint32_t* t = words(templ({{0, 0, 1}, {0, 0, 3}}));
  uint32_t* lv = words(level({{0, 0, 1}}));
  place(lv);
  AddSurfaceAnimation(t, 0);
  StepSurfaceAnimations();
  // Both frames use the same cell, so the step shows only in the page, held in the high half of
  // word 10.
  EXPECT_EQ(tri(lv, 0)[10], 3u << 16);
  StepSurfaceAnimations();
  EXPECT_EQ(tri(lv, 0)[10], 1u << 16);

  datakit::MshMesh flat;
  uint32_t v = flat.vertex(0, 0, 0);
  // A record that is not a textured triangle ends the template's frames; coming first, it leaves
  // none, and the textured one after it does not count.
  flat.triangle(15, v, v, v, 4);
  flat.textured(17, v, v, v, 0, 0, 0, 0, 0, 0, 1);
  AddSurfaceAnimation(words(flat), 0);
  EXPECT_EQ(SurfaceAnimations[1]->frameCount, 0);
  StepSurfaceAnimations();  // a 0-frame animation takes no modulus
  EXPECT_EQ(SurfaceAnimationCount, 2);
  FreeSurfaceAnimations();
  EXPECT_EQ(SurfaceAnimationCount, 0);
  EXPECT_TRUE(SurfaceAnimations.empty());
  // Releasing with nothing left must do no harm; TearDown also frees once more.
  ReleaseSurfaceAnimations();
  EXPECT_EQ(SurfaceAnimationCount, 0);
}

TEST_F(SurfaceAnim, SpritesAndAdditiveFlatsEndTheRun) {
  uint32_t* t = words(templ({{0, 0, 1}, {1, 0, 1}}));
  datakit::MshMesh m;
  uint32_t v = m.vertex(0, 0, 0);
  m.textured(17, v, v, v, 10, 10, 10, 10, 10, 10, 1);
  // The search stops at the sprite, so the third record is not found although its cell and page
  // match.
  m.sprite(26, v, 10, 10, 10, 10, 127, 100, 100);
  m.textured(17, v, v, v, 10, 10, 10, 10, 10, 10, 1);
  uint32_t* lv = words(m);
  datakit::MshMesh f;
  uint32_t fv = f.vertex(0, 0, 0);
  f.triangle(28, fv, fv, fv, 10);
  f.textured(17, fv, fv, fv, 10, 10, 10, 10, 10, 10, 1);
  uint32_t* lf = words(f);
  place(lv);
  place(lf);
  // A sprite record is 9 words and a flat one 5, and neither has the textured layout; a step that
  // wrote to them as such would spoil them.
  std::vector<uint32_t> sprite(tri(lv, 1), tri(lv, 1) + 9), additive(lf + 5, lf + 5 + 5);
  AddSurfaceAnimation(t, 0);
  EXPECT_EQ(SurfaceAnimations[0]->frameGroups[0].size(), 1u);  // only the first triangle
  StepSurfaceAnimations();
  EXPECT_EQ(std::vector<uint32_t>(tri(lv, 1), tri(lv, 1) + 9), sprite);
  EXPECT_EQ(std::vector<uint32_t>(lf + 5, lf + 10), additive);
}

TEST_F(SurfaceAnim, SharedMeshSteppedOnceAndKindFilter) {
  uint32_t* t = words(templ({{0, 0, 1}, {1, 0, 1}}));
  uint32_t* lv = words(level({{0, 0, 1}}));
  uint32_t* other = words(level({{0, 0, 1}}));
  place(lv);
  // The same mesh under two objects: its triangle must be listed once, or one step would shift it
  // twice and it would not end at C + 10.
  place(lv);
  place(other, 3);  // another kind: not searched
  AddSurfaceAnimation(t, 0);
  EXPECT_EQ(SurfaceAnimations[0]->frameGroups[0].size(), 1u);
  StepSurfaceAnimations();
  EXPECT_EQ(int32_t(tri(lv, 0)[4]), C + 10);
  // Same cell and page as the shared mesh, so only the kind keeps it at 10.
  EXPECT_EQ(int32_t(tri(other, 0)[4]), 10);
}

}  // namespace
