// Texture memory: the TextureHeap's best fit, splits, merges and DMA limit, its retries when
// the chip refuses the block, bad handles; the AGP block list by end, refusals, unknown frees
// and the forgetting after a chip reset.
#include <cstring>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;
using zeph::HandleTextureDma;

// One megabyte is both the room the DMA limit keeps past the highest used block and the step by
// which a refused heap shrinks.
constexpr uint32_t kMB = 0x100000;

// Mirrors the 32 bytes in front of each block's data: eight 32-bit words, copied out by memcpy, so
// the order and width of the fields must match the heap's own header. The handle is the data's
// offset from the heap base, while nextFree is a chip address that freeList() follows directly.
struct Hdr {
  uint32_t tag, size, handle, spare, nextFree, prevFree, nextUsed, prevUsed;
};
// Tags a header carries: kFree while the block is on the free list, kLock while it is handed out.
constexpr uint32_t kFree = 0x45455246, kLock = 0x4B434F4C;

// Each test calls start() itself, because the heap size and the presence of AGP memory have to be
// settled before the driver boots.
class TexHeapTest : public DriverTest {
 protected:
  void SetUp() override { regReset(); }
  // Loads TEXHEAP into the registry before boot() so the value is there when the driver comes up.
  // A failed ASSERT in here leaves only start(); the calling test carries on.
  void start(uint32_t texHeap = 0xC00000, bool withAgp = false) {
    char reg[128];
    std::snprintf(reg, sizeof reg, "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D]\nTEXHEAP = dword:0x%x\n", texHeap);
    std::vector<std::string> warn;
    ASSERT_TRUE(regLoadText(reg, &warn));
    ChipConfig cc;
    // Without AGP memory textures live in the TextureHeap; with it that heap is not made and
    // AgpAlloc serves instead.
    if (!withAgp) cc.agpBytes = 0;
    boot(640, 480, 16, cc);
    settle();
    if (withAgp) {
      ASSERT_EQ(ddPlaceAgp(dd.get(), chipArena().agpBase, chipArena().agpBase, chipArena().agpBytes), DD_OK);
      ASSERT_NE(rec->agpLinearBase, 0u);
    }
  }
  // The heap goes first, while the booted driver and chip are still there. Tests that never made a
  // heap pass through too, since destroying an absent one answers 1.
  void TearDown() override {
    DestroyTextureHeap();
    DriverTest::TearDown();
  }
  // Reads a block's header through its handle. Handle 128 means data at base + 128, so the header
  // is read from base + 96.
  Hdr header(uint32_t handle) {
    Hdr h{};
    std::memcpy(&h, chipPtr(TexHeapBase() + handle - 32, 32), 32);
    return h;
  }
  // Asks the chip's texture DMA object which limit it last received. Comparing it with
  // TexDmaLimit(), the driver's own figure, shows whether a change was really announced.
  uint32_t announcedLimit() { return chipObjectMethod(rec->channel, HandleTextureDma, 0x308); }
  uint32_t announcedBase() { return chipObjectMethod(rec->channel, HandleTextureDma, 0x300); }
  // Free blocks in list order as (handle, size).
  std::vector<std::pair<uint32_t, uint32_t>> freeList() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    // freeHead and nextFree hold chip addresses of headers, so no heap base is added here, unlike
    // in header(). Zero ends the list.
    for (uint32_t at = texHeapView().freeHead; at;) {
      Hdr h{};
      std::memcpy(&h, chipPtr(at, 32), 32);
      EXPECT_EQ(h.tag, kFree);
      out.emplace_back(h.handle, h.size);
      at = h.nextFree;
      // Ends the walk if links run in a circle, so a damaged list fails a test rather than hanging
      // it.
      if (out.size() > 1000) break;
    }
    return out;
  }
};

