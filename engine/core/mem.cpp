/*
 * Hands out heap blocks and records each under a group, so that a group can be released as a
 * whole. A group is a tree of pages, tables and entries that grows as it fills: allocation takes
 * the first free entry, and freeing finds the entry by the block's address. A position kept per
 * group shortens the allocation scan and must be lowered when an earlier entry is freed.
 * Initialisation has to come first, since it creates the default group.
 */
#include "engine/core/mem.h"

#include <cstdlib>
#include <cstring>

namespace {
struct MemEntry {
  void* block;
  uint32_t size;  // 0 = free
};
struct MemTable {
  MemEntry entries[MEM_ENTRIES];
};
struct MemPage {
  MemTable* tables[MEM_TABLES];
};
struct MemGroup {
  char name[MEM_NAME_BYTES];
  MemPage* pages[MEM_PAGES];
  // Every entry before this position (page x 1024 + table x 16 + entry) is live, so the first-fit
  // scan starts here and gives the same block as a scan from the start.
  uint32_t firstMaybeFree;
};

MemGroup* g_groups[MEM_GROUPS] = {};

MemGroup* group(MemGroupId id) {
  if (id < 0 || id >= MEM_GROUPS) return nullptr;
  return g_groups[id];
}

MemTable* newTable() {
  auto* t = static_cast<MemTable*>(std::malloc(sizeof(MemTable)));
  // Zeroed sizes mark all entries of the new table as free.
  if (t) std::memset(t, 0, sizeof(MemTable));
  return t;
}

// A request of size 0 is tracked as one byte: a size of 0 would mark the entry free while the
// caller holds the block.
uint32_t trackedSize(uint32_t size) { return size ? size : 1; }

void* fillEntry(MemEntry& e, uint32_t size) {
  void* b = std::malloc(trackedSize(size));
  // The entry is written only after the allocation succeeds, so on failure it stays free for the
  // next request.
  if (!b) return nullptr;
  e.block = b;
  e.size = trackedSize(size);
  return b;
}
}  // namespace

int memInit() {
  for (auto& g : g_groups) g = nullptr;
  // With the array just emptied, this group lands at index 0, which is MEM_DEFAULT_GROUP.
  memCreateGroup("DEFAULT");
  return 1;
}

MemGroupId memCreateGroup(const char* name) {
  for (int i = 0; i < MEM_GROUPS; ++i) {
    if (g_groups[i]) continue;
    auto* g = static_cast<MemGroup*>(std::malloc(sizeof(MemGroup)));
    if (!g) return -1;
    std::memset(g, 0, sizeof(MemGroup));
    // Copies at most 63 characters into zeroed memory, so the name is always terminated.
    if (name) std::strncpy(g->name, name, MEM_NAME_BYTES - 1);
    g_groups[i] = g;
    return i;
  }
  return -1;
}

void* memAlloc(MemGroupId id, uint32_t size) {
  MemGroup* g = group(id);
  if (!g) return nullptr;
  constexpr uint32_t perPage = MEM_TABLES * MEM_ENTRIES;
  // Position 1045 is page 1, table 1, entry 5, so the scan begins at page 1.
  for (int p = static_cast<int>(g->firstMaybeFree / perPage); p < MEM_PAGES; ++p) {
    MemPage* page = g->pages[p];
    if (!page) {
      // Pages exist in order, so the first empty position follows the last full page.
      page = static_cast<MemPage*>(std::malloc(sizeof(MemPage)));
      if (!page) return nullptr;
      std::memset(page, 0, sizeof(MemPage));
      MemTable* t = newTable();
      if (!t) {
        std::free(page);
        return nullptr;
      }
      page->tables[0] = t;
      g->pages[p] = page;
      // Points at the entry about to be filled, not past it, so the position still holds if
      // fillEntry fails.
      g->firstMaybeFree = p * perPage;
      return fillEntry(t->entries[0], size);
    }
    uint32_t start = g->firstMaybeFree > p * perPage ? g->firstMaybeFree - p * perPage : 0;
    for (int t = static_cast<int>(start / MEM_ENTRIES); t < MEM_TABLES; ++t) {
      MemTable* table = page->tables[t];
      // Tables are created in order, so a missing one means that those before it on this page are
      // full.
      if (!table) {
        table = newTable();
        if (!table) return nullptr;
        page->tables[t] = table;
        g->firstMaybeFree = p * perPage + t * MEM_ENTRIES;
        return fillEntry(table->entries[0], size);
      }
      // Starts at entry 0 of the table even if the position lies further in; the entries before it
      // are live and are passed over.
      for (int e = 0; e < MEM_ENTRIES; ++e) {
        if (table->entries[e].size == 0) {
          g->firstMaybeFree = p * perPage + t * MEM_ENTRIES + e;
          return fillEntry(table->entries[e], size);
        }
      }
    }
  }
  // With the group full, the position is 65536 and the next request fails without a scan until
  // memFree lowers it.
  g->firstMaybeFree = MEM_PAGES * perPage;
  return nullptr;
}

