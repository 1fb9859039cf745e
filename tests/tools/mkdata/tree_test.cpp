// The generated tree's pictures from the outside: the six intro clips each play 88 frames of
// 320 x 200 in one track's palette, together as long as the intro shows clips, and show that
// track's own colours and cars in their liveries; the turbo flame burns in the warm colours; the
// menu backdrop's sprites, through the menu palette and the blends the player gives their cells,
// show what they stand for at the sizes they are drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "engine/core/mem.h"
#include "game/frontend/cdp.h"
#include "game/frontend/script.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/intro_clips.h"
#include "tools/mkdata/level_scene.h"
#include "tools/mkdata/menu_flight.h"

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

class Tree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data = new qxtest::TempDir;
    std::string cmd = "'";
    cmd += qxtest::binDir() + "/mkdata' '" + data->path() + "' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  static void TearDownTestSuite() { delete data; }
  static qxtest::TempDir* data;
};
qxtest::TempDir* Tree::data = nullptr;

TEST_F(Tree, EachIntroClipShowsATrackAndItsCars) {
  std::vector<std::vector<uint8_t>> palettes;
  for (const auto& e : std::filesystem::recursive_directory_iterator(data->path()))
    if (std::string dir = e.path().parent_path().parent_path().filename().string();
        e.path().extension() == ".COL" && (dir == "LEVELS" || dir == "levels")) {
      const std::vector<uint8_t> col = slurp(e.path().string());
      if (col.size() == 776) palettes.emplace_back(col.begin() + 8, col.end());
    }
  ASSERT_EQ(palettes.size(), 7u);
  int clipFrames = 0;
  for (const char* name : {"vnt1", "vnt2", "skd3_0", "skd3_1", "skd3_2", "skd3_3"}) {
    const std::vector<uint8_t> clip = slurp(data->file(std::string("marvolin/data/") + name + ".cdp"));
    std::vector<uint8_t> picture(64000, 0);
    CdpPlayer p{};
    p.clip = clip.data(), p.clipBytes = clip.size(), p.picture = picture.data(), p.pictureBytes = picture.size();
    ASSERT_EQ(CdpOpen(&p), 1) << name;
    EXPECT_EQ(p.frameCount, 88) << name;
    clipFrames += p.frameCount;
    const std::vector<uint8_t> palette(p.palette, p.palette + 768);
    EXPECT_NE(std::find(palettes.begin(), palettes.end(), palette), palettes.end()) << name << " is in a track's palette";
    int mostCar = 0, leastTrack = 64000, frames = 0;
    for (int r = 1; r == 1;) {
      r = CdpDecodeFrame(&p);
      ++frames;
      int car = 0, track = 0;
      for (uint8_t v : picture) {
        car += v >= 17 && v <= 31;                // the liveries
        // The ground: the track's own ramps, and the shared greys its road and snow quantise to
        // in the 8-bit clip.
        track += !datakit::paletteIndexShared(v) || (v >= 1 && v <= 15) || (v >= 40 && v <= 63);
      }
      mostCar = std::max(mostCar, car), leastTrack = std::min(leastTrack, track);
    }
    EXPECT_EQ(frames, 88) << name;
    EXPECT_GT(mostCar, 400) << name << ": a car in its livery";
    EXPECT_GT(leastTrack, 64000 / 4) << name << ": the track's ground in every frame";
  }
  // The intro shows a clip frame every 347/145 ticks from tick 28.8 and fades the picture to white
  // from 1249.2 to 1278; clips that end sooner cut from a picture straight to white.
  EXPECT_GE(28.8 + clipFrames * 347.0 / 145.0, 1278.0) << clipFrames << " clip frames";
}

// The first clip flies down the road past the trees on its verges: the trees stand their own
// size beside it, so the road's right-hand kerb (its red, 215) stays in view in the lower right
// of every frame, not hidden under a tree drawn larger than the road around it.
TEST_F(Tree, TheFirstClipKeepsTheKerbBesideTheTreesInView) {
  const std::vector<uint8_t> clip = slurp(data->file("marvolin/data/vnt1.cdp"));
  std::vector<uint8_t> picture(64000, 0);
  CdpPlayer p{};
  p.clip = clip.data(), p.clipBytes = clip.size(), p.picture = picture.data(), p.pictureBytes = picture.size();
  ASSERT_EQ(CdpOpen(&p), 1);
  int least = 64000, frames = 0;
  for (int r = 1; r == 1; ++frames) {
    r = CdpDecodeFrame(&p);
    int kerb = 0;
    for (int y = 60; y < 200; ++y)
      for (int x = 200; x < 320; ++x) kerb += picture[size_t(y) * 320 + size_t(x)] == 215;
    least = std::min(least, kerb);
  }
  EXPECT_EQ(frames, 88);
  EXPECT_GT(least, 1500) << "pixels of the right-hand kerb in the frame that shows least of it";
}

