/*
 * Checks the store that packs small 8-bit images into 256 x 256 pages, and the fixed pool of
 * sprites that refer to those images by id. Pages lie on 64 KB boundaries, so the low 16 bits of a
 * pixel address are row * 256 + column, and the tests read an image's place straight from its
 * pointer. One call does three jobs: with a record and id 0 it registers, with a record and an id
 * it replaces, and with a null record it releases. Store and pool are global, so they are reset
 * before each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/sprite.h"

namespace {

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

class ImageStore : public ::testing::Test {
 protected:
  void SetUp() override {
    imageStoreInit();
    spritePoolInit();
  }
  void TearDown() override { imageStoreInit(); }

  // Registers a w x h image filled with `colour` and returns its id.
  int32_t add(int32_t w, int32_t h, uint8_t colour = 7, int32_t id = 0) {
    // The source buffers stay alive for the whole test, because an image too large for a page goes
    // on pointing at them. Growth of the outer vector moves the inner ones without moving their
    // pixels.
    pixels_.emplace_back(static_cast<size_t>(w) * h, colour);
    ImageRecord r{};
    r.width = w;
    r.height = h;
    r.pixels = pixels_.back().data();
    r.pitch = w;
    return imageRegister(&r, id);
  }
  ImageRecord get(int32_t id) {
    ImageRecord r;
    imageDescriptor(&r, id);
    return r;
  }
  std::vector<std::vector<uint8_t>> pixels_;
};

TEST_F(ImageStore, SameHeightImagesShareOneBand) {
  const int32_t a = add(10, 16), b = add(20, 16);
  const ImageRecord ra = get(a), rb = get(b);
  // The first image sits at row 0, column 0, and the second starts in the same row right after its
  // 10 columns.
  EXPECT_EQ(addr(ra.pixels) & 0xFFFF, 0u);
  EXPECT_EQ(addr(rb.pixels) & 0xFFFF, 10u);
  EXPECT_EQ(addr(ra.pixels) & ~uintptr_t{0xFFFF}, addr(rb.pixels) & ~uintptr_t{0xFFFF});
  EXPECT_EQ(ra.pitch, 256);
  EXPECT_EQ(imagePageCount(), 1);
}

TEST_F(ImageStore, BandsOfOtherHeightsStackInRows) {
  add(10, 16);
  const int32_t b = add(5, 8);
  // An 8-high image does not go into the 16-high band; it opens a new band below, at 16 * 256 =
  // 4096.
  EXPECT_EQ(addr(get(b).pixels) & 0xFFFF, 16u * 256);  // row 16, column 0
}

TEST_F(ImageStore, PixelsAreCopiedRowByRow) {
  std::vector<uint8_t> src = {1, 2, 3, 0, 4, 5, 6, 0};  // 3 x 2 with pitch 4
  ImageRecord r{};
  r.width = 3;
  r.height = 2;
  r.pixels = src.data();
  r.pitch = 4;
  const ImageRecord s = get(imageRegister(&r, 0));
  src.assign(src.size(), 0xEE);  // the store holds its own copy
  EXPECT_EQ(s.pixels[0], 1);
  EXPECT_EQ(s.pixels[2], 3);
  // Stored rows are 256 apart, so this is the first pixel of row 1. The source's padding bytes are
  // left behind.
  EXPECT_EQ(s.pixels[256], 4);
  EXPECT_EQ(s.pixels[258], 6);
}

TEST_F(ImageStore, FullPageOpensANewPageForTheNext) {
  // 256 x 256 is the largest size that still fits a page, and it leaves no room for anything else.
  const int32_t big = add(256, 256);
  const int32_t small = add(1, 1);
  EXPECT_EQ(imagePageCount(), 2);
  EXPECT_NE(addr(get(big).pixels) & ~uintptr_t{0xFFFF}, addr(get(small).pixels) & ~uintptr_t{0xFFFF});
  EXPECT_EQ(addr(get(small).pixels) & 0xFFFF, 0u);
}

TEST_F(ImageStore, LastImageReleasedFreesThePage) {
  const int32_t a = add(40, 30);
  ASSERT_EQ(imagePageCount(), 1);
  const uintptr_t base = addr(get(a).pixels) & ~uintptr_t{0xFFFF};
  EXPECT_TRUE(imagePageIsLive(base));
  // A null record releases the id, and the call returns 0 even on success.
  EXPECT_EQ(imageRegister(nullptr, a), 0);
  EXPECT_EQ(imagePageCount(), 0);
  EXPECT_FALSE(imagePageIsLive(base));
  EXPECT_EQ(get(a).width, 0);  // the default record answers now
}

TEST_F(ImageStore, FreedGapTooSmallIsSkippedByFirstFit) {
  const int32_t a = add(10, 16);
  add(10, 16);
  add(10, 16);
  imageRegister(nullptr, a);
  // The freed gap is 10 wide, too narrow for 12, so the image goes behind the other two at column
  // 30.
  const int32_t d = add(12, 16);
  EXPECT_EQ(addr(get(d).pixels) & 0xFFFF, 30u);
  const int32_t e = add(9, 16);  // fits the freed gap at column 0
  EXPECT_EQ(addr(get(e).pixels) & 0xFFFF, 0u);
}

TEST_F(ImageStore, OversizedImageIsKeptWhereTheCallerHasIt) {
  std::vector<uint8_t> src(300 * 20, 3);
  ImageRecord r{};
  r.width = 300;
  r.height = 20;
  r.pixels = src.data();
  r.pitch = 300;
  const int32_t id = imageRegister(&r, 0);
  // 300 columns exceed a page's 256, so no copy is made: the caller's buffer must outlive the
  // image.
  EXPECT_EQ(get(id).pixels, src.data());
  EXPECT_EQ(get(id).pitch, 300);
  EXPECT_EQ(imagePageCount(), 0);
}

TEST_F(ImageStore, IdsAreReusedLowestFirst) {
  EXPECT_EQ(add(1, 1), 1);
  EXPECT_EQ(add(1, 1), 2);
  EXPECT_EQ(add(1, 1), 3);
  imageRegister(nullptr, 2);
  EXPECT_EQ(add(1, 1), 2);
  // Id 3 is still in use, so the search goes on to 4.
  EXPECT_EQ(add(1, 1), 4);
  EXPECT_EQ(imageTableCapacity(), 1000);
}

TEST_F(ImageStore, ExplicitIdAdvancesTheNextFreeId) {
  add(1, 1);  // id 1, table of 1000
  EXPECT_EQ(add(2, 2, 9, 2), 2);
  // Taking id 2 explicitly must move the free-id mark past it, or this call would overwrite that
  // image.
  EXPECT_EQ(add(3, 3), 3);  // not 2 again
  EXPECT_EQ(get(2).width, 2);
}

TEST_F(ImageStore, ExplicitIdReplacesAndBadIdsAreRefused) {
  const int32_t a = add(4, 4, 1);
  EXPECT_EQ(add(6, 4, 2, a), a);
  EXPECT_EQ(get(a).width, 6);
  EXPECT_EQ(get(a).pixels[0], 2);
  // The replaced image's space is given back, so one page is enough.
  EXPECT_EQ(imagePageCount(), 1);
  // The table has 1000 entries, so 1000 is the first id past its end.
  for (int32_t bad : {-1, 1000, 5000}) {
    EXPECT_EQ(add(1, 1, 1, bad), 0) << bad;
    EXPECT_EQ(imageRegister(nullptr, bad), 0) << bad;
  }
}

TEST_F(ImageStore, ReRegisteringFromItsOwnPageKeepsThePixels) {
  const int32_t a = add(8, 8, 5);
  ImageRecord r = get(a);  // pixels point into the page that the replacement frees
  // The new pixels have to be read before the old page is freed, since this is the sole image on
  // it.
  EXPECT_EQ(imageRegister(&r, a), a);
  EXPECT_EQ(get(a).pixels[0], 5);
  EXPECT_EQ(get(a).pixels[7 * 256 + 7], 5);
}

TEST_F(ImageStore, TableGrowsByAThousand) {
  // These take ids 1 to 1000. Id 1000 lies outside a table of 1000 entries, so the table grows.
  for (int i = 0; i < 1000; ++i) add(1, 1);
  EXPECT_EQ(imageTableCapacity(), 2000);
  EXPECT_EQ(imageNextFreeId(), 1001);
}

TEST_F(ImageStore, CopyOwnsNameAndPixels) {
  std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6};
  ImageRecord r{};
  r.name = const_cast<char*>("flag");
  r.width = 3;
  r.height = 2;
  r.pixels = src.data();
  r.pitch = 3;
  const int32_t id = imageRegister(&r, 0);
  ImageRecord c;
  EXPECT_EQ(imageCopy(&c, id), 1);
  EXPECT_STREQ(c.name, "flag");
  // The copy's rows are packed tightly, unlike the stored image's pitch of 256, so index 4 is row
  // 1, column 1.
  EXPECT_EQ(c.pitch, 3);
  EXPECT_EQ(c.pixels[4], 5);
  // The copy remembers its own allocations in separate fields, which imageFreeCopy can work from.
  EXPECT_EQ(c.nameCopy, c.name);
  EXPECT_EQ(c.pixelCopy, c.pixels);
  EXPECT_EQ(imageFreeCopy(&c), 1);

  ImageRecord d;
  imageCopy(&d, 777);  // empty id: the default record, no pixels
  EXPECT_STREQ(d.name, "default");
  EXPECT_EQ(d.pixels, nullptr);
  imageFreeCopy(&d);
}

class SpritePool : public ImageStore {};

TEST_F(SpritePool, CreateFreeAndReuse) {
  std::vector<uint8_t> px(16, 9);
  // The origin is in 8.8 fixed point: 2 << 8 is 512, or two pixels.
  SpriteDesc d{nullptr, 4, 4, 0, px.data(), 4, 2 << 8, 3 << 8};
  std::vector<SpriteRecord*> all;
  for (int i = 0; i < SPRITE_POOL_SIZE; ++i) {
    SpriteRecord* s = spriteCreate(&d, nullptr);
    ASSERT_NE(s, nullptr) << i;
    all.push_back(s);
  }
  EXPECT_EQ(all[0]->originX, 512);
  EXPECT_EQ(all[0]->originY, 768);
  EXPECT_LT(all[1], all[0]);  // from the last record towards the first
  EXPECT_EQ(spriteCreate(&d, nullptr), nullptr);
  // Freeing returns null too, so the result does not tell it from a failed creation; the image id
  // of 0 does.
  EXPECT_EQ(spriteCreate(nullptr, all[10]), nullptr);
  EXPECT_EQ(all[10]->imageId, 0);
  // The pool is full apart from this record, so it must be the one handed out.
  EXPECT_EQ(spriteCreate(&d, nullptr), all[10]);
  for (SpriteRecord* s : all) spriteCreate(nullptr, s);
  EXPECT_EQ(spritePoolFree(), SPRITE_POOL_SIZE);
  EXPECT_EQ(imagePageCount(), 0);
}

TEST_F(SpritePool, ReplaceKeepsTheIdAndFreedSpritesAreInert) {
  std::vector<uint8_t> a(4, 1), b(9, 2);
  SpriteDesc da{nullptr, 2, 2, 0, a.data(), 2, 0, 0};
  SpriteDesc db{nullptr, 3, 3, 0, b.data(), 3, 5, 6};
  SpriteRecord* s = spriteCreate(&da, nullptr);
  const int32_t id = s->imageId;
  // Passing a live sprite swaps its image and origin in place, so holders of the pointer or the id
  // see the new picture.
  EXPECT_EQ(spriteCreate(&db, s), s);
  EXPECT_EQ(s->imageId, id);
  EXPECT_EQ(get(id).width, 3);
  EXPECT_EQ(get(id).pixels[0], 2);
  EXPECT_EQ(s->originY, 6);
  spriteCreate(nullptr, s);
  const int before = spritePoolFree();
  EXPECT_EQ(spriteCreate(nullptr, s), nullptr);  // a second free changes nothing
  // A freed record cannot be revived by passing it in; a new sprite has to come from the pool.
  EXPECT_EQ(spriteCreate(&da, s), nullptr);
  EXPECT_EQ(spritePoolFree(), before);
  EXPECT_EQ(spriteCreate(nullptr, nullptr), nullptr);
  // This record lies outside the pool, so it must be left untouched although its image id looks
  // live.
  SpriteRecord foreign{5, 0, 0};
  EXPECT_EQ(spriteCreate(nullptr, &foreign), nullptr);
  EXPECT_EQ(foreign.imageId, 5);
}

TEST_F(ImageStore, ImageWithoutPixelsIsNotPacked) {
  ImageRecord r{};
  r.width = 8;
  r.height = 8;
  r.pitch = 8;
  const int32_t id = imageRegister(&r, 0);
  // The record is still registered under a valid id, but it takes up no page space.
  EXPECT_GT(id, 0);
  EXPECT_EQ(get(id).pixels, nullptr);
  EXPECT_EQ(imagePageCount(), 0);
  EXPECT_EQ(imageRegister(nullptr, id), 0);
}

}  // namespace
