// The video port: capture objects on a second command channel, capture into one or two video
// and VBI buffers, buffer flips, and the field, flip-status and sync queries. The capture
// notifiers and the standard's name live in memory the chip reads (taken at process attach).
#include <cstring>

#include "driver/common/chan.h"
#include "driver/ddraw/ddraw.h"

namespace {

// Each pair is indexed alike: video buffer i uses kVideoDma[i], kVideoNotifyDma[i] and the capture
// methods from 0x310 + 20 * i, while VBI buffer i uses its own pair and the methods from 0x410 +
// 20 * i. Keep the order of the two elements in step across all four arrays.
constexpr uint32_t kNameDma = 0x8002400F, kSource = 0x80024000, kCapture = 0x80024001, kConnector = 0x80024002;
constexpr uint32_t kVideoDma[2] = {0x80024004, 0x80024005}, kVideoNotifyDma[2] = {0x80024007, 0x80024008};
constexpr uint32_t kVbiDma[2] = {0x8002400A, 0x8002400B}, kVbiNotifyDma[2] = {0x8002400D, 0x8002400E};
constexpr uint32_t kVideoFormat = 0x00020001, kVbiFormat = 0x01010000;
constexpr uint32_t kOddFields = 0x80000000, kInterleaved = 0x100000;
constexpr uint32_t kWaitLimit = 0x700000;

// What was last programmed for one capture buffer. A flip finds its buffer by address, and the
// field query reads mode; an entry with mode 0 is ignored by both the flip and the flip-status
// search.
struct BufferEntry {
  uint32_t address = 0;
  DWORD caps = 0;
  uint32_t mode = 0;  // 0 empty, 1, 2; | kInterleaved
};

// A nonzero channel is the test for an existing port. Destroying the port clears channel, active
// and the buffer entries but leaves memory and handle, so the next creation reuses the same block.
struct VideoPortState {
  uint32_t channel = 0;  // port channel: 0 = not set up
  uint32_t active = 0;   // bit 0 video capture, bit 1 VBI
  uint32_t memory = 0;   // arena block: four notifiers, then the standard's name
  HGLOBAL handle = nullptr;
  BufferEntry video[2], vbi[2];
  DDRAWI_DDRAWSURFACE_LCL** videoList = nullptr;
  DDRAWI_DDRAWSURFACE_LCL** vbiList = nullptr;
  DWORD videoCount = 0, vbiCount = 0;
};
VideoPortState gPort;

// Notifiers: video 0, video 1, VBI 0, VBI 1.
uint32_t notifierAt(int i) { return gPort.memory + 16 * uint32_t(i); }
// The name follows four notifiers of 16 bytes each, hence 4 * 16 = 64.
uint32_t nameArea() { return gPort.memory + 64; }

// Each subchannel has its own window of kSubchannelStride bytes in the channel. Everything goes
// through gPort.channel, so that must be set before the first store.
uint32_t portAddr(int sub, uint32_t method) { return gPort.channel + uint32_t(sub) * kSubchannelStride + method; }
void portStore(int sub, uint32_t method, uint32_t value) { chipStore32(portAddr(sub, method), value); }
// Method 0 names the object that later stores on this subchannel go to, until the next bind there.
void portBind(int sub, uint32_t handle) { portStore(sub, 0, handle); }
uint32_t portFree(int sub) { return chipLoad16(portAddr(sub, kFreeBytesOffset)); }

// The port channel's FIFO count, from a fresh read.
class PortRun {
 public:
  // Reserves space before a group of stores. One store or bind takes 4 bytes, so a bind and one
  // store need room(8). The chip is read again only when the remembered count is too small, which
  // saves slow reads. Stores made without a reservation here are not deducted from left_.
  void room(uint32_t bytes) {
    while (left_ < bytes) left_ = portFree(0);
    left_ -= bytes;
  }

 private:
  uint32_t left_ = 0;
};

}  // namespace

// The bounded wait: at most 0x700001 polls.
void VpWaitStart(uint32_t* counter) { *counter = 0; }
// Callers test their own condition first and call this second, so a condition already met costs no
// step.
bool VpWaitStep(uint32_t* counter) {
  if (*counter > kWaitLimit) return false;
  ++*counter;
  return true;
}