void* memCalloc(MemGroupId id, uint32_t size) {
  void* b = memAlloc(id, size);
  if (b) std::memset(b, 0, trackedSize(size));
  return b;
}

namespace {
// Searches the whole group by address. Freed entries are skipped by their size of 0, and the
// position uses the same numbering as firstMaybeFree: page 1, table 1, entry 5 gives 1045.
MemEntry* findEntry(MemGroupId id, const void* block, uint32_t* position = nullptr) {
  MemGroup* g = group(id);
  if (!g || !block) return nullptr;
  for (int p = 0; p < MEM_PAGES; ++p) {
    MemPage* page = g->pages[p];
    if (!page) continue;
    for (int t = 0; t < MEM_TABLES; ++t) {
      MemTable* table = page->tables[t];
      if (!table) continue;
      for (int e = 0; e < MEM_ENTRIES; ++e) {
        if (table->entries[e].size != 0 && table->entries[e].block == block) {
          if (position) *position = (p * MEM_TABLES + t) * MEM_ENTRIES + e;
          return &table->entries[e];
        }
      }
    }
  }
  return nullptr;
}
}  // namespace

int memFree(MemGroupId id, void* block) {
  uint32_t position = 0;
  MemEntry* e = findEntry(id, block, &position);
  // A null block, or one this group does not hold, is refused before it reaches the heap.
  if (!e) return 0;
  // Keeps the rule that no free entry lies before the position; without this the freed entry would
  // not be found again.
  if (position < g_groups[id]->firstMaybeFree) g_groups[id]->firstMaybeFree = position;
  std::free(e->block);
  e->block = nullptr;
  e->size = 0;
  return 1;
}

// Releases blocks, tables, pages and finally the group itself, so the id is free for
// memCreateGroup to hand out again. A group that does not exist counts as released.
int memFreeGroup(MemGroupId id) {
  MemGroup* g = group(id);
  if (!g) return 1;
  for (MemPage*& page : g->pages) {
    if (!page) continue;
    for (MemTable*& table : page->tables) {
      if (!table) continue;
      for (auto& e : table->entries)
        if (e.size != 0) std::free(e.block);
      std::free(table);
      table = nullptr;
    }
    std::free(page);
    page = nullptr;
  }
  std::free(g);
  g_groups[id] = nullptr;
  return 1;
}

int memFreeAll() {
  for (int i = 0; i < MEM_GROUPS; ++i) memFreeGroup(i);
  return 1;
}

bool memGroupExists(MemGroupId id) { return group(id) != nullptr; }
const char* memGroupName(MemGroupId id) {
  MemGroup* g = group(id);
  return g ? g->name : nullptr;
}

uint32_t memLiveBlocks(MemGroupId id) {
  MemGroup* g = group(id);
  if (!g) return 0;
  uint32_t n = 0;
  for (MemPage* page : g->pages) {
    if (!page) continue;
    for (MemTable* table : page->tables) {
      if (!table) continue;
      for (auto& e : table->entries) n += e.size != 0;
    }
  }
  return n;
}

int memPageCount(MemGroupId id) {
  MemGroup* g = group(id);
  int n = 0;
  if (g)
    for (MemPage* p : g->pages) n += p != nullptr;
  return n;
}

int memTableCount(MemGroupId id, int page) {
  MemGroup* g = group(id);
  if (!g || page < 0 || page >= MEM_PAGES || !g->pages[page]) return 0;
  int n = 0;
  for (MemTable* t : g->pages[page]->tables) n += t != nullptr;
  return n;
}

// Gives the tracked size, so a block requested with size 0 reports 1.
uint32_t memBlockSize(MemGroupId id, const void* block) {
  MemEntry* e = findEntry(id, block);
  return e ? e->size : 0;
}
