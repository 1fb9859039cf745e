// Process, memory and device-context services of the window-system stand-in.
#include "platform/win32/system.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

// One piece of memory plus the provider that made it. It has no destructor, so dropping a Block
// frees nothing; giveBack must be called on it. A null from.release marks memory from the C heap.
struct Block {
  void* p = nullptr;
  size_t bytes = 0;
  Win32MemoryProvider from;  // where it came from (released there)
};

// The address of this record is the HGLOBAL handle, not the address of the data; callers reach the
// data through GlobalLock. SysState holds the records by unique_ptr, so handles stay valid while
// the list grows.
struct GlobalMem {
  Block block;
  int locks = 0;
};

// A private heap: one or more blocks; allocations are carved out first fit.
struct Heap {
  struct Chunk {
    Block block;
    // Sorted by offset, which carve relies on to find gaps in a single pass.
    std::map<size_t, size_t> used;  // offset -> bytes
  };
  std::vector<Chunk> chunks;
  size_t maximum = 0;  // 0 = growable
  bool zeroAll = false;
};

// A planned failure: let `skip` calls through, then fail `count` of them. With skip 2 and count 1,
// the first two calls succeed, the third fails and the fourth succeeds again.
struct FailRule {
  int skip = 0;
  int count = 0;
};

struct SysState {
  Win32MemoryProvider provider;
  bool haveProvider = false;
  Win32EscapeHandler escape;
  std::vector<Win32CallRecord> calls;
  std::map<Win32Call, FailRule> fails;
  std::vector<std::unique_ptr<GlobalMem>> globals;
  std::vector<std::unique_ptr<Heap>> heaps;
  int dcs = 0;
  DWORD priority = NORMAL_PRIORITY_CLASS;
  ~SysState();
};

// Declared ahead of its definition because the destructor below needs it.
void giveBack(const Block& b);

// At exit the C heap's blocks go back; a provider's may be gone already.
SysState::~SysState() {
  for (auto& g : globals)
    if (!g->block.from.release) giveBack(g->block);
  for (auto& h : heaps)
    for (auto& c : h->chunks)
      if (!c.block.from.release) giveBack(c.block);
}

// Built on first use, so other static objects can call these services during start-up whatever the
// initialization order.
SysState& sys() {
  static SysState s;
  return s;
}

// Only the addresses of these two matter: they serve as the process handle and the screen's device
// context, and are compared but not read.
char g_process, g_screenDc;
constexpr size_t kMaxCalls = 1u << 20;

// Asking uses the rule up, so each call should ask once. Where callers place the question in a
// condition matters: tests to its left can reject a call without spending the rule.
bool shouldFail(Win32Call c) {
  auto it = sys().fails.find(c);
  if (it == sys().fails.end()) return false;
  FailRule& r = it->second;
  if (r.skip > 0) {
    --r.skip;
    return false;
  }
  if (r.count > 0) {
    --r.count;
    return true;
  }
  return false;
}

// Hands the result back so that a function can log and return in one statement. Once kMaxCalls
// records are held, further calls go unlogged but still return their result.
uint64_t record(Win32Call c, uint64_t a, uint64_t b, uint64_t cc, uint64_t result) {
  auto& v = sys().calls;
  if (v.size() < kMaxCalls) v.push_back({c, a, b, cc, result});
  return result;
}
uint64_t ptrBits(const void* p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }

Block obtain(size_t bytes, size_t align) {
  Block b;
  // The requested size is kept, not the rounded one, so carve and HeapFree measure against what
  // was asked for.
  b.bytes = bytes;
  if (sys().haveProvider) {
    // The provider is copied into the block, so a later win32SetMemoryProvider doesn't change
    // where this block is released.
    b.from = sys().provider;
    b.p = b.from.alloc(b.from.ctx, bytes ? bytes : 1, align);
  } else {
    // aligned_alloc wants a size that is a multiple of the alignment: 100 bytes at 64 become 128.
    // A request for zero bytes counts as one, so it still gets a block of its own.
    size_t n = (std::max<size_t>(bytes, 1) + align - 1) / align * align;
    b.p = std::aligned_alloc(align, n);
  }
  return b;
}

void giveBack(const Block& b) {
  if (!b.p) return;
  if (b.from.release)
    b.from.release(b.from.ctx, b.p);
  else
    std::free(b.p);
}

// Compares addresses without reading through the handle, so an unknown or already freed handle
// simply gives null.
GlobalMem* findGlobal(HGLOBAL h) {
  for (auto& g : sys().globals)
    if (g.get() == h) return g.get();
  return nullptr;
}