TEST_F(TexHeapTest, ATwelveMegabyteHeapIsOneFreeBlockAndTheChipSeesOneMegabyte) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  TexHeapView v = texHeapView();
  ASSERT_TRUE(v.present);
  EXPECT_EQ(v.base % 128, 0u);
  // The raw block starts at v.block and the base is rounded up to 128 bytes; what the rounding
  // skips is lost from the configured 12 MB.
  EXPECT_EQ(v.heapSize, 0xC00000u - (v.base - v.block));
  EXPECT_EQ(v.maxLimit, v.heapSize - 1);
  // The free byte count starts 512 below the heap size, although the single free block holds
  // heapSize - 128. The two figures are kept separately and are not meant to agree.
  EXPECT_EQ(v.freeBytes, v.heapSize - 512);
  EXPECT_EQ(v.dmaSize, kMB);
  EXPECT_EQ(v.dmaLimit, kMB - 1);
  EXPECT_EQ(announcedBase(), v.base);
  EXPECT_EQ(announcedLimit(), kMB - 1);
  EXPECT_EQ(PushCursor.dmaBase, v.base) << "the follow-up reloads the push base";
  EXPECT_EQ(chipObjectMethod(rec->channel, HandleTextureDma, 0x304), ZephapiDmaSelector());
  auto fl = freeList();
  ASSERT_EQ(fl.size(), 1u);
  // The first header lies at offsets 96 to 127, so the first data, and with it the first handle,
  // is at 128. Handle 0 stays free to mean failure.
  EXPECT_EQ(fl[0], std::make_pair(128u, v.heapSize - 128));
  EXPECT_EQ(v.usedHead, 0u);
  EXPECT_EQ(CreateTextureHeap(), 1u) << "already present";
}

TEST_F(TexHeapTest, NoHeapWithoutSizeAndNoneWithoutChannel) {
  // A configured size of zero counts as success without a heap, and the calls below must then
  // answer zero or null. A missing channel, in contrast, makes creation fail.
  start(0);
  EXPECT_EQ(CreateTextureHeap(), 1u);
  EXPECT_FALSE(texHeapView().present);
  EXPECT_EQ(TexHeapAlloc(32), 0u);
  EXPECT_EQ(TexHeapAddress(128), nullptr);
  EXPECT_EQ(TexHeapFree(128), 0u);
  uint32_t ch = rec->channel;
  rec->channel = 0;
  EXPECT_EQ(CreateTextureHeap(), 0u);
  // The channel is put back so that tear-down runs with the one the boot made.
  rec->channel = ch;
}

// The next block's data starts at the first 128-byte boundary that leaves 32 bytes for its header.
// For 32 bytes at 128 that is 128 + 32 + 32 = 192, rounded up to 256; the header sits at 224 and
// the first block keeps 224 - 128 = 96 bytes.
TEST_F(TexHeapTest, ThirtyTwoBytesTakeNinetySixAndTheRestStartsAtTheNextBoundary) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  uint32_t heapSize = texHeapView().heapSize;
  uint32_t h = TexHeapAlloc(32);
  EXPECT_EQ(h, 128u);
  Hdr b = header(h);
  EXPECT_EQ(b.tag, kLock);
  EXPECT_EQ(b.size, 96u);
  EXPECT_EQ(b.handle, 128u);
  auto fl = freeList();
  ASSERT_EQ(fl.size(), 1u);
  EXPECT_EQ(fl[0].first, 256u);
  EXPECT_EQ(fl[0].second, heapSize - 128 - 96 - 32);
  EXPECT_EQ(texHeapView().usedBytes, 96u);
  EXPECT_EQ(TexHeapAddress(h), chipPtr(TexHeapBase() + 128, 1));
  // Data of 1000 bytes at 256 ends at 1256; with 32 header bytes that makes 1288, rounded up to
  // 1408. The next header is at 1376, which leaves this block 1376 - 256 = 1120 bytes.
  EXPECT_EQ(TexHeapAlloc(1000), 256u);
  EXPECT_EQ(header(256).size, 1120u) << "up to the header 32 or more bytes past the data";
}

