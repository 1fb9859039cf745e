// The small race formats: placement lists, route records, scenery paths, tile patches and the
// ground grid's spans, checked byte by byte against their layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "datakit/plc.h"
#include "datakit/pos.h"
#include "datakit/tfx.h"
#include "datakit/tri.h"

namespace {

// Each test builds a small file image in memory through a datakit writer, then reads it back at
// literal offsets, so the expected layout is stated here independently of the writer. Multi-byte
// values are put together low byte first; u32 does this for four bytes without a bounds check, so
// the tests that call it assert the file size before reading. Inputs that do not fit a layout are
// expected to throw.
uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
  return uint32_t(b[o]) | uint32_t(b[o + 1]) << 8 | uint32_t(b[o + 2]) << 16 | uint32_t(b[o + 3]) << 24;
}

TEST(Plc, RecordsAndTypeWords) {
  // The four arguments share one word: 2 + (10 << 12) + (3 << 16) + (1 << 24) = 0x0103A002.
  EXPECT_EQ(datakit::plcType(2, 10, 3, 1), 0x0103A002u);
  auto f = datakit::plcFile({{7, datakit::plcType(250), -5, 6, 70000}});
  // A four-byte count and one record of five words: 4 + 20 = 24.
  ASSERT_EQ(f.size(), 24u);
  EXPECT_EQ(u32(f, 0), 1u);
  EXPECT_EQ(u32(f, 4), 7u);
  EXPECT_EQ(u32(f, 8), 250u);
  EXPECT_EQ(int32_t(u32(f, 12)), -5);
  EXPECT_EQ(u32(f, 20), 70000u);
}

TEST(Tri, FieldsAtTheirOffsetsAndZerosElsewhere) {
  datakit::RouteRecord r;
  r.used = true;
  r.code = 6;
  r.p1 = 0x1234;
  r.p2 = -2;
  r.lane = 2;
  auto f = datakit::triFile({datakit::RouteRecord{}, r});
  ASSERT_EQ(f.size(), 4u + 1000u);
  // This range takes in the four header bytes as well as the whole unused record, since the second
  // record starts at 4 + 500 = 504.
  for (size_t i = 0; i < 504; ++i) EXPECT_EQ(f[i], 0) << i;
  EXPECT_EQ(f[504], 6);
  EXPECT_EQ(f[505], 0x34);
  EXPECT_EQ(f[506], 0x12);
  EXPECT_EQ(f[504 + 23], 0xFE);
  EXPECT_EQ(f[504 + 24], 0xFF);
  EXPECT_EQ(f[504 + 109], 2);
  // The six are code, two bytes each of p1 and p2, and lane. Counting them catches a stray write
  // anywhere in the record and shows that `used` leaves no byte of its own.
  size_t nonzero = 0;
  for (size_t i = 504; i < f.size(); ++i) nonzero += f[i] != 0;
  EXPECT_EQ(nonzero, 6u);
  EXPECT_THROW(datakit::triRaw({std::vector<uint8_t>(499)}), std::invalid_argument);
}

TEST(Pos, WordsPointAtTheirPaths) {
  datakit::ScenePath p;
  p.current = 1;
  p.keys = {{10, 20, 30, 0, 900, 3700}, {11, 21, 31, 0, 0, 0}};
  auto f = datakit::posFile(3, {{1, p}});
  ASSERT_EQ(f.size(), 3u * 4 + 8 + 2 * 24);
  EXPECT_EQ(u32(f, 0), 0xFFFFFFFFu);
  EXPECT_EQ(u32(f, 8), 0xFFFFFFFFu);
  uint32_t d = u32(f, 4);  // distance in words from word 1
  EXPECT_EQ(d, 2u);
  // Word 1 holds 2, so the path starts at word 3, byte 12, straight after the three-word table.
  // Its key count and current key come first, and the six-word keys follow from at + 8.
  size_t at = (1 + d) * 4;
  EXPECT_EQ(u32(f, at), 2u);
  EXPECT_EQ(u32(f, at + 4), 1u);
  EXPECT_EQ(u32(f, at + 8), 10u);
  EXPECT_EQ(u32(f, at + 8 + 20), 3700u);
  // A table of one word has only index 0, so a path for index 1 has nowhere to go.
  EXPECT_THROW(datakit::posFile(1, {{1, p}}), std::invalid_argument);
}