namespace {

// Writes one five-word buffer description: offset, pitch, size, format with flags, then 0. It
// waits for its own 24 bytes, one bind and five stores, so callers don't reserve for it through
// PortRun. Without a surface it only binds the handle and the description keeps its old values.
void writeSet(uint32_t handle, uint32_t base, uint32_t format, bool surface, uint32_t flags, uint32_t offset,
              uint32_t pitch, uint32_t size) {
  while (portFree(2) < 24) {
  }
  portBind(0, handle);
  if (!surface) return;
  portStore(0, base, offset);
  portStore(0, base + 4, pitch);
  portStore(0, base + 8, size);
  portStore(0, base + 12, flags | format);
  portStore(0, base + 16, 0);
}

// Aims a DMA object at a surface's memory. It works on subchannel 1, so the capture object bound
// on subchannel 0 stays bound. It takes 16 bytes of FIFO, which the caller must reserve.
void pointDma(uint32_t handle, const DDRAWI_DDRAWSURFACE_LCL& s) {
  const DDRAWI_DDRAWSURFACE_GBL& g = *s.lpGbl;
  portBind(1, handle);
  portStore(1, 0x300, uint32_t(g.fpVidMem));
  portStore(1, 0x304, ZephapiDmaSelector());
  // The limit is the last valid byte, not the length: 240 lines with a pitch of 1440 give 345600 -
  // 1 = 345599.
  portStore(1, 0x308, uint32_t(g.wHeight) * uint32_t(g.lPitch) - 1);
}

// Indices 0 and 1 are the video notifiers, 2 and 3 the VBI ones. The flip and the flip-status
// query read 0 as finished and anything else as still pending.
uint8_t status(int i) { return notifierStatus(notifierAt(i)); }

// Built on the first call and shared afterwards; callers copy it out through their own pointer.
const DDPIXELFORMAT& videoFormat() {
  static const DDPIXELFORMAT f = [] {
    DDPIXELFORMAT p{};
    p.dwSize = DDPIXELFORMAT_SIZE32;
    p.dwFlags = DDPF_FOURCC;
    p.dwFourCC = FOURCC_UYVY;
    p.dwRGBBitCount = 32;
    p.dwRBitMask = p.dwGBitMask = p.dwBBitMask = 0xFFFFFFFF;
    return p;
  }();
  return f;
}

const DDPIXELFORMAT& vbiFormat() {
  static const DDPIXELFORMAT f = [] {
    DDPIXELFORMAT p{};
    p.dwSize = DDPIXELFORMAT_SIZE32;
    p.dwFlags = DDPF_PALETTEINDEXED8;
    p.dwRGBBitCount = 8;
    p.dwRBitMask = p.dwGBitMask = p.dwBBitMask = 0xFF;
    return p;
  }();
  return f;
}

// Programs video capture for 0, 1 or 2 surfaces. With one surface both DMA objects point at it, so
// both buffer descriptions fill the same memory; with two, each gets its own. The caller has
// already refused counts above 2.
void videoPart(const DDRAWI_DDVIDEOPORT_LCL& port, DDRAWI_DDRAWSURFACE_LCL** list, DWORD count) {
  const DWORD vp = port.ddvpInfo.dwVPFlags;
  const bool interleave = vp & DDVP_INTERLEAVE, skipOdd = vp & DDVP_SKIPODDFIELDS, skipEven = vp & DDVP_SKIPEVENFIELDS;
  // Height goes in the upper half and width in the lower. Without prescaling the size is
  // 0x00F002D0, which is 240 lines of 720.
  const uint32_t size = (vp & DDVP_PRESCALE) ? (port.ddvpInfo.dwPrescaleHeight << 16 | (port.ddvpInfo.dwPrescaleWidth & 0xFFFF))
                                             : 0x00F002D0;
  PortRun f;
  if (count == 0) {
    f.room(8);
    portBind(0, kCapture);
    portStore(0, 0x108, 0);
    gPort.active &= ~1u;
    return;
  }
  DDRAWI_DDRAWSURFACE_LCL* s0 = list ? list[0] : nullptr;
  DDRAWI_DDRAWSURFACE_LCL* s1 = (list && count == 2) ? list[1] : nullptr;
  // A nonzero count without a first surface forgets both buffers. The two calls only bind the
  // capture object, and the active bit stays as it was.
  if (!s0) {
    gPort.video[0] = gPort.video[1] = {};
    writeSet(kCapture, 0x310, kVideoFormat, false, 0, 0, 0, 0);
    writeSet(kCapture, 0x324, kVideoFormat, false, 0, 0, 0, 0);
    return;
  }
  // Exactly two pointDma calls, 2 * 16 bytes; writeSet waits for itself.
  f.room(32);
  if (count == 1) {
    pointDma(kVideoDma[0], *s0);
    pointDma(kVideoDma[1], *s0);
    const uint32_t flags = skipOdd ? 0 : kOddFields;
    // Interleaving puts both fields in one surface by doubling the pitch and starting the second
    // description one line down. With a pitch of 1440, both step by 2880, the first from offset 0
    // and the second from 1440, so they fill alternate lines.
    const uint32_t pitch = uint32_t(s0->lpGbl->lPitch) * (interleave ? 2 : 1);
    writeSet(kCapture, 0x310, kVideoFormat, true, flags, 0, pitch, size);
    writeSet(kCapture, 0x324, kVideoFormat, true, flags, interleave ? uint32_t(s0->lpGbl->lPitch) : 0, pitch, size);
    const uint32_t mode = skipOdd ? 2 : 1;
    for (BufferEntry& e : gPort.video) e = {uint32_t(s0->lpGbl->fpVidMem), s0->ddsCaps.dwCaps, mode};
  } else {
    pointDma(kVideoDma[0], *s0);
    if (s1) pointDma(kVideoDma[1], *s1);
    // With no skip flag the first buffer takes the odd flag and the second doesn't. Skipping even
    // fields gives the flag to both, skipping odd fields to neither. If both skip flags are set,
    // skipping odd wins, and the modes recorded below follow the same rule.
    uint32_t f0 = skipOdd ? 0 : kOddFields, f1 = skipOdd ? 0 : skipEven ? kOddFields : 0;
    if (interleave) f0 |= kInterleaved, f1 |= kInterleaved;
    const uint32_t mul = interleave ? 2 : 1;
    writeSet(kCapture, 0x310, kVideoFormat, true, f0, 0, uint32_t(s0->lpGbl->lPitch) * mul, size);
    writeSet(kCapture, 0x324, kVideoFormat, s1 != nullptr, f1, 0, s1 ? uint32_t(s1->lpGbl->lPitch) * mul : 0, size);
    DDRAWI_DDRAWSURFACE_LCL* s[2] = {s0, s1};
    for (int i = 0; i < 2; ++i) {
      uint32_t mode = i == 0 ? 1 : 2;
      if (skipEven) mode = 1;
      if (skipOdd) mode = 2;
      if (interleave) mode |= kInterleaved;
      // A missing second surface leaves an empty entry, so no flip can match it and the field
      // query sees mode 0.
      gPort.video[i] = s[i] ? BufferEntry{uint32_t(s[i]->lpGbl->fpVidMem), s[i]->ddsCaps.dwCaps, mode} : BufferEntry{};
    }
  }
  // The field, flip-status and sync queries give up at once while active is 0.
  gPort.active |= 1;
}

void vbiPart(const DDRAWI_DDVIDEOPORT_LCL& port, DDRAWI_DDRAWSURFACE_LCL** list, DWORD count) {
  const DWORD vp = port.ddvpInfo.dwVPFlags;
  const bool interleave = vp & DDVP_INTERLEAVE, skipOdd = vp & DDVP_SKIPODDFIELDS, skipEven = vp & DDVP_SKIPEVENFIELDS;
  // The VBI width is fixed at 720 and only the height comes from the port: 12 lines give
  // 0x000C02D0.
  const uint32_t size = port.ddvpInfo.dwVBIHeight << 16 | 720;
  if (count == 0) {
    gPort.active &= ~2u;
    return;
  }
  DDRAWI_DDRAWSURFACE_LCL* s0 = list ? list[0] : nullptr;
  DDRAWI_DDRAWSURFACE_LCL* s1 = (list && count == 2) ? list[1] : nullptr;
  if (!s0) {
    gPort.vbi[0] = gPort.vbi[1] = {};
    writeSet(kCapture, 0x410, kVbiFormat, false, 0, 0, 0, 0);
    writeSet(kCapture, 0x424, kVbiFormat, false, 0, 0, 0, 0);
    return;
  }
  PortRun f;
  f.room(32);
  const uint32_t mul = interleave ? 2 : 1;
  if (count == 1) {
    pointDma(kVbiDma[0], *s0);
    pointDma(kVbiDma[1], *s0);
    const uint32_t pitch = uint32_t(s0->lpGbl->lPitch) * mul;
    // Interleave is decided first: the first description gets the odd flag and the second doesn't,
    // whatever the skip flags say. Otherwise both get the same value, 0 when odd fields are
    // skipped.
    const uint32_t f0 = (skipOdd && !interleave) ? 0 : kOddFields;
    const uint32_t f1 = interleave ? 0 : (skipOdd ? 0 : kOddFields);
    writeSet(kCapture, 0x410, kVbiFormat, true, f0, 0, pitch, size);
    writeSet(kCapture, 0x424, kVbiFormat, true, f1, 0, pitch, size);
    for (int i = 0; i < 2; ++i) {
      uint32_t mode = 1;
      if (skipEven) mode = 1;
      else if (skipOdd) mode = 2;
      else if (interleave) mode = i == 0 ? 1 : 2;
      gPort.vbi[i] = {uint32_t(s0->lpGbl->fpVidMem), s0->ddsCaps.dwCaps, mode};
    }
  } else {
    pointDma(kVbiDma[0], *s0);
    if (s1) pointDma(kVbiDma[1], *s1);
    const uint32_t f0 = interleave ? kOddFields : (skipOdd ? 0 : kOddFields);
    const uint32_t f1 = (skipOdd || interleave) ? 0 : (skipEven ? kOddFields : 0);
    writeSet(kCapture, 0x410, kVbiFormat, true, f0, 0, uint32_t(s0->lpGbl->lPitch) * mul, size);
    writeSet(kCapture, 0x424, kVbiFormat, s1 != nullptr, f1, interleave && s1 ? uint32_t(s1->lpGbl->lPitch) : 0,
             s1 ? uint32_t(s1->lpGbl->lPitch) * mul : 0, size);
    DDRAWI_DDRAWSURFACE_LCL* s[2] = {s0, s1};
    for (int i = 0; i < 2; ++i) {
      uint32_t mode = i == 0 ? 1 : 2;
      if (skipEven) mode = 1;
      else if (skipOdd) mode = 2;
      gPort.vbi[i] = s[i] ? BufferEntry{uint32_t(s[i]->lpGbl->fpVidMem), s[i]->ddsCaps.dwCaps, mode} : BufferEntry{};
    }
  }
}

}  // namespace