TEST_F(TexHeapTest, BestFitTakesTheSmallestAndAnExactFitAtOnce) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  // Holes of 480, 224 and 480 data bytes between used blocks.
  uint32_t a = TexHeapAlloc(480), sep1 = TexHeapAlloc(32), b = TexHeapAlloc(224), sep2 = TexHeapAlloc(32),
           c = TexHeapAlloc(480), sep3 = TexHeapAlloc(32);
  // The three small blocks stay in use so that the freed holes cannot merge with each other or
  // with the free rest of the heap.
  ASSERT_TRUE(a && sep1 && b && sep2 && c && sep3);
  EXPECT_EQ(TexHeapFree(a), 1u);
  EXPECT_EQ(TexHeapFree(b), 1u);
  EXPECT_EQ(TexHeapFree(c), 1u);
  EXPECT_EQ(header(b).size, 224u);
  // 224 bytes beat both 480-byte holes. Only 24 bytes are to spare, too few for a split, so the
  // block keeps its size and can be freed as the same hole again.
  EXPECT_EQ(TexHeapAlloc(200), b) << "the smallest block that fits";
  EXPECT_EQ(TexHeapFree(b), 1u);
  EXPECT_EQ(TexHeapAlloc(480), a) << "an exact fit ends the search";
  EXPECT_EQ(header(a).size, 480u);
  // Fewer than 64 bytes to spare: handed out whole.
  EXPECT_EQ(TexHeapAlloc(430), c);
  EXPECT_EQ(header(c).size, 480u);
}

TEST_F(TexHeapTest, AdjacentFreesMergeInEitherOrder) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  // A request of 96 bytes plus a 32-byte header fills exactly 128, so these six blocks lie 128
  // bytes apart with no padding between them.
  uint32_t a = TexHeapAlloc(96), b = TexHeapAlloc(96), sep = TexHeapAlloc(96);
  uint32_t c = TexHeapAlloc(96), d = TexHeapAlloc(96), keep = TexHeapAlloc(96);
  ASSERT_EQ(b, a + 128);
  ASSERT_EQ(d, c + 128);
  // Here the lower block is freed first, so the second free has to join the block before it; with
  // d and c the second free has to join the block after it.
  EXPECT_EQ(TexHeapFree(a), 1u);
  EXPECT_EQ(TexHeapFree(b), 1u);
  EXPECT_EQ(TexHeapFree(d), 1u);
  EXPECT_EQ(TexHeapFree(c), 1u);
  auto fl = freeList();
  ASSERT_EQ(fl.size(), 3u);
  // The swallowed header becomes data: 96 + 32 + 96 = 224 bytes under the lower block's handle.
  EXPECT_EQ(fl[0], std::make_pair(a, 96u + 32 + 96));
  EXPECT_EQ(fl[1], std::make_pair(c, 96u + 32 + 96));
  EXPECT_GT(fl[2].first, keep);
  // A free touching both neighbours joins all three.
  EXPECT_EQ(TexHeapFree(sep), 1u);
  // The last free joins the merged block below it to the free rest above, which brings back the
  // single block of a new heap.
  EXPECT_EQ(TexHeapFree(keep), 1u);
  fl = freeList();
  ASSERT_EQ(fl.size(), 1u);
  EXPECT_EQ(fl[0], std::make_pair(128u, texHeapView().heapSize - 128));
  EXPECT_EQ(texHeapView().usedBytes, 0u);
  EXPECT_EQ(texHeapView().usedHead, 0u);
  EXPECT_EQ(texHeapView().freeBytes, texHeapView().heapSize - 512);
}

