/*
 * Draws small scenes through the Glide calls and compares the 565 pixels in the board's buffers
 * with values worked out in the tests or with frames drawn under another configuration. The
 * fixture opens a 640 by 480 window before a test body runs, and a test that needs other settings
 * calls open() again with its own GlideConfig. Combine functions, blending, palette, clip window
 * and key belong to the board, not to a vertex or a triangle, so they have to be set before the
 * draw that uses them. Frame comparisons replay one seeded stream of calls under different thread
 * counts, vector widths or texel fetches and expect identical pixels.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>
#include "engine/core/maths.h"
#include "platform/glide/glide.h"
#include "tests/support/tempdir.h"

namespace {

// Palette whose 565 form encodes the index: 565 value = index << 8.
uint32_t indexColour(int i) { return static_cast<uint32_t>(((i & 0xF8) << 16) | ((i & 7) << 13)); }

// Truncates instead of rounding and drops bits 24 and up, so a colour with an alpha byte gives the
// same result. 0x4080C0 keeps 8, 32 and 24 in its three fields and becomes 0x4418.
uint16_t to565(uint32_t c) {
  return static_cast<uint16_t>(((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F));
}
// Widens by copying the top bits of each field into the freed low ones, so 31 becomes 255 and 0
// stays 0. It does not undo to565 exactly: 0x4080C0 stored as 0x4418 comes back as 0x4282C6, and
// the blend references must start from that value.
uint32_t expand(uint16_t c) {
  uint32_t r = c >> 11, g = (c >> 5) & 63, b = c & 31;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// There is no TearDown, so a test that installs a clock or limits the vectors or the fetch puts
// the default back itself.
class Glide : public ::testing::Test {
 protected:
  void SetUp() override { open(GlideConfig()); }

  // The configuration has to be in place before grGlideInit and the window opening. A fatal
  // failure here ends only this helper; when it comes from SetUp, googletest also skips the test
  // body.
  void open(GlideConfig cfg) {
    glideConfigure(cfg);
    grGlideInit();
    ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                             GR_ORIGIN_UPPER_LEFT, 2, 0));
    grRenderBuffer(GR_BUFFER_BACKBUFFER);
    // Larger than the screen on purpose of covering it whole: the board clamps the window to 640
    // by 480, which ClipWindowIsClampedAndLimitsEverything checks.
    grClipWindow(0, 0, 1024, 1024);
  }

  // The pitch counts pixels, not bytes. The buffer pointer is fetched anew on each call because a
  // swap exchanges the buffers. Nothing checks x and y, so the caller keeps them on the screen.
  uint16_t px(int x, int y) { return glideBackBuffer()[y * glideBufferPitch() + x]; }

  // Takes s and t in texels and stores them multiplied by oow, the form that can be interpolated
  // linearly across the screen: s = 255.9 at oow = 0.5 is stored as 127.95. Colours and alpha stay
  // zero until the caller sets them.
  static GrVertex vtx(float x, float y, float s = 0, float t = 0, float oow = 1) {
    GrVertex v{};
    v.x = x;
    v.y = y;
    v.oow = oow;
    v.tmuvtx[0].sow = s * oow;
    v.tmuvtx[0].tow = t * oow;
    v.tmuvtx[0].oow = oow;
    return v;
  }

  // Screen rectangle as two triangles of opposite windings, as sprite quads come.
  static void quad(float x0, float y0, float x1, float y1, float s0 = 0, float t0 = 0,
                   float s1 = 0, float t1 = 0, float w0 = 1, float w1 = 1) {
    // w0 and w1 are 1/w values for the left and the right edge, so perspective runs along x only.
    // Both triangles use the diagonal from a to c, and its pixels must be drawn once for the
    // blending tests to hold.
    GrVertex a = vtx(x0, y0, s0, t0, w0), b = vtx(x1, y0, s1, t0, w1), c = vtx(x1, y1, s1, t1, w1),
             d = vtx(x0, y1, s0, t1, w0);
    guDrawTriangleWithClip(&a, &d, &c);
    guDrawTriangleWithClip(&a, &b, &c);
  }

  // Makes a 256 by 256 page with one byte per texel, so texels must hold 65536 bytes; its length
  // is not passed on. When the board has no room the null handle is returned and nothing is
  // downloaded, which the texture memory test relies on.
  GrMipMapId_t page(GrTextureFormat_t fmt, const std::vector<uint8_t>& texels,
                    GrTextureFilterMode_t minFilter = GR_TEXTUREFILTER_BILINEAR,
                    GrTextureFilterMode_t magFilter = GR_TEXTUREFILTER_BILINEAR,
                    GrTextureClampMode_t sClamp = GR_TEXTURECLAMP_WRAP,
                    GrTextureClampMode_t tClamp = GR_TEXTURECLAMP_WRAP) {
    GrMipMapId_t id = guTexAllocateMemory(GR_TMU0, GR_MIPMAPLEVELMASK_BOTH, 256, 256, fmt,
                                          GR_MIPMAP_DISABLE, GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1,
                                          sClamp, tClamp, minFilter, magFilter, 0, FXFALSE);
    if (id != GR_NULL_MIPMAP_HANDLE) guTexDownloadMipMap(id, texels.data(), nullptr);
    return id;
  }

  // Takes the colour from the texel alone. Alpha is chosen separately with guAlphaSource, so the
  // constant colour can still supply it through its top byte.
  void decal(GrMipMapId_t id) {
    guTexSource(id);
    grTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
    guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
  }

  // With this palette a drawn pixel shifted right by 8 is the texel's index. Index 44 becomes the
  // colour 0x288000, which is stored as 0x2C00, and 0x2C is 44 again.
  void indexPalette() {
    uint32_t pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = indexColour(i);
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  }

  // Texture whose texel (s, t) holds s (column) or t (row).
  static std::vector<uint8_t> ramp(bool rows) {
    std::vector<uint8_t> t(65536);
    for (int y = 0; y < 256; ++y)
      for (int x = 0; x < 256; ++x) t[y * 256 + x] = static_cast<uint8_t>(rows ? y : x);
    return t;
  }
};

// Runs each blend once with the colour from a texture and once from the constant colour; both must
// give the same pixel.
TEST_F(Glide, BlendModesOverKnownDestination) {
  struct Case {
    const char* name;
    GrAlphaBlendFnc_t sf, df;
    uint32_t src, alpha;
    uint16_t dst;
  };
  const uint16_t dst = to565(0x4080C0);
  const Case cases[] = {
      {"opaque", GR_BLEND_ONE, GR_BLEND_ZERO, 0x123456, 0x7F, dst},
      {"translucent", GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 0xFF2010, 0x7F, dst},
      {"translucent full", GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 0xFF2010, 0xFF, dst},
      {"additive", GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, 0xFF2010, 0x7F, dst},
      {"additive saturates", GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, 0xFFFFFF, 0xFF, dst},
      {"shadow", GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR, 0x80FF00, 0x00, dst},
  };
  for (const Case& c : cases) {
    for (int textured = 0; textured < 2; ++textured) {
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
      grBufferClear(0x4080C0, 255, 0);
      uint32_t pal[256] = {};
      // The page holds index 9 in each texel, so the quad can leave its texture coordinates at
      // zero.
      pal[9] = c.src;
      grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
      if (textured) {
        // Gives back the page of the earlier case, so allocation starts again from the first id
        // and the loop does not use up texture memory.
        guTexMemReset();
        decal(page(GR_TEXFMT_P_8, std::vector<uint8_t>(65536, 9)));
        // The colour bits stay zero here, so the picture can get its colour only from the texel
        // and its alpha only from the constant.
        grConstantColorValue(c.alpha << 24);
      } else {
        guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
        grConstantColorValue(c.alpha << 24 | c.src);
      }
      guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
      grAlphaBlendFunction(c.sf, c.df, GR_BLEND_ONE, GR_BLEND_ZERO);
      quad(10, 10, 30, 30);
      // Independent reference: weights out of 256 with 255 as one.
      auto w = [](uint32_t a) { return a + (a >> 7); };
      uint32_t d8 = expand(c.dst), out = 0;
      // Works channel by channel on the widened destination. For "translucent", red has source
      // 255, destination 66 and weight 127, so (255 * 127 + 66 * 129) >> 8 = 159. At alpha 255 the
      // weight is 256 and the source replaces the destination exactly. In "shadow" the weight
      // comes from the source channel itself: green 255 blacks the destination out, blue 0 leaves
      // it alone.
      for (int sh = 0; sh <= 16; sh += 8) {
        uint32_t s = (c.src >> sh) & 255, d = (d8 >> sh) & 255, v;
        if (c.sf == GR_BLEND_ONE) v = s;
        else if (c.df == GR_BLEND_ONE_MINUS_SRC_ALPHA) v = (s * w(c.alpha) + d * (256 - w(c.alpha))) >> 8;
        else if (c.df == GR_BLEND_ONE) v = std::min<uint32_t>(255, (s * w(c.alpha) + d * 256) >> 8);
        else v = (d * (256 - w(s))) >> 8;
        out |= v << sh;
      }
      EXPECT_EQ(px(20, 20), to565(out)) << c.name << " textured " << textured;
      // This pixel lies outside the quad, so it shows that the clear colour was stored as expected
      // and that the blend touched nothing beyond its edges.
      EXPECT_EQ(px(5, 5), dst) << c.name;
    }
  }
}

// Every fast path against an independent per-pixel reference, over random pictures.
TEST_F(Glide, RandomBlendsMatchTheReference) {
  uint32_t seed = 12345;
  // A fixed seed repeats the same pictures on each run. The shift drops the lowest bits, which
  // have short periods in a generator of this kind.
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  uint32_t pal[256];
  for (uint32_t& c : pal) c = rnd() & 0xFFFFFF;
  // Two indices now share the key colour, so a board that compared indices instead of colours
  // would fail.
  pal[7] = pal[0];
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  std::vector<uint8_t> tex(65536);
  for (uint8_t& t : tex) t = static_cast<uint8_t>(rnd());
  GrMipMapId_t id = page(GR_TEXFMT_P_8, tex);
  struct Mode { GrAlphaBlendFnc_t sf, df; };
  const Mode modes[] = {{GR_BLEND_ONE, GR_BLEND_ZERO},
                        {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA},
                        {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE},
                        {GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR}};
  auto w = [](uint32_t a) { return a + (a >> 7); };
  for (int m = 0; m < 4; ++m)
    for (int keyed = 0; keyed < 2; ++keyed)
      for (int textured = 0; textured < 2; ++textured)
        for (uint32_t alpha : {0u, 0x3Fu, 0x80u, 0xFFu}) {
          // Keeps a copy of the random destination, since the quad overwrites the buffer and the
          // reference needs the pixels as they were.
          std::vector<uint16_t> before(256 * 256);
          GrLfbInfo_t info{};
          ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                                GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
          for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
              static_cast<uint16_t*>(info.lfbPtr)[y * (info.strideInBytes / 2) + x] =
                  before[y * 256 + x] = static_cast<uint16_t>(rnd());
          grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
          const uint32_t cc = rnd() & 0xFFFFFF;
          if (textured) {
            decal(id);
            grConstantColorValue(alpha << 24);
          } else {
            guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
            grConstantColorValue(alpha << 24 | cc);
          }
          guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
          grAlphaBlendFunction(modes[m].sf, modes[m].df, GR_BLEND_ONE, GR_BLEND_ZERO);
          // A textured quad is keyed on palette entry 0. An untextured one is keyed on its own
          // colour in modes 1 and 3, so that nothing may be drawn, and in modes 0 and 2 on a fixed
          // colour that a random constant will hardly hit. The reference below repeats this choice
          // and must change with it.
          grChromakeyValue(textured ? pal[0] : (m % 2 ? cc : 0x123456));
          grChromakeyMode(keyed ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
          // One texel a pixel: pixel x samples s = x + 1/2, the centre of texel x, so even a
          // bilinear page returns a single texel and the reference may read tex directly.
          quad(0, 0, 253, 256, 0, 0, 253, 256);  // an odd width leaves tails
          grChromakeyMode(GR_CHROMAKEY_DISABLE);
          int bad = 0;
          // Each combination reports at most three wrong pixels, then moves on.
          for (int y = 0; y < 256 && bad < 3; ++y)
            for (int x = 0; x < 256 && bad < 3; ++x) {
              uint16_t d = before[y * 256 + x], want = d;
              uint32_t src = textured ? pal[tex[y * 256 + x]] : cc;
              // Columns 253 to 255 lie right of the quad and must keep their old value, as must
              // keyed pixels. The key is compared with the 24-bit source colour before blending.
              if (x < 253 && !(keyed && src == (textured ? pal[0] : (m % 2 ? cc : 0x123456u)))) {
                uint32_t d8 = expand(d), out = 0;
                for (int sh = 0; sh <= 16; sh += 8) {
                  uint32_t sc = (src >> sh) & 255, dc = (d8 >> sh) & 255, v;
                  if (m == 0) v = sc;
                  else if (m == 1) v = (sc * w(alpha) + dc * (256 - w(alpha))) >> 8;
                  else if (m == 2) v = std::min<uint32_t>(255, (sc * w(alpha) + dc * 256) >> 8);
                  else v = (dc * (256 - w(sc))) >> 8;
                  out |= v << sh;
                }
                want = to565(out);
              }
              if (px(x, y) != want) {
                ++bad;
                ADD_FAILURE() << "mode " << m << " keyed " << keyed << " textured " << textured
                              << " alpha " << alpha << " at " << x << "," << y;
              }
            }
        }
}

TEST_F(Glide, ChromaKeyLeavesAHole) {
  uint32_t pal[256] = {};
  pal[0] = 0x00FF00;
  pal[1] = 0xFF0000;
  pal[2] = 0x00FF00;  // same colour as the key: keyed too, the key is on the colour
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  std::vector<uint8_t> tex(65536, 1);
  // Columns 64 to 127 form the keyed band, with index 0 in the upper half and index 2 in the
  // lower; the rest stays index 1, red.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      if (x >= 64 && x < 128) tex[y * 256 + x] = (y < 128) ? 0 : 2;
  decal(page(GR_TEXFMT_P_8, tex));
  grBufferClear(0x0000FF, 255, 0);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  grChromakeyValue(pal[0]);
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  // Drawn at one texel a pixel, so the bilinear page does not mix red into the band and the hole
  // keeps hard edges.
  quad(0, 0, 256, 256, 0, 0, 256, 256);
  EXPECT_EQ(px(10, 10), 0xF800);
  EXPECT_EQ(px(80, 10), 0x001F);   // hole
  EXPECT_EQ(px(80, 200), 0x001F);  // hole: other index, same colour
  grChromakeyMode(GR_CHROMAKEY_DISABLE);
  quad(0, 0, 256, 256, 0, 0, 256, 256);
  EXPECT_EQ(px(80, 10), 0x07E0);
}

TEST_F(Glide, PerspectiveAgainstAffine) {
  indexPalette();
  decal(page(GR_TEXFMT_P_8, ramp(false), GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED));
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  // s from 0 at the left to 255.9 at the right edge of a 256-pixel quad.
  quad(0, 0, 256, 100, 0, 0, 255.9f, 0);
  // At pixel 128 s is 128.5 * 255.9 / 256 = 128.45, texel 128. Stopping at 255.9 keeps the right
  // edge below the wrap at 256.
  for (int x : {0, 17, 128, 255}) EXPECT_EQ(px(x, 50) >> 8, x) << x;
  // Perspective: w from 1 at the left to 2 at the right (oow 1 to 0.5).
  quad(0, 0, 256, 100, 0, 0, 255.9f, 0, 1.0f, 0.5f);
  for (int x : {0, 64, 128, 200, 255}) {
    // Interpolates s/w and 1/w linearly at the pixel centre and divides. For x = 128, f is 0.502,
    // 1/w is 0.749 and s/w is 64.2, which gives texel 85. The check allows one texel either way
    // for the board's own rounding.
    double f = (x + 0.5) / 256.0;
    double oow = 1.0 + (0.5 - 1.0) * f, sow = 255.9 * 0.5 * f;
    int want = static_cast<int>(std::floor(sow / oow));
    EXPECT_NEAR(px(x, 50) >> 8, want, 1) << x;
  }
  EXPECT_LT(px(128, 50) >> 8, 100);  // well away from the affine 128
}

// Columns of texels alternating white and black, in either page format.
std::vector<uint8_t> stripes(GrTextureFormat_t fmt) {
  // The row length of 256 is even, so alternating along the whole array gives upright stripes and
  // not a checkerboard.
  std::vector<uint8_t> t(65536);
  // The paletted form needs stripesPalette loaded, where index 1 is white. In 3-3-2 the byte 0xFF
  // is white by itself, and 0 is black in both.
  const uint8_t white = fmt == GR_TEXFMT_P_8 ? 1 : 0xFF;
  for (int i = 0; i < 65536; ++i) t[i] = i % 2 ? 0 : white;
  return t;
}

void stripesPalette() {
  uint32_t pal[256] = {};
  pal[1] = 0xFFFFFF;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
}

// Copies v into the three channels, so v must not exceed 255.
uint16_t grey(uint32_t v) { return to565(v * 0x010101); }

// Magnified eight times, the stripes step hard when point-sampled and ramp between the texel
// centres when filtered, through sixteenths of a texel; the same bytes at 1 and 8 threads.
TEST_F(Glide, MagnifiedTexelsRampWhenFilteredAndStepWhenPointSampled) {
  for (GrTextureFormat_t fmt : {GR_TEXFMT_P_8, GR_TEXFMT_RGB_332}) {
    for (GrTextureFilterMode_t filter : {GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_BILINEAR}) {
      std::vector<uint16_t> frames[2];
      // Draws the same two quads from a freshly opened board with one thread and with eight, and
      // keeps both frames for a byte comparison.
      for (int threads : {1, 8}) {
        GlideConfig cfg;
        cfg.threads = threads;
        open(cfg);
        stripesPalette();
        decal(page(fmt, stripes(fmt), filter, filter));
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
        quad(0, 0, 640, 8, 0, 0, 80, 1);                           // affine, 8 pixels a texel
        quad(0, 8, 640, 200, 0, 0, 80, 24, 1.0f, 0.25f);           // perspective, 8 to 2 a texel
        // Lets the pending drawing finish before the buffer is copied through the raw pointer.
        grSstIdle();
        frames[threads == 8].assign(glideBackBuffer(), glideBackBuffer() + glideBufferPitch() * 200);
      }
      const std::string what = std::string(fmt == GR_TEXFMT_P_8 ? "paletted" : "3-3-2") +
                               (filter == GR_TEXTUREFILTER_BILINEAR ? " bilinear" : " point");
      EXPECT_TRUE(frames[0] == frames[1]) << what;
      // Reads row 4, inside the affine quad, from the eight-thread run, the last one drawn. The
      // frame comparison above carries the result over to the single thread.
      std::vector<uint16_t> row(glideBackBuffer() + 4 * glideBufferPitch(), glideBackBuffer() + 5 * glideBufferPitch());
      if (filter == GR_TEXTUREFILTER_POINT_SAMPLED) {
        for (int x = 0; x < 64; ++x) EXPECT_EQ(row[x], x / 8 % 2 ? 0 : 0xFFFF) << what << " " << x;
      } else {
        // Pixel x samples s = (x + 1/2) / 8, read from the centres at half texels: white texel 0
        // to black texel 1 over pixels 4..11, back to white texel 2 over 12..19.
        const uint32_t down[8] = {239, 207, 175, 143, 111, 79, 47, 15};
        // Pixel 4 samples s = 4.5 / 8 = 0.5625, a sixteenth past the centre of texel 0, so it is
        // 15/16 white: 255 * 15 / 16 = 239. Each further pixel moves two sixteenths, down to 15 at
        // pixel 11, and pixels 12 to 19 mirror the ramp.
        for (int k = 0; k < 8; ++k) {
          EXPECT_EQ(row[4 + k], grey(down[k])) << what << " " << 4 + k;
          EXPECT_EQ(row[12 + k], grey(down[7 - k])) << what << " " << 12 + k;
        }
        EXPECT_EQ(row[0], grey(143));  // wrapped: 7/16 of black texel 255, 9/16 of white texel 0
        int levels = 0;
        // At this scale pixel centres fall on odd sixteenths of a texel and texel centres on the
        // eighth sixteenth, so none of these 16 pixels may be pure white or pure black.
        for (int x = 200; x < 216; ++x) levels += row[x] != 0 && row[x] != 0xFFFF;
        EXPECT_EQ(levels, 16) << what;
      }
    }
  }
}

TEST_F(Glide, FilterWeighsThePaletteColoursNotTheIndices) {
  uint32_t pal[256] = {};
  pal[10] = 0xFF0000;
  pal[200] = 0x0000FF;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  std::vector<uint8_t> t(65536);
  // Filtering the indices instead of the colours would give (10 + 200) / 2 = 105 halfway, an entry
  // that is black in this palette.
  for (int i = 0; i < 65536; ++i) t[i] = i % 2 ? 200 : 10;
  decal(page(GR_TEXFMT_P_8, t));
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  quad(0, 0, 256, 8, 0, 0, 16, 1);  // 16 pixels a texel: pixel 16 lies halfway between texels 0 and 1
  EXPECT_EQ(px(8, 4), to565(0xFF0000));
  // Pixel 16 samples s = 16.5 / 16, which is 8.5 sixteenths past the centre of texel 0. The weight
  // is cut to 8 sixteenths, so red and blue each get 255 / 2 = 127, or 0x7F.
  EXPECT_EQ(px(16, 4), to565(0x7F007F));
  EXPECT_EQ(px(24, 4), to565(0x0000FF));
}

// The key is tested on the filtered colour: only pixels that filter to exactly the key colour
// are left out, and the texels next to keyed ones fade towards it.
TEST_F(Glide, ChromaKeyFollowsTheFilter) {
  stripesPalette();
  grBufferClear(0x0000FF, 255, 0);
  decal(page(GR_TEXFMT_P_8, stripes(GR_TEXFMT_P_8)));
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  // Black is the key, and the black stripes reach it exactly only where the filter gives the white
  // neighbour no weight.
  grChromakeyValue(0);
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  quad(0, 0, 256, 8, 0, 0, 16, 1);
  EXPECT_EQ(px(24, 4), 0x001F);  // the centre of black texel 1: keyed
  // Pixel 23 samples s = 1.469, cut to 15/16 of black texel 1 and 1/16 of white texel 0, so it is
  // grey 15. That is close to the key but not equal to it, and it is drawn.
  EXPECT_EQ(px(23, 4), grey(15));
  EXPECT_EQ(px(25, 4), grey(15));
  EXPECT_EQ(px(8, 4), 0xFFFF);
  grChromakeyMode(GR_CHROMAKEY_DISABLE);
}

// Filters apart: a page that magnifies with one and minifies with the other, and clamped
// coordinates, which hold the edge texel instead of wrapping.
TEST_F(Glide, MinificationAndMagnificationFiltersAndClamp) {
  stripesPalette();
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  // Counts the pixels of a row that are neither black nor white. The stripes hold only those two,
  // so a grey pixel proves that the bilinear filter was used there.
  auto greys = [&](int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += px(x, y) != 0 && px(x, y) != 0xFFFF;
    return n;
  };
  for (int magBilinear : {0, 1}) {
    guTexMemReset();
    const GrTextureFilterMode_t point = GR_TEXTUREFILTER_POINT_SAMPLED, bilinear = GR_TEXTUREFILTER_BILINEAR;
    // The third argument of page() is the minification filter and the fourth the magnification
    // filter; each pass gives the bilinear one to the opposite side.
    decal(page(GR_TEXFMT_P_8, stripes(GR_TEXFMT_P_8), magBilinear ? point : bilinear, magBilinear ? bilinear : point));
    quad(0, 0, 256, 8, 0, 0, 32, 1);     // magnified 8 times
    quad(0, 10, 256, 18, 0, 0, 700, 1);  // minified: about 2.7 texels a pixel
    // Perspective: magnified at the left (w 1), minified at the right (w 16).
    quad(0, 20, 640, 28, 0, 0, 400, 1, 1.0f, 1.0f / 16);
    EXPECT_EQ(greys(4, 0, 256) > 0, magBilinear == 1) << magBilinear;
    EXPECT_EQ(greys(14, 0, 256) > 0, magBilinear == 0) << magBilinear;
    EXPECT_EQ(greys(24, 0, 40) > 0, magBilinear == 1) << magBilinear;
    EXPECT_EQ(greys(24, 560, 640) > 0, magBilinear == 0) << magBilinear;
  }
  guTexMemReset();
  indexPalette();
  decal(page(GR_TEXFMT_P_8, ramp(false), GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED,
             GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_WRAP));
  // One texel a pixel, shifted by 100: pixel 200 samples s = 100.5. Pixel 10 samples -89.5 and
  // pixel 500 samples 400.5; wrapping would give texels 166 and 144 there instead of 0 and 255.
  quad(0, 0, 512, 8, -100, 0, 412, 0);
  EXPECT_EQ(px(10, 4) >> 8, 0);      // s < 0 holds texel 0
  EXPECT_EQ(px(200, 4) >> 8, 100);
  EXPECT_EQ(px(500, 4) >> 8, 255);   // s > 256 holds texel 255
  quad(0, 10, 512, 18, -100, 0, 412, 0, 1.0f, 0.5f);
  EXPECT_EQ(px(2, 14) >> 8, 0);
  EXPECT_EQ(px(510, 14) >> 8, 255);
  guTexMemReset();
  decal(page(GR_TEXFMT_P_8, ramp(false), GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR,
             GR_TEXTURECLAMP_CLAMP, GR_TEXTURECLAMP_CLAMP));
  // With filtering the neighbouring texel must be clamped too, or the edge colour would mix with
  // the opposite side of the page. The whole 565 colour is compared, since a mixture need not
  // spell an index.
  quad(0, 20, 512, 28, -100, 0, 412, 0);
  EXPECT_EQ(px(10, 24), to565(indexColour(0)));
  EXPECT_EQ(px(505, 24), to565(indexColour(255)));
}

TEST_F(Glide, TexelsDoNotDependOnTheClipWindow) {
  indexPalette();
  decal(page(GR_TEXFMT_P_8, ramp(false)));
  quad(0, 0, 640, 40, 0, 0, 1000, 0, 1.0f, 0.3f);
  // A copy, because the passes below clear and redraw the same buffer.
  std::vector<uint16_t> whole(glideBackBuffer(), glideBackBuffer() + 40 * glideBufferPitch());
  // These left edges make a row start at uneven columns, so a texel worked out from the start of
  // the clipped span, and not from the pixel's own place, would differ from the full picture.
  for (int x0 : {1, 2, 3, 5, 333}) {
    // The clear runs under the window of the pass before. Because x0 grows from pass to pass, that
    // window still covers each column checked; keep the list ascending.
    grBufferClear(0, 255, 0);
    grClipWindow(static_cast<FxU32>(x0), 0, 640, 40);
    quad(0, 0, 640, 40, 0, 0, 1000, 0, 1.0f, 0.3f);
    for (int x = x0; x < 640; ++x) ASSERT_EQ(px(x, 20), whole[20 * glideBufferPitch() + x]) << x0 << " " << x;
  }
}

TEST_F(Glide, TextureWrapsBothWays) {
  indexPalette();
  decal(page(GR_TEXFMT_P_8, ramp(false)));
  quad(0, 0, 512, 8, 0, 0, 512, 0);  // s over 0..512: two repeats
  EXPECT_EQ(px(10, 4) >> 8, 10);
  // Pixel 300 samples s = 300.5, and 300 - 256 = 44.
  EXPECT_EQ(px(300, 4) >> 8, 44);
  // Pixel 10 samples s = -245.5, which wraps to 10.5. Cutting towards zero instead of rounding
  // down would pick a neighbouring texel.
  quad(0, 0, 100, 8, -256, 0, -156, 0);  // negative coordinates wrap too
  EXPECT_EQ(px(10, 4) >> 8, 10);
  decal(page(GR_TEXFMT_P_8, ramp(true)));
  quad(0, 0, 8, 400, 0, 0, 0, 400);
  EXPECT_EQ(px(4, 300) >> 8, 44);
}

TEST_F(Glide, PaletteChangeRecoloursPagesAtDrawTime) {
  uint32_t pal[256] = {};
  pal[5] = 0xFF0000;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  decal(page(GR_TEXFMT_P_8, std::vector<uint8_t>(65536, 5)));
  quad(0, 0, 10, 10);
  EXPECT_EQ(px(5, 5), 0xF800);
  pal[5] = 0x0000FF;
  // Only the table is loaded again; the page is neither downloaded nor selected anew, so its
  // texels must meet the palette when they are drawn.
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  quad(0, 0, 10, 10);
  EXPECT_EQ(px(5, 5), 0x001F);
}

TEST_F(Glide, Rgb332ExpandsByBitReplication) {
  decal(page(GR_TEXFMT_RGB_332, std::vector<uint8_t>(65536, 0xB6)));  // 101 101 10
  quad(0, 0, 10, 10);
  // r 101 -> 10110110, g 101 -> 10110110, b 10 -> 10101010
  EXPECT_EQ(px(5, 5), to565(0xB6B6AA));
}

TEST_F(Glide, ClipWindowIsClampedAndLimitsEverything) {
  grClipWindow(0, 0, 1024, 1024);
  grBufferClear(0xFFFFFF, 255, 0);
  EXPECT_EQ(px(639, 479), 0xFFFF);
  // The upper bounds are exclusive: the window takes columns 10 to 29 and rows 20 to 39, as the
  // four pixels below show. A clear obeys it just as triangles do.
  grClipWindow(10, 20, 30, 40);
  grBufferClear(0x000000, 255, 0);
  EXPECT_EQ(px(10, 20), 0);
  EXPECT_EQ(px(29, 39), 0);
  EXPECT_EQ(px(30, 39), 0xFFFF);
  EXPECT_EQ(px(9, 20), 0xFFFF);
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  grConstantColorValue(0xFF0000);
  quad(-1000, -1000, 5000, 5000);
  EXPECT_EQ(px(15, 25), 0xF800);
  EXPECT_EQ(px(31, 25), 0xFFFF);
  EXPECT_EQ(px(15, 41), 0xFFFF);
  grClipWindow(600, 400, 1024, 1024);
  quad(-1000, -1000, 5000, 5000);
  EXPECT_EQ(px(639, 479), 0xF800);
}

TEST_F(Glide, CoverageIsExactAndSharedEdgesDrawOnce) {
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  guAlphaSource(GR_ALPHASOURCE_CC_ALPHA);
  grConstantColorValue(0xFF101010);
  // Adding makes overdraw visible: one layer of 0x10 is stored as red 2 of 31, while a second
  // would make it 4 and fail the check below.
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  grBufferClear(0, 255, 0);
  // A fan of triangles around one centre, at fractional positions: every covered pixel once.
  GrVertex c = vtx(100.3f, 100.7f);
  const int n = 12;
  // The end of one wedge and the start of the next come from the same expression, so neighbours
  // share the same vertex to the bit. Ends that differed could leave gaps or double pixels by
  // themselves.
  for (int i = 0; i < n; ++i) {
    double a0 = 2 * kPi * i / n, a1 = 2 * kPi * (i + 1) / n;
    GrVertex p = vtx(static_cast<float>(100.3 + 50 * cos(a0)), static_cast<float>(100.7 + 50 * sin(a0)));
    GrVertex q = vtx(static_cast<float>(100.3 + 50 * cos(a1)), static_cast<float>(100.7 + 50 * sin(a1)));
    // Alternates the winding, so the rule for shared edges is tried with triangles that turn
    // either way.
    if (i % 2) guDrawTriangleWithClip(&c, &p, &q);
    else guDrawTriangleWithClip(&c, &q, &p);
  }
  int once = 0;
  for (int y = 40; y < 160; ++y)
    for (int x = 40; x < 160; ++x) {
      uint16_t v = px(x, y);
      ASSERT_TRUE(v == 0 || v == to565(0x101010)) << x << "," << y;
      once += v != 0;
    }
  // The twelve flat sides enclose 7500, a little less than the circle's 7854, so 7000 leaves room
  // for the edge pixels.
  EXPECT_GT(once, 7000);  // about pi * 50^2 pixels
  // A 10 x 10 square at whole pixels covers exactly 100 pixels.
  grBufferClear(0, 255, 0);
  // A pixel counts when its centre is inside: columns 5 to 14 have centres from 5.5 to 14.5, while
  // column 15 is out.
  quad(5, 5, 15, 15);
  int count = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) count += px(x, y) != 0;
  EXPECT_EQ(count, 100);
  EXPECT_NE(px(5, 5), 0);
  EXPECT_EQ(px(15, 5), 0);
}

// A frame of everything the board draws, with the changes that queued drawing must not see:
// palettes and texels replaced between triangles, more blend and alpha combinations than the
// colour tables hold, clip windows, clears, points, lines, drawing into the front buffer, and
// pixels written and read under a frame-buffer lock between draws.
std::vector<uint16_t> busyFrame(uint32_t seed) {
  // Every choice below comes from this stream and none depends on a drawn pixel, so equal seeds
  // make equal calls whatever the configuration. Some argument lists call rnd more than once, and
  // C++ leaves their order to the compiler, so compare frames within one build only and not with a
  // stored picture.
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  // In 14 cases of 16 a coordinate falls between 100 pixels before the screen and 100 past it, in
  // steps of a sixteenth: for a range of 640, from -100 to just under 740.
  auto coord = [&](int range) {
    switch (rnd() % 16) {
      case 0: return static_cast<float>(rnd() % 20000) - 10000.0f;  // far off the screen
      case 1: return static_cast<float>(rnd() % 64) / 16.0f;         // on the edge of it
      default: return static_cast<float>(rnd() % (range * 16 + 3200)) / 16.0f - 100.0f;
    }
  };
  auto palette = [&] {
    uint32_t pal[256];
    for (uint32_t& c : pal) c = rnd() & 0xFFFFFF;
    grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
    // The key is one of the first four colours. One texel in eight is drawn from indices 0 to 3
    // below, so keyed triangles do meet the key.
    grChromakeyValue(pal[rnd() % 4]);
  };
  auto texels = [&] {
    std::vector<uint8_t> t(65536);
    for (uint8_t& v : t) v = static_cast<uint8_t>(rnd() % 8 ? rnd() : rnd() % 4);
    return t;
  };
  palette();
  // Nearest and bilinear pages of both formats, one with the filters mixed, some clamped.
  constexpr int kPages = 6;
  GrMipMapId_t pages[kPages];
  for (int i = 0; i < kPages; ++i) {
    // Pages 0 to 2 are point-sampled, 3 and 4 bilinear, and 5 is bilinear only when magnified.
    // Pages 1 and 4 are 3-3-2; pages 2 and 5 clamp s, page 4 clamps t.
    const bool bilinear = i >= 3, mixed = i == 5;
    pages[i] = guTexAllocateMemory(GR_TMU0, GR_MIPMAPLEVELMASK_BOTH, 256, 256,
                                   i % 3 == 1 ? GR_TEXFMT_RGB_332 : GR_TEXFMT_P_8, GR_MIPMAP_DISABLE,
                                   GR_LOD_256, GR_LOD_256, GR_ASPECT_1x1,
                                   i == 2 || i == 5 ? GR_TEXTURECLAMP_CLAMP : GR_TEXTURECLAMP_WRAP,
                                   i == 4 ? GR_TEXTURECLAMP_CLAMP : GR_TEXTURECLAMP_WRAP,
                                   bilinear && !mixed ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED,
                                   bilinear ? GR_TEXTUREFILTER_BILINEAR : GR_TEXTUREFILTER_POINT_SAMPLED, 0, FXFALSE);
    // The vector dies at the end of this statement, so the board has to take what it needs from
    // the pointer before the call returns.
    guTexDownloadMipMap(pages[i], texels().data(), nullptr);
  }
  const GrAlphaBlendFnc_t blends[][2] = {{GR_BLEND_ONE, GR_BLEND_ZERO},
                                         {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA},
                                         {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE},
                                         {GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR},
                                         {GR_BLEND_DST_COLOR, GR_BLEND_ONE_MINUS_SRC_ALPHA}};
  grClipWindow(0, 0, 1024, 1024);
  grBufferClear(rnd(), 255, 0);
  // Of the 24 choices 16 reach the default branch, so about two operations in three are ordinary
  // triangles and the rest disturb the state between them.
  for (int op = 0; op < 700; ++op) {
    switch (rnd() % 24) {
      case 0: palette(); break;
      case 1: guTexDownloadMipMap(pages[rnd() % kPages], texels().data(), nullptr); break;
      case 2:
        if (rnd() % 3 == 0) {
          grClipWindow(0, 0, 1024, 1024);
        } else {
          FxU32 x0 = rnd() % 640, y0 = rnd() % 480;
          // The window may reach past the screen and may also be empty, when a random width or
          // height is 0.
          grClipWindow(x0, y0, x0 + rnd() % 700, y0 + rnd() % 500);
        }
        break;
      case 3: grBufferClear(rnd(), 255, 0); break;
      // Three times in four this selects the back buffer. The selection lasts until the next such
      // call, so triangles, points, lines and clears all follow it, while the lock below names the
      // back buffer itself.
      case 4: grRenderBuffer(rnd() % 4 ? GR_BUFFER_BACKBUFFER : GR_BUFFER_FRONTBUFFER); break;
      case 5: {
        GrVertex p{};
        p.x = coord(640), p.y = coord(480), p.r = 200, p.g = 40, p.b = 90, p.a = 128;
        grAADrawPoint(&p);
        break;
      }
      case 6: {
        GrVertex a{}, b{};
        a.x = coord(640), a.y = coord(480), b.x = coord(640), b.y = coord(480);
        a.r = 255, b.b = 255, a.a = 40, b.a = 250;
        grAADrawLine(&a, &b);
        break;
      }
      case 7: {
        GrLfbInfo_t info{};
        info.size = sizeof info;
        if (!grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                       GR_ORIGIN_UPPER_LEFT, FXFALSE, &info))
          break;
        uint16_t* p = static_cast<uint16_t*>(info.lfbPtr);
        const uint32_t stride = info.strideInBytes / 2;
        for (int i = 0; i < 50; ++i) {
          const uint32_t x = rnd() % 640, y = rnd() % 480;
          // x ^ 1 is the neighbour within a pair, and stays on the screen because 640 is even.
          // Reading before writing makes the pixel depend on the drawing done so far, so a
          // triangle that was still queued at the lock would change the picture.
          p[y * stride + x] = static_cast<uint16_t>(p[y * stride + (x ^ 1)] + 0x0841);  // read and write
        }
        GrVertex a{}, b{}, c{};
        a.x = coord(640), a.y = coord(480), b.x = coord(640), b.y = coord(480), c.x = coord(640), c.y = coord(480);
        guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
        grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
        a.g = 255, c.r = 255;
        guDrawTriangleWithClip(&a, &b, &c);  // drawn while the lock is held
        // Written after the triangle, so this pixel must end on top of it wherever the two meet.
        p[(rnd() % 480) * stride + rnd() % 640] = 0xFFFF;
        grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
        break;
      }
      default: {
        GrVertex v[3] = {};
        const bool perspective = rnd() % 3 != 0;
        for (GrVertex& q : v) {
          q.x = coord(640), q.y = coord(480);
          // Red may reach 299, past the range of a channel, so its limiting is compared between
          // configurations as well.
          q.r = static_cast<float>(rnd() % 300), q.g = static_cast<float>(rnd() % 256),
          q.b = static_cast<float>(rnd() % 256), q.a = static_cast<float>(rnd() % 256);
          q.oow = perspective ? 0.05f + static_cast<float>(rnd() % 1000) / 1000.0f : 1.0f;
          q.tmuvtx[0].oow = q.oow;
          // Texel positions run from -500 to 1499, several repeats of a 256-texel page in both
          // directions, and are multiplied by 1/w as in vtx().
          q.tmuvtx[0].sow = (static_cast<float>(rnd() % 2000) - 500.0f) * q.oow;
          q.tmuvtx[0].tow = (static_cast<float>(rnd() % 2000) - 500.0f) * q.oow;
        }
        const uint32_t source = rnd() % 10;
        if (source < 7) {
          guTexSource(pages[rnd() % kPages]);
          grTexCombineFunction(GR_TMU0, GR_TEXTURECOMBINE_DECAL);
          guColorCombineFunction(GR_COLORCOMBINE_DECAL_TEXTURE);
        } else {
          guColorCombineFunction(source == 7 ? GR_COLORCOMBINE_ITRGB : GR_COLORCOMBINE_CCRGB);
        }
        // The destination-colour blend turns up about once in 16 triangles; the other four share
        // the rest.
        const auto& blend = blends[rnd() % 16 == 0 ? 4 : rnd() % 4];
        grAlphaBlendFunction(blend[0], blend[1], GR_BLEND_ONE, GR_BLEND_ZERO);
        guAlphaSource(rnd() % 8 ? GR_ALPHASOURCE_CC_ALPHA : GR_ALPHASOURCE_ITERATED_ALPHA);
        // Alpha takes 24 values, from 0 to 253 in steps of 11, so that triangles close together
        // often need different blend tables.
        grConstantColorValue((rnd() % 24) * 11u << 24 | (rnd() & 0xFFFFFF));
        grChromakeyMode(rnd() % 3 ? GR_CHROMAKEY_DISABLE : GR_CHROMAKEY_ENABLE);
        guDrawTriangleWithClip(&v[0], &v[1], &v[2]);
        break;
      }
    }
  }
  const int pitch = glideBufferPitch();
  // Returns 480 rows of the back buffer followed by 480 of the front, each row a full pitch wide.
  // An index of pitch * 480 or more in the result therefore means the front buffer.
  std::vector<uint16_t> out(glideBackBuffer(), glideBackBuffer() + pitch * 480);
  out.insert(out.end(), glideFrontBuffer(), glideFrontBuffer() + pitch * 480);
  return out;
}

// Returns the common length when nothing differs, so callers compare the result with frame.size().
// On a mismatch the failure message then shows the index of the first wrong pixel.
size_t firstDifference(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

TEST_F(Glide, EveryThreadCountVectorWidthAndFetchDrawsTheSamePixels) {
  using V = GlideVectors;
  const GlideFetch loads = GlideFetch::Loads, gather = GlideFetch::Gather;
  struct Config { int threads; GlideVectors vectors; GlideFetch fetch; };
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::vector<uint16_t> reference;
    // The first entry, one thread with Sse2 and plain loads, becomes the reference for its seed;
    // the others must match it in both buffers.
    for (Config c : {Config{1, V::Sse2, loads}, Config{1, V::Avx2, loads}, Config{1, V::Avx2, gather},
                     Config{2, V::Avx2, gather}, Config{3, V::Avx2, loads}, Config{3, V::Avx2, gather},
                     Config{8, V::Avx2, loads}, Config{8, V::Avx2, gather}, Config{8, V::Sse2, gather},
                     Config{1, V::None, loads}, Config{3, V::None, gather}}) {
      GlideConfig cfg;
      cfg.threads = c.threads;
      open(cfg);
      glideLimitVectors(c.vectors);
      glideSetFetch(c.fetch);
      // Confirms that the settings took hold; otherwise two runs could agree merely because they
      // were drawn the same way.
      ASSERT_EQ(glideThreads(), c.threads);
      ASSERT_EQ(glideFetch(), c.fetch);
      std::vector<uint16_t> frame = busyFrame(seed);
      // Puts the defaults back before the comparison, since a failing ASSERT leaves the test at
      // once.
      glideLimitVectors(V::Avx2);
      glideSetFetch(GlideFetch::Auto);
      if (reference.empty()) {
        reference = frame;
        continue;
      }
      ASSERT_EQ(firstDifference(frame, reference), frame.size())
          << "seed " << seed << ", " << c.threads << " threads, vectors " << int(c.vectors) << ", fetch "
          << int(c.fetch);
    }
  }
}

// Perspective triangles whose 1/w comes near zero or crosses it (texel positions out of range,
// infinite or NaN), on nearest, bilinear and mixed pages, wrapped and clamped, under every blend:
// one pixel at a time and every vector width and fetch draw the same pixels.
TEST_F(Glide, ExtremePerspectiveIsTheSameAtEveryVectorWidthAndFetch) {
  uint32_t seed = 11;
  auto rnd = [&] { return (seed = seed * 1103515245u + 12345u) >> 8; };
  std::vector<uint8_t> texels(65536);
  for (uint8_t& v : texels) v = static_cast<uint8_t>(rnd());
  uint32_t pal[256];
  for (uint32_t& c : pal) c = rnd() & 0xFFFFFF;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  // Keys on the colour of a texel known to be in the page, so the key can be met.
  grChromakeyValue(pal[texels[0]]);
  struct Page { GrTextureFilterMode_t minFilter, magFilter; GrTextureClampMode_t s, t; };
  const GrTextureFilterMode_t point = GR_TEXTUREFILTER_POINT_SAMPLED, bilinear = GR_TEXTUREFILTER_BILINEAR;
  const GrTextureClampMode_t wrap = GR_TEXTURECLAMP_WRAP, clamp = GR_TEXTURECLAMP_CLAMP;
  std::vector<GrMipMapId_t> pages;
  for (Page p : {Page{point, point, wrap, wrap}, Page{point, point, clamp, wrap}, Page{point, point, wrap, clamp},
                 Page{bilinear, bilinear, wrap, wrap}, Page{bilinear, bilinear, clamp, clamp},
                 Page{point, bilinear, wrap, clamp}, Page{bilinear, point, clamp, wrap}})
    pages.push_back(page(GR_TEXFMT_P_8, texels, p.minFilter, p.magFilter, p.s, p.t));
  const GrAlphaBlendFnc_t blends[][2] = {{GR_BLEND_ONE, GR_BLEND_ZERO},
                                         {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA},
                                         {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE},
                                         {GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR},
                                         {GR_BLEND_DST_COLOR, GR_BLEND_ZERO}};
  struct Triangle { GrVertex v[3]; size_t page, blend; bool keyed, constant; uint32_t colour; };
  // The list is built once and drawn under each configuration, so the random stream cannot drift
  // between the runs.
  std::vector<Triangle> triangles(400);
  for (Triangle& t : triangles) {
    for (GrVertex& q : t.v) {
      q = GrVertex{};
      q.x = static_cast<float>(rnd() % 800) - 80.0f, q.y = static_cast<float>(rnd() % 600) - 60.0f;
      switch (rnd() % 4) {
        // With 1/w at 0 the products below make s/w zero as well, so the division at such a vertex
        // is 0 / 0.
        case 0: q.oow = 0.0f; break;
        // Gives 1/w between -0.001 and 0.001. Together with an ordinary vertex, a negative value
        // makes 1/w pass through zero inside the triangle.
        case 1: q.oow = static_cast<float>(static_cast<int>(rnd() % 2001) - 1000) * 1.0e-6f; break;
        default: q.oow = 0.02f + static_cast<float>(rnd() % 1000) / 500.0f; break;
      }
      q.tmuvtx[0].oow = q.oow;
      // One vertex in three uses positions up to 3.0e7, beyond 2^24, where a float can no longer
      // hold a fraction of a texel.
      const float range = rnd() % 3 ? 600.0f : 3.0e7f;
      q.tmuvtx[0].sow = (static_cast<float>(rnd() % 2001) / 1000.0f - 1.0f) * range * q.oow;
      q.tmuvtx[0].tow = rnd() % 40 ? (static_cast<float>(rnd() % 2001) / 1000.0f - 1.0f) * range * q.oow
                                   : std::nanf("");
      q.r = static_cast<float>(rnd() % 256), q.g = static_cast<float>(rnd() % 256), q.b = static_cast<float>(rnd() % 256);
    }
    t.page = rnd() % pages.size(), t.blend = rnd() % 5, t.keyed = rnd() % 3 == 0, t.constant = rnd() % 6 == 0;
    t.colour = (rnd() % 256) << 24 | (rnd() & 0xFFFFFF);
  }
  struct Config { GlideVectors vectors; GlideFetch fetch; };
  std::vector<uint16_t> reference;
  // The run without vectors comes first and serves as the reference for the rest.
  for (Config c : {Config{GlideVectors::None, GlideFetch::Loads}, Config{GlideVectors::Sse2, GlideFetch::Loads},
                   Config{GlideVectors::Avx2, GlideFetch::Loads}, Config{GlideVectors::Avx2, GlideFetch::Gather}}) {
    glideLimitVectors(c.vectors);
    glideSetFetch(c.fetch);
    grBufferClear(0x406080, 255, 0);
    for (Triangle& t : triangles) {
      if (t.constant) {
        guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
      } else {
        decal(pages[t.page]);
      }
      grAlphaBlendFunction(blends[t.blend][0], blends[t.blend][1], GR_BLEND_ONE, GR_BLEND_ZERO);
      grConstantColorValue(t.colour);
      grChromakeyMode(t.keyed ? GR_CHROMAKEY_ENABLE : GR_CHROMAKEY_DISABLE);
      guDrawTriangleWithClip(&t.v[0], &t.v[1], &t.v[2]);
    }
    std::vector<uint16_t> frame(glideBackBuffer(), glideBackBuffer() + glideBufferPitch() * 480);
    glideLimitVectors(GlideVectors::Avx2);
    glideSetFetch(GlideFetch::Auto);
    if (reference.empty()) {
      reference = frame;
      continue;
    }
    EXPECT_EQ(firstDifference(frame, reference), frame.size())
        << "vectors " << int(c.vectors) << ", fetch " << int(c.fetch);
  }
}

// A child forked after the drawing threads started (a test's death check, a program that forks)
// has none of them: it draws alone and ends without waiting for them.
TEST_F(Glide, AForkedChildDrawsAndExitsWithoutTheParentsThreads) {
  GlideConfig cfg;
  cfg.threads = 4;
  open(cfg);
  // Drawing a whole frame first makes sure the four threads are at work before the fork, and gives
  // the picture that both processes must repeat.
  const std::vector<uint16_t> before = busyFrame(1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child leaves here and does not return into the test runner. Status 0 means it drew the
  // same picture, 3 that the picture differed.
  if (child == 0) std::exit(busyFrame(1) == before ? 0 : 3);  // runs the board's exit handlers
  int status = 0;
  pid_t ended = 0;
  // Looks every 10 ms for up to 30 seconds without blocking, so a child that hangs fails the test
  // instead of stopping it. ended stays 0 while the child is running.
  for (int waited = 0; waited < 30000 && (ended = waitpid(child, &status, WNOHANG)) == 0; waited += 10) usleep(10000);
  if (ended == 0) {
    // The second waitpid collects the killed child, so it does not remain as a zombie.
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the child waits for drawing threads it does not have";
  }
  ASSERT_EQ(ended, child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(busyFrame(1), before) << "the parent's threads still draw";
}

// A queued triangle keeps its colour tables even when a later lookup of its own draws the queue
// and more tables than the cache holds follow it before the next drawing.
TEST_F(Glide, QueuedTrianglesKeepTheirColourTables) {
  std::vector<uint16_t> pictures[2];
  for (int run = 0; run < 2; ++run) {
    GlideConfig cfg;
    // The single-threaded picture is the reference for the one drawn with eight threads.
    cfg.threads = run ? 8 : 1;
    open(cfg);
    indexPalette();
    decal(page(GR_TEXFMT_P_8, ramp(false)));
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
    grBufferClear(0x808080, 255, 0);
    float y = 0;
    // Four alphas on one blend ask for four different destination terms, while the quads using
    // them may still be queued.
    for (uint32_t alpha : {10u, 20u, 30u, 40u}) {
      grConstantColorValue(alpha << 24);
      quad(0, y, 256, y + 20, 0, 0, 256, 0);
      y += 20;
    }
    // One triangle whose destination terms push out the oldest, which queued triangles use.
    grConstantColorValue(50u << 24);
    GrVertex a = vtx(0, y), b = vtx(256, y, 256), c = vtx(0, y + 20);
    guDrawTriangleWithClip(&a, &b, &c);
    y += 20;
    for (uint32_t k = 1; k <= 9; ++k) {  // as many new source tables (palettes), on the same blend
      uint32_t pal[256];
      // Each k gives a palette that differs from the others in all entries, so a quad drawn with
      // another quad's table shows up in the picture.
      for (int i = 0; i < 256; ++i) pal[i] = indexColour(i) ^ (k * 0x1F0000);
      grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
      quad(0, y, 256, y + 20, 0, 0, 256, 0);
      y += 20;
    }
    pictures[run].assign(glideBackBuffer(), glideBackBuffer() + glideBufferPitch() * 480);
  }
  EXPECT_TRUE(pictures[0] == pictures[1]);
}

TEST_F(Glide, SwapExchangesTheBuffers) {
  grBufferClear(0xFF0000, 255, 0);
  grBufferSwap(0);
  EXPECT_EQ(glideFrontBuffer()[0], 0xF800);
  // The new back buffer is the old front one, still black. After the second swap it is the red one
  // again, so the buffers change places and are not copied.
  EXPECT_EQ(glideBackBuffer()[0], 0);
  grBufferClear(0x0000FF, 255, 0);
  grBufferSwap(1);
  EXPECT_EQ(glideFrontBuffer()[0], 0x001F);
  EXPECT_EQ(glideBackBuffer()[0], 0xF800);
  EXPECT_EQ(glideSwapCount(), 2);
}

// Headless, the virtual clock jumps to the retrace: the same frames give the same times.
TEST_F(Glide, HeadlessSwapsLandOnTheRetraceOfTheVirtualClock) {
  uint64_t virtualUs = 1000;
  // The clock hooks are lambdas without captures, so they reach the local time through a static
  // pointer.
  static uint64_t* clock;
  clock = &virtualUs;
  glideSetClock([] { return *clock; }, [](uint64_t us) { *clock += us; });
  for (uint64_t frame = 1; frame <= 3; ++frame) {
    grBufferSwap(1);
    EXPECT_EQ(virtualUs, frame * 16667u);
  }
  // An interval of 2 passes one retrace and lands on the next, from 3 to 5 periods of 16667
  // microseconds. The interval of 0 below does not move the clock at all.
  grBufferSwap(2);
  EXPECT_EQ(virtualUs, 5u * 16667u);
  grBufferSwap(0);
  EXPECT_EQ(virtualUs, 5u * 16667u);
  // Removes the hooks while virtualUs still exists; the static pointer would otherwise outlive it.
  glideSetClock(nullptr, nullptr);
}

// On a clock that runs by itself (no advance), a program polling the retrace waits for it in a
// few polls instead of spinning through thousands; the virtual clock's polls stay one read each.
TEST_F(Glide, PollingTheRetraceOnARealClockSleepsUntilItComes) {
  static std::chrono::steady_clock::time_point start;
  start = std::chrono::steady_clock::now();
  glideSetClock(
      [] {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count() +
            2000);  // just after a retrace
      },
      nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    int polls = 1;
    while (!grSstVRetraceOn() && polls < 1000) ++polls;
    // The loop above gives up at 1000 polls, so a retrace that does not come fails here instead of
    // hanging the test.
    EXPECT_LT(polls, 20) << "frame " << frame;
    // Lets the retrace pass, so the next round again starts outside it and measures a full wait.
    while (grSstVRetraceOn()) {
    }
  }
  uint64_t virtualUs = 2000;
  static uint64_t* clock;
  clock = &virtualUs;
  // Each read moves this clock on by 20, which turns the time into a count of reads: 2020 after
  // one poll means exactly one read and no added wait.
  glideSetClock([] { return *clock += 20; }, [](uint64_t us) { *clock += us; });
  EXPECT_EQ(grSstVRetraceOn(), FXFALSE);
  EXPECT_EQ(virtualUs, 2020u);
  glideSetClock(nullptr, nullptr);
}

TEST_F(Glide, RetraceComesPeriodically) {
  int on = 0, off = 0;
  for (int i = 0; i < 5000; ++i) (grSstVRetraceOn() ? on : off)++;
  EXPECT_GT(on, 0);
  // The retrace is the shorter part of each period, so polls should find it off more often than
  // on.
  EXPECT_GT(off, on);
}

TEST_F(Glide, LockUsesTheReportedStride) {
  GlideConfig cfg;
  // Wider than the 640 visible pixels, so code that assumed the screen width as its stride would
  // write to the wrong place. 700 pixels of two bytes are reported as 1400 bytes.
  cfg.lfbStridePixels = 700;
  open(cfg);
  GrLfbInfo_t info{};
  info.size = sizeof info;
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                        GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
  EXPECT_EQ(info.strideInBytes, 1400u);
  uint16_t* p = static_cast<uint16_t*>(info.lfbPtr);
  // Written through the reported stride at row 1, column 3, and read back through px(), which uses
  // the board's own pitch; the two must agree on the place.
  p[1 * (info.strideInBytes / 2) + 3] = 0x1234;
  EXPECT_TRUE(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER));
  EXPECT_EQ(px(3, 1), 0x1234);
  EXPECT_FALSE(grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER));  // not locked
  GrLfbInfo_t rd{};
  ASSERT_TRUE(grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_ANY,
                        GR_ORIGIN_UPPER_LEFT, FXFALSE, &rd));
  EXPECT_EQ(static_cast<uint16_t*>(rd.lfbPtr)[700 + 3], 0x1234);
  EXPECT_TRUE(grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER));
}

TEST_F(Glide, LockRefusals) {
  GrLfbInfo_t info{};
  EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                         GR_ORIGIN_LOWER_LEFT, FXFALSE, &info));
  EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_AUXBUFFER, GR_LFBWRITEMODE_565,
                         GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
  GlideConfig cfg;
  // The same call as the first tests make with success, refused here only because the
  // configuration asks for it.
  cfg.lfbLockFails = true;
  open(cfg);
  EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                         GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
}

TEST_F(Glide, TextureMemoryRunsOutAndResets) {
  GlideConfig cfg;
  // Both formats take one byte a texel, so a page is 65536 bytes and exactly three fit; the fourth
  // request gets the null handle.
  cfg.textureMemoryBytes = 3 * 65536;
  open(cfg);
  std::vector<uint8_t> t(65536, 1);
  EXPECT_EQ(page(GR_TEXFMT_P_8, t), 0u);
  EXPECT_EQ(page(GR_TEXFMT_RGB_332, t), 1u);
  EXPECT_EQ(page(GR_TEXFMT_P_8, t), 2u);
  EXPECT_EQ(page(GR_TEXFMT_P_8, t), GR_NULL_MIPMAP_HANDLE);
  guTexMemReset();
  EXPECT_EQ(page(GR_TEXFMT_P_8, t), 0u);
  // Room for 16384 pages, so here the limit on ids is met long before the memory runs out.
  cfg.textureMemoryBytes = 1u << 30;
  open(cfg);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(page(GR_TEXFMT_P_8, t), static_cast<GrMipMapId_t>(i));
  EXPECT_EQ(page(GR_TEXFMT_P_8, t), GR_NULL_MIPMAP_HANDLE);  // ids stop at 255
}

TEST_F(Glide, ReopenKeepsTexturesAndPalette) {
  uint32_t pal[256] = {};
  pal[3] = 0x00FF00;
  grTexDownloadTable(GR_TMU0, GR_TEXTABLE_PALETTE, pal);
  GrMipMapId_t id = page(GR_TEXFMT_P_8, std::vector<uint8_t>(65536, 3));
  grSstWinClose();
  grGlideInit();  // again, without a shutdown
  ASSERT_TRUE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                           GR_ORIGIN_UPPER_LEFT, 2, 0));
  decal(id);
  quad(0, 0, 4, 4);
  EXPECT_EQ(px(1, 1), 0x07E0);
  // The next id follows the old one, so the allocator also carried on across the reopening and did
  // not start again at 0.
  EXPECT_EQ(page(GR_TEXFMT_P_8, std::vector<uint8_t>(65536, 0)), id + 1);
}

TEST_F(Glide, BoardQueryFollowsTheConfiguration) {
  struct Case { GrSstType type; int rev; int boards; bool ok; };
  for (Case c : {Case{GR_SSTTYPE_VOODOO, 2, 1, true}, Case{GR_SSTTYPE_VOODOO, 1, 1, true},
                 Case{GR_SSTTYPE_SST96, 0, 1, true}, Case{GR_SSTTYPE_VOODOO, 2, 0, false}}) {
    GlideConfig cfg;
    cfg.boardType = c.type;
    cfg.fbiRev = c.rev;
    cfg.numBoards = c.boards;
    glideConfigure(cfg);
    grGlideInit();
    GrHwConfiguration hw{};
    ASSERT_EQ(grSstQueryHardware(&hw), c.ok ? FXTRUE : FXFALSE);
    // Without a board there is no entry in hw to look at.
    if (!c.ok) continue;
    EXPECT_EQ(hw.SSTs[0].type, c.type);
    // sstBoard is a union, so its Voodoo member may be read only for that board type.
    if (c.type == GR_SSTTYPE_VOODOO) {
      EXPECT_EQ(hw.SSTs[0].sstBoard.VoodooConfig.fbiRev, c.rev);
    }
  }
  GlideConfig cfg;
  cfg.winOpenFails = true;
  glideConfigure(cfg);
  grGlideInit();
  EXPECT_FALSE(grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB,
                            GR_ORIGIN_UPPER_LEFT, 2, 0));
}

TEST_F(Glide, AntiAliasedPointsAndLinesCoverEdgePixelsPartly) {
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  grConstantColorValue(0xFFFFFF);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  // Coverage scales white as an alpha would: 255 / 2 is cut to 127 and 255 / 4 to 63.
  const uint16_t half = to565(0x7F7F7F), quarter = to565(0x3F3F3F);
  // A point on a pixel centre covers that pixel; one on a corner a quarter of each of four.
  GrVertex p = vtx(10.5f, 20.5f);
  grAADrawPoint(&p);
  EXPECT_EQ(px(10, 20), 0xFFFF);
  EXPECT_EQ(px(11, 20) | px(9, 20) | px(10, 21) | px(10, 19), 0);
  GrVertex q = vtx(30, 30);
  // The point is one pixel wide, from 29.5 to 30.5 both ways, and so overlaps four pixels by a
  // quarter each.
  grAADrawPoint(&q);
  for (int y : {29, 30})
    for (int x : {29, 30}) EXPECT_EQ(px(x, y), quarter) << x << "," << y;
  // A line along the pixel centres fills one row, its far end left open; one along the pixel
  // edges half covers the two rows beside it.
  GrVertex a = vtx(30, 40.5f), b = vtx(40, 40.5f);
  grAADrawLine(&a, &b);
  for (int x = 30; x < 40; ++x) EXPECT_EQ(px(x, 40), 0xFFFF) << x;
  EXPECT_EQ(px(40, 40) | px(35, 39) | px(35, 41), 0);
  GrVertex c = vtx(30, 50), d = vtx(40, 50);
  grAADrawLine(&c, &d);
  EXPECT_EQ(px(35, 49), half);
  EXPECT_EQ(px(35, 50), half);
  // A sloped line: every column shares one pixel's worth between the two rows nearest it, and
  // its edge pixels are partly covered.
  GrVertex e = vtx(60.5f, 60.5f), f = vtx(70.5f, 65.5f);
  grAADrawLine(&e, &f);
  int partial = 0;
  for (int x = 60; x < 70; ++x) {
    int sum = 0;
    for (int y = 58; y < 68; ++y) {
      const uint32_t red = expand(px(x, y)) >> 16;
      sum += static_cast<int>(red);
      partial += red > 0 && red < 255;
    }
    // The tolerance covers what red loses in five bits: a half, 127, reads back as 123, so two
    // halves add up to 246, which is 9 short.
    EXPECT_NEAR(sum, 255, 9) << x;
  }
  EXPECT_GE(partial, 10);
  EXPECT_EQ(px(61, 60), half);  // the line crosses column 61's centre on the rows' boundary
  EXPECT_EQ(px(61, 61), half);
  // A steep line the same way, by rows.
  GrVertex g = vtx(100.5f, 100.5f), h = vtx(103.5f, 110.5f);
  grAADrawLine(&g, &h);
  for (int y = 100; y < 110; ++y) {
    int sum = 0;
    for (int x = 98; x < 106; ++x) sum += static_cast<int>(expand(px(x, y)) >> 16);
    EXPECT_NEAR(sum, 255, 9) << y;
  }
  // Iterated colours along a line, additive; and a translucent point weighs its alpha by its cover.
  guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
  guAlphaSource(GR_ALPHASOURCE_ITERATED_ALPHA);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  GrVertex i = vtx(0, 200.5f), j = vtx(100, 200.5f);
  i.b = 255;
  j.r = j.g = j.b = 255;
  i.a = j.a = 255;
  // Red and green rise from 0 to 255 along the line. At pixel 0 they are about 1, which 565 drops,
  // leaving pure blue; at pixel 99 they are about 253, which is stored as full white.
  grAADrawLine(&i, &j);
  EXPECT_EQ(px(0, 200), 0x001F);
  EXPECT_EQ(px(99, 200), 0xFFFF);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
  GrVertex k = vtx(300, 300.5f);
  k.r = k.g = k.b = 255;
  k.a = 128;
  grAADrawPoint(&k);
  EXPECT_EQ(px(300, 300), to565(0x3F3F3F));  // half covered, half alpha
  // Outside the clip nothing is drawn; the edge of the clip cuts a point.
  grClipWindow(0, 0, 50, 50);
  GrVertex l = vtx(60, 10);
  grAADrawPoint(&l);
  EXPECT_EQ(px(60, 10), 0);
  // This point covers columns 49 and 50, on both sides of the clip edge, so only its left half may
  // appear.
  GrVertex m = vtx(50, 45);
  m.r = m.g = m.b = m.a = 255;
  grAADrawPoint(&m);
  EXPECT_NE(px(49, 44), 0);
  EXPECT_EQ(px(50, 44), 0);
}

// A check for the sanitizers: the calls must run without undefined behaviour or a stray write.
TEST_F(Glide, HostileVerticesPassTheSanitizers) {
  indexPalette();
  decal(page(GR_TEXFMT_P_8, ramp(false)));
  const float nan = std::nanf(""), inf = INFINITY;
  GrVertex a = vtx(0, 0), b = vtx(100, 0, nan, inf), c = vtx(0, 100, -inf, 1e30f);
  guDrawTriangleWithClip(&a, &b, &c);  // drawn with some texels, without undefined behaviour
  GrVertex d = vtx(nan, 0), e = vtx(1e30f, 5), f = vtx(-1e30f, 9);
  guDrawTriangleWithClip(&d, &b, &c);
  guDrawTriangleWithClip(&a, &e, &f);
  GrVertex g = vtx(1, 1), h = vtx(1, 1), i = vtx(1, 1);
  guDrawTriangleWithClip(&g, &h, &i);  // degenerate
  // Only the vertex's own 1/w becomes zero; the copy in tmuvtx[0] stays at 1, so the two disagree.
  a.oow = b.oow = 0;
  guDrawTriangleWithClip(&a, &b, &c);
  grAADrawLine(&d, &e);
  grAADrawPoint(&d);
}

TEST_F(Glide, IteratedColourTriangle) {
  guColorCombineFunction(GR_COLORCOMBINE_ITRGB);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  GrVertex a = vtx(0, 0), b = vtx(200, 0), c = vtx(0, 200);
  a.r = 255;
  b.g = 255;
  c.b = 255;
  guDrawTriangleWithClip(&a, &b, &c);
  // The centre of pixel 0 lies half a pixel inside the corner, so red is about 253 rather than
  // 255; both are stored as 31.
  EXPECT_EQ(px(0, 0), to565(0xFE0000));
  // Halfway along the top edge red and green are about 126 and 128. The tolerance of 8 covers one
  // step of a five-bit channel.
  uint32_t mid = expand(px(100, 0));
  EXPECT_NEAR(static_cast<int>(mid >> 16), 127, 8);
  EXPECT_NEAR(static_cast<int>((mid >> 8) & 255), 127, 8);
}

TEST_F(Glide, RecorderAndFrameDump) {
  glideConfigure([] { GlideConfig c; c.record = true; return c; }());
  grGlideInit();
  grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_ARGB, GR_ORIGIN_UPPER_LEFT, 2, 0);
  grClipWindow(0, 0, 1024, 1024);
  grBufferClear(0x00FF8040, 255, 0xFFFF);
  grBufferSwap(0);
  const auto& log = glideCallLog();
  // Five entries are the five board calls above, from grGlideInit to the swap; glideConfigure is
  // not logged, and the calls made by SetUp are not in the list.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0], "grGlideInit()");
  EXPECT_EQ(log[1], "grSstWinOpen(0,7,0,0,0,2,0)");
  EXPECT_EQ(log[3], "grBufferClear(0x00FF8040,255,0xFFFF)");
  qxtest::TempDir dir;
  const std::string png = dir.file("front.png");
  ASSERT_TRUE(glideDumpFrontBuffer(png.c_str()));
  FILE* f = fopen(png.c_str(), "rb");
  ASSERT_TRUE(f);
  // A PNG starts with 8 signature bytes, then the length and name of the IHDR chunk, then width at
  // bytes 16 to 19 and height at 20 to 23, highest byte first. 640 is 0x0280, so byte 18 is 2 and
  // byte 19 is 0x80.
  unsigned char head[24];
  ASSERT_EQ(fread(head, 1, 24, f), 24u);
  fclose(f);
  EXPECT_EQ(memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
  EXPECT_EQ(head[19], 640 & 255);
  EXPECT_EQ(head[18], 640 >> 8);
  EXPECT_EQ(head[23], 480 & 255);
}

}  // namespace

TEST_F(Glide, NoRasterRunsEveryCallButDrawsOnlyTheFramesRead) {
  GlideConfig cfg;
  cfg.noRaster = true;
  cfg.record = true;
  open(cfg);
  guColorCombineFunction(GR_COLORCOMBINE_CCRGB);
  grConstantColorValue(0xFFFFFFFF);
  // The clear is kept (a frame drawn later finds the buffer as it would be); nothing else is drawn.
  grBufferClear(0x00FF8040, 255, 0);
  quad(10, 10, 60, 60);
  GrVertex a = vtx(5, 5), b = vtx(70, 40);
  grAADrawLine(&a, &b);
  grAADrawPoint(&a);
  const uint16_t cleared = to565(0x00FF8040);
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(px(x, y), cleared) << x << "," << y;
  EXPECT_GE(glideCallLog().size(), 4u);
  // A frame asked for is the next whole one: this half-drawn frame stays undrawn, the next is
  // drawn in full and handed over after the swap that presents it, the one after is not drawn.
  std::vector<uint16_t> seen;
  // Reads pixel (20, 20) of the front buffer, inside the quad, and so tells whether the presented
  // frame was really drawn.
  const auto centre = [] { return glideFrontBuffer()[20 * glideBufferPitch() + 20]; };
  // The callback holds a reference to seen and runs during a later swap, so seen has to outlive
  // the frames below.
  glideAfterNextFrame([&] { seen.push_back(centre()); });
  quad(10, 10, 60, 60);
  grBufferSwap(1);
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(centre(), cleared);
  for (int frame = 0; frame < 2; ++frame) {
    grBufferClear(0, 0, 0);
    grBufferSwap(0);  // a set-up flip presents nothing: the frame goes on
    grBufferClear(0, 0, 0);
    quad(10, 10, 60, 60);
    grBufferSwap(1);
  }
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], 0xFFFF);
  // The second frame was cleared to black but its white quad was skipped, so one request covers
  // one frame only.
  EXPECT_EQ(centre(), 0);
}