// Lends writeSet another channel by swapping gPort.channel for the length of the call, since every
// store is addressed through it. The old value must be restored before anything else uses the
// port. The surface is only tested for null; set 0 starts at 0x310 and set 1 at 0x310 + 20 =
// 0x324.
void VpWriteVideoSet(uint32_t channel, uint32_t handle, const DDRAWI_DDRAWSURFACE_LCL* surface, uint32_t set,
                     uint32_t flags, uint32_t offset, uint32_t pitch, uint32_t size) {
  const uint32_t saved = gPort.channel;
  gPort.channel = channel;
  writeSet(handle, 0x310 + 20 * set, kVideoFormat, surface != nullptr, flags, offset, pitch, size);
  gPort.channel = saved;
}

void VpWriteVbiSet(uint32_t channel, uint32_t handle, const DDRAWI_DDRAWSURFACE_LCL* surface, uint32_t set,
                   uint32_t flags, uint32_t offset, uint32_t pitch, uint32_t size) {
  const uint32_t saved = gPort.channel;
  gPort.channel = channel;
  writeSet(handle, 0x410 + 20 * set, kVbiFormat, surface != nullptr, flags, offset, pitch, size);
  gPort.channel = saved;
}

void VpProcessAttach() { gPort = {}; }

// The block was kept locked since it was taken, so it is unlocked before it is freed. Clearing the
// state last drops the address along with the handle.
void VpProcessDetach() {
  if (gPort.handle) {
    GlobalUnlock(gPort.handle);
    GlobalFree(gPort.handle);
  }
  gPort = {};
}

