// DirectDraw's heaps: first fit over a sorted list of used blocks, starts 1024-aligned.
#include <algorithm>
#include <map>

#include "platform/ddhal/ddraw.h"

// Hands out and takes back address ranges in two heaps per DirectDraw object without touching the
// memory itself. The state hangs off lpDD->lpHeaps, is made on first use and lasts until
// ddHeapsRelease. A heap must be set before it serves allocations, and setting or removing it
// forgets its blocks. The exhaustion switch and the fault list are shared by all objects.
struct DdHeapSet {
  struct Heap {
    bool present = false;
    FLATPTR start = 0, end = 0;       // [start, end)
    std::map<FLATPTR, FLATPTR> used;  // address -> bytes
  } heap[2];
};

namespace {

bool g_exhausted = false;
std::vector<std::string> g_faults;

constexpr FLATPTR kAlign = 1024;

DdHeapSet::Heap* heapOf(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap) {
  if (!lpDD || heap < 0 || heap > 1) return nullptr;
  if (!lpDD->lpHeaps) lpDD->lpHeaps = new DdHeapSet;
  return &lpDD->lpHeaps->heap[heap];
}

}  // namespace

FLATPTR DDHAL32_VidMemAlloc(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, DWORD dwWidth, DWORD dwHeight) {
  DdHeapSet::Heap* h = heapOf(lpDD, heap);
  if (!h || !h->present || g_exhausted) return 0;
  uint64_t bytes = static_cast<uint64_t>(dwWidth) * dwHeight;
  if (bytes == 0 || bytes > h->end - h->start) return 0;
  FLATPTR at = (h->start + kAlign - 1) / kAlign * kAlign;
  // The map runs in address order, so the scan stops at the first gap that fits. In a heap from
  // 1024 with 1500 bytes used at 1024 and a block at 5120, a request for 2048 bytes moves to 3072
  // and ends just at 5120.
  for (auto& [addr, len] : h->used) {
    if (addr >= at + bytes) break;
    at = std::max(at, (addr + len + kAlign - 1) / kAlign * kAlign);
  }
  if (at + bytes > h->end) return 0;
  h->used[at] = static_cast<FLATPTR>(bytes);
  return at;
}

void DDHAL32_VidMemFree(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, FLATPTR fpMem) {
  DdHeapSet::Heap* h = heapOf(lpDD, heap);
  auto it = h ? h->used.find(fpMem) : decltype(h->used.end()){};
  // A second free of the same block lands here too; the heap stays unchanged.
  if (!h || it == h->used.end()) {
    char text[96];
    snprintf(text, sizeof text, "VidMemFree of heap %d: 0x%llx was not handed out", heap,
             static_cast<unsigned long long>(fpMem));
    g_faults.push_back(text);
    return;
  }
  h->used.erase(it);
}

void ddHeapSet(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, FLATPTR start, FLATPTR end) {
  DdHeapSet::Heap* h = heapOf(lpDD, heap);
  if (!h) return;
  *h = {};
  if (end <= start) return;
  h->present = true;
  h->start = start;
  h->end = end;
}

void ddHeapRemove(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap) {
  if (DdHeapSet::Heap* h = heapOf(lpDD, heap)) *h = {};
}

void ddHeapsRelease(DDRAWI_DIRECTDRAW_GBL* lpDD) {
  if (!lpDD) return;
  delete lpDD->lpHeaps;
  lpDD->lpHeaps = nullptr;
}

DWORD ddHeapFreeBytes(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap) {
  DdHeapSet::Heap* h = heapOf(lpDD, heap);
  if (!h || !h->present) return 0;
  FLATPTR used = 0;
  for (auto& u : h->used) used += u.second;
  // Gaps left by the alignment count as free, so a request of this size can still fail.
  return static_cast<DWORD>(h->end - h->start - used);
}

int ddHeapAllocations(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap) {
  DdHeapSet::Heap* h = heapOf(lpDD, heap);
  return h ? static_cast<int>(h->used.size()) : 0;
}

void ddHeapExhaust(bool on) { g_exhausted = on; }
const std::vector<std::string>& ddhalFaults() { return g_faults; }
void ddhalClearFaults() { g_faults.clear(); }
