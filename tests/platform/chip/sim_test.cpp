// The chip simulator seen from the bus: binding, FIFO, notifications, DMA contexts, names, push
// runs, rectangles through drawing chains, flips, the display's values and the arena.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/chip/chip.h"
#include "platform/chip/chip_classes.h"
#include "platform/chip/numbers.h"
#include "platform/chip/zephapi.h"
#include "platform/win32/system.h"
#include "platform/win32/win32.h"

namespace {

// Handles are plain numbers chosen by the test. An object must have been created under one of
// these before another object's method can name it as a context.
constexpr uint32_t kNotifyCtx = 0x80001015;
constexpr uint32_t kVidCtx = 0x80001010;

// Each test starts with a freshly configured clock and chip, one open channel and a 4 KB notifier
// block. A fault still on record at the end fails the test, so a test that provokes faults either
// clears the records afterwards or sets expectFaults.
class Chip : public ::testing::Test {
 protected:
  void SetUp() override { configure(ChipConfig()); }
  // May be called a second time in a test to change the chip's settings. It replaces ch and
  // notifiers, so addresses derived from the old values must not be used afterwards.
  void configure(const ChipConfig& cfg) {
    win32Configure(Win32Config());
    chipConfigure(cfg);
    ch = ZephapiOpenChannel(0);
    ASSERT_NE(ch, 0u);
    notifiers = chipPoolAlloc(0x1000);
    ASSERT_NE(notifiers, 0u);
  }
  void TearDown() override {
    EXPECT_TRUE(expectFaults || chipFaults().empty()) << chipFaultText();
  }
  // A store only queues a method in the FIFO; it does not let time pass. Method 0 binds an object
  // or class to the subchannel, and later methods there go to whatever was bound last.
  void st(uint32_t sub, uint32_t method, uint32_t value) {
    chipStore32(ch + sub * kChipSubchannelBytes + method, value);
  }
  // This load also works as a poll: it moves the simulated clock on and gives the chip a chance to
  // run queued stores.
  uint16_t freeBytes() { return chipLoad16(ch + kChipFreeBytesWord); }
  // Polls until the FIFO is empty (the chip has run everything stored).
  void settle() {
    // The cap keeps a stalled chip from hanging the test. When it is reached, the loop returns
    // quietly with the entries still queued.
    for (int i = 0; i < 100000 && chipFifoCount(ch); ++i) freeBytes();
  }
  // Binds the class number itself, then stores the new handle. This takes over subchannel 0, so a
  // raster operation bound there by drawingChain has to be bound again before further methods for
  // it.
  void create(uint32_t cls, uint32_t handle) {
    st(0, kChipObjectWord, cls);
    st(0, kChipMethodCreate, handle);
  }
  // The limit is the offset of the last byte, not a size: 0xFFF covers 0x1000 bytes. It is stored
  // last because that store makes the chip judge base, selector and limit together. Subchannel 7
  // stays bound to the context afterwards.
  void loadDma(uint32_t handle, uint32_t base, uint32_t limit, uint32_t sel = kZephapiDmaSelector) {
    st(7, kChipObjectWord, handle);
    st(7, kChipMethodDmaBase, base);
    st(7, kChipMethodDmaSelector, sel);
    st(7, kChipMethodDmaLimit, limit);
  }
  // A notification record is 16 bytes with its status in byte 15, so slot 1 has its status at
  // offset 31. Tests preset 0xFF to tell "not written yet" from 0, success, and from other values,
  // failure. Reading the status polls the chip.
  uint8_t status(uint32_t slot = 0) { return chipLoad8(notifiers + 16 * slot + 15); }
  void setStatus(uint8_t v, uint32_t slot = 0) { chipStore8(notifiers + 16 * slot + 15, v); }
  // A notify context over the notifier memory.
  void notifyContext() {
    create(kChipClassDmaWrite, kNotifyCtx);
    loadDma(kNotifyCtx, notifiers, 0xFFF);
    settle();
  }
  // Video memory context, 16-bit surface, a rectangle and a raster operation, linked as the
  // driver links its rectangle: rect -> head (ROP, pattern) -> tail (key) -> surface.
  void drawingChain(bool withHead, bool withTail) {
    // Tests depend on the bindings left here: raster operation in subchannel 0, surface in 1,
    // rectangle in 2, colour key in 6. Calling this twice in one test creates the same handles
    // again, which records DuplicateHandle faults.
    create(kChipClassDmaReadWrite, kVidCtx);
    loadDma(kVidCtx, chipArena().vidMemBase, chipArena().vidMemBytes - 1, kChipDisplaySelector);
    for (uint32_t h : {0x80003F01u, 0x80001101u, 0x80002111u, 0x80002131u, 0x80001031u, 0x80001071u})
      create(kChipClassConnector, h);
    create(kChipClassSurface, 0x80003F00);
    create(kChipClassRect, 0x80001100);
    create(kChipClassRop, 0x80001030);
    create(kChipClassColourKey, 0x80001070);
    create(kChipClassChainHead, 0x80002110);
    create(kChipClassChainTail, 0x80002130);
    // Method 0x200 names the object's own output connector. For the surface, 0x304 names its
    // memory context, 0x308 sets the pitch and 0x30C the byte offset. The pitch of 1280 is 640
    // pixels of 2 bytes, and pixel() relies on both it and the zero offset.
    st(1, 0, 0x80003F00);
    st(1, 0x200, 0x80003F01);
    st(1, 0x300, 0x1000000);
    st(1, 0x304, kVidCtx);
    st(1, 0x308, 1280);
    st(1, 0x30C, 0);
    st(0, 0, 0x80001030);
    st(0, 0x200, 0x80001031);
    // 0xCC copies the source, so a plain fill stores its colour unchanged.
    st(0, 0x300, 0xCC);
    st(6, 0, 0x80001070);
    st(6, 0x200, 0x80001071);
    // With this key even a fill of colour 0 is drawn, as the 0xFF case of the raster test needs.
    st(6, 0x304, 0);
    // Holds the connector at the end of the chain so far: the rectangle's own, then the head's,
    // then the tail's. Each stage takes it as input and replaces it, so leaving out a stage still
    // gives a joined chain.
    uint32_t out = 0x80001101;
    if (withHead) {
      st(5, 0, 0x80002110);
      st(5, 0x200, 0x80002111);
      st(5, 0x204, 0x80001031);
      st(5, 0x208, 0x80003F01);
      st(5, 0x20C, 0x80001101);
      out = 0x80002111;
    }
    if (withTail) {
      st(5, 0, 0x80002130);
      st(5, 0x200, 0x80002131);
      st(5, 0x204, out);
      st(5, 0x208, 0x80001071);
      out = 0x80002131;
    }
    // The surface must name the last connector of the chain. With both stages that is 0x80002131,
    // with the head alone 0x80002111.
    st(1, 0x204, out);
    st(2, 0, 0x80001100);
    st(2, 0x200, 0x80001101);
    settle();
  }
  // x and the width go in the high halves: a 3 by 2 fill at (10, 20) stores 0x000A0014 and then
  // 0x00030002. The size goes last, once colour and point are in place.
  void rect(uint32_t colour, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    st(2, 0x3FC, colour);
    st(2, 0x400, x << 16 | y);
    st(2, 0x404, w << 16 | h);
    settle();
  }
  // Reads memory directly, which neither polls the chip nor moves the clock, so the drawing must
  // have been settled first. Pixel (10, 20) lies at byte 20 * 1280 + 10 * 2 = 25620.
  uint16_t pixel(uint32_t x, uint32_t y) {
    return *static_cast<uint16_t*>(chipPtr(chipArena().vidMemBase + y * 1280 + x * 2, 2));
  }
  bool hasFault(ChipFaultKind k) {
    for (auto& f : chipFaults())
      if (f.kind == k) return true;
    return false;
  }

