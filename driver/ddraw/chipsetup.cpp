// Chip objects: the set the channel must hold before anything is drawn, flipped or converted,
// its teardown, the reset after DriverInit and every mode change, and the refresh measurement.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "driver/common/chan.h"
#include "driver/d3d/d3d.h"
#include "driver/ddraw/ddraw.h"

namespace {

// Set-up and teardown stores go through subchannel 7 and reserve room 29 stores (116 bytes) at a
// time, which fits the smallest FIFO the chip is run with; unused room goes back to the count.
constexpr int kSub = 7;
constexpr uint32_t kGroupStores = 29;

// Tracks FIFO room for a run of writes, so the wait is made once per group of stores. left_ is the
// room in bytes with the current group already taken out, and credit_ is how many stores of that
// group are unspent. It works on its own copy of the count: start it from d.fifoFree and write
// left() back before other code uses the channel.
class Emitter {
 public:
  explicit Emitter(uint32_t start) : left_(start) {}
  void bind(uint32_t handleOrClass) {
    need();
    chanBind(kSub, handleOrClass);
  }
  void store(uint32_t method, uint32_t value) {
    need();
    chanStore(kSub, method, value);
  }
  void store(int sub, uint32_t method, uint32_t value) {
    need();
    chanStore(sub, method, value);
  }
  void bindIn(int sub, uint32_t handle) {
    need();
    chanBind(sub, handle);
  }
  // Binds `handle` and writes method/value pairs.
  void object(uint32_t handle, std::initializer_list<std::pair<uint32_t, uint32_t>> writes) {
    bind(handle);
    for (const auto& w : writes) store(w.first, w.second);
  }
  // Unspent credits return as bytes, four per store. After 30 calls a second group of 29 is
  // reserved and one store of it used, so 28 credits add 112 bytes. Once this value has been
  // handed on, further stores through the same object would spend room already given back.
  uint32_t left() const { return left_ + credit_ * 4; }

