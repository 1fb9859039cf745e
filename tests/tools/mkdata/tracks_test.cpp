// The seven demo tracks through the same checks as the fixture tracks: the walk, the budget, the
// ground grid, the engine's mesh check, the hard-wired sections the race relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "tests/support/srf_query.h"
#include "datakit/track.h"
#include "engine/world/world.h"
#include "tools/mkdata/tracks.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

// Every primitive record of every placement's mesh: fn(placement, placement record offset, mesh
// word offset, record word offset, type).
template <typename Fn>
void forEachPrimitive(const std::vector<uint8_t>& plc, const std::vector<uint8_t>& mb, Fn fn) {
  const uint32_t count = u32(plc, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t r = 4 + 20 * size_t(i);
    const size_t w = u32(plc, r);
    const uint32_t nv = u32(mb, 4 * w), np = u32(mb, 4 * w + 4);
    size_t at = w + 2 + 3 * size_t(nv);
    for (uint32_t q = 0; q < np; ++q) {
      const int type = int8_t(mb[4 * at]);
      const int bytes = meshRecordBytes(type);
      if (bytes == 0) break;
      fn(i, r, w, at, type);
      at += size_t(bytes) / 4;
    }
  }
}

class DemoTracks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const auto& s : mkdata::demoTracks()) builds().push_back(datakit::buildTrack(s));
  }
  static std::vector<datakit::TrackBuild>& builds() {
    static std::vector<datakit::TrackBuild> b;
    return b;
  }
};

TEST_F(DemoTracks, SectionCountsForksAndBudget) {
  const int minimum[7] = {180, 130, 181, 197, 187, 149, 201};
  // A second branch stands beside these sections (the race's hard-wired tables name them).
  const std::vector<int> beside[7] = {{157, 161}, {114, 123}, {179, 180}, {}, {52, 55}, {84}, {194, 197}};
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const datakit::TrackModel& m = builds()[t].model;
    EXPECT_GE(int(m.sections.size()), minimum[t]) << plans[t].name;
    EXPECT_GE(m.objectsLeft, 0) << plans[t].name;
    for (int s : beside[t]) EXPECT_GE(m.sections[size_t(s)].alt, 0) << plans[t].name << " section " << s;
    datakit::WalkResult w = datakit::walkSections(builds()[t].files.at("PLC"), builds()[t].files.at("MSH"));
    EXPECT_TRUE(w.error.empty()) << plans[t].name << ": " << w.error;
    EXPECT_EQ(w.markers.size(), m.sections.size()) << plans[t].name;
    // Every lap's walk takes a fork: its second branch stands beside a run of sections, as
    // the loader's walk finds it.
    int besideRun = 0;
    for (size_t s = 0; s < w.alternatives.size(); ++s) besideRun += w.alternatives[s] >= 0;
    EXPECT_GE(besideRun, 3) << plans[t].name;
    // Sign codes never say "wrong way"; slope codes stay in 0..20.
    for (const auto& s : m.sections) {
      EXPECT_NE(s.sign, 16);
      EXPECT_LE(s.slope, 20);
    }
  }
  // Track 0: the wet stretch and the kind-50 bridge between markers 93 and 94.
  const auto& c = builds()[0].model;
  for (int s = 46; s <= 119; ++s) EXPECT_EQ(c.sections[size_t(s)].code % 10, 6) << s;
  EXPECT_EQ(c.sections[94].marker, c.sections[93].marker + 2);
  EXPECT_EQ(u32(builds()[0].files.at("PLC"), 8 + 20 * size_t(c.sections[93].marker + 1)) & 4095, 50u);
}

