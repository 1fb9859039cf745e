/*
 * Checks the software rasteriser pixel by pixel: straight sprite copies, sprites turned or scaled
 * by a matrix, and the textured triangle routines. Images are first packed into the image store,
 * then described by a geometry whose texture coordinates are positions in the 256 x 256 page, and
 * finally drawn onto a small surface that is compared with expected values. Positions and texture
 * coordinates are 8.8 fixed point, matrices 16.16. A target without a palette is written as 8-bit
 * pixels, one with a palette as 16-bit.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/raster.h"

namespace {

// An 8-bit surface with its clip; pixels start at `fill`.
struct Surface {
  int w, h;
  std::vector<uint8_t> px;
  Surface(int w_, int h_, uint8_t fill = 0) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_, fill) {}
  // The right and bottom edges are exclusive. The target points into px, so it must not outlive
  // the surface.
  RasterTarget target(int x0, int y0, int x1, int y1) { return {px.data(), w, x0, y0, x1, y1, nullptr}; }
  RasterTarget target() { return target(0, 0, w, h); }
  uint8_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
  // '.' for 0, 'a' + (v - 16) for 16.., '#' otherwise.
  std::string picture() const {
    std::string s;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint8_t v = at(x, y);
        s += v == 0 ? '.' : (v >= 16 && v < 42) ? char('a' + v - 16) : '#';
      }
      s += '\n';
    }
    return s;
  }
};

// Ends each line with a newline, as picture() does, so the two strings compare directly and a
// failure prints as a drawing.
std::string rows(std::initializer_list<const char*> lines) {
  std::string s;
  for (const char* l : lines) s += std::string(l) + "\n";
  return s;
}

class Raster : public ::testing::Test {
 protected:
  void SetUp() override {
    imageStoreInit();
    qx_geInitSprite();
    // The default colour table treats source colour 0 as transparent and lets other colours
    // replace the destination.
    for (int s = 0; s < 256; ++s)
      for (int d = 0; d < 256; ++d) table_[s * 256 + d] = s == 0 ? d : s;
  }
  void TearDown() override { imageStoreInit(); }

  // Registers a w x h image whose texel (x, y) is 16 + y * w + x (0 where `holes` says so).
  int32_t image(int w, int h, bool holes = false) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h);
    // With holes, texels 1, 4, 7 and so on are 0, which makes clipping and transparency visible in
    // one picture. The values are bytes, so they wrap in images of more than 240 texels.
    for (int i = 0; i < w * h; ++i) px[i] = holes && i % 3 == 1 ? 0 : static_cast<uint8_t>(16 + i);
    ImageRecord r{};
    r.width = w;
    r.height = h;
    r.pixels = px.data();
    r.pitch = w;
    // px is local, which is fine as long as the image fits a page and is copied there.
    return imageRegister(&r, 0);
  }
  // The geometry the sprite drawing path builds from a stored image.
  SpriteGeometry geometry(int32_t id, int32_t ox = 0, int32_t oy = 0) {
    ImageRecord r;
    imageDescriptor(&r, id);
    const uintptr_t a = reinterpret_cast<uintptr_t>(r.pixels);
    SpriteGeometry g{};
    g.originX = ox;
    g.originY = oy;
    // The low address byte is the column, shifted up to 8.8. The next byte is the row, already in
    // place as row * 256: an image at row 16 has 0x1000 in the address and 16.0 as its top.
    g.left = static_cast<int32_t>((a & 0xFF) << 8);
    g.top = static_cast<int32_t>(a & 0xFF00);
    g.right = g.left + r.width * 256;
    g.bottom = g.top + r.height * 256;
    // Clearing the low 16 bits gives the page's start, from which the rasteriser can look up
    // texels.
    g.pageBase = a & ~uintptr_t{0xFFFF};
    g.colourTable = table_.data();
    return g;
  }
  void blit(const RasterTarget& t, const SpriteGeometry& g, int32_t x, int32_t y, const SpriteMatrix* m = nullptr) {
    SpritePos pos{x, y};
    SpriteBlitRecord rec{4, &pos, &g, m};
    qx_geSprite(t, rec);
  }
  std::vector<uint8_t> table_ = std::vector<uint8_t>(65536);
};

TEST_F(Raster, StraightCopyClippedOnEverySide) {
  const SpriteGeometry g = geometry(image(4, 3, true));
  Surface s(12, 9);
  const RasterTarget t = s.target(2, 1, 10, 8);
  // The image starts at column 0 and the clip at column 2, so its first two columns are cut and
  // the top row "a.cd" shows as "cd".
  blit(t, g, 0 << 8, 3 << 8);      // left edge
  blit(t, g, 8 << 8, 2 << 8);      // right edge
  // The image's rows fall on -1, 0 and 1, and the clip starts at row 1, so just the last one,
  // "ij.l", remains.
  blit(t, g, 4 << 8, -1 << 8);     // top edge
  blit(t, g, 4 << 8, 6 << 8);      // bottom edge
  blit(t, g, 30 << 8, 3 << 8);     // wholly right: nothing
  blit(t, g, -20 << 8, -20 << 8);  // wholly above and left: nothing
  EXPECT_EQ(s.picture(), rows({
      "............",
      "....ij.l....",
      "........a...",
      "..cd.....f..",
      "..g.....ij..",
      "...l........",
      "....a.cd....",
      ".....fg.....",
      "............",
  }));
}

TEST_F(Raster, StraightCopyHonoursOriginAndHalfPixels) {
  const SpriteGeometry g = geometry(image(16, 16), 2 << 8, 1 << 8);
  Surface s(200, 100);
  // A start of 100.5 is drawn from column 100, so the half pixel is dropped here.
  blit(s.target(), g, (102 << 8) + 128, 51 << 8);  // (100.5, 50) once the origin is taken off
  int minX = 1000, maxX = -1, minY = 1000, maxY = -1;
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x)
      if (s.at(x, y)) minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
  EXPECT_EQ(minX, 100);
  EXPECT_EQ(maxX, 115);
  EXPECT_EQ(minY, 50);
  EXPECT_EQ(maxY, 65);
  EXPECT_EQ(s.at(100, 50), 16);
  // The last texel is 16 + 255 = 271, which wraps to 15. Texel 240 wraps to 0 and leaves a hole in
  // the bottom left corner, without changing the bounds found above.
  EXPECT_EQ(s.at(115, 65), static_cast<uint8_t>(16 + 255));
}

TEST_F(Raster, StraightCopyGoesThroughTheColourTable) {
  const SpriteGeometry g = geometry(image(2, 1));  // texels 16, 17
  // For source 17 the table now adds 1 to whatever lies below, so the background of 40 becomes 41.
  for (int d = 0; d < 256; ++d) table_[17 * 256 + d] = static_cast<uint8_t>(d + 1);  // a blend for 17
  Surface s(4, 1, 40);
  blit(s.target(), g, 1 << 8, 0);
  EXPECT_EQ(s.at(0, 0), 40);
  EXPECT_EQ(s.at(1, 0), 16);
  EXPECT_EQ(s.at(2, 0), 41);
}

TEST_F(Raster, SixteenBitCopyUsesPaletteAndLowColours) {
  std::vector<uint8_t> px = {0, 5, 6, 15, 16, 200};
  ImageRecord r{};
  r.width = 6;
  r.height = 1;
  r.pixels = px.data();
  r.pitch = 6;
  const SpriteGeometry g = geometry(imageRegister(&r, 0));
  std::vector<uint16_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(0x1000 + i);
  std::vector<uint16_t> fb(8 * 2, 0x0BAD);  // pitch of 8 pixels = 16 bytes
  RasterTarget t{reinterpret_cast<uint8_t*>(fb.data()), 16, 0, 0, 8, 2, palette.data()};
  blit(t, g, 1 << 8, 1 << 8);
  // Colours 0 and 5 leave the background alone, 6 and 15 give the constants 0xFFFF and 0x3186, and
  // from 16 on the palette is used: 200 gives 0x1000 + 200 = 0x10C8.
  const std::vector<uint16_t> want = {0x0BAD, 0x0BAD, 0x0BAD, 0xFFFF, 0x3186, 0x1010, 0x10C8, 0x0BAD};
  EXPECT_EQ(std::vector<uint16_t>(fb.begin() + 8, fb.end()), want);
  EXPECT_EQ(fb[1], 0x0BAD);  // row 0 untouched
}

TEST_F(Raster, ReleasedOrUnpackedImagesAreNotDrawn) {
  const int32_t id = image(4, 4);
  const SpriteGeometry g = geometry(id);
  // g still holds the old page address. The blit has to find out that the page is no longer live
  // before it reads a texel through it.
  imageRegister(nullptr, id);  // its page is gone
  Surface s(8, 8);
  blit(s.target(), g, 0, 0);
  SpriteGeometry odd = g;
  odd.pageBase = 0;
  blit(s.target(), odd, 0, 0);
  EXPECT_EQ(s.picture(), Surface(8, 8).picture());
}

TEST_F(Raster, IdentityTransformCoversTheStraightCopyAtHalfPixels) {
  const SpriteGeometry g = geometry(image(6, 5));
  Surface a(16, 16), b(16, 16);
  const SpriteMatrix id{65536, 0, 0, 65536};
  blit(a.target(), g, (4 << 8) + 128, (3 << 8) + 128);
  blit(b.target(), g, (4 << 8) + 128, (3 << 8) + 128, &id);
  // Coverage alone is compared, not the texels: the two paths must agree on which pixels they
  // touch, though they sample differently.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(a.at(x, y) != 0, b.at(x, y) != 0) << x << "," << y;
  EXPECT_EQ(b.at(4, 3), 16);  // the left end takes the left edge's texel
}

TEST_F(Raster, TransformedSpriteClippedOnEverySide) {
  // 5 << 7 is 640, or 2.5 pixels, the centre of a 5 x 5 image, so it turns and grows around the
  // position given.
  const SpriteGeometry g = geometry(image(5, 5), 5 << 7, 5 << 7);  // origin at the centre
  Surface s(24, 20);
  const RasterTarget t = s.target(3, 3, 21, 17);
  // 46341 is 65536 * 0.7071, the sine and cosine of 45 degrees.
  const SpriteMatrix rot{46341, 46341, -46341, 46341};  // 45 degrees
  const SpriteMatrix twice{131072, 0, 0, 131072};
  blit(t, g, 3 << 8, 10 << 8, &rot);     // across the left edge
  blit(t, g, 21 << 8, 10 << 8, &rot);    // across the right edge
  blit(t, g, 12 << 8, 3 << 8, &twice);   // across the top
  blit(t, g, 12 << 8, 17 << 8, &twice);  // across the bottom
  EXPECT_EQ(s.picture(), rows({
      "........................",
      "........................",
      "........................",
      ".......ppqqrrsst........",
      ".......ppqqrrsst........",
      ".......uuvvwwxxy........",
      ".......uuvvwwxxy....a...",
      "...g...............kf...",
      "...gh.............ppl...",
      "...mii...........uuqq...",
      "...sn.............vvr...",
      "...s...............wx...",
      ".......aabbccdde....y...",
      ".......ffgghhiij........",
      ".......ffgghhiij........",
      ".......kkllmmnno........",
      ".......kkllmmnno........",
      "........................",
      "........................",
      "........................",
  })) << s.picture();
}

TEST_F(Raster, FlatTopAndFlatBottomTrianglesFill) {
  const SpriteGeometry g = geometry(image(8, 8));
  Surface s(16, 16);
  // Corners come first as x, y pairs, then their texture positions in the same order. This one has
  // a level top edge from (2, 2) to (10, 2) and its tip at (6, 10).
  const RasterTriangle flatTop{0, 2 << 8, 2 << 8, 10 << 8, 2 << 8, 6 << 8, 10 << 8,
                               g.left, g.top, g.left + (7 << 8), g.top, g.left, g.top + (7 << 8), g.pageBase, table_.data()};
  rasterTriTransparent(s.target(), flatTop);
  // All three corners share one texture position, so the triangle is filled from a single texel.
  const RasterTriangle flatBottom{0, 6 << 8, 10 << 8, 2 << 8, 14 << 8, 12 << 8, 14 << 8,
                                  g.left, g.top, g.left, g.top, g.left, g.top, g.pageBase, table_.data()};
  rasterTriPlain(s.target(), flatBottom);
  const RasterTriangle line{0, 1 << 8, 1 << 8, 9 << 8, 1 << 8, 15 << 8, 1 << 8,
                            g.left, g.top, g.left, g.top, g.left, g.top, g.pageBase, nullptr};
  rasterTriPlain(s.target(), line);
  int drawn = 0;
  for (uint8_t v : s.px) drawn += v != 0;
  // The areas are 32 and 20 pixels; 40 leaves room for the edge rules without accepting a missing
  // half.
  EXPECT_GT(drawn, 40);
  for (int x = 0; x < 16; ++x) EXPECT_EQ(s.at(x, 1), 0) << x;  // zero-height: no rows
}

// One 100-pixel span whose v gradient is half of 1/256 texel per pixel, either way: v steps in
// 8.8 by the negated gradient shifted down, so +128 moves v by -1/256 per pixel (crossing into
// row 9 at pixel 39) and -128 does not move it at all.
TEST_F(Raster, SpanStepsVInEightEightFixedPoint) {
  std::vector<uint8_t> px(65536);
  // The texel names its row, so a drawn pixel tells which v it was sampled at; the offset of 16
  // keeps it apart from the empty surface.
  for (int i = 0; i < 65536; ++i) px[i] = static_cast<uint8_t>(16 + ((i >> 8) & 63));  // 16 + row
  ImageRecord r{};
  r.width = 256;
  r.height = 256;
  r.pixels = px.data();
  r.pitch = 256;
  const SpriteGeometry g = geometry(imageRegister(&r, 0));
  struct Case {
    int32_t vMiddle;  // corners 0 and 2 sit at v = 10 + 10/256
    int lastRow9;     // pixels 1..lastRow9 sample row 9, the rest of the span row 10
  };
  // Row 10 starts at v = 2560. With 2670 the right end is near 2570 + 50 = 2620 and loses 1 per
  // pixel going left, so it drops below 2560 at pixel 39. With 2470 the right end is near 2520, in
  // row 9, and v stays there. Pixel 0 takes the left edge's own v of 2570, hence row 10.
  for (const Case& c : {Case{2670, 39}, Case{2470, 99}}) {
    Surface s(128, 2);
    const RasterTriangle tri{0, 0, 0, 200 << 8, 0, 0, 2 << 8, 0, 2570, 0, c.vMiddle, 0, 2570, g.pageBase, nullptr};
    rasterTriPlain(s.target(), tri);
    for (int x = 0; x < 128; ++x) {
      const int want = x >= 100 ? 0 : (x >= 1 && x <= c.lastRow9) ? 16 + 9 : 16 + 10;
      ASSERT_EQ(s.at(x, 0), want) << "v " << c.vMiddle << " at " << x;
    }
  }
}

TEST_F(Raster, EdgeSlope) {
  // The slope is the change in x per row in 8.8: x goes from 512 to 0 over 256, one row, which is
  // -2.0 or -512.
  EXPECT_EQ(rasterEdgeSlope(512, 0, 0, 256), -512);
  // A level edge has no slope to divide out, so a huge value with the sign of the x change stands
  // in; 0x80010000 is the negative of 0x7FFF0000. With no change in x the positive one is used.
  EXPECT_EQ(static_cast<uint32_t>(rasterEdgeSlope(5, 7, 3, 7)), 0x80010000u);
  EXPECT_EQ(rasterEdgeSlope(3, 7, 5, 7), 0x7FFF0000);
  EXPECT_EQ(rasterEdgeSlope(3, 7, 3, 7), 0x7FFF0000);
}

// The clipped forms give the same pixels as the fast forms inside the clip, and none outside.
TEST_F(Raster, ClippedMatchesFastInsideTheClip) {
  const SpriteGeometry g = geometry(image(16, 16, true));
  // The constant seed makes the 400 cases the same on every run, so a case number in a failure
  // message can be found again.
  std::mt19937 rng(1234);
  auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo * 256, hi * 256)(rng); };
  for (int n = 0; n < 400; ++n) {
    // Corners stay between 0 and 63, inside the 64 x 64 surface, because the unclipped result
    // serves as the reference. The base includes the image's place in its page, so texture
    // positions from 0 to 15 count from the image's own corner.
    RasterTriangle tri{0, coord(0, 63), coord(0, 63), coord(0, 63), coord(0, 63), coord(0, 63), coord(0, 63),
                       coord(0, 15), coord(0, 15), coord(0, 15), coord(0, 15), coord(0, 15), coord(0, 15),
                       g.pageBase + (g.top & 0xFF00) + (g.left >> 8), table_.data()};
    if (n % 10 == 0) tri.y1 = tri.y0;  // some flat ones
    const int x0 = coord(0, 40) >> 8, y0 = coord(0, 40) >> 8;
    // The added 1 keeps the clip from being empty, and the largest edge is 40 + 1 + 23 = 64, the
    // surface's size.
    const int x1 = x0 + 1 + (coord(0, 23) >> 8), y1 = y0 + 1 + (coord(0, 23) >> 8);
    for (bool transparent : {true, false}) {
      // The background of 3 is not a texel value, so a stray write outside the clip shows.
      Surface fast(64, 64, 3), clip(64, 64, 3), handed(64, 64, 3);
      if (transparent) {
        rasterTriTransparent(fast.target(), tri);
        rasterTriTransparentClip(clip.target(x0, y0, x1, y1), tri);
        // The fast form is also given the narrow clip; it has to notice that the triangle may
        // cross it and still match the clipped form.
        rasterTriTransparent(handed.target(x0, y0, x1, y1), tri);
      } else {
        rasterTriPlain(fast.target(), tri);
        rasterTriPlainClip(clip.target(x0, y0, x1, y1), tri);
        rasterTriPlain(handed.target(x0, y0, x1, y1), tri);
      }
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
          const uint8_t want = inside ? fast.at(x, y) : 3;
          ASSERT_EQ(clip.at(x, y), want) << "case " << n << " at " << x << "," << y;
          ASSERT_EQ(handed.at(x, y), want) << "case " << n << " at " << x << "," << y;
        }
    }
  }
}

// A check for the sanitizers: they watch the arithmetic and the writes stay inside the surface.
TEST_F(Raster, HugeTransformsPassTheSanitizers) {
  const SpriteGeometry g = geometry(image(16, 16), 8 << 8, 8 << 8);
  Surface s(32, 24);
  // In 16.16 these are scales of 64, 1024 and -256, which push the corners of a 16-pixel image far
  // off the surface.
  for (int32_t scale : {1 << 22, 1 << 26, -(1 << 24)}) {
    const SpriteMatrix m{scale, scale / 3, -scale / 5, scale};
    blit(s.target(), g, 16 << 8, 12 << 8, &m);
    // A position of 1 << 28 is about a million pixels away, so the offset adds to the already huge
    // corners.
    blit(s.target(), g, -(1 << 28), 1 << 28, &m);
  }
  // Triangle lists come from data files: any corner and texture position is taken safely.
  const int32_t big = INT32_MAX, small = INT32_MIN;
  const RasterTriangle wild[] = {
      {0, small, small, big, 100, 0, big, small, big, big, small, 0, 5, g.pageBase, nullptr},
      {0, 5 << 8, 5 << 8, 6 << 8, 20 << 8, 5 << 8 | 1, 6 << 8, big, small, small, big, 7, 7, g.pageBase, nullptr},
      {0, -(1 << 30), 3 << 8, 1 << 30, 4 << 8, 0, 1 << 30, 0, 0, big, big, small, 0, g.pageBase, nullptr},
  };
  // There is nothing to compare here: the test fails when a sanitizer reports an overflow or a
  // write outside the buffer.
  for (const RasterTriangle& tri : wild) {
    rasterTriPlain(s.target(), tri);
    rasterTriTransparentClip(s.target(3, 3, 20, 20), tri);
  }
}

// Into the 16-bit back buffer a transformed sprite follows the straight copy's colour rule.
TEST_F(Raster, TransformedSpriteIntoSixteenBits) {
  std::vector<uint8_t> px = {3, 3, 3, 3, 6, 6, 6, 6, 16, 16, 16, 16, 200, 200, 200, 200};  // 4 x 4 rows
  ImageRecord r{};
  r.width = 4;
  r.height = 4;
  r.pixels = px.data();
  r.pitch = 4;
  const SpriteGeometry g = geometry(imageRegister(&r, 0));
  std::vector<uint16_t> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = static_cast<uint16_t>(0x1000 + i);
  std::vector<uint16_t> fb(8 * 8, 0x0BAD);
  // The pitch is in bytes, so 8 pixels of 16 bits make 16.
  RasterTarget t{reinterpret_cast<uint8_t*>(fb.data()), 16, 0, 0, 8, 8, palette.data()};
  const SpriteMatrix id{65536, 0, 0, 65536};
  blit(t, g, (2 << 8) + 128, (2 << 8) + 128, &id);
  // Rows 2..5 take image rows 0..3 (texels 3, 6, 16, 200), columns 2..5.
  const uint16_t rowColour[4] = {0x0BAD, 0xFFFF, 0x1010, 0x10C8};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = y >= 2 && y < 6 && x >= 2 && x < 6;
      EXPECT_EQ(fb[y * 8 + x], in ? rowColour[y - 2] : 0x0BAD) << x << "," << y;
    }
}

}  // namespace
