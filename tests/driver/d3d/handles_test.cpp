// Handle tables: ids, handles, reuse, growth (and a failed one), enumeration, the lookup cache.
#include <cstring>

#include "driver/d3d/d3d_internal.h"
#include "tests/driver/fixture.h"

namespace {
using drvtest::DriverTest;

// Works on the booted driver's own tables and on small ones made with HandleTableCreate, whose
// arguments are capacity, record size, growth and the place for the new id. Table ids and handles
// both count from 1, and 0 serves as a failing value for both.
class HandleTableTest : public DriverTest {
 protected:
  void SetUp() override { boot(); }  // attach made the context (1) and texture (2) tables
};

// Enumeration callbacks steer the walk by their result: 0 ends it, 1 counts the handle, and 2 goes
// on without counting.
uint32_t stopAtFirst(void*, uint32_t, uintptr_t) { return 0; }
uint32_t countOdd(void*, uint32_t h, uintptr_t) { return h % 2 ? 1 : 2; }

TEST_F(HandleTableTest, IdsGrowTheDescriptorArrayByFour) {
  EXPECT_EQ(contextTableId, 1u);
  EXPECT_EQ(textureTableId, 2u);
  uint32_t a = 0, b = 0, c = 0;
  ASSERT_EQ(HandleTableCreate(2, 12, 0, &a), 1u);
  ASSERT_EQ(HandleTableCreate(2, 12, 0, &b), 1u);
  EXPECT_EQ(b, 4u);
  // Ids start at 1, so table 4 sits in the last slot of a four-entry array. An off-by-one bound
  // would lose it.
  EXPECT_EQ(handleDescriptorCount(), 4u);
  uint32_t h = 0;
  ASSERT_EQ(HandleAlloc(b, &h), 1u);
  EXPECT_NE(HandleLookup(b, h), nullptr) << "table 4 while the array holds 4";
  ASSERT_EQ(HandleTableCreate(2, 12, 0, &c), 1u);
  // The fifth table does not fit, so the array grows from 4 to 8. Table 4 and its handle must
  // survive the move.
  EXPECT_EQ(c, 5u);
  EXPECT_EQ(handleDescriptorCount(), 8u);
  EXPECT_NE(HandleLookup(b, h), nullptr) << "descriptors copied";
  EXPECT_EQ(HandleTableDestroy(a), 1u);
  uint32_t again = 0;
  ASSERT_EQ(HandleTableCreate(1, 8, 0, &again), 1u);
  EXPECT_EQ(again, a) << "the first free descriptor";
  // 0 is never a table, 9 is past the eight descriptors, and 6 is within the array but has no
  // table.
  for (uint32_t bad : {0u, 9u, 6u}) {
    EXPECT_EQ(HandleAlloc(bad, &h), 0u) << bad;
    EXPECT_EQ(HandleLookup(bad, 1), nullptr) << bad;
    EXPECT_EQ(HandleFree(bad, 1), 0u) << bad;
    EXPECT_EQ(HandleTableDestroy(bad), 0u) << bad;
  }
}

TEST_F(HandleTableTest, HandlesBoundsReuseAndRecordSize) {
  uint32_t t = 0;
  // Room for three records of 13 bytes, with growth 0, so a fourth handle has to be refused.
  ASSERT_EQ(HandleTableCreate(3, 13, 0, &t), 1u);
  uint32_t h1 = 0, h2 = 0, h3 = 0, h4 = 0;
  ASSERT_EQ(HandleAlloc(t, &h1), 1u);
  ASSERT_EQ(HandleAlloc(t, &h2), 1u);
  ASSERT_EQ(HandleAlloc(t, &h3), 1u);
  EXPECT_EQ(h3, 3u);
  EXPECT_EQ(HandleAlloc(t, &h4), 0u) << "full and no growth";
  auto* r1 = static_cast<uint8_t*>(HandleLookup(t, 1));
  auto* r2 = static_cast<uint8_t*>(HandleLookup(t, 2));
  EXPECT_EQ(r2 - r1, 16) << "13 rounded up to 16";
  EXPECT_EQ(HandleLookup(t, 0), nullptr);
  EXPECT_EQ(HandleLookup(t, 4), nullptr);
  EXPECT_EQ(HandleFree(t, 0), 0u);
  EXPECT_EQ(HandleFree(t, 4), 0u);
  // Fills the whole record, whose last byte has index 12, so that the reuse below can show whether
  // it was cleared.
  std::memset(r2, 0x5A, 13);
  EXPECT_EQ(HandleFree(t, 2), 1u);
  EXPECT_EQ(HandleFree(t, 2), 0u) << "not in use any more";
  EXPECT_EQ(HandleLookup(t, 2), nullptr);
  ASSERT_EQ(HandleAlloc(t, &h4), 1u);
  EXPECT_EQ(h4, 2u);
  // Whoever allocates a handle must set up the record, since a reused one still holds the old
  // bytes.
  EXPECT_EQ(static_cast<uint8_t*>(HandleLookup(t, 2))[12], 0x5A) << "records are not cleared";
}

TEST_F(HandleTableTest, GrowthKeepsRecordsAndEmptiesTheCache) {
  // 64 handles fill the context table exactly. Each record gets its own ownerPid, 1001 to 1064, so
  // a misplaced copy would show.
  for (uint32_t i = 1; i <= 64; ++i) {
    uint32_t h = 0;
    ASSERT_EQ(HandleAlloc(contextTableId, &h), 1u);
    ASSERT_EQ(h, i);
    static_cast<ContextRecord*>(HandleLookup(contextTableId, h))->ownerPid = 1000 + i;
  }
  ASSERT_NE(LookupContext(7), nullptr);
  EXPECT_EQ(rec->cachedContextId, 7u);
  uint32_t h65 = 0;
  // The 65th handle forces growth, which may move the records. The cached pointer to context 7
  // would then dangle, so the cache has to be emptied.
  ASSERT_EQ(HandleAlloc(contextTableId, &h65), 1u);
  EXPECT_EQ(h65, 65u);
  EXPECT_EQ(rec->cachedContextId, 0u);
  EXPECT_EQ(rec->cachedContext, nullptr);
  for (uint32_t i = 1; i <= 64; ++i)
    ASSERT_EQ(static_cast<ContextRecord*>(HandleLookup(contextTableId, i))->ownerPid, 1000 + i);
  auto* r65 = static_cast<ContextRecord*>(HandleLookup(contextTableId, 65));
  // Unlike a reused record, a slot that growth has just added starts out zeroed.
  EXPECT_EQ(r65->ownerPid, 0u) << "slots added by growth are zero";
  uint32_t h = 0;
  for (uint32_t i = 66; i <= 128; ++i) ASSERT_EQ(HandleAlloc(contextTableId, &h), 1u);
  EXPECT_EQ(h, 128u) << "capacity 128";
}

TEST_F(HandleTableTest, AFailedGrowthLeavesTheTableAsItWas) {
  uint32_t t = 0;
  // One record, growing when a second is asked for.
  ASSERT_EQ(HandleTableCreate(1, 8, 4, &t), 1u);
  uint32_t h = 0;
  ASSERT_EQ(HandleAlloc(t, &h), 1u);
  *static_cast<uint32_t*>(HandleLookup(t, 1)) = 77;
  // The records come first, then the in-use words: fail the second.
  win32FailCall(Win32Call::HeapAlloc, 1, 1);
  EXPECT_EQ(HandleAlloc(t, &h), 0u);
  // The old record must still be reachable with its value, so the old blocks cannot be given up
  // before both new ones exist.
  EXPECT_EQ(*static_cast<uint32_t*>(HandleLookup(t, 1)), 77u);
  EXPECT_EQ(HandleLookup(t, 2), nullptr);
  ASSERT_EQ(HandleAlloc(t, &h), 1u) << "the next one grows";
  EXPECT_EQ(h, 2u);
  EXPECT_EQ(*static_cast<uint32_t*>(HandleLookup(t, 1)), 77u);
}

TEST_F(HandleTableTest, EnumerationCountsPassesAndStops) {
  uint32_t t = 0;
  ASSERT_EQ(HandleTableCreate(8, 4, 0, &t), 1u);
  EXPECT_EQ(HandleEnumerate(t, countOdd, 0), 0u) << "empty";
  uint32_t h = 0;
  for (int i = 0; i < 5; ++i) HandleAlloc(t, &h);
  HandleFree(t, 3);
  // After handle 3 is freed, 1, 2, 4 and 5 are left, and countOdd counts two of them.
  EXPECT_EQ(HandleEnumerate(t, countOdd, 0), 2u) << "handles 1 and 5";
  EXPECT_EQ(HandleEnumerate(t, stopAtFirst, 0), 0u);
  EXPECT_EQ(HandleEnumerate(t, nullptr, 0), 0u);
}

TEST_F(HandleTableTest, AFailedLookupIsCachedAsNull) {
  // No context has handle 5. The miss is remembered as id 5 with a null pointer.
  EXPECT_EQ(LookupContext(5), nullptr);
  EXPECT_EQ(rec->cachedContextId, 5u);
  EXPECT_EQ(rec->cachedContext, nullptr);
}

TEST_F(HandleTableTest, InitAfterShutdownBuildsANewHeap) {
  HANDLE before = handleHeap();
  // A second init succeeds without building anything, so the tables in use stay valid.
  EXPECT_EQ(HandleTablesInit(), 1u);
  EXPECT_EQ(handleHeap(), before) << "kept while it exists";
  D3dProcessDetach();
  EXPECT_EQ(handleHeap(), nullptr);
  EXPECT_EQ(handleDescriptorCount(), 0u);
  EXPECT_EQ(D3dProcessAttach(), 1u);
  EXPECT_NE(handleHeap(), nullptr);
  EXPECT_EQ(handleDescriptorCount(), 4u);
  EXPECT_EQ(contextTableId, 1u);
}

TEST_F(HandleTableTest, AnAttachThatCannotBuildItsTablesRefuses) {
  // Detaching first makes the next attach build everything from nothing, which gives the failing
  // allocation a fixed position.
  D3dProcessDetach();
  // Taken after the detach, this is the baseline that shows whether the refused attach leaked its
  // heap.
  int heaps = win32HeapsAlive();
  // Heap, descriptors, context records, in-use words, then fail the texture records.
  win32FailCall(Win32Call::HeapAlloc, 1, 3);
  EXPECT_EQ(D3dProcessAttach(), 0u);
  EXPECT_EQ(handleHeap(), nullptr);
  EXPECT_EQ(win32HeapsAlive(), heaps) << "the heap went with the refusal";
  // The failure was set for one call only, and the refused attach left nothing behind that blocks
  // a new one.
  EXPECT_EQ(D3dProcessAttach(), 1u);
}

}  // namespace