DWORD HalCanCreateVideoPort(DDHAL_CANCREATEVPORTDATA* d) {
  const DDVIDEOPORTDESC* desc = d->lpDDVideoPortDesc;
  // The order matters: the pointer and the size are checked before the type and the port number
  // are read from the description.
  if (desc && desc->dwSize >= 72 && desc->VideoPortType.guidTypeID == DDVPTYPE_CCIR656 && desc->dwVideoPortID == 0 &&
      dev().videoPortFree != 0) {
    d->ddRVal = DD_OK;
    return 1;
  }
  d->ddRVal = DDERR_CURRENTLYNOTAVAIL;
  return 0;
}

// Takes the memory and the channel, creates the objects on the chip, gives each notifier its DMA
// object, joins source and capture to the connector, and blanks the buffer descriptions. Both
// resources must be in hand before the first store.
DWORD HalCreateVideoPort(DDHAL_CREATEVPORTDATA* d) {
  GlobalDeviceRecord& g = dev();
  d->ddRVal = DD_OK;
  // While the port exists a second creation claims nothing.
  if (gPort.channel != 0 || g.videoPortFree == 0) return 0;
  // The capture notifiers and the standard's name: global memory the chip reads, taken by the
  // first creation and kept until the process detaches.
  if (gPort.memory == 0) {
    // 80 bytes are the four notifiers, 64 bytes, plus 16 for the name. On success the lock is held
    // until the process detaches, so the address given to the chip stays valid.
    gPort.handle = GlobalAlloc(0x2042, 80);
    void* p = gPort.handle ? GlobalLock(gPort.handle) : nullptr;
    // The chip takes 32-bit addresses. The cast in the arena test drops any upper bits, so the
    // full pointer is compared with 0xFFFFFFFF as well.
    if (p && chipInArena(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)), 80) &&
        reinterpret_cast<uintptr_t>(p) <= 0xFFFFFFFFu) {
      gPort.memory = chipAddr(p, 80);
      std::memcpy(static_cast<uint8_t*>(p) + 64, "Ntsc\0\0\0\0", 8);
    } else if (gPort.handle) {
      GlobalFree(gPort.handle);
      gPort.handle = nullptr;
    }
  }
  if (g.videoPortChannel == 0) g.videoPortChannel = ZephapiOpenChannel(0);
  if (g.videoPortChannel == 0 || gPort.memory == 0) {
    d->ddRVal = DDERR_CURRENTLYNOTAVAIL;
    return 0;
  }
  // From here on portAddr yields addresses in the new channel; no store may come earlier.
  gPort.channel = g.videoPortChannel;
  DrainNotifiers();
  PortRun f;
  // 24 binds and stores follow up to the next reservation, exactly 96 bytes. Adding a store to
  // this group means raising the figure.
  f.room(96);
  // An object is made by binding its class and storing the new handle to the create method. The
  // handle itself can be bound only after that, as the next line does.
  portBind(0, kChipClassDmaRead);
  portStore(0, kChipMethodCreate, kNameDma);
  portBind(0, kNameDma);
  portStore(0, kChipMethodDmaBase, nameArea());
  portStore(0, kChipMethodDmaSelector, ZephapiDmaSelector());
  // The limit is inclusive, so 4 covers five bytes: the four letters of the name and a zero.
  portStore(0, kChipMethodDmaLimit, 4);
  portBind(0, kChipClassVideoSource);
  // The name's length, context and offset are given while the class is bound, before the create
  // store that makes the source.
  portStore(0, kChipMethodNameLength, 4);
  portStore(0, kChipMethodNameContext, kNameDma);
  portStore(0, kChipMethodNameOffset, 0);
  portStore(0, kChipMethodCreate, kSource);
  portBind(0, kChipClassCapture);
  portStore(0, kChipMethodCreate, kCapture);
  portBind(0, kChipClassVideoConnector);
  portStore(0, kChipMethodCreate, kConnector);
  portBind(0, kChipClassDmaWrite);
  for (uint32_t h : {kVideoDma[0], kVideoDma[1], kVideoNotifyDma[0], kVideoNotifyDma[1], kVbiDma[0], kVbiDma[1],
                     kVbiNotifyDma[0], kVbiNotifyDma[1]})
    portStore(0, kChipMethodCreate, h);
  f.room(96);
  const uint32_t notifyDma[4] = {kVideoNotifyDma[0], kVideoNotifyDma[1], kVbiNotifyDma[0], kVbiNotifyDma[1]};
  for (int i = 0; i < 4; ++i) {
    portBind(0, notifyDma[i]);
    portStore(0, 0x300, notifierAt(i));
    portStore(0, 0x304, ZephapiDmaSelector());
    // The last byte of a 16-byte notifier.
    portStore(0, 0x308, 15);
  }
  portBind(0, kSource);
  portStore(0, 0x200, kConnector);
  // A flip waits while its notifier is nonzero, so starting from 0 lets the first one go ahead
  // without waiting.
  for (int i = 0; i < 4; ++i) notifierSetStatus(notifierAt(i), 0);
  f.room(112);
  portBind(0, kCapture);
  portStore(0, 0x200, kConnector);
  portStore(0, 0x300, kVideoDma[0]);
  portStore(0, 0x304, kVideoDma[1]);
  for (uint32_t set = 0; set < 2; ++set) {
    portStore(0, 0x310 + 20 * set, 0);
    portStore(0, 0x314 + 20 * set, 0);
    portStore(0, 0x318 + 20 * set, 0);
    portStore(0, 0x31C + 20 * set, kVideoFormat);
  }
  portStore(0, 0x308, kVideoNotifyDma[0]);
  portStore(0, 0x30C, kVideoNotifyDma[1]);
  portStore(0, 0x400, kVbiDma[0]);
  portStore(0, 0x404, kVbiDma[1]);
  for (uint32_t set = 0; set < 2; ++set) {
    portStore(0, 0x410 + 20 * set, 0);
    portStore(0, 0x414 + 20 * set, 0);
    portStore(0, 0x418 + 20 * set, 0);
    portStore(0, 0x41C + 20 * set, kVbiFormat);
  }
  portStore(0, 0x408, kVbiNotifyDma[0]);
  portStore(0, 0x40C, kVbiNotifyDma[1]);
  // Counted only after everything has been sent, so the early returns above leave the port
  // available.
  --g.videoPortFree;
  return 1;
}

