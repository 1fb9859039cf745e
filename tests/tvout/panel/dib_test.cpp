// The page's bitmap loader: every size checked against the resource, the palette from the
// entries present.
#include "tvout/panel/dib.h"

#include "datakit/dib.h"
#include "tests/tvout/panel/panel_fixture.h"
#include "tvout/panel/page.h"

namespace paneltest {
namespace {

// Builds packed bitmaps in memory and checks that dibParse accepts or refuses them, then loads the
// same kind of images through CPaletteBitmap from a module of fixture resources. picture() makes a
// sound image whose colours count up from 10, 20, 30 and whose pixels all hold colour index 1, or
// 0x112233 at 24 bits. The refusal cases change it before dibPacked turns it into bytes. The view
// that dibParse fills points into those bytes, so they must outlive it.
datakit::DibImage picture(int w, int h, uint16_t bits, int colours) {
  datakit::DibImage d;
  d.width = w;
  d.height = h;
  d.bits = bits;
  for (int i = 0; i < colours; ++i)
    d.colours.push_back(datakit::DibColour{static_cast<uint8_t>(10 + i), static_cast<uint8_t>(20 + i),
                                           static_cast<uint8_t>(30 + i)});
  d.pixels.assign(static_cast<size_t>(w) * h, bits == 24 ? 0x112233u : 1u);
  return d;
}

TEST(DibParse, AcceptsWhatFitsAndRefusesTheRest) {
  struct Case {
    const char* what;
    std::function<void(datakit::DibImage&)> change;
    bool ok;
  };
  // The untouched picture packs into 72 bytes: a 40-byte header, five 4-byte colours and three
  // 4-byte rows. The cut at 40 + 20 + 4 * 3 - 1 = 71 therefore misses just one byte of the last
  // row.
  const std::vector<Case> cases = {
      {"8 bits, 5 colours", [](datakit::DibImage&) {}, true},
      {"header size 12", [](datakit::DibImage& d) { d.headerSize = 12; }, false},
      {"header size 124", [](datakit::DibImage& d) { d.headerSize = 124; }, false},
      {"two planes", [](datakit::DibImage& d) { d.planes = 2; }, false},
      {"compressed", [](datakit::DibImage& d) { d.compression = 1; }, false},
      {"more colours than 8 bits hold", [](datakit::DibImage& d) { d.clrUsed = 257; }, false},
      {"a table cut short", [](datakit::DibImage& d) { d.clrUsed = 200; }, false},
      {"the last row cut", [](datakit::DibImage& d) { d.truncateTo = 40 + 20 + 4 * 3 - 1; }, false},
      {"width 0", [](datakit::DibImage& d) { d.width = 0; d.pixels.clear(); }, false},
      {"width 4097", [](datakit::DibImage& d) { d.width = 4097; d.pixels.assign(4097 * 3, 0); }, false},
      {"top-down rows", [](datakit::DibImage& d) { d.height = -3; }, false},
      {"16 bits", [](datakit::DibImage& d) { d.bits = 16; }, false},
      {"1 bit",
       [](datakit::DibImage& d) {
         // One bit can index two colours, so the table shrinks to two as well; left at five, the
         // picture could be refused for its table and not for its depth.
         d.bits = 1;
         d.colours.erase(d.colours.begin() + 2, d.colours.end());  // two of the five
       },
       false},
  };
  for (const Case& c : cases) {
    datakit::DibImage d = picture(4, 3, 8, 5);
    c.change(d);
    const std::vector<uint8_t> bytes = datakit::dibPacked(d);
    DibView v;
    EXPECT_EQ(dibParse(bytes.data(), bytes.size(), &v), c.ok) << c.what;
  }
  const std::vector<uint8_t> bytes = datakit::dibPacked(picture(4, 3, 8, 5));
  DibView v;
  ASSERT_TRUE(dibParse(bytes.data(), bytes.size(), &v));
  EXPECT_EQ(v.colours, 5);
  EXPECT_EQ(v.pixels, bytes.data() + 40 + 5 * 4);  // behind the real table, not 256 entries
  EXPECT_EQ(v.rowBytes, 4u);
}

TEST(DibParse, ColourCountsByDepth) {
  struct Case {
    uint16_t bits;
    int written;  // table entries written and counted in the header
    int expect;
  };
  // Five pixels do not fill a row evenly at these depths: 20, 40 and 120 bits are padded to 4, 8
  // and 16 bytes, since DIB rows end on a 4-byte boundary.
  for (const Case& c : {Case{4, 16, 16}, Case{4, 3, 3}, Case{8, 256, 256}, Case{24, 0, 0}}) {
    const std::vector<uint8_t> bytes = datakit::dibPacked(picture(5, 2, c.bits, c.written));
    DibView v;
    ASSERT_TRUE(dibParse(bytes.data(), bytes.size(), &v)) << c.bits;
    EXPECT_EQ(v.colours, c.expect) << c.bits;
    EXPECT_EQ(v.rowBytes, datakit::dibRowBytes(5, c.bits));
  }
  // No count in the header: the whole table the depth holds must be there.
  datakit::DibImage d = picture(5, 2, 4, 16);
  d.clrUsed = 0;
  std::vector<uint8_t> bytes = datakit::dibPacked(d);
  DibView v;
  EXPECT_TRUE(dibParse(bytes.data(), bytes.size(), &v));
  EXPECT_EQ(v.colours, 16);
  d = picture(5, 2, 24, 2);  // a table above 8 bits
  bytes = datakit::dibPacked(d);
  EXPECT_FALSE(dibParse(bytes.data(), bytes.size(), &v));
}

// LoadFromResource against a module of fixtures.
class PaletteBitmap : public PanelTest {
 protected:
  // Ids follow the order of the list, from 500; the cut picture gets 503. An ASSERT that fails in
  // here returns only from this helper, not from the test.
  void registerFixtures() {
    fixtures = {datakit::dibPacked(picture(6, 4, 8, 5)), datakit::dibPacked(picture(6, 4, 4, 16)),
                datakit::dibPacked(picture(6, 4, 24, 0))};
    datakit::DibImage cut = picture(6, 4, 8, 5);
    // 50 bytes end 10 bytes into the colour table, in the middle of the third entry.
    cut.truncateTo = 50;
    fixtures.push_back(datakit::dibPacked(cut));
    resources.clear();
    // The entries hold raw pointers into the fixtures, and the descriptor one into this vector, so
    // both are complete before their addresses are taken.
    for (size_t i = 0; i < fixtures.size(); ++i)
      resources.push_back(K32Resource{RT_BITMAP, static_cast<uint32_t>(500 + i), 1033,
                                      fixtures[i].data(), static_cast<uint32_t>(fixtures[i].size())});
    descriptor = K32ModuleDescriptor{K32_MODULE_DESCRIPTOR_VERSION, "fixtures.DLL", nullptr, 0,
                                     nullptr, 0, nullptr, resources.data(),
                                     static_cast<uint32_t>(resources.size())};
    kernel32RegisterModule(&descriptor);
    fixtureModule = LoadLibraryA("fixtures.DLL");
    ASSERT_NE(fixtureModule, nullptr);
    // LoadFromResource is given no module; this makes the fixtures the place where its ids are
    // looked up.
    AfxSetResourceHandle(fixtureModule);
  }
  void TearDown() override {
    // The module is freed and unregistered while the vectors behind its resources still exist; as
    // members they die after TearDown.
    if (fixtureModule) FreeLibrary(fixtureModule);
    kernel32UnregisterModule("fixtures.DLL");
    PanelTest::TearDown();
  }
  std::vector<std::vector<uint8_t>> fixtures;
  std::vector<K32Resource> resources;
  K32ModuleDescriptor descriptor{};
  HMODULE fixtureModule = nullptr;
};

TEST_F(PaletteBitmap, PaletteFromTheEntriesPresentTheRestBlack) {
  registerFixtures();
  CDC dc;
  dc.Attach(gdiGetDC(nullptr));
  CPaletteBitmap p;
  ASSERT_TRUE(p.LoadFromResource(500, &dc));
  ASSERT_NE(p.m_palette.GetSafeHandle(), nullptr);
  ASSERT_NE(p.m_bitmap.GetSafeHandle(), nullptr);
  PALETTEENTRY e[256];
  ASSERT_EQ(GetPaletteEntries(p.m_palette, 0, 256, e), 256u);
  EXPECT_EQ(e[0].peRed, 10);
  EXPECT_EQ(e[0].peGreen, 20);
  EXPECT_EQ(e[0].peBlue, 30);
  EXPECT_EQ(e[4].peRed, 14);
  for (int i = 5; i < 256; ++i) EXPECT_EQ(e[i].peRed | e[i].peGreen | e[i].peBlue, 0) << i;
  EXPECT_EQ(p.m_pixels, p.m_resource + 40 + 5 * 4);
  int w = 0, h = 0;
  const std::vector<uint32_t>* px = gdiBitmapPixels(p.m_bitmap, &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 6);
  EXPECT_EQ(h, 4);
  EXPECT_EQ((*px)[0] & 0xFFFFFF, 0x0B151Fu);  // colour 1: red 11, green 21, blue 31
  // The same object loads twice more, over the picture it already holds.
  EXPECT_TRUE(p.LoadFromResource(501, &dc));
  EXPECT_TRUE(p.LoadFromResource(502, &dc));
  // Detach takes the handle from dc first, so its destructor finds nothing to delete.
  gdiReleaseDC(nullptr, dc.Detach());
}

TEST_F(PaletteBitmap, AMissingOrShortResourceLoadsNothing) {
  registerFixtures();
  CDC dc;
  dc.Attach(gdiGetDC(nullptr));
  // 503 is there but cut; 999 is not among the fixtures.
  for (UINT id : {503u, 999u}) {
    CPaletteBitmap p;
    EXPECT_FALSE(p.LoadFromResource(id, &dc)) << id;
    EXPECT_EQ(p.m_palette.GetSafeHandle(), nullptr);
    EXPECT_EQ(p.m_bitmap.GetSafeHandle(), nullptr);
  }
  gdiReleaseDC(nullptr, dc.Detach());
}

}  // namespace
}  // namespace paneltest
