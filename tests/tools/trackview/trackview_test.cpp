// The generated tracks drawn by the engine's world pass from the race's own poses: the three TV
// cameras of each track and the chase camera (200 behind, 400 up, about 42 degrees down, scale
// 425) every fourth section. The ground ends every view: almost no pixel is left uncovered, and
// nothing is drawn from a point behind the camera.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "tests/support/demo_tree.h"
#include "tests/support/tempdir.h"
#include "tests/tools/programs/run.h"

namespace {

struct Share {
  int pictures = 0;
  double worst = 0;
  std::string worstName;
  int fromBehind = 0;  // commands drawn from a point behind the camera, over all pictures
  std::string behindName;
};

Share uncovered(const std::string& out) {
  Share s;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("% not covered");
    if (at == std::string::npos) continue;
    const size_t from = line.rfind(' ', at);
    const double pct = std::stod(line.substr(from + 1, at - from - 1));
    ++s.pictures;
    if (pct >= s.worst) s.worst = pct, s.worstName = line;
    const size_t behind = line.find(" drawn from behind");
    if (behind == std::string::npos) continue;
    const int n = std::stoi(line.substr(line.rfind(' ', behind - 1) + 1));
    if (n > 0 && s.behindName.empty()) s.behindName = line;
    s.fromBehind += n;
  }
  return s;
}

TEST(TrackView, TvAndChaseViewsEndOnGround) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  qxtest::Run tv = qxtest::runIn(data, "", "demo-trackview", "--tv --out .");
  ASSERT_EQ(tv.code, 0) << tv.err;
  const Share t = uncovered(tv.out);
  EXPECT_EQ(t.pictures, 21) << tv.out;
  // What is left: a wedge between the skirts of a hairpin and the fork beside it, seen from one
  // of USA's cameras, and slivers where two stretches' skirts meet between cross-sections.
  EXPECT_LT(t.worst, 3.0) << t.worstName;
  // Ground triangles reach behind several of the cameras; what is drawn of them is cut at the
  // near plane, never drawn from the projection of a point behind the camera.
  EXPECT_EQ(t.fromBehind, 0) << t.behindName;
  qxtest::Run chase = qxtest::runIn(data, "", "demo-trackview", "--every 4 --out .");
  ASSERT_EQ(chase.code, 0) << chase.err;
  const Share c = uncovered(chase.out);
  EXPECT_GT(c.pictures, 300) << chase.out;
  EXPECT_LT(c.worst, 0.2) << c.worstName;
  EXPECT_EQ(c.fromBehind, 0) << c.behindName;
}

}  // namespace