TEST(Tfx, TilesSitWhereTheLoaderCopiesThem) {
  // Tiles lie four to a row on lines of 256 bytes: tile 5 is row 1, column 1, giving 64 * 256 +
  // 64. Tile 16 opens the next page of 65536 bytes.
  EXPECT_EQ(datakit::tileOffset(5), 16384u + 64u);
  EXPECT_EQ(datakit::tileOffset(16), 65536u);
  std::vector<datakit::Tile> tiles(6, datakit::Tile(datakit::kTileBytes, 0));
  tiles[5][0] = 9;
  tiles[5][63 * 64 + 63] = 8;
  auto f = datakit::tfxFile(tiles);
  // Six tiles need two rows of four, and the file is filled out to whole rows of 16384 bytes.
  ASSERT_EQ(f.size(), 2u * 16384u);
  EXPECT_EQ(f[16384 + 64], 9);
  EXPECT_EQ(f[16384 + 64 + 63 * 256 + 63], 8);
  std::vector<uint8_t> pages(65536, 0);
  datakit::copyTile(pages, 2, f, 5);
  EXPECT_EQ(pages[128], 9);
  // One page holds tiles 0 to 15, so 16 is the first destination past its end.
  EXPECT_THROW(datakit::copyTile(pages, 16, f, 5), std::out_of_range);
}

}  // namespace

#include "datakit/gst.h"

namespace {

TEST(Gst, FileLayoutAndCentreLineGhost) {
  datakit::GhostRun run;
  run.model = 3;
  run.track = 6;
  run.bestTime = 12345;
  run.name = "ABC";
  run.samples.push_back({-100, 40, 200, 1, 3216, 2, 7});
  auto f = datakit::gstFile(run);
  ASSERT_EQ(f.size(), datakit::kGhostFileBytes);
  EXPECT_EQ(f[0], 3);
  EXPECT_EQ(f[2], 6);
  EXPECT_EQ(f[4] | f[5] << 8, 12345);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[6]), 3), "ABC");
  EXPECT_EQ(f[9], 0);
  EXPECT_EQ(int16_t(f[10] | f[11] << 8), -100);
  // A sample is seven two-byte values, so the last starts 12 bytes in and the next sample would
  // start at 14.
  EXPECT_EQ(f[10 + 12], 7);
  EXPECT_EQ(f[10 + 14], 0);  // the rest stays zero
  run.name = "LONGER";
  EXPECT_THROW(datakit::gstFile(run), std::invalid_argument);
  run.name = "ABCD";  // fills the field, no zero
  run.spare = 0xBEEF;
  f = datakit::gstFile(run);
  EXPECT_EQ(f[9], 'D');
  EXPECT_EQ(f[302410] | f[302411] << 8, 0xBEEF);
  // A set length overrides the usual size: a short one cuts the file, a longer one pads it with
  // zeros.
  run.length = 100;
  EXPECT_EQ(datakit::gstFile(run).size(), 100u);
  run.length = datakit::kGhostFileBytes + 10;
  f = datakit::gstFile(run);
  ASSERT_EQ(f.size(), datakit::kGhostFileBytes + 10);
  EXPECT_EQ(f[302411], 0xBE);
  EXPECT_EQ(f.back(), 0);

  datakit::TrackModel m;
  for (int s = 0; s < 8; ++s) m.sections.push_back({s, -1, 300.0 * s, 0, 0, 0});
  datakit::GhostRun g = datakit::ghostAlongCentreLine(m, 2, 1, 30, 3);
  ASSERT_FALSE(g.samples.empty());
  int16_t last = -1;
  for (const auto& s : g.samples) {
    EXPECT_GE(s.progress, last);  // progress never goes back
    last = s.progress;
  }
  // Each lap adds the section count plus 10, so section 7 after two full laps gives 2 * 18 + 7 =
  // 43.
  EXPECT_EQ(g.samples.back().progress, 2 * (8 + 10) + 7);
}

}  // namespace

#include "datakit/engineinf.h"

namespace {

TEST(EngineInf, FourSignedTablesAnyLength) {
  datakit::EngineTables t;
  t.voice1Pitch = datakit::engineRamp(-12, 70);
  t.voice1Volume = datakit::engineRamp(70, 100);
  // The lowest value a signed byte holds; at the other end 127 is the limit, which is why the ramp
  // to 128 below throws.
  t.voice2Pitch[5] = -128;
  t.voice2Volume = datakit::engineRamp(0, 60);
  auto f = datakit::engineInfFile(t);
  ASSERT_EQ(f.size(), datakit::kEngineInfBytes);
  EXPECT_EQ(int8_t(f[0]), -12);
  EXPECT_EQ(int8_t(f[199]), 70);
  EXPECT_EQ(int8_t(f[200]), 70);
  EXPECT_EQ(int8_t(f[400 + 5]), -128);
  EXPECT_EQ(int8_t(f[799]), 60);
  EXPECT_EQ(datakit::engineInfFile(t, 10).size(), 10u);
  // The four tables of 200 entries end at byte 799, so byte 850 is padding.
  f = datakit::engineInfFile(t, 900);
  ASSERT_EQ(f.size(), 900u);
  EXPECT_EQ(f[850], 0);
  EXPECT_THROW(datakit::engineRamp(0, 128), std::out_of_range);
}

}  // namespace