// Stops capture, deletes the objects, closes the channel and clears the state, in that order. A
// port number other than 0 and a port that isn't set up both report success without touching the
// chip.
DWORD HalDestroyVideoPort(DDHAL_DESTROYVPORTDATA* d) {
  GlobalDeviceRecord& g = dev();
  d->ddRVal = DD_OK;
  if (d->lpVideoPort && d->lpVideoPort->ddvpDesc.dwVideoPortID != 0) return 1;
  // Nothing to take down: the port is still free.
  if (gPort.channel == 0) return 1;
  DrainNotifiers();
  PortRun f;
  f.room(80);
  // Capture is halted before the DMA objects it writes through are deleted.
  portBind(0, kCapture);
  portStore(0, 0x108, 0);
  // Each handle is deleted with the class that created it bound. The bind and store above plus 4
  // class binds and their deletes make 19 words, or 76 of the 80 bytes reserved.
  const std::pair<uint32_t, std::vector<uint32_t>> groups[] = {
      {kChipClassDmaRead, {kNameDma}},
      {kChipClassVideoSource, {kSource}},
      {kChipClassCapture, {kCapture}},
      {kChipClassVideoConnector, {kConnector}},
      {kChipClassDmaWrite,
       {kVideoDma[0], kVideoDma[1], kVideoNotifyDma[0], kVideoNotifyDma[1], kVbiDma[0], kVbiDma[1], kVbiNotifyDma[0],
        kVbiNotifyDma[1]}}};
  for (const auto& [cls, handles] : groups) {
    portBind(0, cls);
    for (uint32_t h : handles) portStore(0, kChipMethodDelete, h);
  }
  ++g.videoPortFree;
  // The deletes travel through this channel, so it can be closed only after them.
  if (g.videoPortChannel != 0) ZephapiCloseChannel(g.videoPortChannel);
  g.videoPortChannel = 0;
  gPort.channel = 0;
  gPort.active = 0;
  for (BufferEntry& e : gPort.video) e = {};
  for (BufferEntry& e : gPort.vbi) e = {};
  return 1;
}

