// The arena: one mapping below 4 GB, mapped once per process at a fixed place when it can be, so
// that addresses are the same from run to run. Windows are inaccessible memory: only the bus
// accessors reach them. Free parts of the pool are poisoned under AddressSanitizer.
#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "platform/chip/chip_local.h"
#include "platform/win32/system.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature; both end in QX_ASAN.
#define QX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ASAN 1
#endif
#endif
#ifdef QX_ASAN
#include <sanitizer/asan_interface.h>
#define QX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QX_POISON(p, n) ((void)(p), (void)(n))
#define QX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace chipsim {
namespace {

constexpr uint64_t kPreferredBase = 0x40000000;
// Inaccessible gap between neighbouring windows, so that running off the end of one faults instead
// of reaching the next.
constexpr uint32_t kGuard = 0x10000;
constexpr uint32_t kVidMemMax = 64u << 20;
constexpr uint32_t kAgpMax = 256u << 20;
constexpr uint32_t kDriverBytes = 1u << 20;
constexpr uint32_t kPoolBytes = 192u << 20;

// Offsets inside the mapping.
constexpr uint32_t kChannelsAt = kGuard;
constexpr uint32_t kRegistersAt = 0x100000;
constexpr uint32_t kVidMemAt = kRegistersAt + kChipRegisterBytes + kGuard;
constexpr uint32_t kAgpAt = kVidMemAt + kVidMemMax + kGuard;
constexpr uint32_t kDriverAt = kAgpAt + kAgpMax + kGuard;
constexpr uint32_t kPoolAt = kDriverAt + kDriverBytes + kGuard;
constexpr uint64_t kTotal = uint64_t(kPoolAt) + kPoolBytes + kGuard;

uint8_t* g_map = nullptr;
ChipArena& g_arena = g_arenaLayout;

// The two maps divide the pool between them without gaps or overlaps. Neighbouring free parts are
// kept merged, and inUse is the sum of the sizes in used.
struct Pool {
  std::map<uint32_t, uint32_t> freeList;  // addr -> bytes
  std::map<uint32_t, uint32_t> used;      // addr -> bytes
  uint32_t inUse = 0;
} g_pool;

void mapOnce() {
  if (g_map) return;
  // Reserves address space without access; arenaConfigure opens the parts in use.
  // MAP_FIXED_NOREPLACE fails when something already lies there, where MAP_FIXED would silently
  // replace it.
  void* p = mmap(reinterpret_cast<void*>(kPreferredBase), kTotal, PROT_NONE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
  if (p == MAP_FAILED) {
#ifdef MAP_32BIT
    p = mmap(nullptr, kTotal, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_32BIT, -1, 0);
#endif
  }
  if (p == MAP_FAILED) {
    // Last try: the address is now just a hint, so the kernel may choose any place, which the next
    // check has to judge.
    p = mmap(reinterpret_cast<void*>(kPreferredBase), kTotal, PROT_NONE,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  }
  // Addresses are kept in 32 bits throughout, so the end of the mapping must not pass 4 GB either.
  if (p == MAP_FAILED || reinterpret_cast<uint64_t>(p) + kTotal > 0x100000000ull) {
    fprintf(stderr, "chip: no memory below 4 GB for the arena\n");
    abort();
  }
  g_map = static_cast<uint8_t*>(p);
}

uint32_t at(uint32_t offset) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(g_map) + offset); }

// Opens the first usable bytes of a window and closes the rest. Both sizes must be whole pages,
// since mprotect needs a page-aligned start for the second part.
void setAccess(uint32_t offset, uint32_t bytes, uint32_t usable) {
  if (usable) mprotect(g_map + offset, usable, PROT_READ | PROT_WRITE);
  if (usable < bytes) mprotect(g_map + offset + usable, bytes - usable, PROT_NONE);
}

void wipe(uint32_t offset, uint32_t bytes) {
  QX_UNPOISON(g_map + offset, bytes);
  // Dropping the pages of a private anonymous mapping makes them read as zero at the next access,
  // so a new configuration starts with blank memory without writing it all.
  madvise(g_map + offset, bytes, MADV_DONTNEED);
}

void* providerAlloc(void*, size_t bytes, size_t align) {
  if (bytes > 0xFFFFFFFFu || align > 0x10000) return nullptr;
  uint32_t a = chipPoolAlloc(static_cast<uint32_t>(bytes), static_cast<uint32_t>(align ? align : 16));
  return a ? reinterpret_cast<void*>(static_cast<uintptr_t>(a)) : nullptr;
}
void providerRelease(void*, void* p) { chipPoolFree(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p))); }

