// The shared picture writer: PNG structure (signature, header, one stored block, end) and PPM.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/image/png.h"

namespace {

uint32_t be32(const std::vector<uint8_t>& v, size_t at) {
  return uint32_t(v[at]) << 24 | uint32_t(v[at + 1]) << 16 | uint32_t(v[at + 2]) << 8 | v[at + 3];
}

TEST(Png, StructureOfASmallPicture) {
  const uint32_t pixels[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0};
  auto png = imageEncodePng(pixels, 2, 2, 3);  // pitch 3: the third column is not part of it
  ASSERT_GT(png.size(), 33u);
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  EXPECT_TRUE(std::equal(sig, sig + 8, png.begin()));
  EXPECT_EQ(be32(png, 8), 13u);
  EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
  EXPECT_EQ(be32(png, 16), 2u);
  EXPECT_EQ(be32(png, 20), 2u);
  EXPECT_EQ(png[24], 8);  // 8 bits per sample
  EXPECT_EQ(png[25], 2);  // RGB
  size_t idat = 33;
  EXPECT_EQ(std::string(png.begin() + idat + 4, png.begin() + idat + 8), "IDAT");
  // zlib header, one final stored block of 2 x (1 + 2 x 3) bytes, the rows, adler-32.
  size_t z = idat + 8;
  EXPECT_EQ(png[z + 2], 1);
  EXPECT_EQ(png[z + 3] | png[z + 4] << 8, 14);
  EXPECT_EQ(png[z + 7], 0);  // filter byte of row 0
  EXPECT_EQ(png[z + 8], 0xFF);
  EXPECT_EQ(png[z + 7 + 7 + 1], 0x12);  // row 1 starts with 0x123456
  EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
}

TEST(Png, RefusesBadPictures) {
  uint32_t p = 0;
  EXPECT_TRUE(imageEncodePng(&p, 0, 1, 1).empty());
  EXPECT_TRUE(imageEncodePng(&p, 2, 1, 1).empty());  // pitch below width
  EXPECT_TRUE(imageEncodePng(nullptr, 1, 1, 1).empty());
  EXPECT_FALSE(imageWriteRgb("no-such-dir/x.png", &p, 1, 1, 1));
}

TEST(Png, PpmWhenTheNameSaysSo) {
  const uint32_t pixels[2] = {0x010203, 0x040506};
  ASSERT_TRUE(imageWriteRgb("pic.ppm", pixels, 2, 1, 2));
  std::ifstream f("pic.ppm", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  EXPECT_EQ(s, std::string("P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06", 17));
  std::remove("pic.ppm");
}

}  // namespace