TEST_F(TexHeapTest, TheDmaLimitGrowsPastTheHighestBlockAndShrinksWhenItGoes) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  uint32_t small = TexHeapAlloc(96);
  uint32_t big = TexHeapAlloc(2 * kMB);
  // Handles are offsets from the heap base, so this is the inclusive offset of the block's last
  // byte, in the same terms as the limit.
  uint32_t lastByte = big + header(big).size - 1;
  EXPECT_EQ(TexDmaLimit(), lastByte + kMB);
  EXPECT_EQ(announcedLimit(), lastByte + kMB);
  // The size is one more than the limit, because the limit names the last byte that may be
  // reached.
  EXPECT_EQ(texHeapView().dmaSize, lastByte + kMB + 1);
  // Capped at the heap's end.
  uint32_t huge = TexHeapAlloc(9 * kMB);
  ASSERT_NE(huge, 0u);
  // Two and nine megabytes plus the 1 MB margin would pass the end of a 12 MB heap, so the limit
  // stops at maxLimit.
  EXPECT_EQ(TexDmaLimit(), texHeapView().maxLimit);
  // Freeing a block below the highest leaves the limit.
  EXPECT_EQ(TexHeapFree(big), 1u);
  EXPECT_EQ(TexDmaLimit(), texHeapView().maxLimit);
  EXPECT_EQ(TexHeapFree(huge), 1u);
  // With the highest block gone the limit is worked out again from the highest one left: small
  // ends at 128 + 96 - 1 = 223, which gives 223 + 1 MB.
  EXPECT_EQ(TexDmaLimit(), small + header(small).size - 1 + kMB);
  EXPECT_EQ(announcedLimit(), TexDmaLimit());
  EXPECT_EQ(TexHeapFree(small), 1u);
  EXPECT_EQ(TexDmaLimit(), kMB - 1) << "no used block: back to 1 MB";
}

TEST_F(TexHeapTest, TheSplitNearTheEndFitsHeaderAndDataOrGivesTheWholeBlock) {
  // A heap whose end lies 16 bytes past a 128-byte boundary.
  start(0x10010);
  ASSERT_EQ(CreateTextureHeap(), 1u);
  // The size left after aligning the base depends on where the raw block starts. If 64 bytes were
  // lost, asking for 0x10050 instead makes up for them and brings the remainder back to 16.
  if (texHeapView().heapSize % 128 != 16) {
    DestroyTextureHeap();
    rec->texHeap = 0x10050;
    ASSERT_EQ(CreateTextureHeap(), 1u);
  }
  TexHeapView v = texHeapView();
  ASSERT_EQ(v.heapSize % 128, 16u);
  // Small blocks first (each split counts 32 header bytes as free), then the heap's last block.
  std::vector<uint32_t> small;
  // The free byte count starts 384 below the size of the free block (512 against 128 off the heap
  // size). By the count above, 24 splits add 24 x 32 = 768 to the difference, so requests near the
  // block's full size pass the free byte check.
  for (int i = 0; i < 24; ++i) small.push_back(TexHeapAlloc(32));
  auto fl = freeList();
  ASSERT_EQ(fl.size(), 1u);
  auto [hf, f] = fl[0];
  uint64_t end = uint64_t{v.base} + hf + f;
  ASSERT_EQ(end, uint64_t{v.base} + v.heapSize);
  bool tried = false;
  // At least 64 bytes are to spare for each n here, so a block handed out whole is due to the
  // heap's end and not to the small-remainder rule.
  for (uint32_t n = f - 127; n <= f - 64; ++n) {
    // Where a split would put the next data. For n = f - 127 that is 16 bytes before the end,
    // since the end lies 16 past a boundary; the 32 data bytes a split needs do not fit. The sum
    // is 64 bits wide so that it cannot wrap.
    uint64_t nextData = (uint64_t{v.base} + hf + n + 159) & ~uint64_t{127};
    if (nextData + 32 <= end) continue;
    ASSERT_LE(n, texHeapView().freeBytes);
    uint32_t h = TexHeapAlloc(n);
    ASSERT_EQ(h, hf) << n;
    EXPECT_EQ(header(h).size, f) << "handed out whole";
    EXPECT_TRUE(freeList().empty());
    EXPECT_EQ(TexHeapFree(h), 1u);
    tried = true;
    break;
  }
  EXPECT_TRUE(tried);
  // A request whose split fits leaves a free block that ends at the heap's end.
  uint32_t h = TexHeapAlloc(f - 300);
  ASSERT_EQ(h, hf);
  fl = freeList();
  ASSERT_EQ(fl.size(), 1u);
  EXPECT_EQ(uint64_t{v.base} + fl[0].first + fl[0].second, end);
  EXPECT_GE(fl[0].second, 32u);
}

