// A race-sized world with a 640 x 480 view, and meshes built with datakit.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "datakit/msh.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "engine/world/world_local.h"

// Each test gets its own world: SetUp builds it and TearDown frees it. Meshes and handles made by
// a test stay in the fixture until the test object itself is destroyed, which comes after
// TearDown.
class WorldTest : public ::testing::Test {
 protected:
  WorldCamera* cam = nullptr;

  void SetUp() override {
    // A test that follows another in the same process finds the default group still there and must
    // not start memory again.
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    worldGroupFilter = 0;
    worldMirrorMask = 0;
    cam = worldInit();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, 1500), 0);
    worldMainView = ViewRecord{};
    worldMainView.clipX1 = 639;
    worldMainView.clipY1 = 479;
    worldSetProjection(640, 480);
    setClipFromView();
  }
  void TearDown() override { worldFree(); }

  // Turns inclusive pixel edges into limits in 1/256 pixel, with right and bottom exclusive:
  // clipX1 = 639 gives (639 + 1) * 256 = 163840. A test that changes the view's clip edges has to
  // call this again.
  static void setClipFromView() {
    worldClipLeft = worldMainView.clipX0 * 256;
    worldClipTop = worldMainView.clipY0 * 256;
    worldClipRight = (worldMainView.clipX1 + 1) * 256;
    worldClipBottom = (worldMainView.clipY1 + 1) * 256;
  }

  // Mesh words as a loaded file holds them (aligned copy of the datakit bytes).
  const Mesh* mesh(const datakit::MshMesh& m) {
    std::vector<uint8_t> b = m.bytes();
    // Rounds up to whole words, so 5 bytes take 2 words; the vector starts zeroed, which leaves
    // the padding bytes 0.
    auto& words = meshes_.emplace_back((b.size() + 3) / 4);
    std::memcpy(words.data(), b.data(), b.size());
    EXPECT_EQ(meshCheck(words.data(), words.size()), 1);
    return words.data();
  }

  ObjectHandle& object(const Mesh* m, int32_t x, int32_t y, int32_t z, int32_t kind = 0, int32_t param1 = 0,
                       int32_t radius = -1, int32_t group = 0) {
    ObjectHandle& h = handles_.emplace_back();
    h = ObjectHandle{};
    h.x = x, h.y = y, h.z = z;
    EXPECT_EQ(QU_CREATEOBJECT(&h, m, kind, param1, 0, radius, group), 0);
    EXPECT_EQ(QU_PLACEOBJECT(&h), 0);
    return h;
  }

  // Lets the emitters run on projected vertices given by the test.
  void emitWith(WorldObject* o, const std::vector<ProjectedVertex>& verts) {
    for (size_t i = 0; i < verts.size(); ++i) worldProjected[i] = verts[i];
    // Stands in for the visibility and projection passes: one visible object in slot 0, whose
    // vertices were just copied to the start of worldProjected.
    worldVisible[0] = o;
    worldObjectVertices[0] = {o->mesh, worldProjected};
    cam->visibleCount = 1;
    worldEmitPrimitives();
  }

  // Buckets holding commands, nearest first, with their commands in list order.
  static std::vector<std::pair<int, std::vector<DrawWord*>>> buckets() {
    std::vector<std::pair<int, std::vector<DrawWord*>>> out;
    for (int b = 0; b < WORLD_BUCKETS; ++b) {
      if (!worldBuckets[b]) continue;
      std::vector<DrawWord*> cmds;
      for (LinkNode* n = worldBuckets[b]; n; n = n->next) cmds.push_back(n->command);
      out.push_back({b, cmds});
    }
    return out;
  }
  // Gives -1 unless exactly one command exists in exactly one bucket.
  static int onlyBucket() {
    auto b = buckets();
    return b.size() == 1 && b[0].second.size() == 1 ? b[0].first : -1;
  }

 private:
  // Deques, because adding at the end leaves existing elements in place, so pointers and
  // references already handed out stay valid.
  std::deque<std::vector<uint32_t>> meshes_;
  std::deque<ObjectHandle> handles_;
};