 private:
  // Runs before binds as well as stores, since a bind uses up one place of the group too. credit_
  // starts at zero, so the first call makes the first reservation.
  void need() {
    if (credit_ == 0) {
      left_ = WaitForFifoRoom(left_, kGroupStores * 4);
      credit_ = kGroupStores;
    }
    --credit_;
  }
  uint32_t left_;
  uint32_t credit_ = 0;
};

// One class and the handles created under it. Teardown finds most groups by class, so a handle
// added to a table is deleted as well, but the DMA write and DMA read lists are spelled out again
// in TeardownChipObjects and must be kept in step by hand.
struct ClassGroup {
  uint32_t cls;
  std::vector<uint32_t> handles;
};

// Step-2 creation groups that every depth has, split where the depth decides.
const ClassGroup kCreateHead[] = {
    {kChipClassDmaWrite, {0x80021015, 0x80021016, 0x80021017, 0x80021018, 0x80021019, 0x8002101A, 0x8002101B}},
    {kChipClassDmaRead,
     {0x80021000, 0x80021003, 0x80021004, 0x80021005, 0x80021006, 0x80021007, 0x80021008, 0x8002100A, 0x8002100B}},
    {kChipClassDmaReadWrite, {0x80021010}},
    {kChipClassImageToMemory, {0x80021020}},
    {kChipClassRop, {0x80021030}},
    {kChipClassPattern, {0x80021050}},
    {kChipClassClip, {0x80021060}},
    {kChipClassColourKey, {0x80021070}},
    {kChipClassIdle, {0x80021040}},
    {kChipClassRect, {0x80021108, 0x8002110A, 0x80021100}},
    {kChipClassImageFromCpu, {0x80021200, 0x80021900}},
    {kChipClassStretchedImage, {0x80021600, 0x80021400}},
};
const ClassGroup kCreateAbove8[] = {
    {kChipClassScaledImage,
     {0x80021500, 0x80021510, 0x80021520, 0x80021530, 0x80021540, 0x80021550, 0x80021560, 0x80021570, 0x80021580,
      0x80021590}},
    {kChipClassSpareScaled, {0x800215A0, 0x800215B0}},
};
const ClassGroup kCreateMiddle[] = {
    {kChipClassBlit, {0x80021800}},
    {kChipClassSurface, {0x80023F00, 0x80023F10, 0x80023F20}},
    {kChipClassDepth, {0x80023F30}},
    {kChipClassFlip, {0x80023F80, 0x80023F90}},
    {kChipClassSolidRect, {0x80021A00}},
    {kChipClassTriangle, {0x80021B00, 0x80021B03, 0x80021B06}},
    {kChipClassChainHead,
     {0x80022110, 0x80022210, 0x80022310, 0x80022410, 0x80022510, 0x80022C10, 0x80022D10, 0x80022E10}},
    {kChipClassChainMiddle, {0x80022220, 0x80022320, 0x80022E20, 0x80022F20, 0x80022F30, 0x80022FF0}},
    {kChipClassChainTail, {0x80022130, 0x80022230, 0x80022330, 0x80022430, 0x80022530, 0x80022D30, 0x80022E30}},
};
// Created and deleted as a whole at each depth, including connectors such as 0x80021501 whose
// drawing object the 8-bit set lacks. A connector's handle is its object's plus one: 0x80021801
// belongs to 0x80021800.
const uint32_t kConnectors[] = {
    0x80021051, 0x80021061, 0x80021071, 0x80021109, 0x8002110B, 0x80021101, 0x80021201,
    0x80021901, 0x80021801, 0x80021401, 0x80021601, 0x80021501, 0x80021511, 0x80021521,
    0x80021531, 0x80021541, 0x80021551, 0x80021561, 0x80021571, 0x80021581, 0x80021591,
    0x800215A1, 0x800215B1, 0x80021A01, 0x80022111, 0x80022211, 0x80022311, 0x80022411,
    0x80022511, 0x80022C11, 0x80022D11, 0x80022E11, 0x80022221, 0x80022321, 0x80022E21,
    0x80022F21, 0x80022F31, 0x80022FF1, 0x80022131, 0x80022231, 0x80022331, 0x80022431,
    0x80022531, 0x80022D31, 0x80022E31, 0x80023F01, 0x80023F11, 0x80021B01, 0x80021B04,
    0x80021B07};
const ClassGroup kCreateTail[] = {
    {kChipClassRopLink, {0x80021031}},
    {kChipClassTriangleLink, {0x80023F31, 0x80021B02, 0x80021B05, 0x80021B08}},
    {kChipClassOverlayWindow, {0x80023FB0}},
    {kChipClassOverlayScaler, {0x80023FA0}},
};
// Two banks of four. loadMemoryCopies tells them apart by comparing with 0x80023FE0, so a handle's
// value decides which context it reads from.
const uint32_t kMemoryCopies[] = {0x80023FD0, 0x80023FD1, 0x80023FD2, 0x80023FD3,
                             0x80023FE0, 0x80023FE1, 0x80023FE2, 0x80023FE3};

// What the set-up writes that depends on the mode's depth: the format words F, F' (object
// 0x80021900 only), G and K, and which parts of the set the depth has.
struct DepthSetup {
  uint32_t bits;
  uint32_t F, Fprime, G, K;
  bool colourMap;     // "COLORMAP0" and its connector 0x80023FC1
  bool scaledImages;  // classes 55 and 56, their drawing objects and chains
  bool pipeline3d;    // the 3D objects of step 9
};
// TeardownChipObjects tests for 8 bits instead of reading this table. The two agree because the
// 8-bit row alone has a colour map and alone lacks scaled images; changing either flag means
// changing the teardown too.
const DepthSetup kDepthSetups[] = {
    {8, 0x1010000, 0x1010000, 0x10000, 0x110000, true, false, false},
    {16, 0x1000000, 1, 0, 0x100000, false, true, true},
    {32, 1, 0x1000000, 1, 0x100001, false, true, false},  // also any other depth
};

// The result refers into the static table, which is why Formats can hold it as a reference.
const DepthSetup& depthSetup(uint32_t bitsPerPixel) {
  for (const DepthSetup& s : kDepthSetups)
    if (s.bits == bitsPerPixel) return s;
  // A depth without a row of its own, 24 for instance, gets the third row, so the order of the
  // table matters.
  return kDepthSetups[2];
}

// The mode's words for one set-up: its depth's, the screen size S and the pitch P.
struct Formats {
  const DepthSetup& depth;
  uint32_t S, P;
};

Formats formatsFor(const GlobalDeviceRecord& d) {
  // Inside DriverInit the display driver has not filled vmiData yet (FillHalInfo just zeroed
  // it): the pitch then follows from the mode.
  const int32_t pitch = d.halInfo.vmiData.lDisplayPitch;
  // S has the width in its low half and the height in its high half: 1024 by 768 gives 0x03000400.
  // If the driver's pitch is still zero, the same mode at 16 bits gets P = 1024 * 16 / 8 = 2048
  // bytes. A pitch the driver has reported wins, because rows may be padded.
  return {depthSetup(d.bitsPerPixel), (d.displayWidth & 0xFFFF) | (d.displayHeight << 16),
          pitch != 0 ? static_cast<uint32_t>(pitch) : d.displayWidth * d.bitsPerPixel / 8};
}

// The class is bound once, then each create store names one new handle of it. Later steps bind the
// objects by those handles.
void createGroup(Emitter& e, const ClassGroup& g) {
  e.bind(g.cls);
  for (uint32_t h : g.handles) e.store(kChipMethodCreate, h);
}

// Gives up silently after 0x200000 polls (2,097,152), so a notifier that stays busy delays the
// set-up but cannot hang it. The caller cannot tell a timeout from a completion.
void waitBounded(uint32_t notifier) {
  for (uint32_t i = 0; i < 0x200000 && notifierBusy(notifier); ++i) {
  }
}

// The stages between a drawing object's connector and the destination surface. A zero middle or
// tail means the path has no such stage; connector and head are required.
struct Chain {
  uint32_t connector, head, middle, tail;
};

// Each stage offers its own handle plus one as its connector and reads the connector of the stage
// before. For {0x80021801, 0x80022E10, 0x80022E20, 0x80022E30} the head offers 0x80022E11, the
// middle 0x80022E21 and the tail 0x80022E31. The clip joins at the middle, the colour key at the
// tail. The last connector must also be among those loadSurfaces gives the destination surface.
void writeChain(Emitter& e, const Chain& c) {
  e.object(c.head, {{0x200, c.head + 1},
                    {0x204, 0x80021031},
                    {0x208, 0x80023F01},
                    {0x20C, c.connector},
                    {0x210, 0x80021051}});
  if (c.middle) e.object(c.middle, {{0x200, c.middle + 1}, {0x204, c.head + 1}, {0x208, 0x80021061}});
  // With no middle stage the tail reads the head directly: 0x80022130 is fed from 0x80022111.
  if (c.tail)
    e.object(c.tail, {{0x200, c.tail + 1},
                      {0x204, c.middle ? c.middle + 1 : c.head + 1},
                      {0x208, 0x80021071}});
}

// Needs the contexts of step 3 and the name context loaded first: the chip reads the name through
// one and reports through the other. All calls share one buffer and one notifier, so each must
// finish before the next name is copied in.
void createByName(Emitter& e, const char* name, uint32_t cls, uint32_t handle) {
  GlobalDeviceRecord& d = dev();
  size_t len = std::strlen(name);
  std::memcpy(chipPtr(d.nameBuffer, static_cast<uint32_t>(len + 1)), name, len + 1);
  // Marked before the create is sent. If it were done afterwards, it could overwrite a completion
  // that had already arrived and leave the spin below waiting for another.
  notifierSetStatus(d.syncNotifier, 0xFF);
  e.bind(cls);
  e.store(kChipMethodNotifyContext, zeph::HandleNotifierDma);
  e.store(kChipMethodNameContext, zeph::HandleNameDma);
  // Counted from the base of the name context, which is the notifier block; nameBuffer lies 0x80,
  // or 128, bytes into it. The two must change together.
  e.store(kChipMethodNameOffset, 128);
  // The terminating zero is copied but not counted: "CON:" copies 5 bytes and sends a length of 4.
  e.store(kChipMethodNameLength, static_cast<uint32_t>(len));
  e.store(kChipMethodNotify, 0);
  e.store(kChipMethodCreate, handle);
  notifierSpin(d.syncNotifier);
}

}  // namespace

