// Texture memory the chip reads by DMA through HandleTextureDma: the TextureHeap (one shared
// system-memory block divided by a best-fit allocator of 128-byte aligned blocks) or, with AGP
// memory, blocks from DirectDraw's heap 1 listed by end. The DMA context's limit follows the
// highest block in use, in steps of 1 MB, because every announce stalls the engine.
#include <cstring>

#include "driver/d3d/d3d_internal.h"

using namespace zeph;

namespace {
constexpr uint32_t kFree = 0x45455246;  // "FREE"
constexpr uint32_t kLock = 0x4B434F4C;  // "LOCK"
constexpr uint32_t kMB = 0x100000;
constexpr uint32_t kHeader = 32;

// Block header: the eight words directly before a block's data. Links are header addresses in
// the chip arena, 0 = none.
struct Header {
  uint32_t tag;
  uint32_t size;
  uint32_t handle;
  uint32_t spare;
  uint32_t nextFree, prevFree;
  uint32_t nextUsed, prevUsed;
};
static_assert(sizeof(Header) == kHeader);

struct HeapState {
  HANDLE heap = nullptr;      // with AGP: 1, marking the AGP block table as present
  uint8_t* block = nullptr;   // what HeapAlloc returned
  uint32_t base = 0;          // chip address of block rounded up to 128
  uint32_t usedHead = 0, usedTail = 0;
  uint32_t freeHead = 0, freeTail = 0;
  uint32_t dmaSize = 0;
  uint32_t heapSize = 0;
  uint32_t dmaLimit = 0;
  uint32_t maxLimit = 0;
  uint32_t usedBytes = 0;
  uint32_t freeBytes = 0;
  // The AGP list by end (record handles, 0 = none).
  uint32_t agpHead = 0, agpTail = 0;
};
HeapState H;

Header* hdr(uint32_t addr) { return addr ? static_cast<Header*>(chipPtr(addr, kHeader)) : nullptr; }
uint32_t headerOf(uint32_t handle) { return H.base + handle - kHeader; }

AgpBlockRecord* agp(uint32_t handle) {
  return handle ? static_cast<AgpBlockRecord*>(HandleLookup(agpTableId, handle)) : nullptr;
}

// Room in subchannel 7's FIFO, counted from the device's free count.
uint32_t room7(uint32_t have, uint32_t need) {
  while (have < need) have = chanFreeBytes(7);
  return have - need;
}

// Points the texture DMA context at [address, address + limit]; false when the chip refuses.
bool announce(uint32_t address, uint32_t limit) {
  GlobalDeviceRecord& d = dev();
  uint32_t left = room7(d.fifoFree, d.subchannel7Object ? 28 : 24);
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanBind(7, HandleTextureDma);
  chanStore(7, kChipMethodNotifyContext, HandleNotifierDma);
  chanStore(7, kChipMethodDmaBase, address);
  chanStore(7, kChipMethodDmaSelector, ZephapiDmaSelector());
  chanStore(7, kChipMethodNotify, 0);
  chanStore(7, kChipMethodDmaLimit, limit);
  notifierSpin(d.syncNotifier);
  if (d.subchannel7Object) chanBind(7, d.subchannel7Object);
  d.fifoFree = static_cast<uint16_t>(left);
  return notifierStatus(d.syncNotifier) != 1;
}

// After an announce that changed the memory: the channel's DMA words, an engine sync and the
// PushCursor's chip base.
void followUp() {
  GlobalDeviceRecord& d = dev();
  uint32_t left = WaitForFifoRoom(d.fifoFree, 8);
  chipStore32(d.channel + kChipChannelPushDmaWord, HandleTextureDma);
  chipStore32(d.channel + kChipChannelPushNotifierWord, HandleNotifierDma);
  left = WaitForFifoRoom(left, 24);
  d.fifoFree = static_cast<uint16_t>(left);
  SyncEngine();
  PushCursor.dmaBase = registerRead(0x3228);
}

void announceHeapLimit() {
  if (!dev().channel) return;
  DrainNotifiers();
  if (announce(H.base, H.dmaLimit)) followUp();
}

void insertUsed(uint32_t at, Header* b) {
  b->nextUsed = b->prevUsed = 0;
  if (!H.usedHead) {
    H.usedHead = H.usedTail = at;
    return;
  }
  if (at < H.usedHead) {
    b->nextUsed = H.usedHead;
    hdr(H.usedHead)->prevUsed = at;
    H.usedHead = at;
    return;
  }
  if (at > H.usedTail) {
    b->prevUsed = H.usedTail;
    hdr(H.usedTail)->nextUsed = at;
    H.usedTail = at;
    return;
  }
  // In the middle: the next used block found by walking the headers that follow in memory.
  uint32_t walk = at + kHeader + b->size;
  while (hdr(walk)->tag != kLock) walk += kHeader + hdr(walk)->size;
  Header* n = hdr(walk);
  b->nextUsed = walk;
  b->prevUsed = n->prevUsed;
  hdr(n->prevUsed)->nextUsed = at;
  n->prevUsed = at;
}

void insertFree(uint32_t at, Header* b) {
  b->nextFree = b->prevFree = 0;
  if (!H.freeHead) {
    H.freeHead = H.freeTail = at;
    return;
  }
  if (at < H.freeHead) {
    b->nextFree = H.freeHead;
    hdr(H.freeHead)->prevFree = at;
    H.freeHead = at;
    return;
  }
  if (at > H.freeTail) {
    b->prevFree = H.freeTail;
    hdr(H.freeTail)->nextFree = at;
    H.freeTail = at;
    return;
  }
  uint32_t walk = at + kHeader + b->size;
  while (hdr(walk)->tag != kFree) walk += kHeader + hdr(walk)->size;
  Header* n = hdr(walk);
  b->nextFree = walk;
  b->prevFree = n->prevFree;
  hdr(n->prevFree)->nextFree = at;
  n->prevFree = at;
}

void unlinkFree(Header* b) {
  if (b->prevFree) hdr(b->prevFree)->nextFree = b->nextFree;
  else H.freeHead = b->nextFree;
  if (b->nextFree) hdr(b->nextFree)->prevFree = b->prevFree;
  else H.freeTail = b->prevFree;
  b->nextFree = b->prevFree = 0;
}

// A handle names a block only inside the heap, on a 128-byte boundary, at 128 or above.
Header* lockedBlock(uint32_t handle) {
  if (!H.base || handle < 128 || handle % 128 != 0 || handle >= H.heapSize) return nullptr;
  Header* b = hdr(headerOf(handle));
  return b && b->tag == kLock ? b : nullptr;
}
}  // namespace