// Where nothing is drawn the picture stays black: the view reaches past the ground, or past the
// cells the world pass gathers. No frame of any clip shows more than 1% of it, decoded as the
// intro plays them: one after another into one picture.
TEST_F(Tree, NoIntroClipFrameShowsUncoveredPicture) {
  std::vector<uint8_t> picture(64000, 0);
  for (const mkdata::IntroClip& c : mkdata::introClips()) {
    const std::vector<uint8_t> clip = slurp(mkdata::caseKeptPath(data->path(), c.path));
    CdpPlayer p{};
    p.clip = clip.data(), p.clipBytes = clip.size(), p.picture = picture.data(), p.pictureBytes = picture.size();
    ASSERT_EQ(CdpOpen(&p), 1) << c.path;
    bool black[256];
    for (int i = 0; i < 256; ++i) black[i] = (p.palette[3 * i] | p.palette[3 * i + 1] | p.palette[3 * i + 2]) == 0;
    int most = 0, worstFrame = 0;
    for (int r = 1, f = 0; r == 1; ++f) {
      r = CdpDecodeFrame(&p);
      const int n = int(std::count_if(picture.begin(), picture.end(), [&](uint8_t v) { return black[v]; }));
      if (n > most) most = n, worstFrame = f;
    }
    EXPECT_LE(most, 640) << c.path << ": frame " << worstFrame << " is " << most / 640.0 << "% black";
  }
}

namespace {

using P3 = std::array<double, 3>;

// A car's footprint: its centre, forward and sideways axes, and its box's extents along them.
struct Footprint {
  double x, z, ux, uz, vx, vz;
  mkdata::LevelScene::Box box;
  // The extent of the footprint's corners along the unit direction (dx, dz), as [lo, hi].
  std::array<double, 2> along(double dx, double dz) const {
    std::array<double, 2> r{1e30, -1e30};
    for (double a : {box.lo[0], box.hi[0]})
      for (double b : {box.lo[2], box.hi[2]}) {
        const double d = (x + ux * a + vx * b) * dx + (z + uz * a + vz * b) * dz;
        r[0] = std::min(r[0], d), r[1] = std::max(r[1], d);
      }
    return r;
  }
};

Footprint footprint(const mkdata::IntroCar& car, const mkdata::LevelScene::Box& box) {
  const double c = std::cos(car.heading), s = std::sin(car.heading);
  return {car.at[0], car.at[2], c, s, -s, c, box};
}

// The widest gap between two footprints along the four axes of theirs (negative: they overlap).
double gapBetween(const Footprint& a, const Footprint& b) {
  double gap = -1e30;
  for (const auto& axis : {std::array<double, 2>{a.ux, a.uz}, {a.vx, a.vz}, {b.ux, b.uz}, {b.vx, b.vz}}) {
    const auto p = a.along(axis[0], axis[1]), q = b.along(axis[0], axis[1]);
    gap = std::max(gap, std::max(q[0] - p[1], p[0] - q[1]));
  }
  return gap;
}

// How far a point is from a car's box.
double fromCar(const P3& eye, const mkdata::IntroCar& car, const mkdata::LevelScene::Box& box) {
  const double dx = eye[0] - car.at[0], dz = eye[2] - car.at[2], c = std::cos(car.heading), s = std::sin(car.heading);
  const P3 local{dx * c + dz * s, eye[1] - car.at[1], -dx * s + dz * c};
  double sum = 0;
  for (size_t a = 0; a < 3; ++a) {
    const double out = std::max({box.lo[a] - local[a], 0.0, local[a] - box.hi[a]});
    sum += out * out;
  }
  return std::sqrt(sum);
}

}  // namespace

