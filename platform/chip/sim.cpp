// Placeholder bodies: the simulator follows.
#include "platform/chip/chip.h"

namespace {
ChipConfig g_cfg;
ChipArena g_arena{};
ChipDisplayMode g_mode;
std::vector<ChipStoreRecord> g_stores;
std::vector<ChipAccessRecord> g_accesses;
std::vector<ChipFault> g_faults;
}  // namespace

void chipConfigure(const ChipConfig& cfg) { g_cfg = cfg; }
const ChipConfig& chipConfig() { return g_cfg; }
const ChipArena& chipArena() { return g_arena; }
void* chipPtr(uint32_t, uint32_t) { return nullptr; }
uint32_t chipAddr(const void*, size_t) { return 0; }
bool chipInArena(uint32_t, uint32_t) { return false; }
bool chipInVidMem(uint32_t, uint32_t) { return false; }
uint32_t chipPoolAlloc(uint32_t, uint32_t) { return 0; }
void chipPoolFree(uint32_t) {}
uint32_t chipPoolInUse() { return 0; }
void chipStore32(uint32_t, uint32_t) {}
void chipStore16(uint32_t, uint16_t) {}
void chipStore8(uint32_t, uint8_t) {}
uint32_t chipLoad32(uint32_t) { return 0; }
uint16_t chipLoad16(uint32_t) { return 0; }
uint8_t chipLoad8(uint32_t) { return 0; }
void chipRun() {}
void chipSetStall(bool) {}
void chipRefuseNextDma() {}
void chipSetEntryCost(uint32_t) {}
void chipSetPixelCost(uint32_t) {}
void chipSetDisplayMode(const ChipDisplayMode& m) { g_mode = m; }
const ChipDisplayMode& chipDisplayMode() { return g_mode; }
void chipSetRefresh(uint32_t) {}
uint32_t chipRefresh() { return 60; }
void chipSetPalette(uint32_t, uint32_t, const uint32_t*) {}
uint32_t chipPaletteEntry(uint32_t) { return 0; }
uint32_t chipPixelClockKhz() { return 0; }
uint32_t chipScanLine() { return 0; }
bool chipInBlank() { return false; }
uint64_t chipBlankCount() { return 0; }
bool chipScanOut(std::vector<uint32_t>*, uint32_t*, uint32_t*) { return false; }
bool chipWriteScanOutPng(const char*) { return false; }
const std::vector<ChipStoreRecord>& chipStores() { return g_stores; }
uint64_t chipStoreCount() { return 0; }
const std::vector<ChipAccessRecord>& chipAccesses() { return g_accesses; }
const std::vector<ChipFault>& chipFaults() { return g_faults; }
std::string chipFaultText() { return {}; }
void chipClearRecords() {}
bool chipChannelOpen(uint32_t) { return false; }
bool chipObjectExists(uint32_t, uint32_t) { return false; }
uint32_t chipObjectClass(uint32_t, uint32_t) { return 0; }
uint32_t chipObjectMethod(uint32_t, uint32_t, uint32_t) { return 0; }
std::vector<uint32_t> chipObjectHandles(uint32_t) { return {}; }
uint32_t chipBoundHandle(uint32_t, uint32_t) { return 0; }
uint32_t chipFifoCount(uint32_t) { return 0; }
uint64_t chipPixelsWritten() { return 0; }
void chipWipeObjects() {}
void chipScheduleWrite8(uint32_t, uint8_t, uint64_t) {}
