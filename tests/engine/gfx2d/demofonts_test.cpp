// The generated demo fonts load, share the sprite pool and cover the texts the game prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/gfx2d/sprite.h"
#include "platform/host/files.h"
#include "tests/support/data_root.h"
#include "tests/support/demo_tree.h"
#include "tests/support/guards.h"

namespace {

TEST(DemoFonts, AllSeventeenLoadAndCoverTheTexts) {
  const std::string tree = qxtest::demoTree();
  ASSERT_FALSE(tree.empty());
  // Loading a font needs the memory groups, the image store and the 2D table, so they are set up
  // before the first fontLoad.
  memInit();
  exitRegistryInit();
  imageStoreInit();
  gfxBuild2DTable();  // sprites are made through its slot 8
  // The guard also cleans up when an ASSERT leaves the test early. Fonts go first, while the image
  // store and the memory beneath them still exist.
  qxtest::OnExit engineExit([] {
    fontExit();
    imageStoreInit();
    memFreeAll();
  });
  qxtest::DataRoot root(tree);
  const char* startup[] = {"marvolin\\data\\red_dark.qft", "marvolin\\data\\red_lite.qft",
                           "marvolin\\data\\bluedark.qft", "marvolin\\data\\bluelite.qft",
                           "marvolin\\data\\red_grey.qft", "marvolin\\data\\bluegrey.qft",
                           "fonts\\mini.qft", "fonts\\small.qft"};
  // fontLoad returns the slot it filled. These eight must land in slots 0 to 7 in this order, as
  // the text checks below go by slot number.
  for (int i = 0; i < 8; ++i) ASSERT_EQ(fontLoad(startup[i], 0), i) << startup[i];
  // Three families in three sizes give nine more fonts, which take slots 8 to 16.
  for (const char* family : {"yellow", "pos", "speed"})
    for (const char* size : {"_s", "", "_h"}) {
      const std::string path = std::string("FONTS\\\\") + family + size + ".qft";
      EXPECT_GE(fontLoad(path.c_str(), 0), 8) << path;
    }
  EXPECT_GT(spritePoolFree(), 1000);  // room left for the pictures
  EXPECT_GT(fileSize("FONTS\\VANTREL.FNT"), 0u);

  const char* texts[] = {"REDEMARRER? (O/N)", "iREINICIAR? (S/N)", "NYTT FcRScK", "ENTER DRhCKEN",
                         "CD-SPaR", "PREDEF.", "100% J'Y VAIS!", "jHOLA, fgeh/d 0123456789:"};
  // Glyphs are indexed by character code minus 32, so 'A' (65) is glyph 33. A space may lack a
  // glyph.
  for (int slot = 0; slot < 8; ++slot)
    for (const char* t : texts)
      for (const unsigned char* c = reinterpret_cast<const unsigned char*>(t); *c; ++c)
        EXPECT_TRUE(*c == ' ' || fontSlots[slot].glyphPresent[*c - 32]) << slot << " '" << *c << "'";
  // These fonts are checked for digits and a few signs, not for letters.
  for (int slot = 8; slot < 17; ++slot)
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>("--:--:-- 12/8 042."); *c; ++c)
      EXPECT_TRUE(*c == ' ' || fontSlots[slot].glyphPresent[*c - 32]) << slot << " '" << *c << "'";
  for (int slot = 0; slot < 17; ++slot) {
    const FontSlot& f = fontSlots[slot];
    for (int i = 0; i < FONT_GLYPHS; ++i) {
      if (!f.glyphPresent[i]) continue;
      ImageRecord r;
      // The sprite holds just an image id; size, pitch and pixels come from the image's
      // descriptor. Rows are then stepped by pitch, which may differ from the width.
      imageDescriptor(&r, f.glyphSprites[i]->imageId);
      for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
          const uint8_t v = r.pixels[y * r.pitch + x];
          // Pixel values 1 to 15 are rejected; 0 and anything from 16 up may appear.
          EXPECT_TRUE(v == 0 || v >= 16) << slot << " glyph " << i;
        }
    }
  }
}

}  // namespace
