// Framed panels drawn from a datakit tile file whose every piece is marked: which pieces land
// where for single and joined panels, highlight colours, clipping, and no tile file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "datakit/menubkg.h"
#include "game/view/panels.h"
#include "platform/host/files.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Every tile is a solid block of its own colour (pixel rows 0..18), so the piece drawn at a spot
// can be read back from the picture. Corners 1..4, joins 10 + k, inner pieces 80..83, gradient
// 100 + i; colour 195 in the top-left corner shows the highlight remap.
datakit::MenuBkg markedTiles() {
  datakit::MenuBkg m;
  for (int i = 0; i < 4; ++i) m.corners[i] = {16, std::vector<uint8_t>(16 * 19, uint8_t(1 + i))};
  for (int k = 2; k <= 59; ++k) m.joins[k - 2] = {32, std::vector<uint8_t>(32 * 19, uint8_t(10 + k))};
  for (int i = 0; i < 4; ++i) m.inner[i] = {16, std::vector<uint8_t>(16 * 19, uint8_t(80 + i))};
  for (int i = 0; i < 24; ++i) m.gradient[i] = uint8_t(100 + i);
  return m;
}

struct Panels : ::testing::Test {
  qxtest::TempDir dir;
  qxtest::Restore<void* (*)(size_t)> keepAllocate{panelAllocate};
  std::vector<uint8_t> pic = std::vector<uint8_t>(320 * 200, 0);
  void SetUp() override {
    fsSetRoot(dir.path());
    dir.write("MenuBkg.dat", datakit::writeMenuBkg(markedTiles()));
    panelInit();
  }
  void TearDown() override {
    panelClear();
    panelExit();
    fsSetRoot(".");
  }
  uint8_t at(int x, int y) const { return pic[size_t(y) * 320 + x]; }
  void draw() { panelDrawAll(pic.data(), 320, 200); }
};

TEST_F(Panels, ASinglePanelHasFourCornersAndABody) {
  panelAdd(40, 1, 50, 0, 0);  // top 19, body x 53..102, rows 27..50
  draw();
  EXPECT_EQ(at(37, 19), 1);          // top-left at (x0 - 3, top)
  EXPECT_EQ(at(37, 38), 3);          // bottom-left at (x0 - 3, top + 19)
  EXPECT_EQ(at(103, 19), 2);         // top-right at (x1 + 13, top)
  EXPECT_EQ(at(118, 56), 4);         // bottom-right, its last pixel
  EXPECT_EQ(at(119, 56), 0);
  EXPECT_EQ(at(60, 27), 100);        // body line 0 (the corners cover only x0 - 3 .. x0 + 12)
  EXPECT_EQ(at(60, 50), 123);        // body line 23
  EXPECT_EQ(at(60, 51), 0);
  EXPECT_EQ(at(60, 26), 0);
}

TEST_F(Panels, EqualPanelsOnNeighbouringRowsAreJoined) {
  panelAdd(40, 1, 50, 0, 0);
  panelAdd(40, 2, 50, 0, 0);  // top 38
  draw();
  EXPECT_EQ(at(37, 19), 1);            // the upper panel keeps its top corners
  EXPECT_EQ(at(21, 38), 10 + 2);       // left join k = 2 at (x0 - 19, top)
  EXPECT_EQ(at(103, 38), 10 + 29);     // right join k = 29 at (x1 + 13, top)
  EXPECT_EQ(at(37, 57), 3);            // the lower panel's bottom corners
  EXPECT_EQ(at(103, 57), 4);
}

TEST_F(Panels, JoinPiecesFollowTheOffsetOfThePanelAbove) {
  struct Case { int upperX, upperWidth; int px, py; uint8_t colour; };
  // Lower panel: x0 40, x1 90, top 38.
  for (const Case& c : {Case{53, 37, 40 + 13 - 19, 38, 10 + 15},  // dL = 13: k 15 at x0 - 6
                        Case{27, 63, 40 - 19, 38, 10 + 28},       // dL = -13: k 28 at x0 - 19
                        Case{40, 65, 103, 38, 10 + 44},           // dR = 15: k 44
                        Case{40, 35, 88, 38, 10 + 59},            // dR = -15: k 59 at x1 - 2
                        Case{20, 60, 40, 38, 80}}) {              // dL = -20, overlapping: inner piece
    panelClear();
    std::fill(pic.begin(), pic.end(), 0);
    panelAdd(c.upperX, 1, c.upperWidth, 0, 0);
    panelAdd(40, 2, 50, 0, 0);
    draw();
    EXPECT_EQ(at(c.px, c.py), c.colour) << c.upperX << "," << c.upperWidth;
  }
}

TEST_F(Panels, AHighlightedPanelUnderANormalOneKeepsItsColoursUpToTheSeam) {
  // A tile file whose left join k = 2 is colour 195 (remapped to 189 when highlighted).
  datakit::MenuBkg m = markedTiles();
  m.joins[0] = {32, std::vector<uint8_t>(32 * 19, 195)};
  dir.write("MenuBkg.dat", datakit::writeMenuBkg(m));
  panelInit();
  panelAdd(40, 1, 50, 0, 0);
  panelAdd(40, 2, 50, 0, 1);
  draw();
  EXPECT_EQ(at(21, 38 + 9), 195);   // upper 10 rows: the normal panel above
  EXPECT_EQ(at(21, 38 + 10), 189);  // lower 9 rows: the highlighted panel
  EXPECT_EQ(at(60, 38 + 8), panelHighlightTable()[100]);
  // Highlight 2 draws like 0.
  panelClear();
  panelAdd(40, 5, 50, 0, 2);
  draw();
  EXPECT_EQ(at(60, 5 * 19 + 8), 100);
}

TEST_F(Panels, PanelsOffThePictureAreCut) {
  // The lobby's row-0 panel with y offset -2 starts above its picture; others run off the sides
  // and the bottom. ASan checks that nothing outside is touched.
  panelAdd(0, 0, 100, -2, 0);
  panelAdd(300, 3, 200, 0, 1);
  panelAdd(-60, 9, 40, 5, 0);
  panelAdd(0x7FFFFF00, 0x7FFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0);
  draw();
  EXPECT_EQ(at(0, 0), 1);     // the top-left corner's row 2
  EXPECT_EQ(at(20, 6), 100);  // body line 0 at row -2 + 8
  EXPECT_EQ(at(319, 65), 100);  // body line 0 of the panel at row 3
}

TEST_F(Panels, WithoutATileFileNothingIsDrawn) {
  std::remove(dir.file("MenuBkg.dat").c_str());
  panelInit();
  panelAdd(40, 1, 50, 0, 0);
  draw();
  EXPECT_EQ(std::count(pic.begin(), pic.end(), 0), long(pic.size()));
}

TEST_F(Panels, APanelWithoutMemoryLeavesTheListAsItWas) {
  panelAdd(1, 1, 1, 0, 0);
  panelAllocate = [](size_t) -> void* { return nullptr; };
  EXPECT_EQ(panelAdd(2, 2, 2, 0, 0), nullptr);
  panelAllocate = [](size_t n) { return std::calloc(1, n); };
  PanelNode* third = panelAdd(3, 3, 3, 0, 0);
  ASSERT_NE(panelListHead(), nullptr);
  EXPECT_EQ(panelListHead()->x0, 1);
  EXPECT_EQ(panelListHead()->next, third);
  EXPECT_EQ(third->next, nullptr);
}

}  // namespace
