// The track generator on small fixture tracks: the walk the loader runs gives the sections the
// description asked for, the ground grid finds every ground triangle, the gates lie on the road,
// every mesh passes the engine's check, two builds are identical, and bad descriptions are
// refused with the track and the place named.
#include <gtest/gtest.h>

#include <cmath>

#include "datakit/carset.h"
#include "datakit/maths.h"
#include "tests/support/srf_query.h"
#include "datakit/track.h"
#include "engine/world/world.h"

namespace {

uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

datakit::TrackPlan oval() {
  datakit::TrackPlan t;
  t.name = "OVAL";
  t.index = 0;
  for (int i = 0; i < 10; ++i) {
    double a = 2 * datakit::kPi * i / 10;
    t.control.push_back({40 * std::cos(a), 22 * std::sin(a), 40 + 30 * std::sin(2 * a)});
  }
  t.sections = 40;
  t.seed = 3;
  return t;
}

datakit::TrackPlan forked() {
  datakit::TrackPlan t = oval();
  t.name = "FORK";
  t.sections = 60;
  t.forks = {{10, 6, -1}, {35, 5, 1, false}};
  t.bridges = {25};
  t.surfaces = {{20, 30, 6}};
  return t;
}

// A figure of eight whose first lobe climbs over the second where they cross.
datakit::TrackPlan eight() {
  datakit::TrackPlan t;
  t.name = "EIGHT";
  t.index = 1;
  const int n = 24;
  for (int i = 0; i < n; ++i) {
    double a = 2 * datakit::kPi * i / n - datakit::kPi / 2;
    t.control.push_back({60 * std::sin(a), 30 * std::sin(2 * a), 320 * (1 + std::cos(a))});
  }
  t.sections = 64;
  t.overpasses = {{14, 18, 0}};
  t.seed = 5;
  return t;
}

std::vector<uint32_t> words(const std::vector<uint8_t>& b) {
  std::vector<uint32_t> w(b.size() / 4);
  for (size_t i = 0; i < w.size(); ++i) w[i] = u32(b, 4 * i);
  return w;
}

TEST(TrackGenerator, TheWalkGivesTheSectionsAsked) {
  for (const datakit::TrackPlan& plan : {oval(), forked()}) {
    datakit::TrackBuild b = datakit::buildTrack(plan);
    ASSERT_EQ(int(b.model.sections.size()), plan.sections) << plan.name;
    datakit::WalkResult w = datakit::walkSections(b.files["PLC"], b.files["MSH"]);
    ASSERT_TRUE(w.error.empty()) << w.error;
    ASSERT_EQ(int(w.markers.size()), plan.sections) << plan.name;
    for (size_t s = 0; s < w.markers.size(); ++s) EXPECT_EQ(w.markers[s], b.model.sections[s].marker) << s;
  }
  datakit::TrackBuild f = datakit::buildTrack(forked());
  // The walked fork: sections 10..15 have partners, the first being the fork piece itself.
  EXPECT_EQ(f.model.sections[10].alt, f.model.sections[10].marker);
  for (int s = 11; s <= 15; ++s) EXPECT_GE(f.model.sections[size_t(s)].alt, 0) << s;
  EXPECT_EQ(f.model.sections[16].alt, -1);
  EXPECT_EQ(f.model.sections[36].alt, -1);  // the other fork's branch has no sections
  // The fork piece's gate is split, the second branch on p1's side.
  for (const auto& g : f.model.gates)
    if (g.placement == f.model.sections[10].marker) {
      EXPECT_EQ(g.lane, 1);
    }
}

TEST(TrackGenerator, FilesHaveTheirSizesAndMeshesPassTheEngineCheck) {
  datakit::TrackBuild b = datakit::buildTrack(forked());
  auto& files = b.files;
  uint32_t count = u32(files["PLC"], 0);
  EXPECT_EQ(files["PLC"].size(), 4 + 20 * size_t(count));
  EXPECT_EQ(files["TRI"].size(), 4 + 500 * size_t(count));
  EXPECT_GE(files["POS"].size(), 4 * size_t(count));
  EXPECT_EQ(files["TEX"].size(), 16u * 65536u);
  EXPECT_EQ(files["COL"].size(), 776u);
  for (const char* t : {"SHD", "TAB", "PAN"}) EXPECT_EQ(files[t].size(), 65536u) << t;
  std::vector<uint32_t> msh = words(files["MSH"]);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = u32(files["PLC"], 4 + 20 * size_t(i));
    ASSERT_EQ(meshFileCheck(msh.data(), msh.size(), off), 1) << "placement " << i;
    uint32_t kind = u32(files["PLC"], 8 + 20 * size_t(i)) & 4095;
    if (kind > 50) continue;
    // Road meshes hold 44-byte triangles only, with codes of road, kerb, skirt or barrier.
    uint32_t nv = msh[off], np = msh[off + 1];
    for (uint32_t p = 0; p < np; ++p) {
      uint32_t w0 = msh[off + 2 + 3 * nv + 11 * p];
      EXPECT_EQ(w0 & 0xFF, 17u);
      int code = int16_t(w0 >> 16);
      EXPECT_TRUE(code < 30 || code == 90 || (code >= 40 && code < 80) || (code >= 95 && code <= 99)) << code;
      EXPECT_NE(code, 9);
    }
  }
  EXPECT_GT(b.model.objectsLeft, 0);
}

