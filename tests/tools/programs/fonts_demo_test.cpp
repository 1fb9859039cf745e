// demo-fonts from the outside: the generated fonts come out in the colours the menus give them.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The demo's own BMP: a 54-byte header, 24-bit rows bottom-up in B, G, R order.
struct Bmp {
  int width = 0, height = 0;
  std::string bytes;
  bool read(const std::string& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return false;
    auto le32 = [&](size_t at) {
      return int(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint8_t(b[at + 3]) << 24);
    };
    width = le32(18), height = le32(22);
    if (width <= 0 || height <= 0 || b.size() < 54 + size_t(width) * height * 3) return false;
    bytes = b;
    return true;
  }
  Rgb at(int x, int y) const {
    const size_t p = 54 + (size_t(height - 1 - y) * width + x) * 3;
    return {uint8_t(bytes[p + 2]), uint8_t(bytes[p + 1]), uint8_t(bytes[p])};
  }
};

TEST(FontsDemo, EachMenuFontShowsItsOwnHue) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", "demo-fonts",
                                "--headless --out fonts.bmp");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  Bmp bmp;
  ASSERT_TRUE(bmp.read(data.read("fonts.bmp")));
  // The left-aligned column, line by line: a line is a run of rows holding anything but the
  // background. The first six lines are the menu fonts, red dark to blue grey.
  const Rgb background = bmp.at(bmp.width - 1, bmp.height / 2);
  struct Line {
    long r = 0, g = 0, b = 0, n = 0;
  };
  std::vector<Line> lines;
  bool inLine = false;
  for (int y = 0; y < bmp.height && lines.size() < 6; ++y) {
    Line row;
    bool any = false;
    for (int x = 0; x < 200; ++x) {
      const Rgb c = bmp.at(x, y);
      if (c == background) continue;
      any = true;
      if (std::max({c.r, c.g, c.b}) < 60) continue;  // the shadow
      row.r += c.r, row.g += c.g, row.b += c.b, ++row.n;
    }
    if (any && !inLine) lines.emplace_back();
    if (any) {
      Line& l = lines.back();
      l.r += row.r, l.g += row.g, l.b += row.b, l.n += row.n;
    }
    inLine = any;
  }
  ASSERT_EQ(lines.size(), 6u);
  const char* names[6] = {"RED DARK", "RED LITE", "BLUE DARK", "BLUE LITE", "RED GREY", "BLUE GREY"};
  for (int k = 0; k < 6; ++k) {
    const Line& l = lines[size_t(k)];
    ASSERT_GT(l.n, 50) << names[k];
    const long r = l.r / l.n, b = l.b / l.n;
    if (k == 0 || k == 1 || k == 4) EXPECT_GT(r, b) << names[k] << ": r " << r << " b " << b;
    else EXPECT_GT(b, r + 20) << names[k] << ": r " << r << " b " << b;
  }
}

}  // namespace