// The clips' plan on their tracks: no car drives through another, and every camera stands clear
// of the scenery, the road and the cars (one against a post sees the post and little else).
TEST_F(Tree, TheIntroCamerasStandClearAndNoCarDrivesThroughAnother) {
  // Units: a car is about 100 long and 46 wide.
  constexpr double kCarGap = 40, kCameraToScenery = 200, kCameraToCar = 200;
  ASSERT_TRUE(mkdata::LevelScene::openBoard());
  for (size_t k = 0; k < mkdata::introClips().size(); ++k) {
    const mkdata::IntroClip& c = mkdata::introClips()[k];
    SCOPED_TRACE(c.path);
    mkdata::LevelScene scene;
    std::string error;
    ASSERT_TRUE(scene.load(data->path(), c.track, true, &error)) << error;
    const std::vector<mkdata::IntroFrame> frames = mkdata::introFrames(scene, k);
    ASSERT_EQ(frames.size(), size_t(mkdata::kIntroClipFrames));
    double leastGap = 1e30, leastScenery = 1e30, leastCar = 1e30;
    int gapFrame = 0, sceneryFrame = 0, carFrame = 0, sceneryKind = -1;
    for (size_t f = 0; f < frames.size(); ++f) {
      const mkdata::IntroFrame& frame = frames[f];
      for (size_t i = 0; i < frame.cars.size(); ++i) {
        const mkdata::LevelScene::Box box = scene.carBox(frame.cars[i].model);
        for (size_t j = i + 1; j < frame.cars.size(); ++j) {
          const double gap =
              gapBetween(footprint(frame.cars[i], box), footprint(frame.cars[j], scene.carBox(frame.cars[j].model)));
          if (gap < leastGap) leastGap = gap, gapFrame = int(f);
        }
        const double d = fromCar(frame.eye, frame.cars[i], box);
        if (d < leastCar) leastCar = d, carFrame = int(f);
      }
      const mkdata::LevelScene::Nearest n = scene.nearestSurface(frame.eye);
      if (n.distance < leastScenery) leastScenery = n.distance, sceneryFrame = int(f), sceneryKind = n.kind;
    }
    EXPECT_GE(leastGap, kCarGap) << "cars " << leastGap << " apart in frame " << gapFrame;
    EXPECT_GE(leastScenery, kCameraToScenery)
        << "the camera " << leastScenery << " from a placement of kind " << sceneryKind << " in frame " << sceneryFrame;
    EXPECT_GE(leastCar, kCameraToCar) << "the camera " << leastCar << " from a car in frame " << carFrame;
  }
  mkdata::LevelScene::closeBoard();
}

TEST_F(Tree, TheTurboFlameBurns) {
  // The turbo's flame frame (0, 148)-(33, 181) of the effect page: the warm ramp, colour 0 round it.
  const std::vector<uint8_t> page = slurp(data->file("GENERAL/DIVSPR.TFX"));
  ASSERT_EQ(page.size(), 65536u);
  int warm = 0, other = 0;
  for (int y = 148; y <= 181; ++y)
    for (int x = 0; x <= 33; ++x) {
      const uint8_t v = page[size_t(y) * 256 + size_t(x)];
      if (v == 0) continue;
      (v >= 32 && v <= 39 && v != 38 ? warm : other) += 1;
    }
  EXPECT_GT(warm, 500);
  EXPECT_EQ(other, 0);
}

// What a stack of sprite layers does to the picture at one point, per channel: out = k x in + w
// (the blends are affine in what lies under them; additive light is not clipped here).
struct Look {
  std::array<double, 3> k{1, 1, 1}, w{0, 0, 0};
  double opacity() const { return 1 - (k[0] + k[1] + k[2]) / 3; }
  // The colour the picture is blended toward, where the opacity is not 0.
  std::array<double, 3> toward() const {
    std::array<double, 3> c{};
    for (size_t i = 0; i < 3; ++i) c[i] = 1 - k[i] > 1e-6 ? w[i] / (1 - k[i]) : 0;
    return c;
  }
  bool shows() const { return opacity() > 0.02 || std::max({w[0], w[1], w[2]}) > 8; }
};
double spread(const std::array<double, 3>& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }
double mean(const std::array<double, 3>& c) { return (c[0] + c[1] + c[2]) / 3; }

// The converted definition of a drawn sprite layer: half sizes, texels (x 256), page, alpha, type.
using SpriteLayer = std::array<DrawWord, 9>;