TEST_F(TexHeapTest, BadHandlesGiveNullAndZero) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  uint32_t h = TexHeapAlloc(256);
  ASSERT_EQ(h, 128u);
  // The list mixes offsets before the first block, unaligned ones, an aligned one inside h's own
  // data (384), the heap's end, and values so large that adding the base wraps 32 bits.
  for (uint32_t bad : {0u, 32u, 64u, 129u, 200u, 256u + 128u, texHeapView().heapSize, 0xFFFFFF80u, 0xFFFFFFFFu}) {
    EXPECT_EQ(TexHeapAddress(bad), nullptr) << bad;
    EXPECT_EQ(TexHeapFree(bad), 0u) << bad;
  }
  EXPECT_EQ(TexHeapFree(h), 1u);
  EXPECT_EQ(TexHeapFree(h), 0u) << "freed once";
  EXPECT_EQ(TexHeapAddress(h), nullptr);
  EXPECT_EQ(TexHeapAlloc(texHeapView().heapSize), 0u) << "more than the free bytes";
}

TEST_F(TexHeapTest, ARefusedHeapIsRetriedOneMegabyteSmaller) {
  start(0x380000);  // 3.5 MB
  // The ceiling is set after start(), so the boot itself runs without it.
  chipSetDmaCeiling(2 * kMB);
  ASSERT_EQ(CreateTextureHeap(), 1u);
  // 3.5 refused, 2.5 refused, 1.5 accepted.
  EXPECT_EQ(texHeapView().heapSize, 0x180000u - (texHeapView().base - texHeapView().block));
  EXPECT_EQ(win32HeapsAlive() >= 1, true);
  int creates = 0;
  for (auto& c : win32SystemCalls())
    if (c.call == Win32Call::HeapCreate && c.b >= kMB) ++creates;
  EXPECT_EQ(creates, 3);
  uint32_t h = TexHeapAlloc(64);
  EXPECT_NE(h, 0u);
  EXPECT_NE(TexHeapAddress(h), nullptr);
}

TEST_F(TexHeapTest, RetriesDownToNothingFailAndLeaveNoHeap) {
  start(0x280000);
  int heaps = win32HeapsAlive();
  chipSetDmaCeiling(0x1000);
  EXPECT_EQ(CreateTextureHeap(), 0u);
  EXPECT_FALSE(texHeapView().present);
  EXPECT_EQ(win32HeapsAlive(), heaps) << "every refused block given back";
  EXPECT_EQ(TexHeapAlloc(32), 0u);
}

TEST_F(TexHeapTest, AnotherRefusalCodeIsNotRetried) {
  start(0x280000);
  // The second argument changes the code the chip refuses with. With this code a single HeapCreate
  // is made, so retrying depends on the reason for the refusal and not on the refusal alone.
  chipSetDmaCeiling(kMB, 9);
  EXPECT_EQ(CreateTextureHeap(), 0u);
  int creates = 0;
  for (auto& c : win32SystemCalls())
    if (c.call == Win32Call::HeapCreate && c.b >= kMB) ++creates;
  EXPECT_EQ(creates, 1);
}

TEST_F(TexHeapTest, FailedHeapCallsGiveZero) {
  start();
  win32FailCall(Win32Call::HeapAlloc);
  int heaps = win32HeapsAlive();
  EXPECT_EQ(CreateTextureHeap(), 0u);
  // The Win32 heap had been created when HeapAlloc failed, so an unchanged count shows it was
  // destroyed again.
  EXPECT_EQ(win32HeapsAlive(), heaps);
  win32FailCall(Win32Call::HeapCreate);
  EXPECT_EQ(CreateTextureHeap(), 0u);
  // The armed failure is used up by one call, so this attempt goes through.
  EXPECT_EQ(CreateTextureHeap(), 1u);
}

TEST_F(TexHeapTest, DestroyAnnouncesTheEmptyContext) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  int heaps = win32HeapsAlive();
  EXPECT_EQ(DestroyTextureHeap(), 1u);
  EXPECT_EQ(win32HeapsAlive(), heaps - 1);
  // Lets the chip take in the pushed methods before its object is read.
  drain();
  EXPECT_EQ(announcedLimit(), 0u);
  EXPECT_EQ(announcedBase(), 0u);
  EXPECT_EQ(PushCursor.dmaBase, 0u);
  EXPECT_FALSE(texHeapView().present);
  EXPECT_EQ(DestroyTextureHeap(), 1u) << "nothing to do";
}