Heap* findHeap(HANDLE h) {
  for (auto& hp : sys().heaps)
    if (hp.get() == h) return hp.get();
  return nullptr;
}

// First fit inside one chunk; 16-byte aligned offsets.
void* carve(Heap::Chunk& c, size_t bytes) {
  // Rounds up to 16 and makes an empty request take 16 bytes; otherwise two zero-byte allocations
  // would share an offset and one would overwrite the other's entry in `used`.
  size_t need = (std::max<size_t>(bytes, 1) + 15) & ~size_t(15);
  size_t at = 0;
  // `at` is the lowest offset still possible. With 0..32 and 64..80 in use, a request for 20 bytes
  // needs 32 and lands in the gap at 32; one for 40 needs 48, doesn't fit there and goes to 80.
  for (auto& [off, len] : c.used) {
    if (off >= at + need) break;
    at = std::max(at, (off + len + 15) & ~size_t(15));
  }
  if (at + need > c.block.bytes) return nullptr;
  c.used[at] = need;
  return static_cast<char*>(c.block.p) + at;
}

}  // namespace

HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(record(Win32Call::GetCurrentProcess, 0, 0, 0, ptrBits(&g_process)));
}

DWORD GetPriorityClass(HANDLE process) {
  // A wrong handle is turned away before shouldFail, so it doesn't use up a planned failure.
  DWORD r = (process == &g_process && !shouldFail(Win32Call::GetPriorityClass)) ? sys().priority : 0;
  return static_cast<DWORD>(record(Win32Call::GetPriorityClass, ptrBits(process), 0, 0, r));
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  bool known = priorityClass == NORMAL_PRIORITY_CLASS || priorityClass == IDLE_PRIORITY_CLASS ||
               priorityClass == HIGH_PRIORITY_CLASS || priorityClass == REALTIME_PRIORITY_CLASS;
  BOOL ok = process == &g_process && known && !shouldFail(Win32Call::SetPriorityClass);
  // Stored only on success; after a refusal GetPriorityClass keeps reporting the earlier class.
  if (ok) sys().priority = priorityClass;
  return static_cast<BOOL>(record(Win32Call::SetPriorityClass, ptrBits(process), priorityClass, 0, ok));
}

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  HGLOBAL h = nullptr;
  // Here shouldFail comes first, so even an oversized request uses up a planned failure. The limit
  // is 2 GB less one byte.
  if (!shouldFail(Win32Call::GlobalAlloc) && bytes <= 0x7FFFFFFF) {
    Block b = obtain(bytes, 16);
    if (b.p) {
      // Zeroed always: a block from the arena may hold an earlier user's bytes.
      std::memset(b.p, 0, bytes);
      auto g = std::make_unique<GlobalMem>();
      g->block = b;
      h = g.get();
      sys().globals.push_back(std::move(g));
    }
  }
  return reinterpret_cast<HGLOBAL>(record(Win32Call::GlobalAlloc, flags, bytes, 0, ptrBits(h)));
}

void* GlobalLock(HGLOBAL mem) {
  GlobalMem* g = findGlobal(mem);
  void* p = nullptr;
  if (g && !shouldFail(Win32Call::GlobalLock)) {
    ++g->locks;
    p = g->block.p;
  }
  return reinterpret_cast<void*>(record(Win32Call::GlobalLock, ptrBits(mem), 0, 0, ptrBits(p)));
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalMem* g = findGlobal(mem);
  BOOL r = 0;
  // Non-zero while locks remain. Zero means either that the last lock is gone or that the call
  // failed (unknown handle, not locked, planned failure).
  if (g && g->locks > 0 && !shouldFail(Win32Call::GlobalUnlock)) r = --g->locks > 0;
  return static_cast<BOOL>(record(Win32Call::GlobalUnlock, ptrBits(mem), 0, 0, r));
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  auto& v = sys().globals;
  auto it = std::find_if(v.begin(), v.end(), [&](auto& g) { return g.get() == mem; });
  // Starts out as the failure answer, the handle itself; only a completed release turns it into
  // null.
  HGLOBAL r = mem;
  if (it != v.end() && !shouldFail(Win32Call::GlobalFree)) {
    giveBack((*it)->block);
    v.erase(it);
    r = nullptr;
  }
  return reinterpret_cast<HGLOBAL>(record(Win32Call::GlobalFree, ptrBits(mem), 0, 0, ptrBits(r)));
}

