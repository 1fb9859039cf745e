// Intro clips: decoding datakit's clips, every code, the end of a clip, and clips that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "datakit/cdp.h"
#include "game/frontend/cdp.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPicture = 320 * 200;

struct Clip {
  Bytes file;
  Bytes picture = Bytes(kPicture, 0);
  CdpPlayer player{};
  explicit Clip(Bytes f, size_t pictureBytes = kPicture) : file(std::move(f)), picture(pictureBytes, 0) {
    player.clip = file.data();
    player.clipBytes = file.size();
    player.picture = picture.data();
    player.pictureBytes = picture.size();
  }
};

Bytes raw(std::vector<Bytes> frames, uint16_t count, uint16_t loop = 0) {
  datakit::CdpHeader h;
  h.frameCount = count;
  h.loopFlag = loop;
  return datakit::writeCdp(h, datakit::demoPalette(), frames);
}

TEST(Cdp, DecodesTheEncodersPicturesFrameByFrame) {
  std::vector<Bytes> pictures;
  for (int f = 0; f < 4; ++f) {
    Bytes p(kPicture);
    for (size_t i = 0; i < kPicture; ++i) p[i] = uint8_t((i / 320 + f * 7) % 40);
    for (size_t i = 1000u * f; i < 1000u * f + 3000; ++i) p[i] = uint8_t(0xF6 + i % 10);  // escaped values
    for (size_t i = 30000; i < 30700; ++i) p[i] = uint8_t(9 + f);                        // one-colour runs
    for (size_t i = 40000; i < 40100; ++i) p[i] = uint8_t(i * 13 + f);                  // long changes
    pictures.push_back(p);
  }
  Bytes file = datakit::encodeCdp(datakit::demoPalette(), pictures);
  // The encoder used every code on these pictures.
  for (uint8_t code : {0xF6, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF})
    EXPECT_NE(std::find(file.begin() + datakit::kCdpFramesAt, file.end(), code), file.end()) << int(code);
  Clip c(file);
  ASSERT_EQ(CdpOpen(&c.player), 1);
  EXPECT_EQ(c.player.frameCount, 4);
  EXPECT_EQ(c.player.palette, c.file.data() + 16);
  for (int f = 0; f < 4; ++f) {
    EXPECT_EQ(CdpDecodeFrame(&c.player), f < 3 ? 1 : 0) << f;
    EXPECT_EQ(c.picture, pictures[f]) << f;
  }
  // Rewound: the next call decodes the first frame again.
  EXPECT_EQ(c.player.frameNumber, 0);
  EXPECT_EQ(c.player.nextFrame, c.player.firstFrame);
}

// The picture a clip starts on holds the previous clip's last frame, or the clip's own when it
// starts over: the first frame writes every pixel, colour 0 too.
TEST(Cdp, TheFirstFrameCoversWhatThePictureHeld) {
  std::vector<Bytes> pictures(2, Bytes(kPicture, 0));
  for (size_t i = 0; i < kPicture; i += 7) pictures[0][i] = 3;
  pictures[1][100] = 4;
  Clip c(datakit::encodeCdp(datakit::demoPalette(), pictures));
  std::memset(c.picture.data(), 0xEE, kPicture);
  ASSERT_EQ(CdpOpen(&c.player), 1);
  for (int pass = 0; pass < 2; ++pass)
    for (int f = 0; f < 2; ++f) {
      CdpDecodeFrame(&c.player);
      EXPECT_EQ(c.picture, pictures[size_t(f)]) << "pass " << pass << ", frame " << f;
    }
}

