/*
 * Hands out fixed-size records by number from growable tables that live in one private heap. Table
 * ids and handles are both array positions plus one, so 0 never names anything. HandleTablesInit
 * must succeed before a table can be created, and shutdown frees every table at once by destroying
 * the heap. Growing a table moves its records, so record pointers do not survive an allocation
 * that grows it. The device record remembers the last context and texture looked up, and that
 * memory is cleared whenever records move or vanish.
 */
#include "driver/d3d/handles.h"

#include <cstring>

#include "driver/common/chan.h"

uint32_t contextTableId = 0;
uint32_t textureTableId = 0;
uint32_t agpTableId = 0;

namespace {
HANDLE gHeap = nullptr;
HandleTable* gTables = nullptr;
uint32_t gTableCount = 0;

// Zeroed memory matters: new in-use marks read as free and new descriptors as not valid.
void* zalloc(size_t bytes) { return HeapAlloc(gHeap, HEAP_ZERO_MEMORY, bytes); }
void release(void* p) {
  if (p) HeapFree(gHeap, 0, p);
}

// The result points into gTables, so it goes stale when HandleTableCreate enlarges that array.
HandleTable* table(uint32_t id) {
  if (!gTables || id == 0 || id > gTableCount) return nullptr;
  HandleTable* t = &gTables[id - 1];
  return t->valid ? t : nullptr;
}
}  // namespace

void ClearLookupCache() {
  if (!gDevice) return;
  GlobalDeviceRecord& d = dev();
  d.cachedContextId = 0;
  d.cachedContext = nullptr;
  d.cachedTextureId = 0;
  d.cachedTexture = nullptr;
}

// May be called repeatedly: each step is skipped once done, and a failed one is tried again.
uint32_t HandleTablesInit() {
  if (!gHeap) {
    gHeap = HeapCreate(HEAP_SHARED, 8192, 0);
    if (!gHeap) return 0;
  }
  if (!gTables) {
    gTables = static_cast<HandleTable*>(zalloc(4 * sizeof(HandleTable)));
    if (!gTables) return 0;
    gTableCount = 4;
  }
  return 1;
}

uint32_t HandleTablesShutdown() {
  if (!gHeap) return 1;
  BOOL ok = HeapDestroy(gHeap);
  gHeap = nullptr;
  gTables = nullptr;
  gTableCount = 0;
  ClearLookupCache();
  return ok ? 1 : 0;
}

uint32_t HandleTableCreate(uint32_t capacity, uint32_t recordSize, uint32_t growth, uint32_t* id) {
  if (!gHeap || !gTables || !id) return 0;
  // Starts one past the end, which after the search means that no free descriptor was found.
  uint32_t slot = gTableCount;
  for (uint32_t i = 0; i < gTableCount; ++i)
    if (!gTables[i].valid) {
      slot = i;
      break;
    }
  if (slot == gTableCount) {
    auto* grown = static_cast<HandleTable*>(zalloc((gTableCount + 4) * sizeof(HandleTable)));
    if (!grown) return 0;
    std::memcpy(grown, gTables, gTableCount * sizeof(HandleTable));
    release(gTables);
    gTables = grown;
    gTableCount += 4;
  }
  // Rounds up to a multiple of 8, so 20 becomes 24 and each record starts 8-byte aligned.
  uint32_t size = (recordSize + 7) & ~7u;
  auto* records = static_cast<uint8_t*>(zalloc(size_t{capacity} * size));
  if (!records) return 0;
  auto* inUse = static_cast<uint32_t*>(zalloc(size_t{capacity} * 4));
  if (!inUse) {
    release(records);
    return 0;
  }
  gTables[slot] = HandleTable{records, inUse, size, growth, capacity, 1};
  *id = slot + 1;
  return 1;
}

uint32_t HandleTableDestroy(uint32_t id) {
  HandleTable* t = table(id);
  if (!t) return 0;
  release(t->inUse);
  release(t->records);
  *t = HandleTable{};
  ClearLookupCache();
  return 1;
}

// Gives out the lowest free handle. A reused record keeps its previous contents, so the caller
// must initialise it.
uint32_t HandleAlloc(uint32_t id, uint32_t* handle) {
  HandleTable* t = table(id);
  if (!t || !handle) return 0;
  for (uint32_t i = 0; i < t->capacity; ++i)
    if (!t->inUse[i]) {
      t->inUse[i] = 1;
      *handle = i + 1;
      return 1;
    }
  if (t->growth == 0) return 0;
  // Computed in 64 bits so that an overflow is seen rather than wrapped.
  uint64_t cap = uint64_t{t->capacity} + t->growth;
  if (cap > 0xFFFFFFFFu) return 0;
  // Both new arrays are obtained before the old ones are touched, so a failure leaves the table as
  // it was.
  auto* records = static_cast<uint8_t*>(zalloc(cap * t->recordSize));
  if (!records) return 0;
  auto* inUse = static_cast<uint32_t*>(zalloc(cap * 4));
  if (!inUse) {
    release(records);
    return 0;
  }
  std::memcpy(records, t->records, size_t{t->capacity} * t->recordSize);
  std::memcpy(inUse, t->inUse, size_t{t->capacity} * 4);
  release(t->records);
  release(t->inUse);
  // The first added entry is free by construction: growing from 16 returns handle 17.
  uint32_t first = t->capacity;
  t->records = records;
  t->inUse = inUse;
  t->capacity = static_cast<uint32_t>(cap);
  ClearLookupCache();  // the records have moved
  inUse[first] = 1;
  *handle = first + 1;
  return 1;
}

void* HandleLookup(uint32_t id, uint32_t handle) {
  HandleTable* t = table(id);
  if (!t || handle == 0 || handle > t->capacity || !t->inUse[handle - 1]) return nullptr;
  return t->records + size_t{handle - 1} * t->recordSize;
}

uint32_t HandleFree(uint32_t id, uint32_t handle) {
  HandleTable* t = table(id);
  if (!t || handle == 0 || handle > t->capacity || !t->inUse[handle - 1]) return 0;
  t->inUse[handle - 1] = 0;
  return 1;
}

// The callback returns 1 to count a record and 2 to pass over it; any other value ends the walk.
uint32_t HandleEnumerate(uint32_t id, HandleEnumCallback callback, uintptr_t user) {
  HandleTable* t = table(id);
  if (!t || !callback) return 0;
  uint32_t counted = 0;
  for (uint32_t i = 0; i < t->capacity; ++i) {
    if (!t->inUse[i]) continue;
    uint32_t r = callback(t->records + size_t{i} * t->recordSize, i + 1, user);
    if (r == 1)
      ++counted;
    else if (r != 2)
      break;
    // The callback may have grown the table; the walk continues in the current arrays.
  }
  return counted;
}

void* LookupContext(uint32_t handle) {
  GlobalDeviceRecord& d = dev();
  // Handle 0 skips the remembered entry, which uses 0 to mean empty.
  if (handle != d.cachedContextId || handle == 0) {
    d.cachedContextId = handle;
    d.cachedContext = HandleLookup(contextTableId, handle);
  }
  return d.cachedContext;
}

void* LookupTexture(uint32_t handle) {
  GlobalDeviceRecord& d = dev();
  if (handle != d.cachedTextureId || handle == 0) {
    d.cachedTextureId = handle;
    d.cachedTexture = HandleLookup(textureTableId, handle);
  }
  return d.cachedTexture;
}

// Counts descriptor slots, including those without a table.
uint32_t handleDescriptorCount() { return gTableCount; }
HANDLE handleHeap() { return gHeap; }