// ---- AGP ----

class AgpTest : public TexHeapTest {
 protected:
  void startAgp() {
    start(0xC00000, true);
    ASSERT_EQ(CreateTextureHeap(), 1u);
    ASSERT_NE(agpTableId, 0u);
  }
  // Walks the AGP list from the head by table handles, each looked up to reach its record, and
  // collects the end offsets in list order.
  std::vector<uint32_t> ends() {
    std::vector<uint32_t> out;
    for (uint32_t h = texHeapView().agpHead; h;) {
      auto* r = static_cast<AgpBlockRecord*>(HandleLookup(agpTableId, h));
      out.push_back(r->end);
      h = r->next;
    }
    return out;
  }
  // Finds the record by the address AgpAlloc returned. It gives null when no listed block has it,
  // so tests check the result before reading fields.
  AgpBlockRecord* recordAt(uintptr_t handedOut) {
    for (uint32_t h = texHeapView().agpHead; h;) {
      auto* r = static_cast<AgpBlockRecord*>(HandleLookup(agpTableId, h));
      if (r->handedOut == handedOut) return r;
      h = r->next;
    }
    return nullptr;
  }
};

TEST_F(AgpTest, BlocksAreListedByEndAndTheTailIsTheLimit) {
  startAgp();
  EXPECT_EQ(TexHeapBase(), 0u) << "no TextureHeap with AGP";
  uintptr_t a = AgpAlloc(&dd->gbl, 1000);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a % 128, 0u);
  AgpBlockRecord* ra = recordAt(a);
  ASSERT_NE(ra, nullptr);
  EXPECT_EQ(ra->size, 1512u);
  // A block takes 512 bytes more than asked for. Its end is the inclusive offset from the AGP
  // base: raw offset + 1000 + 511, which is raw offset + 1512 - 1.
  EXPECT_EQ(ra->end, 1000 + static_cast<uint32_t>(ra->rawAddress) - rec->agpLinearBase + 511);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(chipPtr(static_cast<uint32_t>(ra->rawAddress))), a);
  EXPECT_EQ(TexDmaLimit(), ra->end);
  EXPECT_EQ(announcedBase(), rec->agpLinearBase);
  EXPECT_EQ(announcedLimit(), ra->end);
  uintptr_t b = AgpAlloc(&dd->gbl, 5000);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(texHeapView().usedBytes, 1512u + 5512u);
  auto e = ends();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_LT(e[0], e[1]);
  EXPECT_EQ(TexDmaLimit(), e[1]);
  EXPECT_EQ(AgpFree(&dd->gbl, b), 1u);
  EXPECT_EQ(TexDmaLimit(), e[0]) << "the highest block went: the limit follows";
  EXPECT_EQ(announcedLimit(), e[0]);
  EXPECT_EQ(AgpFree(&dd->gbl, a), 1u);
  EXPECT_EQ(TexDmaLimit(), 0u);
  EXPECT_TRUE(ends().empty());
  EXPECT_EQ(texHeapView().usedBytes, 0u);
}