// A kind's look over its square (the first layer's) at texel steps: each layer's texel through
// the palette and blended as the board blends that layer's type and alpha, index 0 keyed.
template <typename See>
void lookOver(const std::vector<SpriteLayer>& layers, const std::vector<uint8_t>& pages, const uint8_t* palette,
              See see) {
  const double half0 = double(layers[0][0]) / 256;
  double widest = 0;
  for (const SpriteLayer& d : layers) widest = std::max(widest, double(d[0]) / 256 / half0);
  constexpr int kSteps = 48;
  for (int sy = 0; sy < kSteps; ++sy)
    for (int sx = 0; sx < kSteps; ++sx) {
      const double u = widest * (2.0 * (sx + 0.5) / kSteps - 1), v = widest * (2.0 * (sy + 0.5) / kSteps - 1);
      Look look;
      for (const SpriteLayer& d : layers) {
        const double inLayer = half0 / (double(d[0]) / 256);
        const double lu = u * inLayer, lv = v * inLayer;
        if (std::abs(lu) >= 1 || std::abs(lv) >= 1) continue;
        const double s0 = double(d[2]) / 256, t0 = double(d[3]) / 256, s1 = double(d[4]) / 256, t1 = double(d[5]) / 256;
        const int s = int(s0 + (lu + 1) / 2 * (s1 - s0 + 1)), t = int(t0 + (lv + 1) / 2 * (t1 - t0 + 1));
        const uint8_t index = pages[size_t(d[6]) * 65536 + size_t(t) * 256 + size_t(s)];
        if (index == 0) continue;
        const double alpha = double(d[7] & 0xFF) / 255;
        for (size_t i = 0; i < 3; ++i) {
          const double c = palette[3 * size_t(index) + i];
          if (d[8] == DRAW_SPRITE) look.k[i] *= 1 - alpha, look.w[i] = look.w[i] * (1 - alpha) + c * alpha;
          else if (d[8] == DRAW_ADDITIVE_SPRITE) look.w[i] += c * alpha;
          else look.k[i] *= 1 - c / 255, look.w[i] *= 1 - c / 255;
        }
      }
      if (look.shows()) see(std::hypot(u, v), look);
    }
}

