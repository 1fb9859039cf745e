// The race's text blit on a datakit font, the curve table and the texture-cell lookup.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "datakit/textfont.h"
#include "game/sim/sprite_cell.h"
#include "game/sim/textblit.h"

namespace {

// Glyph 0: 2 x 3 of pixel 250 with a transparent middle; glyph 1: 1 x 3 of pixel 1.
datakit::TextFont smallFont() {
  datakit::TextFont f;
  f.height = 3;
  f.advance = 1;
  f.glyphs.push_back({2, {250, 250, 250, 0, 250, 250}});
  f.glyphs.push_back({1, {1, 1, 1}});
  for (auto& g : f.glyphOf) g = -1;
  f.glyphOf[unsigned('A')] = 0;
  f.glyphOf[unsigned('b')] = 1;
  f.glyphOf[200] = 1;  // a code above 127
  f.glyphOf[unsigned('X')] = 100;  // a glyph number with no pixels in the file
  return f;
}

struct TextBlit : ::testing::Test {
  std::vector<uint8_t> font = datakit::writeTextFont(smallFont());
  std::vector<uint8_t> pic = std::vector<uint8_t>(16 * 8, 9);
  uint8_t at(int x, int y) { return pic[size_t(y) * 16 + x]; }
  void blit(int x, int y, const char* s) { textBlit8(x, y, s, pic.data(), 16, 8, font.data(), font.size(), 20); }
};

TEST_F(TextBlit, GlyphsAreOffsetAndAdvance) {
  blit(1, 2, "AbA");
  EXPECT_EQ(at(1, 2), 14);  // (250 + 20) mod 256
  EXPECT_EQ(at(1, 3), 14);
  EXPECT_EQ(at(2, 3), 9);   // transparent pixel
  EXPECT_EQ(at(4, 2), 21);  // 'b' at 1 + 2 + 1
  EXPECT_EQ(at(6, 4), 14);  // second 'A' at 4 + 1 + 1
  EXPECT_EQ(at(0, 2), 9);
  std::vector<uint8_t> before = pic;
  blit(0, 0, "");
  EXPECT_EQ(pic, before);
}

TEST_F(TextBlit, BadGlyphsAreSkippedAndNothingLeavesThePicture) {
  const char text[] = {'A', char(200), 'X', char(-1), 'Z', 0};
  blit(0, 0, text);
  EXPECT_EQ(at(3, 0), 21);  // code 200 draws glyph 1 right after 'A'
  EXPECT_EQ(at(5, 0), 9);   // 'X' (no pixels in the file), 255 and 'Z' (no glyph) draw nothing
  // Off every edge; ASan checks the rest.
  blit(-1, -2, "AAAA");
  blit(14, 6, "AAAA");
  blit(0x7FFFFFF0, 0x7FFFFFF0, "A");
  blit(-0x7FFFFFF0, 0, "A");
  EXPECT_EQ(at(0, 0), 14);  // row 2 of the glyph at (-1, -2), column 1
  // A font cut short draws nothing it does not hold.
  std::vector<uint8_t> cut(font.begin(), font.end() - 3);
  textBlit8(0, 0, "bA", pic.data(), 16, 8, cut.data(), cut.size(), 0);
}

TEST(CurveTable, OrderedPointsFollowTheSegments) {
  std::vector<uint16_t> t(31, 0xDEAD);
  curveTable(0, 0, 10, 10, 20, 20, 30, 30, t.data());
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 1);  // slope 1.2 at the start, truncated
  EXPECT_EQ(t[10], 10);
  EXPECT_EQ(t[20], 20);
  EXPECT_EQ(t[30], 30);
  // The game's torque rows: x0 0, x3 199, 200 entries.
  std::vector<uint16_t> row(201, 0xBEEF);
  curveTable(0, 100, 50, 400, 120, 600, 199, 300, row.data());
  EXPECT_EQ(row[199], 300);
  EXPECT_EQ(row[200], 0xBEEF);
  // A first segment of length 0: the second starts at entry 0.
  std::vector<uint16_t> s(31, 0xDEAD);
  curveTable(0, 0, 0, 0, 20, 20, 30, 30, s.data());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[30], 30);
}

TEST(CurveTable, PointsOutOfOrderStayInsideTheTable) {
  struct Case { int x0, x1, x2, x3; };
  for (const Case& c : {Case{0, 50, 10, 30}, Case{0, 30, 30, 30}, Case{0, 0, 0, 0}, Case{0, 40, 40, 20},
                        Case{10, 5, 60, 20}, Case{0, 100000, -100000, 50}}) {
    const int room = c.x3 - c.x0 + 1;
    std::vector<uint16_t> t(size_t(room > 0 ? room : 0) + 1, 0xDEAD);
    curveTable(c.x0, 5, c.x1, 70000, c.x2, -9, c.x3, 7, t.data());
    if (room > 0) {
      EXPECT_EQ(t.back(), 0xDEAD) << c.x1 << "," << c.x2;  // never past x3 - x0
      EXPECT_NE(std::find(t.begin(), t.end() - 1, 7), t.end() - 1);
    } else {
      EXPECT_EQ(t[0], 0xDEAD);
    }
  }
}

TEST(ScriptCellIndex, CellsOfAPage) {
  EXPECT_EQ(scriptCellIndex(256, 10, 2), 32);
  EXPECT_EQ(scriptCellIndex(-1, 64, 0), 4);
  EXPECT_EQ(scriptCellIndex(255, 255, 1), 31);
  EXPECT_EQ(scriptCellIndex(100, 170, 0), 9);
}

}  // namespace