// Opens the channel if there is none yet and keeps an existing one. If the open fails, the state
// fields set below keep their old values, so chipInitialized becomes 1 here only after the set-up
// has run.
void ResetChipState() {
  GlobalDeviceRecord& d = dev();
  if (d.channel == 0) d.channel = ZephapiOpenChannel(0);
  // Without a channel nothing can be built; the paths that need the chip answer
  // DDERR_SURFACELOST.
  if (d.channel == 0) return;
  SetupChipObjects();
  d.overlayBufferIndex = 1;
  d.yuvSlotFlags = 0;
  d.overlaySrcX = 0;
  d.overlaySrcY = 0;
  d.chipInitialized = 1;
  // Remembers the depth this set was built for, since the colour map, scaled images and 3D objects
  // depend on it.
  d.resetBitsPerPixel = static_cast<uint8_t>(d.bitsPerPixel & 0xFF);
  d.chipResetBusy = 0;
  // Agrees with buildDisplayPipeline, which gives the primary flip object contexts based at
  // vidMemBase and a first word of zero in both buffer sets.
  d.scanoutAddress = d.vidMemBase;
}

// Times 20 intervals, each begun by writing 1 and ended when the value reads back as zero, and
// turns their average into a frequency. Both flip records are cleared first, so flips noted before
// the call are forgotten.
void MeasureRefresh() {
  primaryFlip = {};
  overlayFlip = {};
  HANDLE process = GetCurrentProcess();
  DWORD oldClass = GetPriorityClass(process);
  // 0x80 is HIGH_PRIORITY_CLASS. Being scheduled out during the polling would lengthen the
  // measured time; the old class is restored as soon as the second reading is taken.
  SetPriorityClass(process, 0x80);
  // This first wait is not timed. It starts at an arbitrary point within an interval, and its end
  // gives the timed loop a clean starting edge.
  ZephapiWriteValue(212, 1);
  while (ZephapiReadValue(212) != 0) {
  }
  LARGE_INTEGER t1{}, t2{}, rate{};
  QueryPerformanceCounter(&t1);
  for (int i = 0; i < 20; ++i) {
    ZephapiWriteValue(212, 1);
    while (ZephapiReadValue(212) != 0) {
    }
  }
  QueryPerformanceCounter(&t2);
  SetPriorityClass(process, oldClass);
  // Unsigned subtraction of the low halves stays right across one wrap, as long as the run takes
  // fewer than 2^32 ticks. Adding 10 rounds the division by 20 to nearest. If the counter fails,
  // both readings stay zero and the period comes out as 10 / 20 = 0, which the next test catches.
  uint32_t period = (t2.u.LowPart - t1.u.LowPart + 10) / 20;
  // No counter, no measurement: the last known rate stands.
  if (period == 0 || !QueryPerformanceFrequency(&rate) || rate.QuadPart <= 0) return;
  // Rounded to nearest as well. With a 10 MHz counter and 3,333,333 ticks for 20 intervals, the
  // period is 166,667 and (10,000,000 + 83,333) / 166,667 gives 60.
  uint64_t hz = (static_cast<uint64_t>(rate.QuadPart) + period / 2) / period;
  dev().halInfo.dwMonitorFrequency = static_cast<DWORD>(hz > 0xFFFFFFFFu ? 0xFFFFFFFFu : hz);
}

