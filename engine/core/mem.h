// Named memory groups: every long-lived block is taken from a group so that a whole purpose (a
// race, a file being written) is released in one call. 256 groups, 65536 live blocks each.
#pragma once
#include <cstddef>
#include <cstdint>

using MemGroupId = int32_t;  // 0..255, -1 = failure

constexpr int MEM_GROUPS = 256;
constexpr int MEM_PAGES = 64;
constexpr int MEM_TABLES = 64;
constexpr int MEM_ENTRIES = 16;
constexpr int MEM_NAME_BYTES = 64;
constexpr MemGroupId MEM_DEFAULT_GROUP = 0;

int memInit();
MemGroupId memCreateGroup(const char* name);
void* memAlloc(MemGroupId group, uint32_t size);
void* memCalloc(MemGroupId group, uint32_t size);
int memFree(MemGroupId group, void* block);
int memFreeGroup(MemGroupId group);
int memFreeAll();

// Inspection for tests and tools.
bool memGroupExists(MemGroupId group);
const char* memGroupName(MemGroupId group);  // null for a free entry
uint32_t memLiveBlocks(MemGroupId group);
int memPageCount(MemGroupId group);
int memTableCount(MemGroupId group, int page);
uint32_t memBlockSize(MemGroupId group, const void* block);  // 0 when the group does not hold it
