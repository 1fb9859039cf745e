// The demo tracks' ground grids through the race's own reader: with the level objects created
// in placement order, a probe a little above each road and kerb triangle finds that triangle's
// piece and surface code, and every skirt triangle finds ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>

#include "datakit/maths.h"
#include "datakit/track.h"
#include "engine/core/mem.h"
#include "engine/world/world.h"
#include "game/sim/ground.h"
#include "tools/mkdata/tracks.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

// The engine's memory as the program has it; whatever a case leaves (an assertion may end it
// early) is given back as the engine's exit does, so the next case starts afresh.
struct DemoGround : ::testing::Test {
  void SetUp() override { memInit(); }
  void TearDown() override {
    SurfaceGridFree();
    worldFree();
    memFreeAll();
  }
};

TEST_F(DemoGround, TheRaceReaderFindsEveryGroundTriangle) {
  auto plans = mkdata::demoTracks();
  for (size_t t : {size_t(0), size_t(4), size_t(6)}) {
    datakit::TrackBuild b = datakit::buildTrack(plans[t]);
    const auto& plc = b.files.at("PLC");
    const auto& mb = b.files.at("MSH");
    std::vector<uint32_t> msh(mb.size() / 4);
    std::memcpy(msh.data(), mb.data(), msh.size() * 4);
    ASSERT_NE(worldInit(), nullptr);
    ASSERT_EQ(worldCreateGrid(51200, 51200, 1500), 0);
    uint32_t count = u32(plc, 0);
    std::vector<ObjectHandle> handles(count);
    for (uint32_t i = 0; i < count; ++i) {
      size_t o = 4 + 20 * size_t(i);
      uint32_t kind = u32(plc, o + 4) & 4095;
      if (kind >= 100) continue;  // the level's first pass: these come first in the pool
      ObjectHandle& h = handles[i];
      h.x = int32_t(u32(plc, o + 8)) + 25600;
      h.y = int32_t(u32(plc, o + 12));
      h.z = int32_t(u32(plc, o + 16)) + 25600;
      ASSERT_EQ(QU_CREATEOBJECT(&h, msh.data() + u32(plc, o), 0, int32_t(kind), 0, -1, 0), 0);
      ASSERT_EQ(h.object, &worldObjectPool[i]) << "road pieces lead the file: slot = placement";
    }
    {
      std::ofstream f("track.srf", std::ios::binary);
      f.write(reinterpret_cast<const char*>(b.files.at("SRF").data()), std::streamsize(b.files.at("SRF").size()));
    }
    ASSERT_EQ(SurfaceGridLoad("track.srf", worldObjectPool), 1) << plans[t].name;
    size_t wrong = 0, total = 0;
    for (const auto& g : b.model.ground) {
      if (!g.inGrid) continue;
      int32_t x = int32_t((g.x[0] + g.x[1] + g.x[2]) / 3) + 25600, z = int32_t((g.z[0] + g.z[1] + g.z[2]) / 3) + 25600;
      int32_t y = int32_t((g.h[0] + g.h[1] + g.h[2]) / 3) + 20;
      GroundHit* hit = SurfaceHeightAt(x, y, z);
      ++total;
      // Overlapping skirts of neighbouring stretches may answer for each other; road never may.
      // Road and kerb find their own piece; a skirt may lie under a neighbour's kerb or skirt
      // (stretches meet at their medial line) but never over nothing.
      bool ok = g.code < 40 || g.code == 90 ? hit->code == g.code && hit->owner == &worldObjectPool[g.placement]
                                            : hit->code != -1;
      if (!ok && ++wrong < 5)
        ADD_FAILURE() << plans[t].name << ": placement " << g.placement << " code " << g.code << " found code " << hit->code;
    }
    EXPECT_EQ(wrong, 0u) << plans[t].name << " of " << total;
    SurfaceGridFree();
    worldFree();
  }
}

// A figure of eight climbing over itself: where the deck crosses the road below, a probe just
// above the deck finds the deck and one just above the road below finds that road.
TEST_F(DemoGround, AnOverpassPicksItsDeck) {
  datakit::TrackPlan t;
  t.name = "EIGHT";
  t.index = 1;
  for (int i = 0; i < 24; ++i) {
    const double a = 2 * datakit::kPi * i / 24 - datakit::kPi / 2;
    t.control.push_back({60 * std::sin(a), 30 * std::sin(2 * a), 320 * (1 + std::cos(a))});
  }
  t.sections = 64;
  t.overpasses = {{14, 18, 0}};
  datakit::TrackBuild b = datakit::buildTrack(t);
  const auto& plc = b.files.at("PLC");
  const auto& mb = b.files.at("MSH");
  std::vector<uint32_t> msh(mb.size() / 4);
  std::memcpy(msh.data(), mb.data(), msh.size() * 4);
  ASSERT_NE(worldInit(), nullptr);
  ASSERT_EQ(worldCreateGrid(51200, 51200, 1500), 0);
  const uint32_t count = u32(plc, 0);
  std::vector<ObjectHandle> handles(count);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t o = 4 + 20 * size_t(i);
    const uint32_t kind = u32(plc, o + 4) & 4095;
    if (kind >= 100) continue;
    ObjectHandle& h = handles[i];
    h.x = int32_t(u32(plc, o + 8)) + 25600;
    h.y = int32_t(u32(plc, o + 12));
    h.z = int32_t(u32(plc, o + 16)) + 25600;
    ASSERT_EQ(QU_CREATEOBJECT(&h, msh.data() + u32(plc, o), 0, int32_t(kind), 0, -1, 0), 0);
  }
  {
    std::ofstream f("eight.srf", std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.files.at("SRF").data()), std::streamsize(b.files.at("SRF").size()));
  }
  ASSERT_EQ(SurfaceGridLoad("eight.srf", worldObjectPool), 1);
  // The lower stretch's section nearest the deck's middle.
  const auto& m = b.model;
  const auto& deck = m.sections[16];
  int below = -1;
  double best = 1e18;
  for (int s = 30; s < 64; ++s) {
    const double d = std::hypot(m.sections[size_t(s)].x - deck.x, m.sections[size_t(s)].z - deck.z);
    if (d < best) best = d, below = s;
  }
  ASSERT_GE(below, 0);
  const auto& low = m.sections[size_t(below)];
  const int32_t x = int32_t(low.x) + 25600, z = int32_t(low.z) + 25600;
  auto ownerSection = [&](const GroundHit* hit) {
    for (int s = 0; s < 64; ++s)
      if (hit->owner == &worldObjectPool[m.sections[size_t(s)].marker]) return s;
    return -1;
  };
  GroundHit* top = SurfaceHeightAt(x, int32_t(deck.h) + 20, z);
  const int topSection = ownerSection(top);
  EXPECT_GE(topSection, 14);
  EXPECT_LE(topSection, 18);
  GroundHit* under = SurfaceHeightAt(x, int32_t(low.h) + 20, z);
  EXPECT_LE(std::abs(ownerSection(under) - below), 1);
  EXPECT_LT(under->code, 40);
  SurfaceGridFree();
  worldFree();
}

}  // namespace
