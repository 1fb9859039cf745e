// Engine shut-down, the exit-handler registry and the engine-wide error variable (start-up, which
// starts the modules above the core, is engine/startup/startup.h).
// Results follow the engine's convention: 1 for success, 0 or a module error number otherwise.
#pragma once
#include <cstdint>

// Shut-down: every registered exit handler (two priority passes), then every memory group.
int engineExit();

// The most recent engine error number; written only on failure, never reset.
extern uint32_t engineLastError;

// Error numbers of the engine's modules.
enum : uint32_t {
  ERR_FONT_FIRST = 1000, ERR_FONT_LAST = 1060,
  ERR_FILE_FIRST = 2000, ERR_FILE_LAST = 2060,
  ERR_NET_FIRST = 3000, ERR_NET_LAST = 3250,
  ERR_JOY_FIRST = 5000, ERR_JOY_LAST = 5020,
};

// ---- Exit-handler registry ----
using ExitHandlerId = int32_t;            // 1..199, -1 = none
using ExitHandlerFn = void (*)(int32_t);  // the clean-up function and its argument

struct ExitHandlerRecord {
  const char* name;
  ExitHandlerFn function;
  int32_t argument;
};

constexpr int EXIT_SLOTS = 200;
constexpr int32_t EXIT_PRIORITY_FIRST = 0x10000;
constexpr int32_t EXIT_PRIORITY_SECOND = 0x20000;

// Filled by a module just before it calls exitRegister (shared: register at once).
extern ExitHandlerRecord exitPendingRecord;

int exitRegistryInit();
ExitHandlerId exitNextId();
int exitRegister(ExitHandlerId id);   // slot number, 0 when closed, -1 when every slot is active
int exitUnregister(ExitHandlerId id);  // 1, or 0 when closed
int exitRunAll();
// The first-pass priority is what exitRegister writes; this sets a slot's priority (tests and any
// module that needs to run after the others).
void exitSetPriority(int slot, int32_t priority);