// A stop is accepted even without a port. Any other request needs one, and reprograms video first
// and VBI second from the surface lists passed in.
DWORD HalUpdateVideoPort(DDHAL_UPDATEVPORTDATA* d) {
  if (d->dwFlags == DDRAWI_VPORTSTOP) {
    if (gPort.channel != 0) {
      DrainNotifiers();
      PortRun f;
      f.room(8);
      // An overlay flip still in progress is waited out before capture is stopped.
      notifierSpin(dev().overlayFlipNotifier);
      portBind(0, kCapture);
      portStore(0, 0x108, 0);
    }
    gPort.active = 0;
    d->ddRVal = DD_OK;
    return 1;
  }
  if (gPort.channel == 0) {
    d->ddRVal = DDERR_SURFACELOST;
    return 1;
  }
  // There are two descriptions, two DMA objects and two entries for each kind. The check comes
  // before any state changes, so a refused request leaves the old setup alone.
  if (d->dwNumAutoflip > 2 || d->dwNumVBIAutoflip > 2) {
    d->ddRVal = DDERR_INVALIDPARAMS;
    return 1;
  }
  gPort.videoList = d->lplpDDSurface;
  gPort.vbiList = d->lplpDDVBISurface;
  gPort.videoCount = d->dwNumAutoflip;
  gPort.vbiCount = d->dwNumVBIAutoflip;
  DrainNotifiers();
  // Working on a copy lets the optional new settings replace the stored ones for this call without
  // writing to the caller's port object.
  DDRAWI_DDVIDEOPORT_LCL port = *d->lpVideoPort;
  if (d->lpVideoInfo) port.ddvpInfo = *d->lpVideoInfo;
  videoPart(port, d->lplpDDSurface, d->dwNumAutoflip);
  vbiPart(port, d->lplpDDVBISurface, d->dwNumVBIAutoflip);
  d->ddRVal = DD_OK;
  return 1;
}