TEST(TrackGenerator, EveryGroundTriangleIsFoundInTheGridAndBarriersAreNot) {
  datakit::TrackBuild b = datakit::buildTrack(forked());
  const auto& srf = b.files["SRF"];
  std::vector<qxtest::SrfHit> hits;
  std::vector<uint32_t> msh = words(b.files["MSH"]);
  size_t checked = 0;
  for (const auto& g : b.model.ground) {
    double cx = (g.x[0] + g.x[1] + g.x[2]) / 3 + 25600, cz = (g.z[0] + g.z[1] + g.z[2]) / 3 + 25600;
    ASSERT_TRUE(qxtest::srfQuery(srf, int32_t(cx), int32_t(cz), hits));
    bool own = false;
    for (const auto& h : hits) {
      if (int(h.ownerSlot) != g.placement) continue;
      uint32_t off = u32(b.files["PLC"], 4 + 20 * size_t(h.ownerSlot));
      int code = int16_t(msh[off + h.primitiveWord] >> 16);
      own = own || code == g.code;
    }
    if (g.inGrid) {
      EXPECT_TRUE(own) << "placement " << g.placement << " code " << g.code;
      ++checked;
    } else {
      // Out of the grid: barriers (code 95) and the ground curtains under skirt edges (skirt
      // codes), both walls standing upright.
      EXPECT_TRUE(g.code == 95 || (g.code >= 40 && g.code <= 79)) << g.code;
      const double flat = (g.x[1] - g.x[0]) * (g.z[2] - g.z[0]) - (g.z[1] - g.z[0]) * (g.x[2] - g.x[0]);
      EXPECT_LT(std::abs(flat), 4.0) << "placement " << g.placement << " code " << g.code;
    }
  }
  EXPECT_GT(checked, 500u);
}

TEST(TrackGenerator, TwoBuildsAreByteIdentical) {
  datakit::TrackBuild a = datakit::buildTrack(forked()), b = datakit::buildTrack(forked());
  ASSERT_EQ(a.files.size(), b.files.size());
  for (const auto& [ext, bytes] : a.files) EXPECT_TRUE(bytes == b.files[ext]) << ext;
  datakit::CarSet c1 = datakit::buildCarSet(), c2 = datakit::buildCarSet();
  for (const auto& [ext, bytes] : c1.files) EXPECT_TRUE(bytes == c2.files[ext]) << ext;
}

// A conifer track's tree (cell 12, drawn keyed on colour 0): a spruce narrower than its cell,
// the cell's lower corners clear beside its lowest boughs, a thin trunk under them, and its
// tiers' hems where the outline steps in by three texels or more within two rows.
TEST(TrackGenerator, TheConiferIsASpruceOnItsTrunk) {
  const datakit::TrackBuild b = datakit::buildTrack(oval());  // track 0: conifers
  const std::vector<uint8_t>& tex = b.files.at("TEX");
  ASSERT_GE(tex.size(), 65536u);
  auto texel = [&](int x, int y) { return tex[size_t(3 * 64 + y) * 256 + size_t(x)]; };  // cell 12: row 3, column 0
  std::vector<int> half(64, -1);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (texel(x, y)) half[size_t(y)] = std::max(half[size_t(y)], std::abs(x - 32) + (x < 32));
  int widest = 0, hems = 0;
  for (int y = 0; y < 56; ++y) widest = std::max(widest, half[size_t(y)]);
  for (int y = 2; y < 56; ++y) hems += half[size_t(y)] >= 0 && half[size_t(y)] <= half[size_t(y - 2)] - 3;
  EXPECT_GT(widest, 12);
  EXPECT_LE(widest, 26) << "boughs narrower than the cell";
  for (int y = 58; y < 64; ++y) EXPECT_LE(half[size_t(y)], 3) << "the trunk at row " << y;
  EXPECT_GT(half[63], 0) << "a trunk down to the cell's foot";
  EXPECT_GE(hems, 3) << "tiers of boughs";
}