namespace {

// 1. The notifier slots in the block; waits (bounded) for the busy ones, then clears them.
void setUpNotifiers(GlobalDeviceRecord& d) {
  // Slots are 0x10 bytes apart and the loops below address them by number, so slot 5 is the push
  // notifier at nb + 0x50. Names start at 0x80, beyond slot 6, and so cannot overwrite a status.
  const uint32_t nb = d.notifierBlock;
  d.syncNotifier = nb + 0x00;
  d.primaryFlipNotifier = nb + 0x10;
  d.overlayFlipNotifier = nb + 0x20;
  d.notifierSlot3 = nb + 0x30;
  d.bltNotifier = nb + 0x40;
  d.notifierSlot6 = nb + 0x60;
  d.pushNotifier = nb + 0x50;
  d.nameBuffer = nb + 0x80;
  // The wait comes before the clearing because a late completion would write over the cleared
  // status. Slot 0 is cleared without a wait, and slots 4 and 6 are left alone by both loops.
  for (uint32_t slot : {1u, 2u, 3u, 5u}) waitBounded(nb + 0x10 * slot);
  for (uint32_t slot : {1u, 2u, 3u, 5u, 0u}) notifierSetStatus(nb + 0x10 * slot, 0);
}

// 2. Creation by class.
void createByClass(Emitter& e, const DepthSetup& depth) {
  // Comes before the other steps that write to the channel, since they bind these objects by
  // handle and name the connectors made here.
  for (const ClassGroup& g : kCreateHead) createGroup(e, g);
  if (depth.scaledImages)
    for (const ClassGroup& g : kCreateAbove8) createGroup(e, g);
  for (const ClassGroup& g : kCreateMiddle) createGroup(e, g);
  e.bind(kChipClassConnector);
  for (uint32_t h : kConnectors) e.store(kChipMethodCreate, h);
  for (const ClassGroup& g : kCreateTail) createGroup(e, g);
  e.bind(kChipClassVideoConnector);
  for (uint32_t h : {0x80023F81u, 0x80023F91u, 0x80023FA1u, 0x80023FB1u}) e.store(kChipMethodCreate, h);
  // Relies on the video connector class still being bound from the loop above, so it has to stay
  // ahead of the next bind.
  if (depth.colourMap) e.store(kChipMethodCreate, 0x80023FC1);
  e.bind(kChipClassMemoryCopy);
  for (uint32_t h : kMemoryCopies) e.store(kChipMethodCreate, h);
}

// 3. Notifier contexts over the block from slot n on.
void loadNotifierContexts(Emitter& e, const GlobalDeviceRecord& d) {
  const uint32_t nb = d.notifierBlock;
  // The seven context handles must be consecutive. The limit shrinks as the base moves up, so all
  // windows end at nb + 0x7FFF: for n = 2 the base is nb + 0x20 and the limit 0x7FDF.
  for (uint32_t n = 0; n <= 6; ++n)
    e.object(zeph::HandleNotifierDma + n,
             {{0x300, nb + 0x10 * n}, {0x304, d.dmaSelector}, {0x308, 0x7FFF - 0x10 * n}});
}

// 4. Creation by name, through the name context over the block.
void createByNames(Emitter& e, const GlobalDeviceRecord& d, const DepthSetup& depth) {
  e.object(zeph::HandleNameDma, {{0x300, d.notifierBlock}, {0x304, d.dmaSelector}, {0x308, 0x7FFF}});
  createByName(e, "CON:", kChipClassDisplay, zeph::HandleDisplay);
  // The colour map sits between the primary flip object and the overlay key: it reads 0x80023F81
  // and offers 0x80023FC1, which buildDisplayPipeline picks up at depths that have it.
  if (depth.colourMap) {
    createByName(e, "COLORMAP0", kChipClassColourMap, zeph::HandleColourMap);
    e.object(zeph::HandleColourMap, {{0x200, 0x80023FC1}, {0x204, 0x80023F81}});
  }
  // The same name is used twice because the direction belongs to the class: one object for writing
  // to video memory, one for reading from it.
  createByName(e, "LOCALVIDMEM:", kChipClassDmaWrite, zeph::HandleVidMemWriteDma);
  createByName(e, "LOCALVIDMEM:", kChipClassDmaRead, zeph::HandleVidMemReadDma);
  createByName(e, "NONLOCALVIDMEM:", kChipClassDmaRead, zeph::HandleTextureDma);
  createByName(e, "NONLOCALVIDMEM:", kChipClassDmaRead, zeph::HandleYv12BufferDma);
}

// 5. Video-memory contexts, the display driver's context, the display's input.
void loadVideoMemoryContexts(Emitter& e, const GlobalDeviceRecord& d) {
  // These three name the end of video memory as their limit; the chip takes it as the whole.
  const uint32_t vidLimit = d.vidMemEnd - d.vidMemBase;
  // The read and write contexts were created by name in step 4; their base, selector and limit are
  // replaced here.
  for (uint32_t h : {zeph::HandleVidMemDma, zeph::HandleVidMemReadDma, zeph::HandleVidMemWriteDma})
    e.object(h, {{0x300, d.vidMemBase}, {0x304, d.dmaSelector}, {0x308, vidLimit}});
  // Covers the same window as slot 6 in loadNotifierContexts, since 0x7FFF - 0x60 is 0x7F9F.
  e.object(zeph::HandleDriverNotifierDma,
           {{0x300, d.notifierBlock + 0x60}, {0x304, d.dmaSelector}, {0x308, 0x7F9F}});
  e.object(zeph::HandleDisplay, {{0x200, 0x80023FB1}});
}

// 6. Empty contexts.
void clearEmptyContexts(Emitter& e) {
  // Base, selector and limit are all zero, so these contexts cover no buffer yet. Scaled images
  // are still pointed at 0x80021003 to 0x80021008 later, which lets a buffer be supplied by
  // loading the context without touching the object.
  for (uint32_t h : {0x80021001u, 0x80021003u, 0x80021004u, 0x80021005u, 0x80021006u, 0x80021007u,
                     0x80021008u})
    e.object(h, {{0x100, zeph::HandleNotifierDma}, {0x300, 0}, {0x304, 0}, {0x308, 0}});
  e.object(zeph::HandleTextureDma, {{0x300, 0}, {0x304, 0}, {0x308, 0}});
}

// 7. Class-57 objects.
void loadMemoryCopies(Emitter& e) {
  // Both banks write to video memory. Handles from 0x80023FE0 up read from video memory, the lower
  // four through the YV12 buffer context.
  for (uint32_t h : kMemoryCopies)
    e.object(h, {{0x100, 0x80021019},
                 {0x300, h >= 0x80023FE0 ? zeph::HandleVidMemReadDma : zeph::HandleYv12BufferDma},
                 {0x304, zeph::HandleVidMemWriteDma},
                 {0x308, 0x8002101B}});
}

// A flip object's two buffer sets, five words each from method 0x310.
void storeBufferSets(Emitter& e, const uint32_t (&words)[5]) {
  // The stores go to whatever is bound in subchannel 7, so the flip object must be the last one
  // bound. Set 0 fills 0x310 to 0x320 and set 1 fills 0x324 to 0x334.
  for (uint32_t set = 0; set < 2; ++set)
    for (uint32_t w = 0; w < 5; ++w) e.store(0x310 + 20 * set + 4 * w, words[w]);
}

// 8. Display pipeline.
void buildDisplayPipeline(Emitter& e, const Formats& f) {
  // The overlay key joins the two picture paths and offers 0x80023FB1, which the display reads.
  // The primary picture arrives from 0x80023F81, the overlay through its scaler at 0x80023FA1.
  // Where there is no colour map, the primary connector is named a second time in its place.
  e.object(zeph::HandleOverlayKey, {{0x200, 0x80023FB1},
                                    {0x204, 0x80023F81},
                                    {0x208, f.depth.colourMap ? 0x80023FC1u : 0x80023F81u},
                                    {0x20C, 0x80023FA1},
                                    {0x300, f.depth.K},
                                    {0x304, 0},
                                    {0x308, 0},
                                    {0x30C, 0}});
  // Stands between the overlay buffer and the overlay key: reads 0x80023F91, offers 0x80023FA1.
  e.object(zeph::HandleOverlayScaler,
           {{0x200, 0x80023FA1}, {0x204, 0x80023F91}, {0x300, 0x100000}, {0x304, 0x100000}, {0x308, 0}});
  e.object(zeph::HandleOverlayBuffer, {{0x200, 0x80023F91},
                                       {0x300, zeph::HandleVidMemReadDma},
                                       {0x304, zeph::HandleVidMemReadDma},
                                       {0x308, 0x80021017},
                                       {0x30C, 0x80021017}});
  storeBufferSets(e, {0, 0, 0, 0x20001, 0});
  e.object(zeph::HandlePrimaryFlip, {{0x200, 0x80023F81},
                                     {0x300, zeph::HandleVidMemReadDma},
                                     {0x304, zeph::HandleVidMemReadDma},
                                     {0x308, 0x80021016},
                                     {0x30C, 0x80021016}});
  // Both sets receive the same pitch, size and format, so the primary picture is described alike
  // whichever set is used.
  storeBufferSets(e, {0, f.P, f.S, f.depth.F, 0});
}

// 9. 3D pipeline (16-bit modes).
void build3dPipeline(Emitter& e, const Formats& f) {
  e.object(0x80023F20, {{0x204, 0x80021A01}, {0x300, 0x1010001}, {0x304, zeph::HandleVidMemDma},
                        {0x308, f.P}, {0x30C, 0}});
  e.object(0x80021A00, {{0x200, 0x80021A01}, {0x300, 0x1010001}});
  // The depth surface and the triangle objects name each other: it takes the second connector of
  // all three, and they take 0x80023F31 back in 0x208. It shares the video memory context with the
  // colour surfaces.
  e.object(0x80023F30, {{0x200, 0x80023F31}, {0x204, 0x80021B02}, {0x208, 0x80021B05},
                        {0x20C, 0x80021B08}, {0x300, 0}, {0x304, zeph::HandleVidMemDma},
                        {0x308, 16}, {0x30C, 0}});
  const uint32_t b72[3] = {0x80021B00, 0x80021B03, 0x80021B06};
  const uint32_t c72[3] = {zeph::HandleTextureDma, zeph::HandleVidMemReadDma, zeph::HandleTextureCacheDma};
  // A triangle object has two connectors. For 0x80021B00, 0x80021B01 leads to a chain object below
  // and 0x80021B02 to the depth surface. The three differ in the texture context they read
  // through.
  for (int i = 0; i < 3; ++i)
    e.object(b72[i], {{0x100, zeph::HandleNotifierDma}, {0x200, b72[i] + 1}, {0x204, b72[i] + 2},
                      {0x208, 0x80023F31}, {0x300, c72[i]}});
  // The two arrays pair up by index, and the handles are not in rising order: 0x80022FF0 goes with
  // 0x80021B04. These paths have no head or tail; the clip is joined and the result goes straight
  // to the destination surface.
  const uint32_t b16[3] = {0x80022F20, 0x80022FF0, 0x80022F30};
  const uint32_t l16[3] = {0x80021B01, 0x80021B04, 0x80021B07};
  for (int i = 0; i < 3; ++i) e.object(b16[i], {{0x200, b16[i] + 1}, {0x204, l16[i]}, {0x208, 0x80021061}});
}

// 10a. The destination and source surfaces.
void loadSurfaces(Emitter& e, const Formats& f) {
  // The destination surface lists the connectors that may draw into it, so a new drawing path
  // needs an entry here as well as its own objects.
  e.bind(zeph::HandleSurfaceDst);
  e.store(0x200, 0x80023F01);
  const uint32_t tails[5] = {0x80022131, 0x80022231, 0x80022331, 0x80022431, 0x80022531};
  // These are the tail connectors of the chains written in step 10c, filling 0x204 to 0x214.
  for (uint32_t i = 0; i < 5; ++i) e.store(0x204 + 4 * i, tails[i]);
  // Ten connectors, 0x80021521 to 0x800215B1, fill 0x218 to 0x23C, right up to the fixed entries
  // from 0x240. The first two scaled images are absent because they arrive through the tails
  // 0x80022531 and 0x80022431.
  if (f.depth.scaledImages)
    for (uint32_t i = 0; i < 10; ++i) e.store(0x218 + 4 * i, 0x80021521 + 0x10 * i);
  for (const auto& w : std::initializer_list<std::pair<uint32_t, uint32_t>>{
           {0x240, 0x80022E31}, {0x244, 0x80022F21}, {0x248, 0x80022FF1}, {0x24C, 0x80022F31},
           {0x250, 0x80022C11}, {0x254, 0x80022D31}, {0x25C, 0x80021109}, {0x260, 0x8002110B},
           {0x300, f.depth.F}, {0x304, zeph::HandleVidMemDma}, {0x308, f.P}, {0x30C, 0}})
    e.store(w.first, w.second);
  // The source surface has the same format, pitch and memory as the destination and lists no
  // drawing inputs. The blit and the image-to-memory object read from it.
  e.object(0x80023F10, {{0x200, 0x80023F11}, {0x300, f.depth.F}, {0x304, zeph::HandleVidMemDma},
                        {0x308, f.P}, {0x30C, 0}});
}

// 10b. The scaled-image objects (above 8 bits), each just before its chain.
void loadScaledImages(Emitter& e, const Formats& f) {
  e.object(0x80021500, {{0x100, 0x80021019}, {0x200, 0x80021501}, {0x300, f.depth.F}, {0x304, 0x80021000}});
  writeChain(e, {0x80021501, 0x80022510, 0, 0x80022530});
  e.object(0x80021510, {{0x100, 0x80021019}, {0x200, 0x80021511}, {0x300, f.depth.F}, {0x304, 0x80021002}});
  writeChain(e, {0x80021511, 0x80022410, 0, 0x80022430});
  const uint32_t fmt[8] = {0x20001, 0x20001, 0x20000, 0x20000, 0x20001, 0x20001, 0x20000, 0x20000};
  const uint32_t ctx[8] = {0x80021000, 0x80021002, 0x80021000, 0x80021002,
                           0x80021003, 0x80021004, 0x80021005, 0x80021006};
  // These eight have no chain; loadSurfaces connects them directly. For i = 4 the object is
  // 0x80021560, with format 0x20001 and context 0x80021003.
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t h = 0x80021520 + 0x10 * i;
    e.object(h, {{0x100, 0x80021019}, {0x200, h + 1}, {0x300, fmt[i]}, {0x304, ctx[i]}});
  }
  // The two spare objects get no format word in 0x300, unlike the ten before them.
  e.object(0x800215A0, {{0x100, 0x80021019}, {0x200, 0x800215A1}, {0x304, 0x80021007}});
  e.object(0x800215B0, {{0x100, 0x80021019}, {0x200, 0x800215B1}, {0x304, 0x80021008}});
}