uint32_t CreateTextureHeap() {
  GlobalDeviceRecord& d = dev();
  if (!d.channel) return 0;
  if (H.heap) return 1;
  DrainNotifiers();
  if (d.agpLinearBase) {
    if (!agpTableId && !HandleTableCreate(256, sizeof(AgpBlockRecord), 256, &agpTableId)) return 0;
    H.heap = reinterpret_cast<HANDLE>(uintptr_t{1});
    return 1;
  }
  uint32_t size = d.texHeap;
  if (size == 0) return 1;

  uint32_t left = room7(d.fifoFree, 4);
  chanBind(7, HandleTextureDma);
  d.fifoFree = static_cast<uint16_t>(left);
  auto restore = [&]() {
    uint32_t l = room7(d.fifoFree, 4);
    if (d.subchannel7Object) chanBind(7, d.subchannel7Object);
    else l += 4;
    d.fifoFree = static_cast<uint16_t>(l);
    return 0u;
  };
  HANDLE heap = nullptr;
  uint8_t* block = nullptr;
  for (;;) {
    heap = HeapCreate(HEAP_SHARED, size, 0);
    if (!heap) return restore();
    block = static_cast<uint8_t*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, size));
    if (!block) {
      HeapDestroy(heap);
      return restore();
    }
    uint32_t at = chipAddr(block, size);
    if (at && announce(at, size - 1)) break;
    HeapFree(heap, 0, block);
    HeapDestroy(heap);
    uint8_t error = chipLoad8(d.syncNotifier + 14);
    if (error != 6) return restore();
    size -= size < kMB ? size : kMB;
    if (size == 0) return restore();
  }
  uint32_t at = chipAddr(block, size);
  H.heap = heap;
  H.block = block;
  H.base = (at + 127) & ~127u;
  H.heapSize = size - (H.base - at);
  H.maxLimit = H.heapSize - 1;
  H.freeBytes = H.heapSize - 512;
  H.usedBytes = 0;
  H.dmaSize = H.heapSize < kMB ? H.heapSize : kMB;
  H.dmaLimit = H.dmaSize - 1;
  if (announce(H.base, H.dmaLimit)) followUp();

  // One free block: data at handle 128, the rest of the heap.
  uint32_t first = H.base + 128 - kHeader;
  if (H.heapSize > 128) {
    Header* b = hdr(first);
    *b = Header{kFree, H.heapSize - 128, 128, 0, 0, 0, 0, 0};
    H.freeHead = H.freeTail = first;
  } else {
    H.freeHead = H.freeTail = 0;
  }
  H.usedHead = H.usedTail = 0;
  return 1;
}