TEST(TrackGenerator, BadDescriptionsAreRefusedNamingTrackAndPlace) {
  struct Case {
    const char* what;
    void (*edit)(datakit::TrackPlan&);
    const char* expect;
  };
  const Case cases[] = {
      {"narrow", [](datakit::TrackPlan& t) { t.width = 300; }, "FORK: road: width 300"},
      {"tight", [](datakit::TrackPlan& t) { t.control[3].x += 30; t.control[3].z -= 15; }, "radius 300"},
      {"two walked forks", [](datakit::TrackPlan& t) { t.forks[1].walked = true; }, "FORK: forks:"},
      {"overlap", [](datakit::TrackPlan& t) { t.forks[1].section = 14; }, "FORK: fork at section 14"},
      {"verge code", [](datakit::TrackPlan& t) { t.verge = 90; }, "FORK: verge"},
      {"past the lap", [](datakit::TrackPlan& t) { t.forks[1].section = 56; }, "the branch runs past the lap"},
      {"steep", [](datakit::TrackPlan& t) { t.control[2].h = 1200; }, "FORK: section"},
      {"short group", [](datakit::TrackPlan& t) { t.groups = {{20, 24, 1}}; }, "FORK: visibility group at section 20"},
      {"group 16", [](datakit::TrackPlan& t) { t.groups = {{20, 30, 16}}; }, "group outside 1..15"},
      {"groups overlap", [](datakit::TrackPlan& t) { t.groups = {{20, 30, 1}, {28, 40, 2}}; }, "overlaps another group"},
      {"camera under the road", [](datakit::TrackPlan& t) { t.tvCameras = {{25600, -3000, 25600, 0.8, 1.0}}; },
       "FORK: TV camera 0: stands less than 100 above the road"},
      {"groups adjacent", [](datakit::TrackPlan& t) { t.groups = {{20, 27, 1}, {29, 36, 2}}; }, "less than 1000 of road"},
      {"group past the lap", [](datakit::TrackPlan& t) { t.groups = {{50, 65, 1}}; }, "FORK: visibility group at section 50"},
      {"bridge past the lap", [](datakit::TrackPlan& t) { t.bridges = {70}; }, "FORK: bridge at 70: outside the lap"},
      {"zones on a short lap", [](datakit::TrackPlan& t) { t.sections = 10; t.forks.clear(); t.zones = {300}; }, "FORK: zones:"},
      {"emitters on a short lap", [](datakit::TrackPlan& t) { t.sections = 14; t.forks.clear(); t.emitters = {350}; }, "FORK: emitters:"},
      {"tile outside the pages", [](datakit::TrackPlan& t) { t.tfxTiles = {-3}; }, "FORK: tfx tile -3"},
  };
  for (const Case& c : cases) {
    datakit::TrackPlan t = forked();
    c.edit(t);
    try {
      datakit::buildTrack(t);
      ADD_FAILURE() << c.what << " was not refused";
    } catch (const datakit::TrackRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

TEST(CarSet, ModelsKeepTheirLimits) {
  datakit::CarSet set = datakit::buildCarSet();
  ASSERT_EQ(set.models.size(), 11u);
  std::vector<uint32_t> msh = words(set.files["MSH"]);
  uint32_t count = u32(set.files["PLC"], 0);
  EXPECT_EQ(count, 55u);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t off = u32(set.files["PLC"], 4 + 20 * size_t(i));
    ASSERT_EQ(meshFileCheck(msh.data(), msh.size(), off), 1) << i;
    uint32_t kind = u32(set.files["PLC"], 8 + 20 * size_t(i));
    EXPECT_EQ(kind, 10 * (i / 5) + i % 5) << "kind 10 m is the body, 10 m + 1 + w its wheels";
  }
  for (const auto& m : set.models) {
    EXPECT_LE(m.bodyWords, 2000);
    for (int w : m.wheelWords) EXPECT_LE(w, 520);
    // About 4.6 m by 2 m at 21.76 units to the metre.
    EXPECT_GE(m.minX, -51);
    EXPECT_LE(m.maxX, 51);
    EXPECT_GE(m.minZ, -24);
    EXPECT_LE(m.maxZ, 24);
    EXPECT_GE(m.minY, -52);
    EXPECT_EQ(m.maxY, 0);  // the lowest vertex stands on y 0 (y down)
  }
  EXPECT_EQ(set.files["TEX"].size(), 6u * 65536u);
}

// The race flashes the police car's roof lights at (0, -25, +-12) of its body mesh: there the
// body's top face must stand at y -25 (the lights' bar), not above them (a roof the lights would
// shine from under) nor far below (lights floating over the car).
TEST(CarSet, ThePoliceLightsSitOnTheRoofBar) {
  datakit::CarSet set = datakit::buildCarSet();
  std::vector<uint32_t> msh = words(set.files["MSH"]);
  const std::vector<uint8_t>& plc = set.files["PLC"];
  const uint32_t body = u32(plc, 4 + 20 * 15);  // model 3's body: placement 5 x 3
  ASSERT_EQ(u32(plc, 8 + 20 * 15), 30u);
  ASSERT_EQ(meshFileCheck(msh.data(), msh.size(), body), 1);
  const uint32_t* m = msh.data() + body;
  const uint32_t nv = m[0], np = m[1];
  auto vert = [&](uint32_t i, int k) { return double(int32_t(m[2 + 3 * i + uint32_t(k)])); };
  for (double z : {-12.0, 12.0}) {
    // The highest face over (0, z): y points down, so the least y.
    double top = 1e9;
    const uint32_t* rec = m + 2 + 3 * nv;
    for (uint32_t p = 0; p < np; ++p, rec += 11) {
      ASSERT_EQ(rec[0] & 0xFF, 17u);
      double x[3], y[3], zz[3];
      for (int k = 0; k < 3; ++k) x[k] = vert(rec[1 + k], 0), y[k] = vert(rec[1 + k], 1), zz[k] = vert(rec[1 + k], 2);
      const double d = (x[1] - x[0]) * (zz[2] - zz[0]) - (x[2] - x[0]) * (zz[1] - zz[0]);
      if (std::abs(d) < 1e-9) continue;  // an upright face
      const double u = ((0 - x[0]) * (zz[2] - zz[0]) - (x[2] - x[0]) * (z - zz[0])) / d;
      const double v = ((x[1] - x[0]) * (z - zz[0]) - (0 - x[0]) * (zz[1] - zz[0])) / d;
      if (u < 0 || v < 0 || u + v > 1) continue;
      top = std::min(top, y[0] + u * (y[1] - y[0]) + v * (y[2] - y[0]));
    }
    EXPECT_NEAR(top, -25, 1.0) << "over the light at z " << z;
  }
}

}  // namespace

namespace {

// An overpass: the eight's crossing is built, the deck stands high enough over the road below,
// both are in the grid where they cross, and a deck too low is refused with its place.
TEST(TrackGenerator, AnOverpassCrossesTheRoadBelow) {
  datakit::TrackBuild b = datakit::buildTrack(eight());
  const auto& m = b.model;
  ASSERT_EQ(int(m.sections.size()), 64);
  // The deck's sections and the stretch it crosses: the nearest pair of distant sections.
  double best = 1e18;
  int deck = -1, below = -1;
  for (int i = 0; i < 64; ++i)
    for (int j = 0; j < 64; ++j) {
      const int apart = std::min(std::abs(i - j), 64 - std::abs(i - j));
      if (apart < 10) continue;
      const double d = std::hypot(m.sections[size_t(i)].x - m.sections[size_t(j)].x, m.sections[size_t(i)].z - m.sections[size_t(j)].z);
      if (d < best && m.sections[size_t(i)].h > m.sections[size_t(j)].h) best = d, deck = i, below = j;
    }
  ASSERT_GE(deck, 0);
  EXPECT_LT(best, 400);
  EXPECT_GE(m.sections[size_t(deck)].h - m.sections[size_t(below)].h, 350 + 100);
  std::vector<qxtest::SrfHit> hits;
  const int32_t x = int32_t(m.sections[size_t(below)].x) + 25600, z = int32_t(m.sections[size_t(below)].z) + 25600;
  ASSERT_TRUE(qxtest::srfQuery(b.files.at("SRF"), x, z, hits));
  bool onDeck = false, onRoad = false;
  for (const auto& h : hits) {
    onDeck = onDeck || int(h.ownerSlot) == m.sections[size_t(deck)].marker || int(h.ownerSlot) == m.sections[size_t((deck + 63) % 64)].marker ||
             int(h.ownerSlot) == m.sections[size_t((deck + 1) % 64)].marker;
    onRoad = onRoad || int(h.ownerSlot) == m.sections[size_t(below)].marker || int(h.ownerSlot) == m.sections[size_t((below + 63) % 64)].marker;
  }
  EXPECT_TRUE(onDeck);
  EXPECT_TRUE(onRoad);

  datakit::TrackPlan low = eight();
  for (auto& c : low.control) c.h *= 0.5;
  try {
    datakit::buildTrack(low);
    ADD_FAILURE() << "a low overpass was built";
  } catch (const datakit::TrackRefused& e) {
    EXPECT_NE(std::string(e.what()).find("EIGHT: section"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("an overpass"), std::string::npos) << e.what();
  }
  datakit::TrackPlan flat = eight();
  flat.overpasses.clear();
  try {
    datakit::buildTrack(flat);
    ADD_FAILURE() << "a crossing without a bridge was built";
  } catch (const datakit::TrackRefused& e) {
    EXPECT_NE(std::string(e.what()).find("crosses itself without a bridge"), std::string::npos) << e.what();
  }
}

}  // namespace