// 10c. The 2D drawing objects, each just before its chain, and the objects they share.
void loadDrawingObjects(Emitter& e, const Formats& f) {
  const DepthSetup& depth = f.depth;
  // This rectangle and 0x8002110A also go without a chain: their connectors stand directly in the
  // surface's list at 0x25C and 0x260.
  e.object(zeph::HandleSyncRect,
           {{0x100, zeph::HandleNotifierDma}, {0x200, 0x80021109}, {0x300, depth.G}, {0x304, 1}});
  e.object(0x8002110A, {{0x100, 0x8002101A}, {0x200, 0x8002110B}, {0x300, depth.G}, {0x304, 1}});
  e.object(0x80021800, {{0x204, 0x80023F11}, {0x200, 0x80021801}});
  writeChain(e, {0x80021801, 0x80022E10, 0x80022E20, 0x80022E30});
  e.object(0x80021600, {{0x200, 0x80021601}, {0x300, 0x1010000}});
  // A head alone, so the path ends at 0x80022C11, the connector the destination surface names in
  // 0x250.
  writeChain(e, {0x80021601, 0x80022C10, 0, 0});
  e.object(0x80021400, {{0x200, 0x80021401}, {0x300, depth.F}});
  // Chain 0x80022510 to 0x80022530 has one owner at a time: scaled image 0x80021500 where that
  // exists, otherwise the stretched image. Either way the surface's input 0x80022531 is fed.
  if (depth.scaledImages) {
    writeChain(e, {0x80021401, 0x80022D10, 0, 0x80022D30});
    loadScaledImages(e, f);
  } else {
    // Without the scaled images the stretched image takes their chain.
    writeChain(e, {0x80021401, 0x80022510, 0, 0x80022530});
  }
  e.object(0x80021900, {{0x200, 0x80021901}, {0x300, depth.Fprime}});
  writeChain(e, {0x80021901, 0x80022310, 0x80022320, 0x80022330});
  e.object(0x80021200, {{0x200, 0x80021201}, {0x300, depth.F}});
  writeChain(e, {0x80021201, 0x80022210, 0x80022220, 0x80022230});
  e.object(zeph::HandleRect, {{0x200, 0x80021101}, {0x300, depth.G}, {0x304, 1}});
  writeChain(e, {0x80021101, 0x80022110, 0, 0x80022130});
  e.object(0x80021020, {{0x100, zeph::HandleNotifierDma}, {0x200, 0x80023F11}, {0x304, zeph::HandleNotifierDma},
                        {0x300, depth.F}});
  // From here on come the objects shared by the chains: colour key, clip, raster operation and
  // pattern. Their connectors are the fixed handles that writeChain names, so changing one of them
  // affects all drawing paths that use it.
  e.object(zeph::HandleDefaultSub6, {{0x300, depth.K}, {0x304, 0}, {0x200, 0x80021071}});
  e.object(zeph::HandleClip, {{0x200, 0x80021061}});
  e.object(zeph::HandleDefaultSub0, {{0x200, 0x80021031}});
  e.object(0x80021050, {{0x200, 0x80021051}, {0x304, 1}, {0x300, 0x110000}, {0x314, 0xFF00}, {0x310, 0xFF00}});
}

