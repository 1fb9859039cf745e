// The VI3 chip stand-in: one memory arena below 4 GB that holds everything the chip sees as an
// address (video memory, AGP memory, the display driver's memory, global memory and private
// heaps), the command channels and the register window behind bus accessors, and a simulator
// that drains the channels' FIFOs on the clock every stand-in shares. Deterministic on the
// virtual clock; every store, register and value access and every fault is recorded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Configuration ----
struct ChipConfig {
  uint32_t vidMemBytes = 4u << 20;    // local video memory (at most 64 MB)
  uint32_t agpBytes = 32u << 20;      // AGP memory, 0 = none (at most 256 MB)
  uint32_t fifoEntries = 128;         // per channel, 32..128
  uint32_t entryCostNs = 100;         // time the chip takes per FIFO entry
  uint32_t pixelCostPs = 0;           // and per pixel it writes
  uint32_t refreshHz = 60;
  uint32_t blankLines = 45;           // lines of vertical blank after the visible ones
  bool recordStores = true;           // keep every store (at most 1 << 21 of them)
};

// Fresh chip: arena contents zeroed, no channels, no records, the given configuration.
// Registers the arena as win32's memory provider (global memory and private heaps).
void chipConfigure(const ChipConfig& cfg);
const ChipConfig& chipConfig();

// ---- Arena ----
// Fixed layout (addresses stay the same from run to run).
struct ChipArena {
  uint32_t channelBase;    // 8 channel windows of 8 x 0x2000 bytes (inaccessible memory)
  uint32_t registerBase;   // register window, registerBytes (inaccessible memory)
  uint32_t registerBytes;
  uint32_t vidMemBase;     // local video memory, cfg.vidMemBytes
  uint32_t vidMemBytes;
  uint32_t agpBase;        // AGP memory, cfg.agpBytes (0 = none)
  uint32_t agpBytes;
  uint32_t driverBase;     // the display driver's memory
  uint32_t driverBytes;
  uint32_t poolBase;       // global memory and private heaps
  uint32_t poolBytes;
};
const ChipArena& chipArena();
constexpr uint32_t kChipChannels = 8;
constexpr uint32_t kChipSubchannels = 8;
constexpr uint32_t kChipSubchannelBytes = 0x2000;
constexpr uint32_t kChipChannelBytes = kChipSubchannels * kChipSubchannelBytes;

// u32 <-> pointer. Both refuse (null / 0, and a recorded fault) anything outside the arena's
// plain memory: the channel and register windows are reached only through the accessors.
void* chipPtr(uint32_t addr, uint32_t bytes = 1);
uint32_t chipAddr(const void* p, size_t bytes = 1);
bool chipInArena(uint32_t addr, uint32_t bytes = 1);
bool chipInVidMem(uint32_t addr, uint32_t bytes = 1);
template <class T>
T* chipPtrAs(uint32_t addr) {
  return static_cast<T*>(chipPtr(addr, sizeof(T)));
}

// Blocks of the pool (what win32's GlobalAlloc and HeapCreate draw on). 0 when full.
uint32_t chipPoolAlloc(uint32_t bytes, uint32_t align = 16);
void chipPoolFree(uint32_t addr);
uint32_t chipPoolInUse();  // bytes handed out

// ---- Bus accessors ----
// Every store into a channel or the register window and every read of a notifier status,
// fifoFreeBytes or a register goes through these. Before each, the chip runs up to the shared
// clock: a load advances the clock by one read step, a store reads it without advancing.
// Plain arena memory may be read and written through them too (notifier status bytes).
void chipStore32(uint32_t addr, uint32_t value);
void chipStore16(uint32_t addr, uint16_t value);
void chipStore8(uint32_t addr, uint8_t value);
uint32_t chipLoad32(uint32_t addr);
uint16_t chipLoad16(uint32_t addr);
uint8_t chipLoad8(uint32_t addr);
// Runs the chip up to the clock without an access (the display's blank, flips, notifiers).
void chipRun();

// Register window offsets the simulator gives meaning to.
constexpr uint32_t kChipRegEngineStatus = 0x4006B0;  // bit 0: drawing engine busy
constexpr uint32_t kChipRegPushControl = 0x3220;     // write 1: start a push; bit 0x10: busy
constexpr uint32_t kChipRegPushLength = 0x3224;      // bytes to fetch
constexpr uint32_t kChipRegPushAddress = 0x3228;     // where from; reads the texture DMA base
constexpr uint32_t kChipRegPushArmed = 0x3204;       // 1 except after a set-up until subch. 7
constexpr uint32_t kChipRegisterBytes = 0x1000000;
// The selector word the display driver gives its DMA contexts (video and notifier memory only).
constexpr uint32_t kChipDisplaySelector = 0x0187;