// Moves one capture buffer from the current surface to the target. It returns 0 when there is no
// port, a surface is missing, the target has no memory, or the current address matches no entry.
// On success the entry takes the target's address, so the next flip must name that surface as
// current.
DWORD HalFlipVideoPort(DDHAL_FLIPVPORTDATA* d) {
  d->ddRVal = DD_OK;
  if (gPort.channel == 0 || !d->lpSurfCurr || !d->lpSurfTarg || d->lpSurfTarg->lpGbl->fpVidMem == 0) return 0;
  const uint32_t curr = uint32_t(d->lpSurfCurr->lpGbl->fpVidMem);
  int index = -1;
  bool vbi = false;
  // Video entries are searched before VBI ones and the first match ends both loops, so an address
  // found in both counts as video.
  for (int i = 0; i < 2 && index < 0; ++i)
    if (gPort.video[i].address == curr && gPort.video[i].mode) index = i;
  for (int i = 0; i < 2 && index < 0; ++i)
    if (gPort.vbi[i].address == curr && gPort.vbi[i].mode) index = i, vbi = true;
  if (index < 0) return 0;
  const DDRAWI_DDRAWSURFACE_GBL& tg = *d->lpSurfTarg->lpGbl;
  const uint32_t dma = vbi ? kVbiDma[index] : kVideoDma[index];
  const uint32_t setBase = (vbi ? 0x410 : 0x310) + 20 * uint32_t(index);
  // For VBI buffer 1 this gives 2 + 1 = 3, and the line above gives 0x410 + 20 = 0x424.
  const int notifier = (vbi ? 2 : 0) + index;
  DrainNotifiers();
  PortRun f;
  f.room(12);
  portBind(0, kCapture);
  portStore(0, (vbi ? 0x400 : 0x300) + 4 * uint32_t(index), dma);
  portStore(0, setBase + 16, 0);
  uint32_t counter;
  VpWaitStart(&counter);
  // The DMA object is about to be moved, so the chip must first be done with the old memory. The
  // wait is bounded; if it runs out, the flip goes ahead.
  while (status(notifier) != 0 && VpWaitStep(&counter)) {
  }
  f.room(40);
  portBind(1, dma);
  portStore(1, 0x300, uint32_t(tg.fpVidMem));
  portStore(1, 0x304, ZephapiDmaSelector());
  portStore(1, 0x308, uint32_t(tg.wHeight) * uint32_t(tg.lPitch) - 1);
  notifierSetStatus(notifierAt(notifier), 0);
  const DDRAWI_DDVIDEOPORT_LCL* port = d->lpVideoPort;
  const DWORD vp = port ? port->ddvpInfo.dwVPFlags : 0;
  // Without a port vp is 0, so the prescale branch, which reads through port, can't be reached.
  // The VBI case tests port itself and uses a height of 0.
  const uint32_t size = vbi ? (port ? port->ddvpInfo.dwVBIHeight : 0) << 16 | tg.wWidth
                            : (vp & DDVP_PRESCALE) ? port->ddvpInfo.dwPrescaleHeight << 16 | port->ddvpInfo.dwPrescaleWidth
                                                   : 0x00F002D0;
  portBind(0, kCapture);
  portStore(0, setBase, 0);
  portStore(0, setBase + 4, uint32_t(tg.lPitch));
  // The format word at setBase + 12 is not rewritten, so the field and interleave flags from the
  // last update stay in force.
  portStore(0, setBase + 8, size);
  portStore(0, setBase + 16, 0);
  (vbi ? gPort.vbi : gPort.video)[index].address = uint32_t(tg.fpVidMem);
  return 1;
}

DWORD HalGetVideoPortBandwidth(DDHAL_GETVPORTBANDWIDTHDATA* d) {
  if (d->lpBandwidth) {
    d->lpBandwidth->dwOverlay = 1000;
    d->lpBandwidth->dwColorkey = 2000;
    d->lpBandwidth->dwYInterpolate = 2000;
    d->lpBandwidth->dwYInterpAndColorkey = 1000;
  }
  d->ddRVal = DD_OK;
  return 1;
}

// A caller may pass a null buffer to learn the count alone. When both kinds are asked for, the VBI
// format is written last and replaces the video one.
DWORD HalGetVideoPortInputFormats(DDHAL_GETVPORTINPUTFORMATDATA* d) {
  if (d->dwFlags & DDVPFORMAT_VIDEO) {
    d->dwNumFormats = 1;
    if (d->lpddpfFormat) *d->lpddpfFormat = videoFormat();
  }
  if (d->dwFlags & DDVPFORMAT_VBI) {
    d->dwNumFormats = 1;
    if (d->lpddpfFormat) *d->lpddpfFormat = vbiFormat();
  }
  d->ddRVal = DD_OK;
  return 1;
}