TEST(Cdp, EveryCodeDoesWhatItSays) {
  const Bytes frame = {5,    0xF6, 0xF9, 0xF7, 7,    0xF8, 8,    0xF9, 9,    0xFA, 10,   0xFB, 0,
                       11,   0xFB, 3,    12,   0xFC, 0x2C, 0x01, 13,   0xFD, 0,    7,    0xFD, 2,
                       0xFF, 0xFE, 3,    0,    1,    2,    0xFE, 0xFF};
  Clip c(raw({frame, {0xFF}}, 2, 1));
  std::memset(c.picture.data(), 0xEE, kPicture);
  ASSERT_EQ(CdpOpen(&c.player), 1);
  EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
  Bytes want(kPicture, 0xEE);
  size_t at = 0;
  auto put = [&](uint8_t v) { want[at++] = v; };
  put(5);
  put(0xF9);
  at += 2;
  put(7);
  at += 3;
  put(8);
  at += 4;
  put(9);
  at += 5;
  put(10);
  put(11);  // 0xFB 0 skips nothing
  at += 3;
  put(12);
  at += 300;
  put(13);
  for (int i = 0; i < 256; ++i) put(7);
  put(0xFF);
  put(0xFF);
  for (uint8_t v : {1, 2, 0xFE}) put(v);
  EXPECT_EQ(c.picture, want);
  // A frame of 0xFF alone changes nothing; with the loop flag the clip goes on.
  EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
  EXPECT_EQ(c.picture, want);
  EXPECT_EQ(c.player.frameNumber, 0);
}

TEST(Cdp, BadHeadersAreRefused) {
  Bytes good = raw({{0xFF}}, 1);
  struct Case { size_t at; uint8_t value; };
  for (const Case& k : {Case{0, 'X'}, Case{3, 1}, Case{4, 101}, Case{6, 0}}) {
    Bytes bad = good;
    bad[k.at] = k.value;
    Clip c(bad);
    EXPECT_EQ(CdpOpen(&c.player), 0) << k.at;
    EXPECT_EQ(c.player.open, 0);
    EXPECT_EQ(CdpDecodeFrame(&c.player), -1);
  }
  Clip shortClip(Bytes(good.begin(), good.begin() + 783));
  EXPECT_EQ(CdpOpen(&shortClip.player), 0);
}

TEST(Cdp, WritesPastThePictureAreDroppedAndParsingGoesOn) {
  // 0xFD 0 x 30 writes 7680 pixels into a 1000-pixel picture; the next frame still decodes.
  Bytes big;
  for (int i = 0; i < 30; ++i) big.insert(big.end(), {0xFD, 0, 3});
  big.insert(big.end(), {0xFE, 0x10, 0x00});
  big.insert(big.end(), 16, 4);
  big.push_back(0xFF);
  Clip c(raw({big, {9, 0xFF}}, 2), 1000);
  ASSERT_EQ(CdpOpen(&c.player), 1);
  EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
  EXPECT_EQ(c.picture, Bytes(1000, 3));
  EXPECT_EQ(CdpDecodeFrame(&c.player), 0);
  EXPECT_EQ(c.picture[0], 9);
}

TEST(Cdp, CodeRunningPastTheClipEndsTheFrameAndRewinds) {
  // Frame 2 is cut in the middle of a block; every kind of cut is safe.
  for (const Bytes& cut : {Bytes{1, 2}, Bytes{0xFE, 0x20, 0, 1, 2}, Bytes{0xFC, 1}, Bytes{0xFD, 4},
                           Bytes{0xF6}, Bytes{0xFB}}) {
    Clip c(raw({{1, 0xFF}, cut}, 3));
    ASSERT_EQ(CdpOpen(&c.player), 1);
    EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
    EXPECT_EQ(CdpDecodeFrame(&c.player), 0) << int(cut[0]);
    EXPECT_EQ(c.player.nextFrame, c.player.firstFrame);
    EXPECT_EQ(c.player.frameNumber, 0);
  }
  // A clip that claims more frames than it holds: past the last one it starts over.
  Clip c(raw({{1, 0xFF}}, 5, 1));
  ASSERT_EQ(CdpOpen(&c.player), 1);
  EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
  EXPECT_EQ(CdpDecodeFrame(&c.player), 1);
  EXPECT_EQ(c.player.nextFrame, c.player.firstFrame);
}

}  // namespace
