// A race-sized world with road objects built from datakit meshes, a ground grid over them, and
// car records for the race rules.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "datakit/msh.h"
#include "datakit/srf.h"
#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/sim/ground.h"
#include "game/state/records.h"

struct Tri {
  int32_t code;
  int32_t v[3][3];  // mesh-local x, y (down), z
};

class SimWorld : public ::testing::Test {
 protected:
  WorldCamera* cam = nullptr;

  void SetUp() override {
    if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
    worldGroupFilter = 0;
    cam = worldInit();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, 1500), 0);
  }
  void TearDown() override {
    SurfaceGridFree();
    worldFree();
    objects_.clear();
    memFreeAll();  // the engine's exit: the next fixture's memInit starts afresh
  }

  // Mesh words as a loaded file holds them.
  const Mesh* meshOf(const datakit::MshMesh& m) {
    std::vector<uint8_t> b = m.bytes();
    auto& words = meshes_.emplace_back((b.size() + 3) / 4);
    std::memcpy(words.data(), b.data(), b.size());
    return words.data();
  }
  static datakit::MshMesh triMesh(const std::vector<Tri>& tris) {
    datakit::MshMesh m;
    for (const Tri& t : tris) {
      uint32_t a = m.vertex(t.v[0][0], t.v[0][1], t.v[0][2]);
      uint32_t b = m.vertex(t.v[1][0], t.v[1][1], t.v[1][2]);
      uint32_t c = m.vertex(t.v[2][0], t.v[2][1], t.v[2][2]);
      m.textured(int(uint32_t(t.code) << 16 | 17), a, b, c, 0, 0, 0, 0, 0, 0, 0);
    }
    return m;
  }
  // A placed object holding the triangles; its pool slot is its creation order.
  ObjectHandle& object(const std::vector<Tri>& tris, int32_t x, int32_t y, int32_t z, int32_t param1 = 0,
                       int32_t param2 = 0) {
    ObjectHandle& h = handles_.emplace_back();
    h = ObjectHandle{};
    h.x = x, h.y = y, h.z = z;
    EXPECT_EQ(QU_CREATEOBJECT(&h, meshOf(triMesh(tris)), 0, param1, param2, 100, 0), 0);
    EXPECT_EQ(QU_PLACEOBJECT(&h), 0);
    objects_.push_back({&h, tris});
    return h;
  }
  // Every triangle of every object so far, in world x and z.
  std::vector<datakit::SrfTriangle> groundTriangles() const {
    std::vector<datakit::SrfTriangle> out;
    for (size_t i = 0; i < objects_.size(); ++i) {
      const auto& o = objects_[i];
      uint32_t slot = static_cast<uint32_t>(o.h->object - worldObjectPool);
      for (size_t k = 0; k < o.tris.size(); ++k) {
        datakit::SrfTriangle t{slot, uint32_t(2 + 3 * 3 * o.tris.size() + 11 * k), {}, {}};
        for (int j = 0; j < 3; ++j) {
          t.x[j] = o.tris[k].v[j][0] + o.h->x;
          t.z[j] = o.tris[k].v[j][2] + o.h->z;
        }
        out.push_back(t);
      }
    }
    return out;
  }
  static void save(const std::string& path, const std::vector<uint8_t>& b) {
    ASSERT_EQ(fileSave(path.c_str(), b.data(), uint32_t(b.size())), 1);
  }
  // Builds the grid over every object and loads it.
  // One file per test: the tests of a folder may run side by side in one working folder.
  void loadGround(int32_t columns = 200, int32_t rows = 200) {
    std::string path = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".srf";
    save(path, datakit::srfWrite(datakit::srfBuild(groundTriangles(), columns, rows)));
    ASSERT_EQ(SurfaceGridLoad(path.c_str(), worldObjectPool), 1);
  }

 private:
  struct Placed {
    ObjectHandle* h;
    std::vector<Tri> tris;
  };
  std::deque<std::vector<uint32_t>> meshes_;
  std::deque<ObjectHandle> handles_;
  std::vector<Placed> objects_;
};

// A flat square of two triangles, side s, at height up (mesh y = -up), code c.
inline std::vector<Tri> flatSquare(int32_t s, int32_t up, int32_t c) {
  return {Tri{c, {{0, -up, 0}, {s, -up, 0}, {s, -up, s}}}, Tri{c, {{0, -up, 0}, {s, -up, s}, {0, -up, s}}}};
}