// The sum is made in 64 bits: 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass as a low
// address. A window of size 0 holds nothing.
bool inside(uint32_t addr, uint64_t bytes, uint32_t base, uint32_t size) {
  return size && addr >= base && uint64_t(addr) + bytes <= uint64_t(base) + size;
}

}  // namespace

ChipArena g_arenaLayout{};

void arenaConfigure(const ChipConfig& cfg) {
  mapOnce();
  // Cut to the window's maximum and rounded down to whole 4096-byte pages: 5000 bytes become 4096.
  uint32_t vid = std::min(cfg.vidMemBytes, kVidMemMax) & ~0xFFFu;
  uint32_t agp = std::min(cfg.agpBytes, kAgpMax) & ~0xFFFu;
  wipe(kVidMemAt, kVidMemMax);
  wipe(kAgpAt, kAgpMax);
  wipe(kDriverAt, kDriverBytes);
  wipe(kPoolAt, kPoolBytes);
  setAccess(kVidMemAt, kVidMemMax, vid);
  setAccess(kAgpAt, kAgpMax, agp);
  setAccess(kDriverAt, kDriverBytes, kDriverBytes);
  setAccess(kPoolAt, kPoolBytes, kPoolBytes);
  g_arena.channelBase = at(kChannelsAt);
  g_arena.registerBase = at(kRegistersAt);
  g_arena.registerBytes = kChipRegisterBytes;
  g_arena.vidMemBase = at(kVidMemAt);
  g_arena.vidMemBytes = vid;
  g_arena.agpBase = agp ? at(kAgpAt) : 0;
  g_arena.agpBytes = agp;
  g_arena.driverBase = at(kDriverAt);
  g_arena.driverBytes = kDriverBytes;
  g_arena.poolBase = at(kPoolAt);
  g_arena.poolBytes = kPoolBytes;
  // Blocks handed out under the earlier configuration are forgotten here, so their addresses must
  // not be used or freed afterwards.
  g_pool = Pool{};
  g_pool.freeList[g_arena.poolBase] = kPoolBytes;
  QX_POISON(g_map + kPoolAt, kPoolBytes);
  win32ResetSystem();
  Win32MemoryProvider prov;
  prov.alloc = providerAlloc;
  prov.release = providerRelease;
  // The pool has to be set up before this, because the provider's allocations come from
  // chipPoolAlloc.
  win32SetMemoryProvider(&prov);
}

// The whole range must lie in one of the four windows. Channels and registers are left out, as
// they have no plain memory behind them.
bool inPlainMemory(uint32_t addr, uint64_t bytes) {
  const ChipArena& a = g_arena;
  return inside(addr, bytes, a.vidMemBase, a.vidMemBytes) || inside(addr, bytes, a.agpBase, a.agpBytes) ||
         inside(addr, bytes, a.driverBase, a.driverBytes) || inside(addr, bytes, a.poolBase, a.poolBytes);
}

}  // namespace chipsim

using namespace chipsim;

const ChipArena& chipArena() { return g_arena; }

bool chipInArena(uint32_t addr, uint32_t bytes) { return inPlainMemory(addr, bytes); }

bool chipInVidMem(uint32_t addr, uint32_t bytes) {
  return inside(addr, bytes, g_arena.vidMemBase, g_arena.vidMemBytes);
}

void* chipPtr(uint32_t addr, uint32_t bytes) {
  // A size of 0 is checked as one byte, so the address just past a window's end is refused.
  if (!inPlainMemory(addr, bytes ? bytes : 1)) {
    char text[80];
    snprintf(text, sizeof text, "address 0x%08x (+%u) is not arena memory", addr, bytes);
    fault(ChipFaultKind::OutsideArena, nullptr, 0, 0, addr, text);
    return nullptr;
  }
  return reinterpret_cast<void*>(static_cast<uintptr_t>(addr));
}

