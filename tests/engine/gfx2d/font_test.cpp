/*
 * Exercises bitmap fonts kept in a global array of slots: a font is built in memory, loaded into a
 * slot, measured, printed and unloaded, and the state left behind is checked. Loading turns glyphs
 * into sprites from a shared pool, whose pixels go into the image store, so the pool's free count
 * and the page count show whether everything taken is given back. Failures are reported by return
 * value, by engineLastError or by both, and the cases pin down which. Because all this state is
 * global, the fixture restarts the modules around each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/qft.h"
#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Fills the whole glyph with one colour, so a single pixel read later tells which glyph it came
// from.
datakit::QftGlyph glyph(uint8_t code, int16_t w, int16_t h, uint8_t colour) {
  return {code, w, std::vector<uint8_t>(static_cast<size_t>(w) * h, colour)};
}

// Cell 10, height 3: 'A' 6 wide, 'B' 7 wide, no space glyph.
datakit::QftFont sampleFont() {
  datakit::QftFont f;
  f.cellWidth = 10;
  f.height = 3;
  f.headerWord = 0x1234;
  // Colours 20 and 21 are distinct and non-zero, which lets span() find 'A' and 'B' separately on
  // a cleared surface.
  f.glyphs = {glyph('A', 6, 3, 20), glyph('B', 7, 3, 21)};
  return f;
}

int load(const std::vector<uint8_t>& bytes) { return fontLoadMem(bytes.data(), 0, bytes.size()); }

// The tests count on what this sets up: every slot free, the sprite pool full and the last error
// zero.
class Fonts : public ::testing::Test {
 protected:
  void SetUp() override {
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();  // sprites are made through its slot 8
    fontInit();
    engineLastError = 0;
  }
  void TearDown() override {
    // Fonts go first, while the store that holds their sprites' images is still as they left it.
    fontExit();
    imageStoreInit();
    memFreeAll();
  }
};

TEST_F(Fonts, LoadCopiesHeaderAndMakesOneSpritePerGlyph) {
  const int slot = load(datakit::writeQft(sampleFont()));
  ASSERT_EQ(slot, 0);
  const FontSlot& f = fontSlots[slot];
  EXPECT_EQ(f.inUse, 1u);
  EXPECT_EQ(f.headerWord, 0x1234);
  EXPECT_EQ(f.cellWidth, 10);
  EXPECT_EQ(f.height, 3);
  EXPECT_EQ(f.glyphWidths['B' - 32], 7);
  EXPECT_TRUE(f.glyphPresent['A' - 32]);
  EXPECT_FALSE(f.glyphPresent[' ' - 32]);
  ASSERT_NE(f.glyphSprites['B' - 32], nullptr);
  ImageRecord r;
  // The sprite holds just an image id, so size and pixels have to be fetched from the image store.
  imageDescriptor(&r, f.glyphSprites['B' - 32]->imageId);
  EXPECT_EQ(r.width, 7);
  EXPECT_EQ(r.height, 3);
  EXPECT_EQ(r.pixels[0], 21);
  // Two glyphs take two sprites; the missing space takes none.
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE - 2);
  EXPECT_EQ(f.spacing, 1);
}

TEST_F(Fonts, HeaderOnlyFileLoadsWithNoGlyphs) {
  datakit::QftFont empty;
  const std::vector<uint8_t> bytes = datakit::writeQft(empty);
  // The header ends with two-byte widths for the 224 codes from 32 to 255, starting at byte 1676:
  // 1676 + 2 * 224 = 2124. With no glyphs, no pixels follow.
  ASSERT_EQ(bytes.size(), 2124u);
  const int slot = load(bytes);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(fontTextWidth("ABC", slot), 0);
  EXPECT_EQ(fontPrint("ABC", slot, 0, 0), 1);
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE);
}

// Damages a good file at successive points of the header; the error code tells how far the loader
// got before it gave up.
TEST_F(Fonts, MalformedFilesAreRefused) {
  auto base = [] { return datakit::writeQft(sampleFont()); };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t error;
  };
  std::vector<Case> cases;
  {
    auto b = base();
    b[3] = 'X';  // the magic letters followed by something other than NUL
    cases.push_back({"magic", b, FONT_ERR_MAGIC});
  }
  {
    auto b = base();
    b[4] = 101;
    cases.push_back({"version", b, FONT_ERR_VERSION});
  }
  cases.push_back({"three bytes", {'Q', 'F', 'T'}, FONT_ERR_MAGIC});
  // The four magic bytes are complete here, but the version has one of its two bytes, so the
  // version check is the one that fails.
  cases.push_back({"no version", {'Q', 'F', 'T', 0, 100}, FONT_ERR_VERSION});
  {
    auto b = base();
    // Magic and version are intact, but 2000 bytes fall short of the 2124-byte header.
    b.resize(2000);
    cases.push_back({"short header", b, FONT_ERR_READ});
  }
  for (const Case& c : cases) {
    engineLastError = 0;
    EXPECT_EQ(load(c.bytes), -1) << c.what;
    EXPECT_EQ(engineLastError, c.error) << c.what;
  }
  // A refused file must not leave a slot or a sprite taken.
  for (const FontSlot& f : fontSlots) EXPECT_EQ(f.inUse, 0u);
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE);
}

TEST_F(Fonts, GlyphsThatDoNotFitTheFileAreSkipped) {
  datakit::QftFont f = sampleFont();
  f.glyphs.push_back(glyph('C', 300, 3, 5));  // wider than a page
  // A width of 0 gives a glyph with no pixels at all.
  f.glyphs.push_back(glyph('D', 0, 3, 5));
  f.glyphs.push_back(glyph('E', 4, 3, 22));
  std::vector<uint8_t> b = datakit::writeQft(f);
  datakit::Bytes patch;
  patch.data = b;
  // Glyph offsets are four bytes each from byte 12, starting at code 32. 'E' is 69, so its entry
  // lies at 12 + 4 * 37 = 160.
  patch.putU32(12 + 4 * ('E' - 32), 0x7FFFFFF0u);  // far past the end of the file
  b = patch.data;
  b.resize(b.size() - 1);  // and 'B' loses its last pixel
  const int slot = load(b);
  // Bad glyphs are dropped one by one; the load as a whole still succeeds.
  ASSERT_GE(slot, 0);
  const FontSlot& s = fontSlots[slot];
  EXPECT_TRUE(s.glyphPresent['A' - 32]);
  for (char c : {'C', 'D', 'E'}) EXPECT_FALSE(s.glyphPresent[c - 32]) << c;
  // 'B' sat before 'C' in the pixels and is whole; 'E' pointed outside.
  EXPECT_TRUE(s.glyphPresent['B' - 32]);
}

TEST_F(Fonts, ThirtyFirstLoadFindsNoSlot) {
  const std::vector<uint8_t> b = datakit::writeQft(datakit::QftFont{});
  // Slots are handed out lowest first, so load i must land in slot i.
  for (int i = 0; i < FONT_SLOTS; ++i) ASSERT_EQ(load(b), i);
  EXPECT_EQ(load(b), -1);
  EXPECT_EQ(engineLastError, FONT_ERR_NO_SLOT);
}

TEST_F(Fonts, Widths) {
  const int slot = load(datakit::writeQft(sampleFont()));
  FontSlot& f = fontSlots[slot];
  struct Case {
    uint32_t proportional;
    int32_t spacing;
    const char* text;
    int width;
  };
  // In fixed mode a cell is 10 plus the spacing, and the space gets one too: "A B" is 3 * 11 = 33.
  // In proportional mode it is (6 + 1) + 3 + (7 + 1) = 18, the space counting 3. Characters
  // without a glyph add nothing, so "A?\x01B" at spacing 2 is 2 * 12 = 24. The literal is split
  // because B would otherwise be read as part of the hex escape.
  for (const Case& c : {Case{0, 1, "A B", 33}, Case{1, 1, "A B", 18}, Case{0, 1, "", 0}, Case{1, 0, "AB", 13},
                        Case{0, 2, "A?\x01" "B", 24}, Case{1, 1, " ", 3}, Case{0, 0, "\xE9", 0}}) {
    f.proportional = c.proportional;
    f.spacing = c.spacing;
    EXPECT_EQ(fontTextWidth(c.text, slot), c.width) << c.text << " proportional " << c.proportional;
  }
  f.disabled = 1;
  // For a disabled font the 2 is a status, not a width: 'A' would measure 7 here.
  EXPECT_EQ(fontTextWidth("A", slot), 2);
  EXPECT_EQ(fontPrint("A", slot, 0, 0), 2);
}

// Measuring returns 0 and sets engineLastError, while printing and unloading return the code
// itself.
TEST_F(Fonts, BadSlotsAreRefused) {
  for (int bad : {-1, -30, 30, 5}) {  // 5 is in range but not loaded
    engineLastError = 0;
    EXPECT_EQ(fontTextWidth("A", bad), 0) << bad;
    EXPECT_EQ(engineLastError, FONT_ERR_SLOT) << bad;
    engineLastError = 0;
    EXPECT_EQ(fontPrint("A", bad, 0, 0), int(FONT_ERR_SLOT)) << bad;
    EXPECT_EQ(engineLastError, 0u) << bad;  // printing leaves the error alone
    EXPECT_EQ(fontUnload(bad), bad == 5 ? 1 : int(FONT_ERR_SLOT)) << bad;  // a free slot stays free
  }
}

TEST_F(Fonts, UnloadFreesSpritesAndStylesSurviveReload) {
  const std::vector<uint8_t> b = datakit::writeQft(sampleFont());
  const int slot = load(b);
  // All three values differ from what the slot holds after a first load, so finding them again
  // later proves they were kept.
  fontSlots[slot].alignment = 2;
  fontSlots[slot].proportional = 1;
  fontSlots[slot].spacing = 0;
  EXPECT_EQ(fontUnload(slot), 1);
  EXPECT_EQ(fontSlots[slot].inUse, 0u);
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE);
  EXPECT_EQ(imagePageCount(), 0);
  // Unloading the free slot again leaves alone the sprites another font now holds.
  fontSlots[slot].inUse = 1;  // keep the next load out of this slot
  const int other = load(b);
  fontSlots[slot].inUse = 0;
  EXPECT_EQ(fontUnload(slot), 1);
  // The two sprites still missing belong to the other font, so the stale pointers in the free slot
  // were not released twice.
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE - 2);
  EXPECT_EQ(fontUnload(other), 1);
  // The lowest free slot is taken again, which is why the styles set earlier apply to this load.
  EXPECT_EQ(load(b), slot);
  EXPECT_EQ(fontSlots[slot].alignment, 2u);
  EXPECT_EQ(fontSlots[slot].proportional, 1u);
  EXPECT_EQ(fontSlots[slot].spacing, 0);
  EXPECT_EQ(fontTextWidth("AB", slot), 13);
}

TEST_F(Fonts, EmptyPoolLeavesPresentGlyphsWithoutSprites) {
  std::vector<SpriteRecord*> hog;
  std::vector<uint8_t> px(1, 1);
  SpriteDesc d{nullptr, 1, 1, 0, px.data(), 1, 0, 0};
  while (SpriteRecord* s = spriteCreate(&d, nullptr)) hog.push_back(s);
  const int slot = load(datakit::writeQft(sampleFont()));
  ASSERT_GE(slot, 0);
  EXPECT_TRUE(fontSlots[slot].glyphPresent['A' - 32]);
  EXPECT_EQ(fontSlots[slot].glyphSprites['A' - 32], nullptr);
  // Widths come from the font's own table, not from sprites: 2 * (10 + 1) = 22.
  EXPECT_EQ(fontTextWidth("AB", slot), 22);  // still measured
  EXPECT_EQ(fontPrint("AB", slot, 0, 0), 1);
  EXPECT_EQ(fontUnload(slot), 1);
  // A null descriptor frees the sprite given as second argument.
  for (SpriteRecord* s : hog) spriteCreate(nullptr, s);
}

TEST_F(Fonts, StartStopAndExitRegistry) {
  // The fixture has started the module already, so a second start is refused.
  EXPECT_EQ(fontInit(), int(FONT_ERR_STARTED));
  EXPECT_EQ(engineLastError, FONT_ERR_STARTED);
  load(datakit::writeQft(sampleFont()));
  exitRunAll();  // engine shut-down unloads what is still loaded
  EXPECT_EQ(fontSlots[0].inUse, 0u);
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE);
  // The exit run has stopped the module as well as unloading its fonts, so there is nothing left
  // to stop.
  EXPECT_EQ(fontExit(), int(FONT_ERR_NOT_STARTED));
  EXPECT_EQ(engineLastError, FONT_ERR_NOT_STARTED);
  exitRegistryInit();
  EXPECT_EQ(load(datakit::writeQft(sampleFont())), 0);  // loading starts the module again
}

TEST_F(Fonts, LoadFromFile) {
  qxtest::TempDir dir;
  qxtest::DataRoot root(dir.path());
  dir.write("FONTS/yellow.qft", datakit::writeQft(sampleFont()));
  // Case and slash direction differ from the path written above; the lookup has to bridge both.
  const int slot = fontLoad("fonts\\YELLOW.QFT", 0);
  EXPECT_GE(slot, 0);
  EXPECT_TRUE(fontSlots[slot].glyphPresent['B' - 32]);
  EXPECT_EQ(fontLoad("fonts\\missing.qft", 0), -1);
  EXPECT_EQ(engineLastError, FONT_ERR_READ);
}

// Columns of row y holding colour c: {first, last}, {-1, -1} when none.
std::pair<int, int> span(const std::vector<uint8_t>& px, int w, int y, uint8_t c) {
  // The result holds the outermost matches, so a gap between them goes unnoticed.
  int first = -1, last = -1;
  for (int x = 0; x < w; ++x)
    if (px[static_cast<size_t>(y) * w + x] == c) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

TEST_F(Fonts, PrintingPlacesGlyphsByAlignmentAndAdvance) {
  const int slot = load(datakit::writeQft(sampleFont()));
  FontSlot& f = fontSlots[slot];
  constexpr int W = 200, H = 8;
  std::vector<uint8_t> px(W * H);
  gfxSetScreen(px.data(), W, W, H, 8);
  // With direct drawing off, glyphs land in px, where they can be inspected.
  qxtest::Restore<int32_t> direct(gfxDirectFrameBuffer, 0);
  struct Case {
    uint32_t proportional, alignment;
    const char* text;
    int x;
    std::pair<int, int> a, b;
  };
  // Alignment 0 starts at x, 1 centres on x and 2 ends there. "A B" is 18 wide, so alignment 1
  // starts at 100 - 9 = 91: 'A' fills 91 to 96, the pen moves 7 and then 3, and 'B' starts at 101.
  // In fixed mode 'A' is shifted (10 - 6) / 2 = 2 into its cell, and 'B', whose cell starts at 11,
  // by 1 to column 12.
  for (const Case& c : {Case{1, 0, "A B", 100, {100, 105}, {110, 116}},
                        Case{1, 1, "A B", 100, {91, 96}, {101, 107}},
                        Case{1, 2, "A B", 100, {82, 87}, {92, 98}},
                        Case{0, 0, "AB", 0, {2, 7}, {12, 18}},  // narrow glyphs centred in their cells
                        Case{0, 2, "A?B", 50, {30, 35}, {40, 46}},  // '?' has no glyph: no cell
                        Case{1, 0, "A", -3, {0, 2}, {-1, -1}}}) {
    std::fill(px.begin(), px.end(), 0);
    f.proportional = c.proportional;
    f.alignment = c.alignment;
    EXPECT_EQ(fontPrint(c.text, slot, c.x, 2), 1);
    EXPECT_EQ(span(px, W, 2, 20), c.a) << c.text << " alignment " << c.alignment;
    EXPECT_EQ(span(px, W, 2, 21), c.b) << c.text << " alignment " << c.alignment;
    EXPECT_EQ(span(px, W, 1, 20).first, -1);  // the text's top is at y
    // Height 3 from y = 2 means rows 2 to 4, so row 5 must be empty.
    EXPECT_EQ(span(px, W, 4, 20), c.a);
    EXPECT_EQ(span(px, W, 5, 20).first, -1);
  }
  std::fill(px.begin(), px.end(), 0);
  EXPECT_EQ(fontPrint("", slot, 10, 0), 1);
  EXPECT_EQ(std::count(px.begin(), px.end(), 0), W * H);
}

TEST(QftWriter, LayoutOfAOneGlyphFont) {
  datakit::QftFont f;
  f.cellWidth = -2;  // written as is; the reader takes it signed
  f.height = 2;
  f.glyphs = {glyph('#', 3, 2, 9)};
  const std::vector<uint8_t> b = datakit::writeQft(f);
  // The 3 x 2 glyph adds 6 pixel bytes behind the header.
  ASSERT_EQ(b.size(), 2124u + 6);
  // The explicit length keeps the NUL, which would otherwise end the string after three letters.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string("QFT\0", 4));
  EXPECT_EQ(b[4] | b[5] << 8, 100);
  EXPECT_EQ(b[8] | b[9] << 8, 0xFFFE);
  EXPECT_EQ(b[12], 0xFF);  // the space: no glyph
  const size_t at = 12 + 4 * ('#' - 32);
  // Offsets count from the start of the pixels, so the first glyph has 0, not 2124.
  EXPECT_EQ(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24, 0);
  EXPECT_EQ(b[1676 + 2 * ('#' - 32)], 3);
  EXPECT_EQ(b[2124], 9);
}

}  // namespace