HANDLE HeapCreate(DWORD options, SIZE_T initialBytes, SIZE_T maximumBytes) {
  HANDLE h = nullptr;
  if (!shouldFail(Win32Call::HeapCreate) && initialBytes <= 0x7FFFFFFF && maximumBytes <= 0x7FFFFFFF &&
      (maximumBytes == 0 || initialBytes <= maximumBytes)) {
    // A limited heap reserves its whole maximum at once, as it gets no second chunk later. A
    // growable one starts with at least 64 KB: an initial size of 0 gives 0x10000 bytes.
    size_t first = maximumBytes ? maximumBytes : std::max<size_t>(initialBytes, 0x10000);
    // With the chunk aligned to 64, the 16-byte offsets from carve yield addresses aligned to 16.
    Block b = obtain(first, 64);
    if (b.p) {
      auto hp = std::make_unique<Heap>();
      hp->maximum = maximumBytes;
      hp->chunks.push_back({b, {}});
      h = hp.get();
      sys().heaps.push_back(std::move(hp));
    }
  }
  return reinterpret_cast<HANDLE>(record(Win32Call::HeapCreate, options, initialBytes, maximumBytes, ptrBits(h)));
}

// Tries the chunks in order of creation, then adds one if the heap is growable. Adding a chunk
// moves only the bookkeeping, so earlier allocations keep their addresses.
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  Heap* hp = findHeap(heap);
  void* p = nullptr;
  if (hp && bytes <= 0x7FFFFFFF && !shouldFail(Win32Call::HeapAlloc)) {
    for (auto& c : hp->chunks)
      if ((p = carve(c, bytes))) break;
    if (!p && hp->maximum == 0) {
      // Rounded the same way as in carve, so the new chunk is sure to hold the request: 70001
      // bytes need 70016 and get a chunk of 70016.
      Block b = obtain(std::max<size_t>((bytes + 15) & ~size_t(15), 0x10000), 64);
      if (b.p) {
        hp->chunks.push_back({b, {}});
        p = carve(hp->chunks.back(), bytes);
      }
    }
    // Without the flag, the memory may still hold bytes of an allocation freed earlier.
    if (p && (flags & HEAP_ZERO_MEMORY)) std::memset(p, 0, bytes);
  }
  return reinterpret_cast<void*>(record(Win32Call::HeapAlloc, ptrBits(heap), flags, bytes, ptrBits(p)));
}

BOOL HeapFree(HANDLE heap, DWORD flags, void* mem) {
  Heap* hp = findHeap(heap);
  BOOL ok = 0;
  if (hp && mem && !shouldFail(Win32Call::HeapFree)) {
    for (auto& c : hp->chunks) {
      char* base = static_cast<char*>(c.block.p);
      char* m = static_cast<char*>(mem);
      if (m < base || m >= base + c.block.bytes) continue;
      // Only the exact start of an allocation is accepted; a pointer into its middle, or one freed
      // before, finds no entry and gives 0. The chunk itself stays with the heap until
      // HeapDestroy.
      auto it = c.used.find(static_cast<size_t>(m - base));
      if (it != c.used.end()) {
        c.used.erase(it);
        ok = 1;
      }
      break;
    }
  }
  return static_cast<BOOL>(record(Win32Call::HeapFree, ptrBits(heap), flags, ptrBits(mem), ok));
}

BOOL HeapDestroy(HANDLE heap) {
  auto& v = sys().heaps;
  auto it = std::find_if(v.begin(), v.end(), [&](auto& h) { return h.get() == heap; });
  BOOL ok = 0;
  if (it != v.end() && !shouldFail(Win32Call::HeapDestroy)) {
    // Whole chunks are released, so allocations still in use end with the heap and need no
    // HeapFree first.
    for (auto& c : (*it)->chunks) giveBack(c.block);
    v.erase(it);
    ok = 1;
  }
  return static_cast<BOOL>(record(Win32Call::HeapDestroy, ptrBits(heap), 0, 0, ok));
}

HDC GetDC(HWND hwnd) {
  HDC dc = nullptr;
  if (!hwnd && !shouldFail(Win32Call::GetDC)) {
    dc = &g_screenDc;
    // Each GetDC returns the same handle, so this count is what tells how many are held and lets
    // ReleaseDC refuse one too many.
    ++sys().dcs;
  }
  return reinterpret_cast<HDC>(record(Win32Call::GetDC, ptrBits(hwnd), 0, 0, ptrBits(dc)));
}