// 12. The default objects bound in subchannels 0 to 6, the full-screen clip, an empty key.
void bindDefaults(GlobalDeviceRecord& d, const DepthSetup& depth) {
  // Starts from the count in the record, not from the emitter of the set-up, because the Direct3D
  // step has run in between.
  Emitter z(d.fifoFree);
  // The clip borrows subchannel 0 just long enough to be loaded; the default object then takes its
  // place. Later stores to subchannel 0 therefore reach that object, even where the method number
  // is the same 0x300.
  z.bindIn(0, zeph::HandleClip);
  z.store(0, 0x300, 0);
  z.store(0, 0x304, (d.displayWidth & 0xFFFF) | (d.clipHeight << 16));
  z.bindIn(0, zeph::HandleDefaultSub0);
  z.bindIn(6, zeph::HandleDefaultSub6);
  z.store(6, 0x304, 0);
  z.bindIn(1, zeph::HandleDefaultSub1);
  z.bindIn(2, zeph::HandleDefaultSub2);
  z.bindIn(3, zeph::HandleDefaultSub3);
  z.bindIn(4, zeph::HandleDefaultSub4);
  z.bindIn(5, depth.scaledImages ? zeph::HandleDefaultSub5 : zeph::HandleDefaultSub5At8);
  z.store(0, 0x300, 0);
  z.store(2, 0x3FC, 0);
  z.store(2, 0x400, 0);
  z.store(2, 0x404, 0);
  z.store(3, 0x300, 0);
  // Set-up has bound many objects in subchannel 7, so the record of its occupant is reset and no
  // earlier value is relied on.
  d.subchannel7Object = 0;
  d.fifoFree = static_cast<uint16_t>(z.left());
}

}  // namespace

