// Handle tables: growable arrays of fixed-size records in one private heap, addressed by 1-based
// handles that Direct3D keeps as context and texture handles.
#pragma once
#include <cstdint>

#include "driver/common/device.h"

struct HandleTable {
  uint8_t* records;
  uint32_t* inUse;
  uint32_t recordSize;  // rounded up to a multiple of 8
  uint32_t growth;      // 0 = never grows
  uint32_t capacity;
  uint32_t valid;
};

using HandleEnumCallback = uint32_t (*)(void* record, uint32_t handle, uintptr_t user);

uint32_t HandleTablesInit();
uint32_t HandleTablesShutdown();
uint32_t HandleTableCreate(uint32_t capacity, uint32_t recordSize, uint32_t growth, uint32_t* id);
uint32_t HandleTableDestroy(uint32_t id);
uint32_t HandleAlloc(uint32_t id, uint32_t* handle);
void* HandleLookup(uint32_t id, uint32_t handle);
uint32_t HandleFree(uint32_t id, uint32_t handle);
// Callback result 1 counts the record, 2 passes over it, anything else ends the walk.
uint32_t HandleEnumerate(uint32_t id, HandleEnumCallback callback, uintptr_t user);

// The three tables' ids (0 = not created).
extern uint32_t contextTableId;
extern uint32_t textureTableId;
extern uint32_t agpTableId;

// Through the device record's one-entry caches; a failed lookup is cached as null.
void* LookupContext(uint32_t handle);
void* LookupTexture(uint32_t handle);
void ClearLookupCache();

// Test view of the module state.
uint32_t handleDescriptorCount();
HANDLE handleHeap();