DWORD HalGetVideoPortOutputFormats(DDHAL_GETVPORTOUTPUTFORMATDATA* d) {
  d->dwNumFormats = 1;
  if (d->lpddpfOutputFormats && d->lpddpfInputFormat) {
    // The input is copied before the output is written, so both pointers may name the same
    // structure. The output starts as an echo of the input and is replaced only for a recognised
    // video format.
    const DDPIXELFORMAT in = *d->lpddpfInputFormat;
    *d->lpddpfOutputFormats = in;
    if (d->dwFlags & DDVPFORMAT_VIDEO) {
      if ((in.dwFlags & DDPF_FOURCC) && in.dwFourCC == FOURCC_UYVY) *d->lpddpfOutputFormats = videoFormat();
      else if (in.dwFlags & DDPF_PALETTEINDEXED8) *d->lpddpfOutputFormats = vbiFormat();
    }
  }
  d->ddRVal = DD_OK;
  return 1;
}

DWORD HalGetVideoPortConnectInfo(DDHAL_GETVPORTCONNECTDATA* d) {
  d->dwNumEntries = 1;
  if (d->lpConnect) {
    // The same connection type that HalCanCreateVideoPort insists on.
    d->lpConnect->guidTypeID = DDVPTYPE_CCIR656;
    d->lpConnect->dwFlags = DDVPCONNECT_DISCARDSVREFDATA;
    d->lpConnect->dwPortWidth = 8;
  }
  d->ddRVal = DD_OK;
  return 1;
}

DWORD HalGetVideoPortField(DDHAL_GETVPORTFIELDDATA* d) {
  if (gPort.active == 0) {
    d->ddRVal = DDERR_VIDEONOTACTIVE;
    return 1;
  }
  // 0xFF differs from the 0 that marks completion, and it makes each pair equal. The loop below
  // therefore runs until one notifier of a pair changes, or until the limit.
  for (int i = 0; i < 4; ++i) notifierSetStatus(notifierAt(i), 0xFF);
  uint32_t counter;
  VpWaitStart(&counter);
  while (status(1) == status(0) && status(3) == status(2) && VpWaitStep(&counter)) {
  }
  const BufferEntry* v = gPort.video;
  const BufferEntry* b = gPort.vbi;
  // Drops kInterleaved, so 0x100001 compares as 1.
  auto mode = [](const BufferEntry& e) { return e.mode & 0xFF; };
  d->ddRVal = DD_OK;
  // With two buffers in modes 1 and 2, completion of the first finds mode 2 in the second and
  // gives true; completion of the second finds mode 1 in the first and gives false. With only the
  // first buffer in use, its own mode decides.
  if (status(0) == 0) d->bField = mode(v[1]) == 0 ? mode(v[0]) == 1 : mode(v[1]) != 1;
  else if (status(1) == 0) d->bField = mode(v[1]) == 0 ? false : mode(v[0]) != 1;
  else if (status(2) == 0) d->bField = mode(b[0]) == 0 ? mode(b[1]) == 1 : mode(b[0]) != 1;
  else {
    // Also reached when the wait ran out with no notifier cleared; bField still gets a value from
    // the first buffer's mode.
    d->ddRVal = DDERR_VIDEONOTACTIVE;
    d->bField = mode(v[0]) != 1;
  }
  return 1;
}

// Only video buffers are searched. An address that matches none of them reports DD_OK, as does a
// port with no active capture.
DWORD HalGetVideoPortFlipStatus(DDHAL_GETVPORTFLIPSTATUSDATA* d) {
  d->ddRVal = DD_OK;
  if (gPort.active == 0) return 1;
  for (int i = 0; i < 2; ++i)
    if (gPort.video[i].mode && gPort.video[i].address == uint32_t(d->fpSurface)) {
      if (status(i) != 0) d->ddRVal = DDERR_WASSTILLDRAWING;
      break;
    }
  return 1;
}

// Success means that some notifier changed from its value on entry, whichever of the four it was.
// The error set first stands both when capture is inactive and when the limit is reached.
DWORD HalWaitForVideoPortSync(DDHAL_WAITFORVPORTSYNCDATA* d) {
  d->ddRVal = DDERR_UNSUPPORTED;
  if (gPort.active == 0) return 1;
  uint8_t noted[4];
  for (int i = 0; i < 4; ++i) noted[i] = status(i);
  uint32_t counter;
  VpWaitStart(&counter);
  // The comparison runs before the first step is counted, so it is made at least once and at most
  // 0x700002 times.
  do {
    for (int i = 0; i < 4; ++i)
      if (status(i) != noted[i]) {
        d->ddRVal = DD_OK;
        return 1;
      }
  } while (VpWaitStep(&counter));
  return 1;
}

// Test hooks of the module state.
uint32_t VpNotifierAddress(int i) { return gPort.memory ? notifierAt(i) : 0; }
uint32_t VpCaptureActive() { return gPort.active; }
