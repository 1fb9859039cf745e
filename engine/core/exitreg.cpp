/*
 * Keeps a fixed table of clean-up functions and runs them at shut-down. A module takes an id,
 * fills the shared pending record and registers, which copies the record into the first inactive
 * slot. Shut-down runs the slots in table order, one priority after the other, and frees the
 * memory groups last, so handlers still find their blocks.
 */
#include "engine/core/engine.h"
#include "engine/core/mem.h"

uint32_t engineLastError = 0;
ExitHandlerRecord exitPendingRecord = {nullptr, nullptr, 0};

namespace {
struct ExitRegistry {
  int32_t open = 0;
  uint16_t ids[EXIT_SLOTS] = {};
  int16_t nextIdIndex = 0;
  const char* name[EXIT_SLOTS] = {};
  ExitHandlerId id[EXIT_SLOTS] = {};
  int32_t active[EXIT_SLOTS] = {};
  int32_t priority[EXIT_SLOTS] = {};
  int32_t argument[EXIT_SLOTS] = {};
  ExitHandlerFn function[EXIT_SLOTS] = {};
};
ExitRegistry g_reg;

void runPass(int32_t priority) {
  for (int i = 0; i < EXIT_SLOTS; ++i) {
    if (g_reg.active[i] && g_reg.priority[i] == priority) {
      // Cleared before the call, so a handler reached twice runs once.
      g_reg.active[i] = 0;
      if (g_reg.function[i]) g_reg.function[i](g_reg.argument[i]);
    }
  }
}
}  // namespace

int exitRegistryInit() {
  if (g_reg.open) return 1;
  for (int i = 0; i < EXIT_SLOTS; ++i) {
    g_reg.active[i] = 0;
    g_reg.ids[i] = static_cast<uint16_t>(i + 1);
  }
  g_reg.open = 1;
  g_reg.nextIdIndex = 0;
  return 1;
}

ExitHandlerId exitNextId() {
  // Stops at index 199, so ids 1 to 199 are handed out, each once per initialisation.
  if (!g_reg.open || g_reg.nextIdIndex + 1 >= EXIT_SLOTS) return -1;
  return g_reg.ids[g_reg.nextIdIndex++];
}

int exitRegister(ExitHandlerId id) {
  if (!g_reg.open) return 0;
  for (int i = 0; i < EXIT_SLOTS; ++i) {
    if (!g_reg.active[i]) {
      g_reg.name[i] = exitPendingRecord.name;
      g_reg.function[i] = exitPendingRecord.function;
      g_reg.argument[i] = exitPendingRecord.argument;
      g_reg.id[i] = id;
      g_reg.active[i] = 1;
      // Overwrites any earlier priority of the slot, so exitSetPriority has to follow
      // registration.
      g_reg.priority[i] = EXIT_PRIORITY_FIRST;
      return i;
    }
  }
  return -1;
}

int exitUnregister(ExitHandlerId id) {
  if (!g_reg.open) return 0;
  for (int i = 0; i < EXIT_SLOTS; ++i)
    if (g_reg.active[i] && g_reg.id[i] == id) g_reg.active[i] = 0;
  return 1;
}

void exitSetPriority(int slot, int32_t priority) {
  if (slot >= 0 && slot < EXIT_SLOTS) g_reg.priority[slot] = priority;
}

int exitRunAll() {
  if (!g_reg.open) return 1;
  // Closed before the handlers run: one that unregisters itself gets 0, and a nested exitRunAll
  // returns at once.
  g_reg.open = 0;
  runPass(EXIT_PRIORITY_FIRST);
  runPass(EXIT_PRIORITY_SECOND);
  return 1;
}

int engineExit() {
  exitRunAll();
  memFreeAll();
  return 1;
}