// What the race picture reads of the markers' type words: visibility groups, slope codes for the
// chase camera and road signs, each present somewhere and as the type word carries it.
TEST_F(DemoTracks, MarkersCarryGroupsSlopesAndSigns) {
  auto plans = mkdata::demoTracks();
  std::set<int> signsSeen;
  int slopedTracks = 0;
  for (size_t t = 0; t < 7; ++t) {
    const datakit::TrackModel& m = builds()[t].model;
    const auto& plc = builds()[t].files.at("PLC");
    std::set<int> groups;
    int sloped = 0, signed_ = 0;
    for (const auto& s : m.sections) {
      const uint32_t type = u32(plc, 8 + 20 * size_t(s.marker));
      EXPECT_EQ(int((type >> 12) & 15), s.group) << plans[t].name;
      EXPECT_EQ(int((type >> 16) & 255), s.slope) << plans[t].name;
      EXPECT_EQ(int(type >> 24), s.sign) << plans[t].name;
      groups.insert(s.group);
      sloped += s.slope > 0;
      signed_ += s.sign > 0;
      if (s.sign) signsSeen.insert(s.sign);
    }
    EXPECT_EQ(groups, (std::set<int>{0, 1, 2})) << plans[t].name;
    EXPECT_GE(signed_, 5) << plans[t].name;
    slopedTracks += sloped >= 10;
  }
  EXPECT_GE(slopedTracks, 5);  // the flat city and the beach may go without
  for (int code = 1; code <= 15; ++code) EXPECT_TRUE(signsSeen.count(code)) << "sign " << code;
  // Out along the beach and back: a group on the way back would be in sight of one on the way out.
  datakit::TrackPlan carib = plans[2];
  carib.groups = {{20, 34, 1}, {110, 124, 2}};
  try {
    datakit::buildTrack(carib);
    ADD_FAILURE() << "groups in sight of each other were not refused";
  } catch (const datakit::TrackRefused& e) {
    EXPECT_NE(std::string(e.what()).find("within 900 of group"),
              std::string::npos) << e.what();
  }
}

// The race's three TV cameras per track look at road: where each view axis meets the road's
// height lies near the centre line, below the camera.
TEST_F(DemoTracks, EveryTvCameraLooksAtRoad) {
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const auto& views = builds()[t].model.tvViews;
    ASSERT_EQ(views.size(), 3u) << plans[t].name;
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_LE(views[k].offCentre, plans[t].width / 4.0) << plans[t].name << " camera " << k;
      EXPECT_GE(plans[t].tvCameras[k].y - views[k].h, 100) << plans[t].name << " camera " << k;
    }
  }
  // The beach's cameras stand low: its road lies well below them.
  for (const auto& v : builds()[2].model.tvViews) EXPECT_LT(v.h, -1000);
}

TEST_F(DemoTracks, MeshesPassTheEngineCheckAndRoadIsInTheGrid) {
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const auto& files = builds()[t].files;
    const auto& plc = files.at("PLC");
    const auto& mb = files.at("MSH");
    std::vector<uint32_t> msh(mb.size() / 4);
    for (size_t i = 0; i < msh.size(); ++i) msh[i] = u32(mb, 4 * i);
    uint32_t count = u32(plc, 0);
    for (uint32_t i = 0; i < count; ++i)
      ASSERT_EQ(meshFileCheck(msh.data(), msh.size(), u32(plc, 4 + 20 * size_t(i))), 1) << plans[t].name << " " << i;
    std::vector<qxtest::SrfHit> hits;
    size_t missing = 0;
    for (const auto& g : builds()[t].model.ground) {
      if (!g.inGrid) continue;
      int32_t x = int32_t((g.x[0] + g.x[1] + g.x[2]) / 3) + 25600, z = int32_t((g.z[0] + g.z[1] + g.z[2]) / 3) + 25600;
      ASSERT_TRUE(qxtest::srfQuery(files.at("SRF"), x, z, hits));
      bool own = false;
      for (const auto& h : hits) own = own || int(h.ownerSlot) == g.placement;
      if (!own) {
        ++missing;
        ADD_FAILURE() << plans[t].name << " placement " << g.placement << " code " << g.code << " at " << x << "," << z
                      << " (" << g.x[0] << "," << g.z[0] << " " << g.x[1] << "," << g.z[1] << " " << g.x[2] << "," << g.z[2] << ")";
      }
    }
    EXPECT_EQ(missing, 0u) << plans[t].name;
  }
}

}  // namespace

