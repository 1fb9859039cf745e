// The world's data writers, byte for byte.
#include <gtest/gtest.h>

#include "datakit/msh.h"
#include "datakit/tables.h"
#include "datakit/tex.h"

namespace {

// Reads the little-endian word at word index i. The top byte is made unsigned first, so shifting
// it by 24 can't reach a sign bit.
uint32_t word(const std::vector<uint8_t>& b, size_t i) {
  return b[4 * i] | b[4 * i + 1] << 8 | b[4 * i + 2] << 16 | uint32_t(b[4 * i + 3]) << 24;
}

TEST(DatakitWorld, MeshRecordSizes) {
  struct Case { int type; size_t bytes; };
  // The sizes are of the primitive record alone. In front of it stand two count words, 8 bytes,
  // and one vertex of 12 bytes, so the record's type byte is at offset 20.
  for (const Case& c : {Case{1, 12}, Case{2, 12}, Case{7, 36}, Case{26, 36}, Case{27, 36}, Case{11, 16}, Case{13, 24},
                        Case{15, 20}, Case{20, 20}, Case{28, 20}, Case{17, 44}, Case{25, 44}}) {
    datakit::MshMesh m;
    m.vertex(1, 2, 3);
    if (c.type <= 2) c.type == 1 ? m.point(0, 9) : m.shadedPoint(0, 9);
    else if (c.type == 7 || (c.type >= 26 && c.type <= 27)) m.sprite(c.type, 0, 1, 2, 3, 4, 5, 6, 7);
    else if (c.type == 11) m.line(0, 0, 9);
    else if (c.type == 13) m.brightLine(0, 0, 1, 2, 3);
    else if (c.type == 15 || c.type == 20 || c.type == 28) m.triangle(c.type, 0, 0, 0, 9);
    else m.textured(c.type, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7);
    std::vector<uint8_t> b = m.bytes();
    EXPECT_EQ(b.size(), 8 + 12 + c.bytes) << c.type;
    EXPECT_EQ(word(b, 0), 1u);
    EXPECT_EQ(word(b, 1), 1u);
    EXPECT_EQ(int32_t(word(b, 3)), 2);
    EXPECT_EQ(b[20], c.type);
  }
}

TEST(DatakitWorld, TexturedPageWordAndFileOffsets) {
  datakit::MshMesh a, b;
  a.vertex(0, 0, 0);
  a.textured(17, 0, 0, 0, 1, 2, 3, 4, 5, 6, 3);
  b.vertex(0, -300, 0);
  std::vector<uint32_t> offsets;
  std::vector<uint8_t> f = datakit::mshFile({a, b}, &offsets);
  // Offsets count words, not bytes. The first mesh has 2 count words, 3 for its vertex and 11 for
  // the 44-byte record, so the second starts at 16.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 2 + 3 + 11}));
  // The page number sits in the upper half of the record's last word.
  EXPECT_EQ(word(f, 2 + 3 + 10), 3u << 16);
  EXPECT_EQ(int32_t(word(f, offsets[1] + 3)), -300);
}

TEST(DatakitWorld, PagesAndTables) {
  std::vector<uint8_t> p = datakit::texPage([](int x, int y) { return uint8_t(x + 2 * y); });
  ASSERT_EQ(p.size(), 65536u);
  // Row 1, column 3 gives 3 + 2 x 1 = 5, which shows that pages are stored row by row.
  EXPECT_EQ(p[1 * 256 + 3], 5);
  EXPECT_EQ(datakit::texFile({p, datakit::texPageFilled(4)}).size(), 131072u);
  EXPECT_THROW(datakit::texFile({std::vector<uint8_t>(10)}), std::invalid_argument);
  std::vector<uint8_t> pan = datakit::panIdentity();
  // First index 0 returns the second index; another first index, such as 3, returns itself.
  EXPECT_EQ(pan[0 * 256 + 77], 77);
  EXPECT_EQ(pan[3 * 256 + 77], 3);
  EXPECT_EQ(datakit::shdTable().size(), 65536u);
  EXPECT_EQ(datakit::tabTable(256, [](size_t i) { return uint8_t(255 - i); })[1], 254);
}

}  // namespace