uint32_t DestroyTextureHeap() {
  if (!H.heap) return 1;
  GlobalDeviceRecord& d = dev();
  if (d.channel) {
    DrainNotifiers();
    uint32_t left = room7(d.fifoFree, d.subchannel7Object ? 28 : 24);
    notifierSetStatus(d.syncNotifier, 0xFF);
    chanBind(7, HandleTextureDma);
    chanStore(7, kChipMethodNotifyContext, HandleNotifierDma);
    chanStore(7, kChipMethodDmaBase, 0);
    chanStore(7, kChipMethodDmaSelector, 0);
    chanStore(7, kChipMethodNotify, 0);
    chanStore(7, kChipMethodDmaLimit, 0);
    notifierSpin(d.syncNotifier);
    if (d.subchannel7Object) chanBind(7, d.subchannel7Object);
    left = WaitForFifoRoom(left, 8);
    chipStore32(d.channel + kChipChannelPushDmaWord, 0);
    chipStore32(d.channel + kChipChannelPushNotifierWord, 0);
    d.fifoFree = static_cast<uint16_t>(left);
    PushCursor.dmaBase = 0;
  }
  if (agpTableId) {
    HandleTableDestroy(agpTableId);
    agpTableId = 0;
  } else if (H.block) {
    HeapFree(H.heap, 0, H.block);
    HeapDestroy(H.heap);
  }
  H = HeapState{};
  return 1;
}