// ---- Switches ----
void chipSetStall(bool stalled);        // the FIFOs stop draining
void chipRefuseNextDma();                // the next DMA context load is refused
// DMA contexts of more than `bytes` are refused with `code` in the notifier's error byte (byte
// 14); 0 lifts the ceiling.
void chipSetDmaCeiling(uint64_t bytes, uint8_t code = 6);
void chipSetEntryCost(uint32_t ns);
void chipSetPixelCost(uint32_t ps);

// ---- Display (the card's scan-out) ----
// The display driver's own mode, shown until a primary flip set is committed.
struct ChipDisplayMode {
  uint32_t width = 640, height = 480, bpp = 16;
  uint32_t pitch = 1280;
  uint32_t offset = 0;  // from the start of video memory
};
void chipSetDisplayMode(const ChipDisplayMode& mode);  // also forgets committed flip sets
const ChipDisplayMode& chipDisplayMode();
void chipSetRefresh(uint32_t hz);
uint32_t chipRefresh();
void chipSetPalette(uint32_t first, uint32_t count, const uint32_t* rgb);  // 0xRRGGBB entries
uint32_t chipPaletteEntry(uint32_t i);
// The mode's pixel clock in kHz (its total lines and columns at the refresh rate).
uint32_t chipPixelClockKhz();
// Display timing at the current clock (not advanced).
uint32_t chipScanLine();
bool chipInBlank();
uint64_t chipBlankCount();  // vertical blanks begun since chipConfigure
// What the display shows now, 0xRRGGBB per pixel, following the display's links (display <-
// window <- primary flip object, through the colour map at 8 bits). False when the links do not
// lead to a picture (then the display driver's own mode is shown when no set was committed).
bool chipScanOut(std::vector<uint32_t>* rgb, uint32_t* width, uint32_t* height);
bool chipWriteScanOutPng(const char* path);

// ---- Recorder ----
struct ChipStoreRecord {
  uint8_t channel;
  uint8_t subchannel;
  uint32_t handle;  // bound in the subchannel when the store was made (or the class number)
  uint32_t method;
  uint32_t value;
};
enum class ChipAccessKind { RegisterRead, RegisterWrite, ValueRead, ValueWrite, DmaRefused };
struct ChipAccessRecord {
  ChipAccessKind kind;
  uint32_t what;   // register offset or value number (handle for a refused DMA context)
  uint32_t value;
};
enum class ChipFaultKind {
  FifoOverflow,
  UnknownHandle,
  DuplicateHandle,
  UnknownClass,
  OutsideContext,
  MissingLink,
  OutsideArena,
  BadAccess,  // a store to a read-only word, a load of a write-only one, a closed channel
};
struct ChipFault {
  ChipFaultKind kind;
  uint32_t channel, subchannel, handle, method, value;
  std::string text;
};
const std::vector<ChipStoreRecord>& chipStores();
uint64_t chipStoreCount();  // all stores, also those past the record's limit
const std::vector<ChipAccessRecord>& chipAccesses();
const std::vector<ChipFault>& chipFaults();
std::string chipFaultText();  // every fault, one line each (for test messages)
void chipClearRecords();

// ---- Inspection (tests and hosts) ----
// Channels are named by their window base (what ZephapiOpenChannel returned).
bool chipChannelOpen(uint32_t channel);
bool chipObjectExists(uint32_t channel, uint32_t handle);
uint32_t chipObjectClass(uint32_t channel, uint32_t handle);  // 0 when none
uint32_t chipObjectMethod(uint32_t channel, uint32_t handle, uint32_t method);  // last value
std::vector<uint32_t> chipObjectHandles(uint32_t channel);    // in creation order
uint32_t chipBoundHandle(uint32_t channel, uint32_t subchannel);  // as executed
uint32_t chipFifoCount(uint32_t channel);                     // entries waiting
uint64_t chipPixelsWritten();
uint64_t chipTrianglesLaunched();  // by the 3D class, since chipConfigure
uint64_t chipCommandWords();       // methods executed, FIFO and push buffers alike
// The display driver's wipe of a mode set: every object of every channel but
// kChipResourceNotifierDma (numbers.h) deleted.
void chipWipeObjects();
// The video port's source: field n of the standard signal as UYVY, 720 x 240, pitch 1440 (bars,
// a moving box, the field number in blocks), and the VBI bytes of a line of that field.
constexpr uint32_t kChipFieldWidth = 720, kChipFieldHeight = 240;
constexpr uint64_t kChipFieldNs = 16683333;  // 59.94 fields a second
void chipVideoField(uint64_t n, std::vector<uint8_t>* uyvy);
uint8_t chipVbiByte(uint64_t n, uint32_t i);
uint64_t chipFieldsBegun();  // field boundaries passed since chipConfigure
// A write into plain memory that the chip makes at a later time (display driver's notifier).
void chipScheduleWrite8(uint32_t addr, uint8_t value, uint64_t delayUs);