  uint32_t ch = 0;
  uint32_t notifiers = 0;
  // Read in TearDown, so a test may set it at any point, even in its last line.
  bool expectFaults = false;
};

TEST_F(Chip, ArenaLiesBelow4GbAndRefusesTheWindows) {
  const ChipArena& a = chipArena();
  EXPECT_NE(a.vidMemBase, 0u);
  EXPECT_EQ(a.vidMemBytes, 4u << 20);
  EXPECT_EQ(a.agpBytes, 32u << 20);
  void* p = chipPtr(a.vidMemBase, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(chipAddr(p, 16), a.vidMemBase);
  EXPECT_EQ(chipPtr(a.channelBase, 4), nullptr);      // a window: accessors only
  // Four bytes starting two before the end would reach two bytes too far, so the whole range is
  // refused.
  EXPECT_EQ(chipPtr(a.vidMemBase + a.vidMemBytes - 2, 4), nullptr);  // runs past the end
  // A stack variable lies outside the arena. Asking for its chip address gives 0 and leaves a
  // fault, which the test clears before TearDown sees it.
  int local = 0;
  EXPECT_EQ(chipAddr(&local), 0u);
  EXPECT_TRUE(hasFault(ChipFaultKind::OutsideArena));
  chipClearRecords();
}

TEST_F(Chip, GlobalMemoryAndHeapsComeFromTheArena) {
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, 1000);
  void* p = GlobalLock(g);
  ASSERT_NE(p, nullptr);
  EXPECT_NE(chipAddr(p, 1000), 0u);
  HANDLE heap = HeapCreate(HEAP_SHARED, 0x10000, 0x100000);
  void* a = HeapAlloc(heap, HEAP_ZERO_MEMORY, 0x8000);
  void* b = HeapAlloc(heap, 0, 0x8000);
  ASSERT_TRUE(a && b);
  EXPECT_NE(chipAddr(a), 0u);
  // Two blocks of 0x8000 bytes must not overlap; b is expected to come after a.
  EXPECT_GE(static_cast<char*>(b) - static_cast<char*>(a), 0x8000);
  // Taken while both the global block and the heap are alive, so the later comparison shows that
  // memory went back to the pool.
  uint32_t before = chipPoolInUse();
  EXPECT_TRUE(HeapDestroy(heap));
  EXPECT_EQ(GlobalFree(g), nullptr);
  EXPECT_LT(chipPoolInUse(), before);
}

TEST_F(Chip, NewChannelHoldsTheDisplayDriversContext) {
  EXPECT_EQ(chipObjectClass(ch, kChipResourceNotifierDma), uint32_t{kChipClassDmaWrite});
  EXPECT_EQ(chipObjectHandles(ch), std::vector<uint32_t>{kChipResourceNotifierDma});
  uint32_t second = ZephapiOpenChannel(0);
  EXPECT_NE(second, ch);
  EXPECT_TRUE(chipObjectExists(second, kChipResourceNotifierDma));
  // The switch stays on until turned off, so it has to be reset before the channel is opened again
  // below.
  zephapiFailOpen(true);
  EXPECT_EQ(ZephapiOpenChannel(0), 0u);
  zephapiFailOpen(false);
  create(kChipClassSurface, 0x80003F00);
  settle();
  EXPECT_EQ(ZephapiCloseChannel(ch), 1u);
  EXPECT_FALSE(chipChannelOpen(ch));
  EXPECT_FALSE(chipObjectExists(ch, 0x80003F00));
  // Opening again shows that the surface created before the close does not come back, and gives
  // the fixture an open channel again.
  ch = ZephapiOpenChannel(0);
  EXPECT_EQ(chipObjectHandles(ch), std::vector<uint32_t>{kChipResourceNotifierDma});
}

TEST_F(Chip, BindingTriesHandlesBeforeClasses) {
  create(kChipClassSurface, 0x80003F00);
  create(kChipClassRop, 75);  // an object whose handle is a class number
  // The value 75 matches both a class and the object just created. The object must win, which the
  // class check two lines below confirms.
  st(3, 0, 75);
  settle();
  EXPECT_EQ(chipBoundHandle(ch, 3), 75u);
  EXPECT_EQ(chipObjectClass(ch, 75), uint32_t{kChipClassRop});
  st(3, 0, 0x80003F00);
  settle();
  EXPECT_EQ(chipBoundHandle(ch, 3), 0x80003F00u);
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();

  expectFaults = true;
  struct Case {
    uint32_t bindValue;
    ChipFaultKind kind;
  };
  for (const Case& c : {Case{0x80009999, ChipFaultKind::UnknownHandle}, Case{5, ChipFaultKind::UnknownClass}}) {
    // Clearing before each case lets the size check prove that one bad bind records exactly one
    // fault.
    chipClearRecords();
    st(3, 0, c.bindValue);
    settle();
    ASSERT_EQ(chipFaults().size(), 1u) << c.bindValue;
    EXPECT_EQ(chipFaults()[0].kind, c.kind) << c.bindValue;
  }
  chipClearRecords();
  create(kChipClassSurface, 0x80003F00);  // again
  settle();
  EXPECT_TRUE(hasFault(ChipFaultKind::DuplicateHandle));
  chipClearRecords();
  // Deletion goes through the class the object was created with: bind the class, then store the
  // handle to 0x304. With the wrong class the chip reports a fault and the object stays.
  st(0, 0, 63);
  st(0, 0x304, 0x80003F00);  // created as a surface, not a flip object
  settle();
  EXPECT_TRUE(hasFault(ChipFaultKind::UnknownHandle));
  EXPECT_TRUE(chipObjectExists(ch, 0x80003F00));
  chipClearRecords();
}

TEST_F(Chip, DeletingUnbindsAndForgets) {
  create(kChipClassSurface, 0x80003F00);
  st(1, 0, 0x80003F00);
  // 62 is the surface's class. Deleting the object must also clear subchannel 1, where it is still
  // bound.
  st(0, 0, 62);
  st(0, 0x304, 0x80003F00);
  settle();
  EXPECT_FALSE(chipObjectExists(ch, 0x80003F00));
  EXPECT_EQ(chipBoundHandle(ch, 1), 0u);
}

TEST_F(Chip, FifoCountsFourBytesPerStoreAndRecordsOverflow) {
  ChipConfig cfg;
  // 32 entries of 4 bytes give 128 free bytes. Ten stores leave 88, another 22 fill the FIFO
  // exactly without a fault, and the 33rd overflows.
  cfg.fifoEntries = 32;
  configure(cfg);
  EXPECT_EQ(freeBytes(), 128);
  // Without the stall, the freeBytes() polls below would drain the FIFO and the counts would not
  // hold.
  chipSetStall(true);
  for (int i = 0; i < 10; ++i) st(1, 0, kChipResourceNotifierDma);
  EXPECT_EQ(freeBytes(), 128 - 40);
  EXPECT_EQ(chipFifoCount(ch), 10u);
  for (int i = 0; i < 22; ++i) st(1, 0, kChipResourceNotifierDma);
  EXPECT_EQ(freeBytes(), 0);
  EXPECT_TRUE(chipFaults().empty());
  st(1, 0, kChipResourceNotifierDma);
  EXPECT_TRUE(hasFault(ChipFaultKind::FifoOverflow));
  chipSetStall(false);
  EXPECT_EQ(freeBytes(), 128);  // one poll empties a full FIFO
  expectFaults = true;
}

TEST_F(Chip, StoresDoNotAgeTheClockPollsDo) {
  // This reads the clock without moving it on, so the comparison after the stores measures the
  // stores alone.
  uint64_t t = win32NowQuiet();
  for (int i = 0; i < 100; ++i) st(1, 0, kChipResourceNotifierDma);
  EXPECT_EQ(win32NowQuiet(), t);
  EXPECT_EQ(chipFifoCount(ch), 100u);
  freeBytes();
  EXPECT_GT(win32NowQuiet(), t);
  EXPECT_EQ(chipFifoCount(ch), 0u);
}

TEST_F(Chip, NotificationArrivesWhenTheObjectsNextStoreHasRun) {
  notifyContext();
  create(kChipClassSurface, 0x80003F00);
  setStatus(0xFF);
  st(1, 0, 0x80003F00);
  // 0x100 names the context that receives notifications and 0x104 requests one. The status is
  // written when the object's next store has run, so the order of these stores matters.
  st(1, 0x100, kNotifyCtx);
  st(1, 0x104, 0);
  // Read through a pointer on purpose: status() would poll the chip and let the queued stores run.
  EXPECT_EQ(*static_cast<uint8_t*>(chipPtr(notifiers + 15)), 0xFF);  // not yet run: the clock stood
  st(1, 0x308, 1280);
  for (int i = 0; i < 3; ++i) st(1, 0x30C, 0);
  // The status changes only once the chip reached that store.
  chipSetStall(true);
  EXPECT_EQ(status(), 0xFF);
  chipSetStall(false);
  EXPECT_EQ(status(), 0);
  // Only the one store after the request notifies.
  setStatus(0xFF);
  st(1, 0x30C, 0);
  settle();
  EXPECT_EQ(status(), 0xFF);
}

TEST_F(Chip, DmaContextsAreCheckedAndRefusalsNotify) {
  notifyContext();
  create(kChipClassDmaRead, 0x80001003);
  const ChipArena& a = chipArena();
  uint32_t block = chipPoolAlloc(0x2000);
  struct Case {
    // The limit is inclusive, so vidMemBytes reaches one byte past video memory. That is accepted
    // from the very start of video memory, but the same end byte reached from a base of 16 is
    // refused.
    uint32_t base, limit, sel;
    bool refuse;
    bool refuseSwitch;
  };
  const Case cases[] = {
      {block, 0x1FFF, kZephapiDmaSelector, false, false},
      {block, 0x1FFF, kZephapiDmaSelector, true, true},            // the switch
      {a.channelBase, 0xFF, kZephapiDmaSelector, true, false},     // not memory
      {block, 0x1FFF, kChipDisplaySelector, true, false},          // display selector, pool memory
      {a.vidMemBase, a.vidMemBytes - 1, kChipDisplaySelector, false, false},
      {a.vidMemBase, a.vidMemBytes, kChipDisplaySelector, false, false},  // the set-up's "end" limit
      {a.vidMemBase, a.vidMemBytes + 1, kChipDisplaySelector, true, false},
      {a.vidMemBase + 16, a.vidMemBytes - 16, kChipDisplaySelector, true, false},
      {block, 0x1FFF, 0x1234, true, false},                        // unknown selector
      {0, 0, 0, false, false},                                     // release
  };
  for (const Case& c : cases) {
    if (c.refuseSwitch) chipRefuseNextDma();
    setStatus(0xFF);
    st(7, 0, 0x80001003);
    st(7, 0x100, kNotifyCtx);
    st(7, 0x300, c.base);
    st(7, 0x304, c.sel);
    // The request must come directly before the limit store: the next store to the object is the
    // one that notifies, and the verdict falls on the limit.
    st(7, 0x104, 0);
    st(7, 0x308, c.limit);
    settle();
    EXPECT_EQ(status() != 0, c.refuse) << std::hex << c.base << " " << c.limit << " " << c.sel;
  }
  // The switch refuses only the next one.
  setStatus(0xFF);
  chipRefuseNextDma();
  // This load uses up the pending refusal. The limit stored again below is then accepted, and the
  // notify context named in the loop is still in force for it.
  loadDma(0x80001003, block, 0xFF);
  st(7, 0x104, 0);
  st(7, 0x308, 0xFF);
  settle();
  EXPECT_EQ(status(), 0);
  int refused = 0;
  for (auto& acc : chipAccesses()) refused += acc.kind == ChipAccessKind::DmaRefused;
  // Six refusals from the table and one from the switch afterwards. They are recorded as accesses,
  // not as faults, so TearDown still passes.
  EXPECT_EQ(refused, 7);
}

TEST_F(Chip, AccessThroughAnEmptyOrShortContextIsAFault) {
  drawingChain(true, true);
  expectFaults = true;
  loadDma(kVidCtx, chipArena().vidMemBase, 0x3FF, kChipDisplaySelector);  // 1 KB only
  // 640 pixels need 1280 bytes but the context holds 1024. The first pixel would fit, yet it stays
  // 0: the fill is dropped whole, not clipped.
  rect(0x7FFF, 0, 0, 640, 1);
  EXPECT_TRUE(hasFault(ChipFaultKind::OutsideContext));
  EXPECT_EQ(pixel(0, 0), 0);
  chipClearRecords();
  // An all-zero load releases the context. The surface still names it, so the next fill finds no
  // memory behind it.
  loadDma(kVidCtx, 0, 0, 0);
  rect(0x7FFF, 0, 0, 1, 1);
  EXPECT_TRUE(hasFault(ChipFaultKind::OutsideContext));
  chipClearRecords();
}

TEST_F(Chip, TheLastByteOfAnEndLimitIsNotMemory) {
  drawingChain(true, true);
  expectFaults = true;
  const ChipArena& a = chipArena();
  loadDma(kVidCtx, a.vidMemBase, a.vidMemBytes, kChipDisplaySelector);  // accepted
  settle();
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
  // The line starts 1280 bytes before the end, so pixel 639 fills bytes 1278 and 1279, the last
  // two of video memory. Pixel 640 would begin just past them.
  st(1, 0x30C, a.vidMemBytes - 1280);  // the surface's last line
  rect(0x1234, 639, 0, 1, 1);
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
  rect(0x1234, 640, 0, 1, 1);  // one pixel further: past video memory
  EXPECT_TRUE(hasFault(ChipFaultKind::OutsideContext));
  chipClearRecords();
  // A one-byte access at the limit itself is inside the context but not memory.
  ChipDisplayMode m;
  m.width = 1;
  m.height = 1;
  m.bpp = 8;
  m.pitch = 1;
  m.offset = a.vidMemBytes;
  chipSetDisplayMode(m);
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  EXPECT_FALSE(chipScanOut(&rgb, &w, &h));
  chipClearRecords();
}

TEST_F(Chip, BadAccessesAreFaults) {
  expectFaults = true;
  const ChipArena& a = chipArena();
  struct Case {
    const char* what;
    // Plain function pointers cannot capture, so the channel is passed as an argument and the
    // arena is looked up inside each case.
    void (*run)(uint32_t ch);
  };
  const Case cases[] = {
      {"store to fifoFreeBytes", [](uint32_t c) { chipStore32(c + 0x10, 1); }},
      {"16-bit store into a channel", [](uint32_t c) { chipStore16(c + 0x300, 1); }},
      {"load of a method", [](uint32_t c) { chipLoad32(c + 0x300); }},
      {"partial register store", [](uint32_t) { chipStore16(chipArena().registerBase + 0x2200, 1); }},
      {"store into a closed channel", [](uint32_t) { chipStore32(chipArena().channelBase + 7 * kChipChannelBytes, 1); }},
  };
  (void)a;
  for (const Case& c : cases) {
    chipClearRecords();
    c.run(ch);
    ASSERT_EQ(chipFaults().size(), 1u) << c.what;
    EXPECT_EQ(chipFaults()[0].kind, ChipFaultKind::BadAccess) << c.what;
  }
  chipClearRecords();
}

TEST_F(Chip, CreationByName) {
  notifyContext();
  // The names sit 0x80 bytes into the notifier block, clear of record 0. That distance is also the
  // name offset given to the chip, which counts from the context's base.
  uint32_t names = notifiers + 0x80;
  struct Case {
    const char* name;
    uint32_t cls;
    uint32_t handle;
    bool ok;
  };
  const Case cases[] = {
      {"CON:", kChipClassDisplay, 0x80003FF0, true},
      {"COLORMAP0", kChipClassColourMap, 0x80003FC0, true},
      {"LOCALVIDMEM:", kChipClassDmaWrite, 0x8000101C, true},
      {"LOCALVIDMEM:", kChipClassDmaRead, 0x80001002, true},
      {"NONLOCALVIDMEM:", kChipClassDmaRead, 0x80001009, true},
      {"CON:", kChipClassDmaRead, 0x80001111, false},
      {"SOMETHING", kChipClassDisplay, 0x80001112, false},
  };
  for (const Case& c : cases) {
    chipClearRecords();
    // The longest name has 15 characters, so with its terminator it exactly fills the 16 bytes
    // asked for. The length stored below leaves out the terminator.
    std::memcpy(chipPtr(names, 16), c.name, strlen(c.name) + 1);
    setStatus(0xFF);
    st(0, kChipObjectWord, c.cls);
    st(0, kChipMethodNotifyContext, kNotifyCtx);
    st(0, kChipMethodNameContext, kNotifyCtx);
    st(0, kChipMethodNameOffset, 0x80);
    st(0, kChipMethodNameLength, static_cast<uint32_t>(strlen(c.name)));
    // Requested just before the creation, so the create store itself reports the result. A failed
    // creation gives a non-zero status, a fault and no object.
    st(0, kChipMethodNotify, 0);
    st(0, kChipMethodCreate, c.handle);
    settle();
    EXPECT_EQ(status() == 0, c.ok) << c.name;
    EXPECT_EQ(chipObjectClass(ch, c.handle), c.ok ? c.cls : 0u) << c.name;
    EXPECT_EQ(chipFaults().empty(), c.ok) << c.name;
  }
  chipClearRecords();
  // The local video memory context covers video memory: a surface drawn through it.
  st(0, 0, 0x8000101C);
  settle();
  EXPECT_TRUE(chipFaults().empty()) << chipFaultText();
}

TEST_F(Chip, RectangleFillsThroughItsChain) {
  drawingChain(true, true);
  rect(0x1234, 10, 20, 3, 2);
  EXPECT_EQ(pixel(10, 20), 0x1234);
  EXPECT_EQ(pixel(12, 21), 0x1234);
  EXPECT_EQ(pixel(13, 20), 0);
  EXPECT_EQ(pixel(10, 22), 0);
  // 3 by 2 is 6 pixels. Together with the untouched neighbours at x 13 and y 22 this shows that
  // the right and bottom edges are exclusive.
  EXPECT_EQ(chipPixelsWritten(), 6u);
}

TEST_F(Chip, ASurfacesNewContextTakesEffectAtOnce) {
  drawingChain(true, true);
  rect(0x1111, 0, 0, 1, 1);
  create(kChipClassDmaReadWrite, 0x80001011);
  // The surface offset stays 0, so the same rectangle now lands 1 MB further into video memory and
  // the first picture stays as it was.
  loadDma(0x80001011, chipArena().vidMemBase + (1u << 20), 0xFFFF, kChipDisplaySelector);
  st(1, 0x304, 0x80001011);
  rect(0x2222, 0, 0, 1, 1);
  EXPECT_EQ(pixel(0, 0), 0x1111);
  EXPECT_EQ(*static_cast<uint16_t*>(chipPtr(chipArena().vidMemBase + (1u << 20), 2)), 0x2222);
}

TEST_F(Chip, RasterOperationsApplyOnlyThroughTheHead) {
  struct Case {
    uint32_t rop;
    uint16_t dest, colour, want;
  };
  // Expected values follow the usual raster codes. 0x66 is exclusive or: 0x00F0 with 0x0F0F gives
  // 0x0FFF. 0x44 is source and not destination: 0x0FF0 with 0x00F0 gives 0x0F00.
  const Case cases[] = {
      {0xCC, 0x00F0, 0x0F0F, 0x0F0F}, {0x66, 0x00F0, 0x0F0F, 0x0FFF}, {0x00, 0x1234, 0x7FFF, 0x0000},
      {0xFF, 0x1234, 0x0000, 0xFFFF}, {0x55, 0x00FF, 0x1111, 0xFF00}, {0x88, 0x00F0, 0x0FF0, 0x00F0},
      {0xEE, 0x00F0, 0x0F00, 0x0FF0}, {0x33, 0x0000, 0x00FF, 0xFF00}, {0x44, 0x00F0, 0x0FF0, 0x0F00},
  };
  drawingChain(true, true);
  for (const Case& c : cases) {
    // Back to a plain copy first; otherwise the previous case's operation would mix into the
    // destination being prepared.
    st(0, 0x300, 0xCC);
    rect(c.dest, 0, 0, 4, 1);
    st(0, 0x300, c.rop);
    rect(c.colour, 0, 0, 4, 1);
    EXPECT_EQ(pixel(3, 0), c.want) << std::hex << c.rop;
  }
}

TEST_F(Chip, AChainWithoutAHeadIgnoresTheRaster) {
  drawingChain(false, true);
  st(0, 0x300, 0x00);  // BLACKNESS in the ROP object, but nothing links it
  rect(0x4321, 0, 0, 2, 2);
  EXPECT_EQ(pixel(1, 1), 0x4321);
}

TEST_F(Chip, ColourKeyAppliesThroughTheTail) {
  drawingChain(true, true);
  // With the top bit set, fills whose colour matches the low bits are skipped: 0x1111 leaves the
  // pixel at 0, while 0x2222 is drawn.
  st(6, 0x304, 0x8000 | 0x1111);
  rect(0x1111, 0, 0, 2, 2);
  EXPECT_EQ(pixel(0, 0), 0);
  rect(0x2222, 0, 0, 2, 2);
  EXPECT_EQ(pixel(0, 0), 0x2222);
  drawingChain(true, false);  // again, without the tail: the key is not in the chain
  EXPECT_TRUE(hasFault(ChipFaultKind::DuplicateHandle));
  chipClearRecords();
}

TEST_F(Chip, AChainWithAMissingLinkIsAFault) {
  drawingChain(true, true);
  expectFaults = true;
  st(2, 0x200, 0x80009991);  // no such connector
  rect(0x1234, 0, 0, 1, 1);
  EXPECT_TRUE(hasFault(ChipFaultKind::MissingLink));
  EXPECT_EQ(pixel(0, 0), 0);
  chipClearRecords();
}

TEST_F(Chip, PushRunExecutesAfterTheFifoEntriesBeforeIt) {
  drawingChain(true, true);
  notifyContext();
  const ChipArena& a = chipArena();
  uint32_t buf = chipPoolAlloc(0x1000);
  uint32_t* w = static_cast<uint32_t*>(chipPtr(buf, 0x1000));
  uint32_t n = 0;
  // A push header holds the word count from bit 18, the subchannel from bit 13 and the first
  // method below that. Here one word goes to subchannel 7, method 0. The next header sends three
  // words to 0x3FC, 0x400 and 0x404.
  w[n++] = 0x0004E000;  // bind the rectangle into subchannel 7
  w[n++] = 0x80001100;
  w[n++] = 3u << 18 | 7u << 13 | 0x3FC;  // colour, point, size
  w[n++] = 0x0777;
  w[n++] = 0;
  w[n++] = 1u << 16 | 1;
  uint32_t reg = a.registerBase;
  chipSetStall(true);
  // The chip is stalled, so the settle() inside rect() runs to its cap and the stores stay queued.
  rect(0x0111, 0, 0, 1, 1);  // queued first: the push colour must win
  chipStore32(reg + kChipRegPushAddress, buf);
  // The length is in bytes: 6 words make 24. Storing 1 to the control register then starts the
  // run, so address and length must be set before it.
  chipStore32(reg + kChipRegPushLength, n * 4);
  chipStore32(reg + kChipRegPushControl, 1);
  EXPECT_EQ(chipLoad32(reg + kChipRegPushControl) & 0x10, 0x10u);
  EXPECT_EQ(chipLoad32(reg + kChipRegEngineStatus) & 1, 1u);
  chipSetStall(false);
  settle();
  // An empty FIFO does not prove that the push run has ended, so a few more polls give it time to
  // finish.
  for (int i = 0; i < 10; ++i) chipLoad32(reg + kChipRegEngineStatus);
  EXPECT_EQ(chipLoad32(reg + kChipRegPushControl) & 0x10, 0u);
  EXPECT_EQ(pixel(0, 0), 0x0777);
  EXPECT_EQ(chipFifoCount(ch), 0u);
}

TEST_F(Chip, PushArmedRegisterAndTextureBase) {
  uint32_t reg = chipArena().registerBase;
  EXPECT_EQ(chipLoad32(reg + kChipRegPushArmed), 1u);
  create(kChipClassDmaRead, 0x80001009);  // a set-up
  settle();
  EXPECT_EQ(chipLoad32(reg + kChipRegPushArmed), 0u);
  uint32_t heap = chipPoolAlloc(0x10000);
  loadDma(0x80001009, heap, 0xFFFF);  // through subchannel 7
  settle();
  EXPECT_EQ(chipLoad32(reg + kChipRegPushArmed), 1u);
  EXPECT_EQ(chipLoad32(reg + kChipRegPushAddress), 0u) << "the channel names no push context yet";
  // The channel word holds a context handle, not an address. The push address register follows
  // that context's current base, so it changes when the context is loaded again.
  chipStore32(ch + kChipChannelPushDmaWord, 0x80001009);
  EXPECT_EQ(chipLoad32(reg + kChipRegPushAddress), heap);
  loadDma(0x80001009, heap + 0x100, 0xFF);
  settle();
  EXPECT_EQ(chipLoad32(reg + kChipRegPushAddress), heap + 0x100) << "its base as loaded now";
  chipStore32(ch + kChipChannelPushDmaWord, 0);
  EXPECT_EQ(chipLoad32(reg + kChipRegPushAddress), 0u);
}

TEST_F(Chip, EngineBusyWhilePixelsAreDrawn) {
  drawingChain(true, true);
  chipSetPixelCost(100000);  // 0.1 us per pixel: a 100 x 100 fill takes 1 ms
  uint32_t reg = chipArena().registerBase;
  rect(0x1234, 0, 0, 100, 100);
  EXPECT_EQ(chipLoad8(reg + kChipRegEngineStatus) & 1, 1);
  // rect() waits for the FIFO, not for the drawing. These reads move the clock past the rest of
  // the 1 ms fill.
  for (int i = 0; i < 60; ++i) chipLoad32(reg + kChipRegEngineStatus);
  EXPECT_EQ(chipLoad8(reg + kChipRegEngineStatus) & 1, 0);
}

TEST_F(Chip, BlankValues) {
  // 212: armed, reads non-zero until the next blank begins.
  uint64_t blanks = chipBlankCount();
  ZephapiWriteValue(212, 1);
  EXPECT_NE(ZephapiReadValue(212), 0u);
  // Each read moves the clock on, so the loop below ends when the next blank begins.
  int polls = 0;
  while (ZephapiReadValue(212)) ++polls;
  EXPECT_EQ(chipBlankCount(), blanks + 1);
  EXPECT_NE(ZephapiReadValue(500), 0u);  // the blank has just begun
  EXPECT_GE(ZephapiReadValue(502), 480u);
  // 500 and 502 across one frame: scan lines rise, the blank is the 45 lines after 480.
  uint32_t last = ZephapiReadValue(502);
  bool sawVisible = false;
  for (int i = 0; i < 1000; ++i) {
    uint32_t line = ZephapiReadValue(502);
    // Must not move the clock, or the line read just before and the blank state could belong to
    // different moments.
    bool blank = chipInBlank();
    EXPECT_EQ(blank, line >= 480) << line;
    if (line < 480) sawVisible = true;
    EXPECT_TRUE(line >= last || last >= 480) << line << " after " << last;
    EXPECT_LT(line, 525u);
    last = line;
  }
  EXPECT_TRUE(sawVisible);
  EXPECT_EQ(ZephapiReadValue(9999), 0u);
}

TEST_F(Chip, ClockValuesGiveMemoryAndPixelClocks) {
  auto clock = [](uint32_t m, uint32_t n, uint32_t p) {
    uint32_t ref = ZephapiReadValue(6);
    uint32_t mv = ZephapiReadValue(m), nv = ZephapiReadValue(n), pv = ZephapiReadValue(p);
    EXPECT_GE(mv, 1u);
    EXPECT_LT(pv, 32u);
    // The product is computed in 32 bits below, so it must fit before it is shifted and divided.
    // The final division by 1000 turns Hz into kHz, and 100000 means 100 MHz.
    EXPECT_LE(uint64_t(ref) * nv, 0xFFFFFFFFull);
    return ((ref * nv) >> pv) / mv / 1000;
  };
  EXPECT_EQ(clock(130, 131, 133), 100000u);
  for (uint32_t hz : {60u, 75u, 85u}) {
    chipSetRefresh(hz);
    uint32_t want = chipPixelClockKhz();
    uint32_t got = clock(120, 121, 123);
    EXPECT_NEAR(double(got), double(want), want * 0.005) << hz;
  }
  ZephapiWriteValue(44, 0x1000000);
  EXPECT_EQ(zephapiAgpValue(44), 0x1000000u);
  int writes = 0;
  for (auto& a : chipAccesses()) writes += a.kind == ChipAccessKind::ValueWrite && a.what == 44;
  EXPECT_EQ(writes, 1);
}

TEST_F(Chip, FlipSetBecomesCurrentAtTheBlankAndScansOut) {
  ChipDisplayMode mode;
  chipSetDisplayMode(mode);
  notifyContext();
  const ChipArena& a = chipArena();
  // Two pictures: the display driver's at offset 0, ours at 1 MB.
  uint16_t* vid = static_cast<uint16_t*>(chipPtr(a.vidMemBase, a.vidMemBytes));
  vid[0] = 0x7C00;
  // The pointer counts 16-bit pixels, so the byte offset of 1 MB is halved.
  vid[(1u << 20) / 2] = 0x001F;
  create(kChipClassDmaRead, 0x80001002);
  loadDma(0x80001002, a.vidMemBase, a.vidMemBytes - 1, kChipDisplaySelector);
  for (uint32_t h : {0x80003FB1u, 0x80003F81u}) create(kChipClassConnector, h);
  create(kChipClassDisplay, 0x80003FF0);
  create(kChipClassOverlayWindow, 0x80003FB0);
  create(kChipClassFlip, 0x80003F80);
  // Subchannel 1 is bound to the display, the overlay window and the flip object in turn. The
  // window shares connector 0x80003FB1 with the display and 0x80003F81 with the flip object, which
  // joins the three.
  st(1, 0, 0x80003FF0);
  st(1, 0x200, 0x80003FB1);
  st(1, 0, 0x80003FB0);
  st(1, 0x200, 0x80003FB1);
  st(1, 0x204, 0x80003F81);
  st(1, 0x208, 0x80003F81);
  st(1, 0, 0x80003F80);
  st(1, 0x200, 0x80003F81);
  st(1, 0x300, 0x80001002);
  st(1, 0x308, kNotifyCtx);
  settle();
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(chipScanOut(&rgb, &w, &h));
  EXPECT_EQ(rgb[0], 0xFF0000u);  // the display driver's mode until a set is committed
  setStatus(0xFF);
  // The set is byte offset, pitch, size with the height in the high half, and format. The store to
  // 0x320 commits it, but it takes effect at the next blank, and its notification comes then too.
  st(1, 0x310, 1u << 20);
  st(1, 0x314, 1280);
  st(1, 0x318, 480u << 16 | 640);
  st(1, 0x31C, 0x1000000);
  st(1, 0x320, 0);
  settle();
  EXPECT_EQ(status(), 0xFF);  // committed, not yet current
  uint64_t blanks = chipBlankCount();
  while (chipBlankCount() == blanks) ZephapiReadValue(500);
  EXPECT_EQ(status(), 0);
  ASSERT_TRUE(chipScanOut(&rgb, &w, &h));
  EXPECT_EQ(w, 640u);
  EXPECT_EQ(h, 480u);
  EXPECT_EQ(rgb[0], 0x0000FFu);
}

TEST_F(Chip, ScanOutConvertsEachDepth) {
  const ChipArena& a = chipArena();
  uint8_t* vid = static_cast<uint8_t*>(chipPtr(a.vidMemBase, 64));
  uint32_t pal[2] = {0x102030, 0xA0B0C0};
  chipSetPalette(0, 2, pal);
  struct Case {
    uint32_t bpp;
    // Bytes in memory order, lowest first: 0x1F, 0x7C is the pixel 0x7C1F. Five-bit channels widen
    // so that 31 becomes 0xFF.
    uint8_t bytes[4];
    uint32_t want;
  };
  const Case cases[] = {
      {8, {1, 0, 0, 0}, 0xA0B0C0},
      {16, {0x1F, 0x7C, 0, 0}, 0xFF00FF},      // x1r5g5b5: red 31, blue 31
      {16, {0xE0, 0x83, 0, 0}, 0x00FF00},      // the top bit is not colour
      {32, {0x33, 0x22, 0x11, 0xFF}, 0x112233},  // x8r8g8b8
  };
  for (const Case& c : cases) {
    ChipDisplayMode m;
    m.width = 2;
    m.height = 1;
    m.bpp = c.bpp;
    m.pitch = 16;
    chipSetDisplayMode(m);
    std::memcpy(vid, c.bytes, 4);
    std::vector<uint32_t> rgb;
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(chipScanOut(&rgb, &w, &h));
    EXPECT_EQ(rgb[0], c.want) << c.bpp;
  }
}

TEST_F(Chip, RecorderKeepsStoresWithTheirBinding) {
  create(kChipClassSurface, 0x80003F00);
  st(1, 0, 0x80003F00);
  st(1, 0x308, 640);
  const auto& s = chipStores();
  // Two stores come from create() and two from the test. Nothing has polled the chip, yet each
  // record already carries the binding its store will meet.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[3].subchannel, 1);
  EXPECT_EQ(s[3].handle, 0x80003F00u);
  EXPECT_EQ(s[3].method, 0x308u);
  EXPECT_EQ(s[3].value, 640u);
  EXPECT_EQ(s[1].handle, 62u);  // the class bound for the creation
}

TEST_F(Chip, WipeKeepsOnlyTheDisplayDriversContext) {
  drawingChain(true, true);
  chipWipeObjects();
  EXPECT_EQ(chipObjectHandles(ch), std::vector<uint32_t>{kChipResourceNotifierDma});
  EXPECT_EQ(chipLoad32(chipArena().registerBase + kChipRegPushArmed), 0u);
}

TEST_F(Chip, ScheduledWriteLandsLater) {
  uint32_t n = notifiers + 0x100;
  chipStore8(n + 15, 0xFF);
  chipScheduleWrite8(n + 15, 0, 500);
  EXPECT_EQ(chipLoad8(n + 15), 0xFF);
  // Each load moves the clock on a little; together they pass the scheduled delay.
  for (int i = 0; i < 40; ++i) chipLoad8(n + 15);
  EXPECT_EQ(chipLoad8(n + 15), 0);
}

// The handler below captures nothing, so it reports what it saw through this global. The test
// resets it before use.
struct Seen {
  uint32_t handle = 0, method = 0, value = 0;
  int calls = 0;
} g_seen;

TEST_F(Chip, ClassHandlersRunTheirClassesMethods) {
  g_seen = Seen{};
  notifyContext();
  chipsim::setClassHandler(31, [](chipsim::ChipExec& ex, chipsim::ChipObject& o, uint32_t m, uint32_t v) {
    g_seen = {o.handle, m, v, g_seen.calls + 1};
    ex.failed = v == 0xBAD;  // the handler's verdict reaches the notification
  });
  create(kChipClassBlit, 0x80001800);
  st(3, 0, 0x80001800);
  st(3, 0x100, kNotifyCtx);
  st(3, 0x308, 0x00050006);
  settle();
  // The binding store itself does not reach the handler; the two methods after it do.
  EXPECT_EQ(g_seen.calls, 2);  // 0x100 and 0x308
  EXPECT_EQ(g_seen.handle, 0x80001800u);
  EXPECT_EQ(g_seen.method, 0x308u);
  EXPECT_EQ(g_seen.value, 0x00050006u);
  setStatus(0xFF);
  st(3, 0x104, 0);
  st(3, 0x300, 0xBAD);
  settle();
  EXPECT_NE(status(), 0);
  // Ruling out 0xFF as well shows that a failure status was really written, not that the
  // notification is missing.
  EXPECT_NE(status(), 0xFF);
  // Takes the handler out again so that it does not stay in place after this test.
  chipsim::setClassHandler(31, nullptr);
}

}  // namespace