uint32_t TexHeapAlloc(uint32_t n) {
  if (!H.freeHead || H.freeBytes < n) return 0;
  // Best fit; an exact fit ends the search.
  uint32_t best = 0;
  Header* b = nullptr;
  for (uint32_t at = H.freeHead; at; at = hdr(at)->nextFree) {
    Header* f = hdr(at);
    if (f->size < n) continue;
    if (!b || f->size < b->size) {
      best = at;
      b = f;
      if (f->size == n) break;
    }
  }
  if (!b) return 0;

  uint32_t total = b->size;
  uint32_t handle = b->handle;
  b->tag = kLock;
  b->size = n;
  if (total - n >= 64) {
    // The next 128-byte boundary at least 32 bytes past the end of the data. In the heap's last
    // block that header can fall past the end: split only when it and 32 data bytes fit.
    uint64_t newData = (uint64_t{H.base} + handle + n + 159) & ~uint64_t{127};
    uint64_t end = uint64_t{H.base} + handle + total;
    if (newData + 32 <= end) {
      uint32_t taken = static_cast<uint32_t>(newData - kHeader - (H.base + handle));
      uint32_t remainder = total - taken;
      if (remainder >= 64) {
        b->size = taken;
        uint32_t nf = static_cast<uint32_t>(newData) - kHeader;
        Header* f = hdr(nf);
        *f = Header{kFree, remainder - kHeader, static_cast<uint32_t>(newData - H.base), 0,
                    b->nextFree, b->prevFree, 0, 0};
        if (f->prevFree) hdr(f->prevFree)->nextFree = nf;
        else H.freeHead = nf;
        if (f->nextFree) hdr(f->nextFree)->prevFree = nf;
        else H.freeTail = nf;
        b->nextFree = b->prevFree = 0;
      } else {
        b->size = total;
        unlinkFree(b);
      }
    } else {
      b->size = total;
      unlinkFree(b);
    }
  } else {
    b->size = total;
    unlinkFree(b);
  }
  H.usedBytes += b->size;
  H.freeBytes -= b->size < H.freeBytes ? b->size : H.freeBytes;

  bool last = !H.usedHead || best > H.usedTail;
  insertUsed(best, b);
  if (last) {
    uint32_t lastByte = handle + b->size - 1;
    if (lastByte > H.dmaLimit) {
      uint64_t want = uint64_t{lastByte} + kMB;
      H.dmaLimit = want < H.maxLimit ? static_cast<uint32_t>(want) : H.maxLimit;
      H.dmaSize = H.dmaLimit + 1;
      announceHeapLimit();
    }
  }
  return handle;
}

uint32_t TexHeapFree(uint32_t handle) {
  Header* b = lockedBlock(handle);
  if (!b) return 0;
  uint32_t at = headerOf(handle);
  GlobalDeviceRecord& d = dev();

  bool wasLast = at == H.usedTail;
  if (b->prevUsed) hdr(b->prevUsed)->nextUsed = b->nextUsed;
  else H.usedHead = b->nextUsed;
  if (b->nextUsed) hdr(b->nextUsed)->prevUsed = b->prevUsed;
  else H.usedTail = b->prevUsed;
  b->nextUsed = b->prevUsed = 0;
  if (wasLast) {
    uint32_t e = 0;
    if (H.usedTail) {
      Header* t = hdr(H.usedTail);
      e = t->handle + t->size - 1;
    }
    if (uint64_t{e} + kMB < H.dmaLimit) {
      if (H.usedTail) {
        H.dmaLimit = e + kMB;
        H.dmaSize = H.dmaLimit + 1;
      } else {
        H.dmaSize = H.dmaSize < kMB ? H.dmaSize : kMB;
        H.dmaLimit = H.dmaSize - 1;
      }
      if (d.channel) announceHeapLimit();
      else d.fifoFree = 0;
    }
  }

  b->tag = kFree;
  H.usedBytes -= b->size < H.usedBytes ? b->size : H.usedBytes;
  H.freeBytes += b->size;
  insertFree(at, b);

  // Merge with the neighbours that touch this block.
  if (b->prevFree) {
    Header* p = hdr(b->prevFree);
    if (b->prevFree + kHeader + p->size == at) {
      p->size += kHeader + b->size;
      p->nextFree = b->nextFree;
      if (b->nextFree) hdr(b->nextFree)->prevFree = b->prevFree;
      else H.freeTail = b->prevFree;
      at = b->prevFree;
      std::memset(b, 0, kHeader);
      b = p;
    }
  }
  if (b->nextFree && at + kHeader + b->size == b->nextFree) {
    Header* n = hdr(b->nextFree);
    b->size += kHeader + n->size;
    b->nextFree = n->nextFree;
    if (n->nextFree) hdr(n->nextFree)->prevFree = at;
    else H.freeTail = at;
    std::memset(n, 0, kHeader);
  }
  return 1;
}

uint8_t* TexHeapAddress(uint32_t handle) {
  Header* b = lockedBlock(handle);
  return b ? static_cast<uint8_t*>(chipPtr(H.base + handle, b->size ? b->size : 1)) : nullptr;
}

uint32_t TexHeapBase() { return H.base; }
uint32_t TexDmaLimit() { return H.dmaLimit; }