namespace {

// Top-down: is the point on some ground triangle of the grid?
struct GroundIndex {
  static constexpr double kCell = 256;
  std::map<std::pair<int, int>, std::vector<const datakit::TrackModel::GroundTri*>> cells;
  explicit GroundIndex(const datakit::TrackModel& m) {
    for (const auto& g : m.ground) {
      if (!g.inGrid) continue;
      const double x0 = std::min({g.x[0], g.x[1], g.x[2]}), x1 = std::max({g.x[0], g.x[1], g.x[2]});
      const double z0 = std::min({g.z[0], g.z[1], g.z[2]}), z1 = std::max({g.z[0], g.z[1], g.z[2]});
      for (int cz = int(std::floor(z0 / kCell)); cz <= int(std::floor(z1 / kCell)); ++cz)
        for (int cx = int(std::floor(x0 / kCell)); cx <= int(std::floor(x1 / kCell)); ++cx) cells[{cx, cz}].push_back(&g);
    }
  }
  bool covered(double x, double z) const {
    auto it = cells.find({int(std::floor(x / kCell)), int(std::floor(z / kCell))});
    if (it == cells.end()) return false;
    for (const auto* g : it->second) {
      auto side = [&](int a, int b) { return (g->x[b] - g->x[a]) * (z - g->z[a]) - (g->z[b] - g->z[a]) * (x - g->x[a]); };
      const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
      if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0)) return true;
    }
    return false;
  }
  // The height of the ground triangle under the point, if one is.
  bool height(double x, double z, double* h) const {
    auto it = cells.find({int(std::floor(x / kCell)), int(std::floor(z / kCell))});
    if (it == cells.end()) return false;
    for (const auto* g : it->second) {
      const double d = (g->x[1] - g->x[0]) * (g->z[2] - g->z[0]) - (g->z[1] - g->z[0]) * (g->x[2] - g->x[0]);
      if (std::abs(d) < 1e-9) continue;
      const double u = ((x - g->x[0]) * (g->z[2] - g->z[0]) - (z - g->z[0]) * (g->x[2] - g->x[0])) / d;
      const double v = ((g->x[1] - g->x[0]) * (z - g->z[0]) - (g->z[1] - g->z[0]) * (x - g->x[0])) / d;
      if (u < 0 || v < 0 || u + v > 1) continue;
      *h = g->h[0] + u * (g->h[1] - g->h[0]) + v * (g->h[2] - g->h[0]);
      return true;
    }
    return false;
  }
};

}  // namespace

// Ground all round the road, forks included: within 1200 of every section (the chase camera's
// nearer ground) almost no point of the plan lies outside the grid's triangles. Slivers remain
// where two stretches' skirts meet between cross-sections in tight bends (at most a few hundred
// probes a track); a fork's branch whose skirts were cut short left thousands.
TEST_F(DemoTracks, GroundCoversTheRoadsSurroundings) {
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const datakit::TrackModel& m = builds()[t].model;
    GroundIndex index(m);
    int holes = 0, probes = 0;
    for (size_t s = 0; s < m.sections.size(); ++s)
      for (double dz = -1200; dz <= 1200; dz += 50)
        for (double dx = -1200; dx <= 1200; dx += 50) {
          if (dx * dx + dz * dz > 1200.0 * 1200.0) continue;
          ++probes;
          holes += !index.covered(m.sections[s].x + dx, m.sections[s].z + dz);
        }
    EXPECT_LT(holes * 400, probes) << plans[t].name << ": " << holes << " of " << probes << " probes find no ground";
  }
}