// Expects an open channel, which ResetChipState makes sure of, and returns 1 in every case. The
// steps depend on their order: creation by class supplies the handles, and the notifier contexts
// must be loaded before creation by name can report back.
DWORD SetupChipObjects() {
  GlobalDeviceRecord& d = dev();
  const Formats f = formatsFor(d);
  setUpNotifiers(d);
  Emitter e(d.fifoFree);
  createByClass(e, f.depth);
  loadNotifierContexts(e, d);
  createByNames(e, d, f.depth);
  loadVideoMemoryContexts(e, d);
  clearEmptyContexts(e);
  loadMemoryCopies(e);
  buildDisplayPipeline(e, f);
  if (f.depth.pipeline3d) build3dPipeline(e, f);
  loadSurfaces(e, f);
  loadDrawingObjects(e, f);
  // 11. The Direct3D side's part, on the count this set-up leaves.
  d.fifoFree = static_cast<uint16_t>(e.left());
  // The emitter above must not be used from this point, because its unspent room has been returned
  // to d.fifoFree.
  D3dReinitEngine();
  bindDefaults(d, f.depth);
  return 1;
}

// Deletes what SetupChipObjects created. The choice of objects follows d.bitsPerPixel as it stands
// now, so it must still describe the depth the set was built at.
DWORD TeardownChipObjects() {
  GlobalDeviceRecord& d = dev();
  const bool at8 = d.bitsPerPixel == 8;
  Emitter e(d.fifoFree);
  auto del = [&](uint32_t cls, const std::vector<uint32_t>& handles) {
    e.bind(cls);
    for (uint32_t h : handles) e.store(kChipMethodDelete, h);
  };
  // The step-2 group of a class.
  auto group = [](uint32_t cls) -> const std::vector<uint32_t>& {
    for (const ClassGroup& g : kCreateHead)
      if (g.cls == cls) return g.handles;
    for (const ClassGroup& g : kCreateAbove8)
      if (g.cls == cls) return g.handles;
    for (const ClassGroup& g : kCreateMiddle)
      if (g.cls == cls) return g.handles;
    for (const ClassGroup& g : kCreateTail)
      if (g.cls == cls) return g.handles;
    // An unknown class yields an empty list, and del then binds the class and deletes nothing.
    static const std::vector<uint32_t> none;
    return none;
  };

  // Written out because creation by name added to these classes: one handle more here than in
  // kCreateHead, and three more among the read contexts below.
  del(kChipClassDmaWrite,
      {0x80021015, 0x80021016, 0x80021017, 0x80021018, 0x80021019, 0x8002101A, 0x8002101B, 0x8002101C});
  del(kChipClassDmaRead, {0x80021000, 0x80021001, 0x80021002, 0x80021003, 0x80021004, 0x80021005, 0x80021006,
                          0x80021007, 0x80021008, 0x80021009, 0x8002100A, 0x8002100B});
  for (uint32_t cls : {kChipClassDmaReadWrite, kChipClassImageToMemory, kChipClassRop, kChipClassPattern, kChipClassClip,
                       kChipClassColourKey, kChipClassIdle, kChipClassRect, kChipClassBlit, kChipClassImageFromCpu,
                       kChipClassStretchedImage})
    del(cls, group(cls));
  if (!at8) {
    del(kChipClassScaledImage, group(kChipClassScaledImage));
    del(kChipClassSpareScaled, group(kChipClassSpareScaled));
  }
  for (uint32_t cls : {kChipClassSurface, kChipClassDepth, kChipClassFlip, kChipClassSolidRect, kChipClassTriangle,
                       kChipClassChainHead, kChipClassChainMiddle, kChipClassChainTail})
    del(cls, group(cls));
  del(kChipClassDisplay, {zeph::HandleDisplay});
  if (at8) del(kChipClassColourMap, {zeph::HandleColourMap});
  del(kChipClassOverlayWindow, group(kChipClassOverlayWindow));
  del(kChipClassOverlayScaler, group(kChipClassOverlayScaler));
  e.bind(kChipClassMemoryCopy);
  for (uint32_t h : kMemoryCopies) e.store(kChipMethodDelete, h);
  e.bind(kChipClassConnector);
  // h is a copy, so the exchange below alters the order and leaves the table as it is. Both
  // surface connectors are still deleted exactly once.
  for (uint32_t h : kConnectors) {
    // The surface object's connector goes after the second surface object's.
    if (h == 0x80023F01) h = 0x80023F11;
    else if (h == 0x80023F11) h = 0x80023F01;
    e.store(kChipMethodDelete, h);
  }
  del(kChipClassTriangleLink, group(kChipClassTriangleLink));
  del(kChipClassRopLink, group(kChipClassRopLink));
  e.bind(kChipClassVideoConnector);
  for (uint32_t h : {0x80023F81u, 0x80023F91u, 0x80023FA1u, 0x80023FB1u}) e.store(kChipMethodDelete, h);
  // Uses the video connector class bound before the loop above, just as the creation does.
  if (at8) e.store(kChipMethodDelete, 0x80023FC1);
  d.fifoFree = static_cast<uint16_t>(e.left());
  return 1;
}