TEST_F(AgpTest, ABlockEndingBelowEveryOtherBecomesTheHeadAndSurvivesTheOldHeadsFree) {
  startAgp();
  uintptr_t filler = AgpAlloc(&dd->gbl, 1000);    // lowest address
  uintptr_t high = AgpAlloc(&dd->gbl, 1000);      // second
  ASSERT_TRUE(filler && high);
  ASSERT_EQ(AgpFree(&dd->gbl, filler), 1u);       // leaves a hole at the bottom
  uintptr_t low = AgpAlloc(&dd->gbl, 100);        // first fit: into the hole, ends below `high`
  ASSERT_NE(low, 0u);
  ASSERT_LT(recordAt(low)->end, recordAt(high)->end);
  // The new block ends below the old head, so it must be linked in front of it and agpHead must
  // move.
  EXPECT_EQ(texHeapView().agpHead, recordAt(low)->handle);
  uint32_t limit = TexDmaLimit();
  EXPECT_EQ(limit, recordAt(high)->end) << "a lower end announces nothing";
  // This frees the block that was the head before low came. Were low not linked properly, it would
  // vanish from the list together with it.
  EXPECT_EQ(AgpFree(&dd->gbl, high), 1u);
  ASSERT_EQ(ends().size(), 1u);
  EXPECT_EQ(texHeapView().agpHead, texHeapView().agpTail);
  EXPECT_NE(recordAt(low), nullptr);
  EXPECT_EQ(TexDmaLimit(), recordAt(low)->end);
}

TEST_F(AgpTest, ARefusedLimitGivesTheBlockBack) {
  startAgp();
  uintptr_t a = AgpAlloc(&dd->gbl, 4096);
  ASSERT_NE(a, 0u);
  uint32_t limit = TexDmaLimit();
  // The ceiling admits exactly the present limit, so a further block, which ends higher, is
  // refused by the chip after DirectDraw has already given the memory.
  chipSetDmaCeiling(uint64_t{limit} + 1);
  EXPECT_EQ(AgpAlloc(&dd->gbl, 4096), 0u);
  EXPECT_EQ(ends().size(), 1u);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), 1) << "the refused block went back to DirectDraw";
  EXPECT_EQ(TexDmaLimit(), limit);
  EXPECT_EQ(announcedLimit(), limit) << "the old limit announced again";
  chipSetDmaCeiling(0);
  EXPECT_EQ(AgpFree(&dd->gbl, a), 1u);
}

TEST_F(AgpTest, AnUnknownAddressIsNotFreed) {
  startAgp();
  uintptr_t a = AgpAlloc(&dd->gbl, 256);
  ASSERT_NE(a, 0u);
  int before = ddHeapAllocations(&dd->gbl, 1);
  // The address lies inside the block but is not the one handed out; only an exact match frees.
  EXPECT_EQ(AgpFree(&dd->gbl, a + 128), 0u);
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), before);
  EXPECT_EQ(AgpFree(&dd->gbl, a), 1u);
  EXPECT_EQ(AgpFree(&dd->gbl, a), 0u) << "freed once";
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), before - 1);
}

TEST_F(AgpTest, ForgetAllEmptiesTheListButLeavesTheMemory) {
  startAgp();
  uintptr_t a = AgpAlloc(&dd->gbl, 256), b = AgpAlloc(&dd->gbl, 256);
  ASSERT_TRUE(a && b);
  int blocks = ddHeapAllocations(&dd->gbl, 1);
  EXPECT_EQ(AgpForgetAll(), 1u);
  EXPECT_TRUE(ends().empty());
  EXPECT_EQ(TexDmaLimit(), 0u);
  // The records are gone but DirectDraw still counts the blocks as allocated, so forgetting is no
  // substitute for freeing.
  EXPECT_EQ(ddHeapAllocations(&dd->gbl, 1), blocks);
  EXPECT_EQ(AgpFree(&dd->gbl, a), 0u) << "forgotten";
  uintptr_t c = AgpAlloc(&dd->gbl, 256);
  EXPECT_NE(c, 0u);
  EXPECT_EQ(ends().size(), 1u);
  // The test gives the forgotten blocks back itself.
  for (uintptr_t p : {a, b}) DDHAL32_VidMemFree(&dd->gbl, 1, chipAddr(reinterpret_cast<void*>(p)) & ~FLATPTR{1023});
}

TEST_F(AgpTest, WithoutAgpTheAgpCallsAnswerZero) {
  start();
  ASSERT_EQ(CreateTextureHeap(), 1u);
  EXPECT_EQ(AgpAlloc(&dd->gbl, 256), 0u);
  EXPECT_EQ(AgpFree(&dd->gbl, 0x1000), 0u);
  EXPECT_EQ(AgpForgetAll(), 0u);
}

}  // namespace