// Nothing but the road pieces lays a surface on the ground: the renderer sorts without a depth
// buffer, so a flat object a little above the ground (a lake laid over the verge) is drawn under
// the large ground triangles around it, or, pulled nearer as scenery objects are, over what
// stands in front of it; the TV cameras showed it as loose shards. Such water is the ground's own.
TEST_F(DemoTracks, NoSceneryObjectLiesFlatOnTheGround) {
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const auto& files = builds()[t].files;
    const auto& plc = files.at("PLC");
    const auto& mb = files.at("MSH");
    GroundIndex index(builds()[t].model);
    int decals = 0;
    forEachPrimitive(plc, mb, [&](uint32_t, size_t r, size_t w, size_t at, int type) {
      const uint32_t kind = u32(plc, r + 4) & 4095;
      if (kind <= 50) return;
      const double px = int32_t(u32(plc, r + 8)), py = int32_t(u32(plc, r + 12)), pz = int32_t(u32(plc, r + 16));
      auto vert = [&](uint32_t k, int c) { return double(int32_t(u32(mb, 4 * (w + 2 + 3 * size_t(k)) + 4 * size_t(c)))); };
      if (type == 15 || type == 20 || type == 28 || (type >= 17 && type <= 25)) {
        double x[3], y[3], z[3];
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = u32(mb, 4 * (at + 1 + size_t(k)));
          x[k] = px + vert(v, 0), y[k] = py - vert(v, 1), z[k] = pz + vert(v, 2);
        }
        const double ax = x[1] - x[0], ay = y[1] - y[0], az = z[1] - z[0];
        const double bx = x[2] - x[0], by = y[2] - y[0], bz = z[2] - z[0];
        const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        // Flat, and each corner just above the ground under it (a box's top stands higher).
        bool flat = std::abs(ny) > 0.9 * std::sqrt(nx * nx + ny * ny + nz * nz);
        for (int k = 0; k < 3 && flat; ++k) {
          double g = 0;
          flat = index.height(x[k], z[k], &g) && y[k] >= g - 2 && y[k] < g + 16;
        }
        decals += flat;
      }
    });
    EXPECT_EQ(decals, 0) << plans[t].name << ": " << decals << " triangles of scenery objects lie flat on the ground";
  }
}

// The board filters every track texture: a texture position at a cell's very edge reads half the
// next cell (the dark boxes once drawn round every tree, the seams across the road). Each
// textured triangle and sprite keeps to one 64-texel cell, from its first texel's centre to its
// last one's.
TEST_F(DemoTracks, FilteredTexturesKeepToTheirCells) {
  auto plans = mkdata::demoTracks();
  for (size_t t = 0; t < 7; ++t) {
    const auto& plc = builds()[t].files.at("PLC");
    const auto& mb = builds()[t].files.at("MSH");
    int outside = 0, textured = 0;
    std::string first;
    forEachPrimitive(plc, mb, [&](uint32_t i, size_t, size_t, size_t at, int type) {
      auto word = [&](int k) { return int32_t(u32(mb, 4 * (at + size_t(k)))); };
      std::vector<int32_t> s, u;
      if (type >= 17 && type <= 25) {
        for (int k = 0; k < 3; ++k) s.push_back(word(4 + 2 * k)), u.push_back(word(5 + 2 * k));
      } else if (type == 7 || type == 26 || type == 27) {
        s = {word(2), word(4)};
        u = {word(3), word(5)};
      }
      if (s.empty()) return;
      ++textured;
      auto keeps = [](const std::vector<int32_t>& c) {
        const int32_t cell = *std::min_element(c.begin(), c.end()) / (64 * 256);
        for (int32_t v : c)
          if (v < cell * 64 * 256 + 128 || v > cell * 64 * 256 + 63 * 256 + 128) return false;
        return true;
      };
      if ((!keeps(s) || !keeps(u)) && outside++ == 0)
        first = "placement " + std::to_string(i) + " type " + std::to_string(type);
    });
    EXPECT_GT(textured, 1000) << plans[t].name;
    EXPECT_EQ(outside, 0) << plans[t].name << ": " << outside << " primitives reach a cell's edge, the first " << first;
  }
}

