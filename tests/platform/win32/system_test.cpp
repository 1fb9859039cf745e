// Process, memory and device-context services: results, recording and injected failures.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/system.h"
#include "platform/win32/win32_internal.h"

namespace {

// Checks the process, heap, global memory and device-context calls against shared state: a
// priority class, a call log, pending failures, a memory provider and an escape handler. SetUp
// puts these back to their defaults. TearDown also drops the provider and handler, since cases
// register ones that refer to their own locals.
class System : public ::testing::Test {
 protected:
  void SetUp() override {
    win32SetMemoryProvider(nullptr);
    win32SetEscapeHandler(nullptr);
    win32Configure(Win32Config());
  }
  void TearDown() override {
    win32SetMemoryProvider(nullptr);
    win32SetEscapeHandler(nullptr);
  }
};

TEST_F(System, PriorityClassRoundTrip) {
  HANDLE p = GetCurrentProcess();
  EXPECT_EQ(GetPriorityClass(p), NORMAL_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(p, HIGH_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(p), HIGH_PRIORITY_CLASS);
  // Not one of the priority classes, so the call fails and the class set before stays.
  EXPECT_FALSE(SetPriorityClass(p, 0x12345));
  EXPECT_FALSE(SetPriorityClass(nullptr, NORMAL_PRIORITY_CLASS));
  win32FailCall(Win32Call::GetPriorityClass);
  EXPECT_EQ(GetPriorityClass(p), 0u);
  EXPECT_EQ(GetPriorityClass(p), HIGH_PRIORITY_CLASS);  // only the next one failed
  // Configuring again restores the normal class, which keeps cases apart.
  win32Configure(Win32Config());
  EXPECT_EQ(win32CurrentPriorityClass(), NORMAL_PRIORITY_CLASS);
}

TEST_F(System, GlobalMemoryLifecycle) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 100);
  ASSERT_NE(h, nullptr);
  char* p = static_cast<char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0);
  EXPECT_EQ(GlobalLock(h), p);
  // Two locks need two unlocks. The result tells whether the block is still locked, so FALSE on
  // the second call means the count reached 0, not that it failed.
  EXPECT_TRUE(GlobalUnlock(h));   // still locked once
  EXPECT_FALSE(GlobalUnlock(h));  // lock count reached 0
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(win32GlobalBlocks(), 1);
  // GlobalFree returns null on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), nullptr);
  EXPECT_EQ(GlobalFree(h), h);  // unknown now
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(win32GlobalBlocks(), 0);
}

TEST_F(System, InjectedFailuresAfterSkips) {
  // One failure after two skips: calls 1 and 2 succeed, the third fails, the fourth succeeds
  // again.
  win32FailCall(Win32Call::GlobalAlloc, 1, 2);
  EXPECT_NE(GlobalAlloc(0x2042, 8), nullptr);
  EXPECT_NE(GlobalAlloc(0x2042, 8), nullptr);
  EXPECT_EQ(GlobalAlloc(0x2042, 8), nullptr);
  EXPECT_NE(GlobalAlloc(0x2042, 8), nullptr);
  const auto& calls = win32SystemCalls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2].call, Win32Call::GlobalAlloc);
  // The failed call is logged as well, with its flags in a, its size in b and a result of 0.
  EXPECT_EQ(calls[2].a, 0x2042u);
  EXPECT_EQ(calls[2].b, 8u);
  EXPECT_EQ(calls[2].result, 0u);
  EXPECT_STREQ(win32CallName(calls[0].call), "GlobalAlloc");
}

TEST_F(System, FixedHeapIsOneBlock) {
  HANDLE h = HeapCreate(HEAP_SHARED, 0x1000, 0x4000);
  ASSERT_NE(h, nullptr);
  char* a = static_cast<char*>(HeapAlloc(h, HEAP_ZERO_MEMORY, 0x2000));
  char* b = static_cast<char*>(HeapAlloc(h, 0, 0x1000));
  ASSERT_TRUE(a && b);
  // 0x2000 and 0x1000 are taken from a maximum of 0x4000, so at most 0x1000 is left and 0x1001
  // cannot fit.
  EXPECT_EQ(HeapAlloc(h, 0, 0x1001), nullptr);  // past the maximum
  EXPECT_TRUE(HeapFree(h, 0, a));
  EXPECT_FALSE(HeapFree(h, 0, a));
  // The freed block lies at the front and has just this size, so first fit returns the same
  // address.
  EXPECT_EQ(HeapAlloc(h, 0, 0x2000), a);  // first fit again
  int local = 0;
  EXPECT_FALSE(HeapFree(h, 0, &local));
  EXPECT_TRUE(HeapDestroy(h));
  EXPECT_FALSE(HeapDestroy(h));
  EXPECT_EQ(win32HeapsAlive(), 0);
}

