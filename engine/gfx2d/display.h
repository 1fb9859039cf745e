// Display driver: the 14-slot driver table filled with the Glide driver, the gfx wrappers the
// game calls, the 26 display records, the engine-wide palette tables and the paletted-texture
// flag. The 3D renderer draws through Glide itself and shares only the palettes and the flag.
#pragma once
#include <cstdint>
#include "platform/win32/win32.h"

// The screen mode the game writes before gfxSetMode; the Glide driver reads width and height.
struct ScreenMode {
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t page;
};
extern ScreenMode gfxScreenMode;  // 640, 480, 8, 1 at start

// One frame-buffer descriptor. Every operation on a record whose open field is 0 returns 0.
struct DisplayRecord {
  int32_t open;
  int32_t locked;
  int32_t lockMode;    // 0 none, 1 read lock, 3 write lock
  uint8_t* readPtr;    // frame-buffer address of a read lock
  uint8_t* writePtr;   // frame-buffer address of a write lock
  int32_t stride;      // bytes per frame-buffer row, as reported at lock time
  int32_t width;       // area of the clear operation
  int32_t height;
  int32_t kind;        // 1 screen records, 2 further records, 0 the spare record
};

// The 26 records: five screens (the first is the one glideOpen opens), one spare, twenty more.
extern DisplayRecord gfxScreenRecords[5];
extern DisplayRecord gfxSpareRecord;
extern DisplayRecord gfxFurtherRecords[20];
void displayRecordsReset();

// Engine-wide palettes, rewritten by every gfxSetPalette.
extern uint16_t PaletteRgb565[256];  // ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3)
extern uint32_t PaletteRgb32[256];   // 0x00RRGGBB

// Set from the board query: 1 paletted texture pages, 0 RGB 3-3-2 pages, 2 the second board type.
extern int32_t gfxPalettedTextures;

// The window glideOpen creates (the application's main window and the sound output's window).
extern HWND gfxMainWindow;
extern HWND gfxSoundWindow;

// The driver table, its 14 slots in order, each typed as its entry is, so that the compiler checks
// every entry and call; then the entries.
struct GfxDriverTable {
  int (*unsupported0)();
  int (*open)();
  int (*setMode)();
  int (*close)();
  int (*unsupported4)();
  int (*unsupported5)();
  int (*blit8)(const uint8_t* src, int pitch, int sx, int sy, int width, int height, DisplayRecord* record,
               int dx, int dy);
  int (*clearArea)(DisplayRecord* record);
  int (*swap)(DisplayRecord* record);
  int (*unsupported9)();
  int (*lfbLock)(DisplayRecord* record, int mode);
  int (*lfbUnlock)(DisplayRecord* record);
  int (*setPalette)(const uint8_t* palette);
  int (*poll)();
  bool operator==(const GfxDriverTable&) const = default;
};
constexpr int kDisplaySlots = 14;
static_assert(sizeof(GfxDriverTable) == kDisplaySlots * sizeof(int (*)()));
extern GfxDriverTable gfxDriverTable;
int glideDriverInstall();
int glideUnsupported();
int glideOpen();
int glideSetMode();
int glideClose();
int glideBlit8(const uint8_t* src, int pitch, int sx, int sy, int width, int height,
               DisplayRecord* record, int dx, int dy);
int glideClearArea(DisplayRecord* record);
int glideSwap(DisplayRecord* record);
int glideLfbLock(DisplayRecord* record, int mode);
int glideLfbUnlock(DisplayRecord* record);
int glideSetPalette(const uint8_t* palette);  // 768 bytes R, G, B
int glidePoll();

// Wrappers: each forwards to its slot and returns the slot's result.
int gfxInit(int driver);  // 0: Glide driver and 2D table, 1; any other number 2
int gfxOpen();
int gfxSetMode();
int gfxClose();
int gfxBlit8(const uint8_t* src, int pitch, int sx, int sy, int width, int height,
             DisplayRecord* record, int dx, int dy);
int gfxClearDisplay(DisplayRecord* record);
int gfxShowFrame(DisplayRecord* record);
int gfxSetPalette(const uint8_t* palette);
int gfxPoll();