// The tramway: on track 6's sections 194..200 rails stand more than 5 above the road under them
// (the race keeps a car's ground height there); the road before them is plain.
TEST_F(DemoTracks, JapanRailsStandOnTheirSections) {
  const datakit::TrackModel& m = builds()[6].model;
  auto railsOn = [&](int section) {
    std::vector<const datakit::TrackModel::GroundTri*> road;
    for (const auto& g : m.ground)
      if (g.inGrid && g.code < 40 && g.placement == m.sections[size_t(section)].marker) road.push_back(&g);
    for (const auto* a : road) {
      const double cx = (a->x[0] + a->x[1] + a->x[2]) / 3, cz = (a->z[0] + a->z[1] + a->z[2]) / 3;
      const double ch = (a->h[0] + a->h[1] + a->h[2]) / 3;
      for (const auto* b : road) {
        if (a == b) continue;
        auto side = [&](int i, int j) { return (b->x[j] - b->x[i]) * (cz - b->z[i]) - (b->z[j] - b->z[i]) * (cx - b->x[i]); };
        const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
        if (!((s0 > 0 && s1 > 0 && s2 > 0) || (s0 < 0 && s1 < 0 && s2 < 0))) continue;
        if (ch - std::max({b->h[0], b->h[1], b->h[2]}) > 5) return true;
      }
    }
    return false;
  };
  for (int s = 194; s <= 200; ++s) EXPECT_TRUE(railsOn(s)) << "section " << s;
  for (int s : {2, 100, 180, 193}) EXPECT_FALSE(railsOn(s)) << "section " << s;
}

// Skid marks and shadows are translucent triangles, half their colour over the road: colours 38,
// 42 and 92 draw in entries 229, 230 and 232, the shadows' 40 in 235. Over each road surface's
// texture (asphalt, concrete, cobbles, gravel: cells 0..3 of page 0; shadows also on the wet
// cell 4, where no marks are laid) each darkens nearly every texel and the surface as a whole
// by a fifth at least.
TEST_F(DemoTracks, MarksAndShadowsDarkenEveryRoad) {
  auto plans = mkdata::demoTracks();
  auto luma = [](const uint8_t* rgb) { return 0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]; };
  for (size_t t = 0; t < 7; ++t) {
    const std::vector<uint8_t>& col = builds()[t].files.at("COL");
    const std::vector<uint8_t>& tex = builds()[t].files.at("TEX");
    ASSERT_GE(col.size(), 8u + 768);
    ASSERT_GE(tex.size(), 65536u);
    const uint8_t* pal = col.data() + 8;
    for (int entry : {229, 230, 232, 235})
      for (int cell = 0; cell <= (entry == 235 ? 4 : 3); ++cell) {
        const int x0 = (cell % 4) * 64, y0 = ((cell % 16) / 4) * 64;
        double road = 0, marked = 0;
        int darker = 0;
        for (int y = y0; y < y0 + 64; ++y)
          for (int x = x0; x < x0 + 64; ++x) {
            const uint8_t* c = pal + 3 * tex[size_t(y) * 256 + x];
            const uint8_t* m = pal + 3 * entry;
            const uint8_t blend[3] = {uint8_t((c[0] + m[0]) / 2), uint8_t((c[1] + m[1]) / 2), uint8_t((c[2] + m[2]) / 2)};
            road += luma(c);
            marked += luma(blend);
            darker += luma(blend) < luma(c);
          }
        EXPECT_LT(marked, 0.8 * road) << plans[t].name << " entry " << entry << " on cell " << cell;
        EXPECT_GE(darker, 64 * 64 * 95 / 100) << plans[t].name << " entry " << entry << " on cell " << cell;
      }
  }
}