TEST_F(Tree, TheBackdropSpritesShowWhatTheyStandFor) {
  // The menus' palette and their 29 pages, loaded as the menu scene loads them.
  const std::vector<uint8_t> col = slurp(data->file("marvolin/data/menu.col"));
  ASSERT_EQ(col.size(), 776u);
  std::vector<uint8_t> pages;
  for (const char* f : {"marvolin/data/textures/CANADA.TEX", "CARS/CARS.TEX", "GENERAL/DIVSPR.TFX", "GENERAL/LIGHT.TFX",
                        "GENERAL/SMOKE.TFX", "GENERAL/SMOKE.TFX", "GENERAL/BOOM.TFX", "GENERAL/EXSMOKE.TFX"}) {
    const std::vector<uint8_t> b = slurp(data->file(f));
    ASSERT_FALSE(b.empty()) << f;
    pages.insert(pages.end(), b.begin(), b.end());
  }
  ASSERT_EQ(pages.size(), 29u * 65536);
  const std::vector<uint8_t> flight = slurp(data->file("marvolin/data/test.pfm"));
  if (!memGroupExists(MEM_DEFAULT_GROUP)) memInit();
  qxtest::OnExit freed([] {
    scriptFree();
    memFreeAll();
  });
  int32_t pageTable[30];
  for (int i = 0; i < 29; ++i) pageTable[i] = i;
  pageTable[29] = 0;
  static uint8_t shade[4], blend[4];
  const DrawWord tables[3] = {reinterpret_cast<DrawWord>(shade), reinterpret_cast<DrawWord>(blend), 0};
  ASSERT_EQ(scriptLoad(flight.data(), flight.size(), pageTable, 29, tables), mkdata::kMenuFlightFrames);

  // Every sprite drawn is one whole kind: its layers in order, at one place and one scale.
  const std::vector<mkdata::MenuSpriteKind> kinds = mkdata::menuSpriteKinds();
  std::vector<std::vector<SpriteLayer>> drawnLayers(kinds.size());
  std::vector<double> largestHalf(kinds.size(), 0);  // the first layer's half size in pixels
  auto same = [](const datakit::PfmSpriteDef& d, const DrawWord* c) {
    return c[0] == d.halfWidth * 256 && c[1] == d.halfHeight * 256 && c[2] == d.s0 * 256 && c[3] == d.t0 * 256 &&
           c[4] == d.s1 * 256 && c[5] == d.t1 * 256 && c[6] == d.page;
  };
  auto definition = [](const DrawWord* c) { return reinterpret_cast<const DrawWord*>(c[1]); };
  auto xScale = [](const DrawWord* c) { return reinterpret_cast<const DrawWord*>(c[2])[0]; };
  for (int f = 0; f < mkdata::kMenuFlightFrames; ++f) {
    DrawList l = scriptBuildFrame(f);
    ASSERT_NE(l, nullptr);
    std::vector<const DrawWord*> list;
    for (; *l; ++l) list.push_back(*l);
    for (size_t i = 0; i < list.size();) {
      const DrawWord t = list[i][0];
      if (t != DRAW_SPRITE && t != DRAW_ADDITIVE_SPRITE && t != DRAW_SHADOW_SPRITE) {
        ++i;
        continue;
      }
      size_t kind = kinds.size();
      for (size_t k = 0; k < kinds.size() && kind == kinds.size(); ++k) {
        const auto& layers = kinds[k].layers;
        bool whole = i + layers.size() <= list.size();
        for (size_t j = 0; j < layers.size() && whole; ++j) {
          const DrawWord* c = list[i + j];
          whole = (c[0] == DRAW_SPRITE || c[0] == DRAW_ADDITIVE_SPRITE || c[0] == DRAW_SHADOW_SPRITE) &&
                  same(layers[j], definition(c)) && c[3] == list[i][3] && c[4] == list[i][4] &&
                  xScale(c) == xScale(list[i]);
        }
        if (whole) kind = k;
      }
      ASSERT_LT(kind, kinds.size()) << "frame " << f << ": a sprite that is no whole kind";
      if (drawnLayers[kind].empty())
        for (size_t j = 0; j < kinds[kind].layers.size(); ++j) {
          SpriteLayer d;
          std::copy_n(definition(list[i + j]), 9, d.begin());
          drawnLayers[kind].push_back(d);
        }
      largestHalf[kind] =
          std::max(largestHalf[kind], double(kinds[kind].layers[0].halfWidth) * double(xScale(list[i]) >> 8) / 256);
      i += kinds[kind].layers.size();
    }
  }
  scriptFree();

  using R = mkdata::MenuSpriteRole;
  for (size_t k = 0; k < kinds.size(); ++k) {
    const R role = kinds[k].role;
    SCOPED_TRACE("sprite kind " + std::to_string(k));
    if (drawnLayers[k].empty()) {
      ADD_FAILURE() << "never drawn";
      continue;
    }
    int points = 0;
    double lit = 0, peakOpacity = 0, leastOpacity = 1, greyest = 0, lightest = 0, darkest = 1e9, brightest = 0;
    double shadowLight = 0, shadowTint = 0;
    std::array<double, 3> light{0, 0, 0};
    lookOver(drawnLayers[k], pages, col.data() + 8, [&](double r, const Look& look) {
      ++points;
      lit = std::max(lit, r);
      peakOpacity = std::max(peakOpacity, look.opacity());
      leastOpacity = std::min(leastOpacity, look.opacity());
      for (size_t i = 0; i < 3; ++i) light[i] += look.w[i];
      const auto toward = look.toward();
      greyest = std::max(greyest, spread(toward));
      lightest = std::max(lightest, std::max({toward[0], toward[1], toward[2]}));
      darkest = std::min(darkest, mean(toward));
      brightest = std::max(brightest, mean(toward));
      shadowLight = std::max(shadowLight, std::max({look.w[0], look.w[1], look.w[2]}));
      shadowTint = std::max(shadowTint, spread(look.k));
    });
    ASSERT_GT(points, 0);
    for (double& c : light) c /= points;
    const double litPixels = largestHalf[k] * lit;  // the lit radius on the screen, at its largest
    switch (role) {
      case R::kSmoke:
      case R::kDarkSmoke:
        // Translucent smoke: wherever it shows, the picture moves toward a grey (light, or dark for
        // the darker puff), never lit beyond it; dense enough to see, thin enough to see through.
        EXPECT_GT(leastOpacity, 0.0);
        EXPECT_LT(greyest, 32);
        EXPECT_LE(lightest, 256);
        if (role == R::kSmoke) EXPECT_GT(darkest, 150);
        else EXPECT_LT(brightest, 110);
        EXPECT_GT(peakOpacity, 0.4);
        EXPECT_LT(peakOpacity, 0.9);
        break;
      case R::kTreeShadow:
        EXPECT_LT(shadowLight, 1e-9) << "a shadow only darkens";
        EXPECT_LT(shadowTint, 0.06) << "and keeps the hue";
        break;
      case R::kBird: EXPECT_LT(brightest, 90); break;
      case R::kLamp:
      case R::kSparkle:
        // Lights add to the picture and hide nothing of it; none is a big glowing ball.
        EXPECT_LT(peakOpacity, 1e-9);
        EXPECT_LE(litPixels, role == R::kLamp ? 10 : 6);
        if (role == R::kLamp) {
          // Warm: red over green over blue.
          EXPECT_GT(light[0], light[1]);
          EXPECT_GT(light[1], light[2]);
          EXPECT_GT(light[0] - light[2], 50);
        } else {
          // White.
          EXPECT_LT(spread(light), 0.2 * std::max({light[0], light[1], light[2]}));
          EXPECT_GT(mean(light), 60);
        }
        break;
    }
  }
}

}  // namespace