int ReleaseDC(HWND hwnd, HDC dc) {
  int r = 0;
  if (dc == &g_screenDc && sys().dcs > 0 && !shouldFail(Win32Call::ReleaseDC)) {
    --sys().dcs;
    r = 1;
  }
  return static_cast<int>(record(Win32Call::ReleaseDC, ptrBits(hwnd), ptrBits(dc), 0, r));
}

int ExtEscape(HDC dc, int escape, int inputBytes, const char* input, int outputBytes, char* output) {
  int r = 0;
  if (dc == &g_screenDc && sys().dcs > 0 && !shouldFail(Win32Call::ExtEscape) && sys().escape &&
      inputBytes >= 0 && outputBytes >= 0)
    r = sys().escape(escape, inputBytes, input, outputBytes, output);
  // Going through uint32_t keeps a negative answer from being sign-extended in the log; the cast
  // back to int restores it, so -1 is logged as 0xFFFFFFFF and returned as -1.
  return static_cast<int>(record(Win32Call::ExtEscape, ptrBits(dc), static_cast<uint32_t>(escape),
                                 static_cast<uint32_t>(inputBytes), static_cast<uint32_t>(r)));
}

BOOL DisableThreadLibraryCalls(HMODULE module) {
  BOOL ok = module != nullptr && !shouldFail(Win32Call::DisableThreadLibraryCalls);
  return static_cast<BOOL>(record(Win32Call::DisableThreadLibraryCalls, ptrBits(module), 0, 0, ok));
}

void win32SetMemoryProvider(const Win32MemoryProvider* provider) {
  // A provider lacking either function counts as none. Accepting one without release would make
  // giveBack take its blocks for C heap memory and pass them to free.
  if (provider && provider->alloc && provider->release) {
    sys().provider = *provider;
    sys().haveProvider = true;
  } else {
    sys().provider = {};
    sys().haveProvider = false;
  }
}

void win32SetEscapeHandler(Win32EscapeHandler handler) { sys().escape = std::move(handler); }

// A reference to the live log: later calls append to it and clearing empties it, so copy it to
// keep a snapshot.
const std::vector<Win32CallRecord>& win32SystemCalls() { return sys().calls; }
void win32ClearSystemCalls() { sys().calls.clear(); }

// Replaces an earlier rule for the same call, even one not yet used up; counts don't add up.
void win32FailCall(Win32Call call, int count, int skip) { sys().fails[call] = {skip, count}; }

const char* win32CallName(Win32Call call) {
  switch (call) {
    case Win32Call::GetCurrentProcess: return "GetCurrentProcess";
    case Win32Call::GetPriorityClass: return "GetPriorityClass";
    case Win32Call::SetPriorityClass: return "SetPriorityClass";
    case Win32Call::GlobalAlloc: return "GlobalAlloc";
    case Win32Call::GlobalLock: return "GlobalLock";
    case Win32Call::GlobalUnlock: return "GlobalUnlock";
    case Win32Call::GlobalFree: return "GlobalFree";
    case Win32Call::HeapCreate: return "HeapCreate";
    case Win32Call::HeapAlloc: return "HeapAlloc";
    case Win32Call::HeapFree: return "HeapFree";
    case Win32Call::HeapDestroy: return "HeapDestroy";
    case Win32Call::GetDC: return "GetDC";
    case Win32Call::ReleaseDC: return "ReleaseDC";
    case Win32Call::ExtEscape: return "ExtEscape";
    case Win32Call::DisableThreadLibraryCalls: return "DisableThreadLibraryCalls";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

int win32GlobalBlocks() { return static_cast<int>(sys().globals.size()); }
int win32HeapsAlive() { return static_cast<int>(sys().heaps.size()); }
int win32DcsHeld() { return sys().dcs; }
DWORD win32CurrentPriorityClass() { return sys().priority; }

void win32ResetSystem() {
  SysState& s = sys();
  // Blocks of a provider that has since been replaced (a reconfigured arena) are dropped, not
  // handed back: that memory is gone already.
  for (auto& g : s.globals)
    if (!g->block.from.release) giveBack(g->block);
  for (auto& h : s.heaps)
    for (auto& c : h->chunks)
      if (!c.block.from.release) giveBack(c.block);
  // Cleared after the loops, which still need the block records. From here on, old global and heap
  // handles are unknown to the lookups.
  s.globals.clear();
  s.heaps.clear();
  s.calls.clear();
  s.fails.clear();
  s.dcs = 0;
  s.priority = NORMAL_PRIORITY_CLASS;
}