uint32_t chipAddr(const void* p, size_t bytes) {
  uintptr_t v = reinterpret_cast<uintptr_t>(p);
  // The width test has to come first: the cast below would cut a 64-bit pointer down to an address
  // that might lie in the arena.
  if (v > 0xFFFFFFFFu || bytes > 0xFFFFFFFFu ||
      !inPlainMemory(static_cast<uint32_t>(v), bytes ? bytes : 1)) {
    char text[80];
    snprintf(text, sizeof text, "pointer %p is not arena memory", p);
    fault(ChipFaultKind::OutsideArena, nullptr, 0, 0, static_cast<uint32_t>(v), text);
    return 0;
  }
  return static_cast<uint32_t>(v);
}

// First fit from the lowest address. Returns 0 for an empty request, an alignment that is no power
// of two, or when no free part is large enough.
uint32_t chipPoolAlloc(uint32_t bytes, uint32_t align) {
  if (!g_map || bytes == 0) return 0;
  if (align < 16) align = 16;
  if (align & (align - 1)) return 0;
  // Sizes are rounded up to 16, so 17 bytes take 32. This also keeps block borders on the 8-byte
  // granules AddressSanitizer marks.
  uint64_t need = (uint64_t(bytes) + 15) & ~uint64_t(15);
  for (auto it = g_pool.freeList.begin(); it != g_pool.freeList.end(); ++it) {
    uint32_t start = it->first, len = it->second;
    uint64_t aligned = (uint64_t(start) + align - 1) & ~uint64_t(align - 1);
    if (aligned + need > uint64_t(start) + len) continue;
    g_pool.freeList.erase(it);
    // The piece skipped for alignment stays free: a part at 0x1010 with alignment 0x100 gives a
    // block at 0x1100 and leaves 0xF0 bytes in front.
    if (aligned > start) g_pool.freeList[start] = static_cast<uint32_t>(aligned - start);
    uint64_t end = aligned + need;
    if (end < uint64_t(start) + len) g_pool.freeList[static_cast<uint32_t>(end)] = static_cast<uint32_t>(start + len - end);
    uint32_t a = static_cast<uint32_t>(aligned);
    g_pool.used[a] = static_cast<uint32_t>(need);
    g_pool.inUse += static_cast<uint32_t>(need);
    QX_UNPOISON(reinterpret_cast<void*>(uintptr_t(a)), need);
    return a;
  }
  return 0;
}

void chipPoolFree(uint32_t addr) {
  auto it = g_pool.used.find(addr);
  if (it == g_pool.used.end()) {
    char text[64];
    snprintf(text, sizeof text, "free of 0x%08x, not a pool block", addr);
    fault(ChipFaultKind::OutsideArena, nullptr, 0, 0, addr, text);
    return;
  }
  uint32_t len = it->second;
  g_pool.used.erase(it);
  g_pool.inUse -= len;
  QX_POISON(reinterpret_cast<void*>(uintptr_t(addr)), len);
  // The freed block is in neither map now, so this finds the first free part behind it, which is
  // merged when it begins exactly at the block's end.
  auto next = g_pool.freeList.lower_bound(addr);
  if (next != g_pool.freeList.end() && addr + len == next->first) {
    len += next->second;
    g_pool.freeList.erase(next);
  }
  auto prev = g_pool.freeList.lower_bound(addr);
  if (prev != g_pool.freeList.begin()) {
    --prev;
    // A part ending at addr grows in place and needs no new entry. Freeing 0x40 bytes at 0x1100
    // between free parts at 0x1000 and 0x1140 thus leaves a single part at 0x1000.
    if (prev->first + prev->second == addr) {
      prev->second += len;
      return;
    }
  }
  g_pool.freeList[addr] = len;
}

// Counts the rounded block sizes; pieces skipped for alignment are not included.
uint32_t chipPoolInUse() { return g_pool.inUse; }