TEST_F(System, GrowableHeapGrows) {
  // A maximum of 0 makes the heap growable. The 40 small blocks take 0x28000 bytes, and the single
  // 0x30000 after them is larger than all of these together.
  HANDLE h = HeapCreate(0, 0, 0);
  ASSERT_NE(h, nullptr);
  for (int i = 0; i < 40; ++i) ASSERT_NE(HeapAlloc(h, 0, 0x1000), nullptr) << i;
  EXPECT_NE(HeapAlloc(h, 0, 0x30000), nullptr);
  EXPECT_TRUE(HeapDestroy(h));
  EXPECT_EQ(HeapCreate(0, 0x2000, 0x1000), nullptr);  // initial above maximum
}

// Owns the memory handed out until the case ends; the release callback just counts, so nothing is
// freed twice.
struct Provided {
  int allocs = 0, releases = 0;
  std::vector<std::unique_ptr<char[]>> blocks;
};

TEST_F(System, MemoryComesFromTheRegisteredProvider) {
  Provided pv;
  Win32MemoryProvider prov;
  prov.ctx = &pv;
  // The callbacks capture nothing and reach their counters through ctx.
  prov.alloc = [](void* ctx, size_t bytes, size_t) -> void* {
    auto* p = static_cast<Provided*>(ctx);
    ++p->allocs;
    p->blocks.emplace_back(new char[bytes + 64]);
    return p->blocks.back().get();
  };
  prov.release = [](void* ctx, void*) { ++static_cast<Provided*>(ctx)->releases; };
  win32SetMemoryProvider(&prov);
  HGLOBAL g = GlobalAlloc(0x2042, 10);
  HANDLE h = HeapCreate(0, 0, 0x1000);
  // One allocation for the global block and one for the whole fixed heap, before anything is
  // allocated from it.
  EXPECT_EQ(pv.allocs, 2);
  GlobalFree(g);
  HeapDestroy(h);
  EXPECT_EQ(pv.releases, 2);
}

TEST_F(System, DeviceContextAndEscape) {
  static Win32Window window;
  EXPECT_EQ(GetDC(&window), nullptr);  // only the screen here
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ExtEscape(dc, 0x6981, 0, nullptr, 0, nullptr), 0);  // nobody answers
  int seen = 0;
  // The handler's return value becomes the result of ExtEscape.
  win32SetEscapeHandler([&](int escape, int, const char*, int, char*) {
    seen = escape;
    return 7;
  });
  EXPECT_EQ(ExtEscape(dc, 0x6981, 0, nullptr, 0, nullptr), 7);
  EXPECT_EQ(seen, 0x6981);
  // The refused GetDC for a window is not counted as held.
  EXPECT_EQ(win32DcsHeld(), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
  // The handler is still set; the released context alone makes this return 0.
  EXPECT_EQ(ExtEscape(dc, 0x6981, 0, nullptr, 0, nullptr), 0);  // released
  win32FailCall(Win32Call::GetDC);
  EXPECT_EQ(GetDC(nullptr), nullptr);
}

TEST_F(System, DisableThreadLibraryCalls) {
  int module = 0;
  EXPECT_TRUE(DisableThreadLibraryCalls(&module));
  EXPECT_FALSE(DisableThreadLibraryCalls(nullptr));
  win32FailCall(Win32Call::DisableThreadLibraryCalls);
  EXPECT_FALSE(DisableThreadLibraryCalls(&module));
  // The last log entry is the injected failure, so arguments are recorded even when a call fails.
  EXPECT_EQ(win32SystemCalls().back().a, reinterpret_cast<uint64_t>(&module));
}

}  // namespace
