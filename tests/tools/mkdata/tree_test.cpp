// The generated tree's pictures from the outside: the six intro clips each play 88 frames of
// 320 x 200 in one track's palette, together as long as the intro shows clips, and show that track's own colours and cars in their liveries;
// the turbo flame burns in the warm colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datakit/palette.h"
#include "game/frontend/cdp.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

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

}  // namespace