TexHeapView texHeapView() {
  return TexHeapView{H.heap != nullptr, H.block ? chipAddr(H.block) : 0, H.base, H.usedHead, H.usedTail,
                     H.freeHead, H.freeTail, H.dmaSize, H.heapSize, H.dmaLimit, H.maxLimit,
                     H.usedBytes, H.freeBytes, H.agpHead, H.agpTail};
}

uintptr_t AgpAlloc(DDRAWI_DIRECTDRAW_GBL* dd, uint32_t n) {
  GlobalDeviceRecord& d = dev();
  if (!d.channel || !d.agpLinearBase || !agpTableId) return 0;
  if (n > 0xFFFFFFFFu - 512) return 0;
  uint32_t h = 0;
  if (!HandleAlloc(agpTableId, &h)) return 0;
  FLATPTR raw = DDHAL32_VidMemAlloc(dd, 1, n + 512, 1);
  if (!raw) {
    HandleFree(agpTableId, h);
    return 0;
  }
  uint32_t end = static_cast<uint32_t>(n + raw - d.agpLinearBase + 511);
  AgpBlockRecord* tail = agp(H.agpTail);
  if (!tail || end > tail->end) {
    DrainNotifiers();
    if (!announce(d.agpLinearBase, end)) {
      DDHAL32_VidMemFree(dd, 1, raw);
      HandleFree(agpTableId, h);
      announce(d.agpLinearBase, H.dmaLimit);
      return 0;
    }
    followUp();
    H.dmaLimit = end;
  }
  H.usedBytes += n + 512;

  void* host = chipPtr(static_cast<uint32_t>((raw + 127) & ~FLATPTR{127}), n ? n : 1);
  AgpBlockRecord* r = agp(h);
  *r = AgpBlockRecord{h, raw, reinterpret_cast<uintptr_t>(host), n + 512, end, 0, 0};

  // Sorted by end: after the last record whose end is not above the new one.
  uint32_t after = H.agpTail;
  while (after && agp(after)->end > end) after = agp(after)->prev;
  if (after) {
    AgpBlockRecord* a = agp(after);
    r->prev = after;
    r->next = a->next;
    if (a->next) agp(a->next)->prev = h;
    else H.agpTail = h;
    a->next = h;
  } else {
    r->next = H.agpHead;
    if (H.agpHead) agp(H.agpHead)->prev = h;
    else H.agpTail = h;
    H.agpHead = h;
  }
  return r->handedOut;
}

uint32_t AgpFree(DDRAWI_DIRECTDRAW_GBL* dd, uintptr_t address) {
  GlobalDeviceRecord& d = dev();
  if (!d.agpLinearBase) return 0;
  uint32_t h = H.agpHead;
  while (h && agp(h)->handedOut != address) h = agp(h)->next;
  // An address no record lists (another owner's block, or one forgotten at a reset) is left
  // alone: freeing it would take memory someone else still uses.
  if (!h) return 0;
  AgpBlockRecord r = *agp(h);
  if (r.prev) agp(r.prev)->next = r.next;
  else H.agpHead = r.next;
  if (r.next) agp(r.next)->prev = r.prev;
  else H.agpTail = r.prev;
  H.usedBytes -= r.size < H.usedBytes ? r.size : H.usedBytes;
  HandleFree(agpTableId, h);
  uint32_t highest = H.agpTail ? agp(H.agpTail)->end : 0;
  if (highest < r.end && d.channel) {
    DrainNotifiers();
    if (announce(d.agpLinearBase, highest)) followUp();
    H.dmaLimit = highest;
  }
  DDHAL32_VidMemFree(dd, 1, r.rawAddress);
  return 1;
}

uint32_t AgpForgetAll() {
  if (!dev().agpLinearBase || !agpTableId) return 0;
  for (uint32_t h = H.agpHead; h;) {
    uint32_t next = agp(h)->next;
    HandleFree(agpTableId, h);
    h = next;
  }
  H.agpHead = H.agpTail = 0;
  H.dmaLimit = 0;
  return 1;
}
