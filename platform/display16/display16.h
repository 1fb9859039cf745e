// The card's 16-bit display driver, as far as the DirectDraw driver meets it: it owns the device
// record and the notifier block (both in its memory in the chip's arena), sets display modes,
// fills the "outside" fields and vmiData, owns the palette, answers the private escape and has
// hooks that disturb the driver as the real one does (re-bound subchannels, lost 3D state, its
// own outstanding notifier).
#pragma once
#include <cstdint>

#include "platform/display16/device_record.h"

struct Display16Config {
  uint32_t width = 640, height = 480, bpp = 16;  // the first mode
  uint32_t refreshHz = 60;
};

constexpr uint16_t kDisplay16DmaSelector = 0x0187;
constexpr uint32_t kDisplay16Escape = 0x6981;

// Opens the display driver on a configured chip: the device record and the notifier block are
// placed in the display driver's memory, the first mode is set (modeChanged = 1), the escape
// handler and the display-driver side of GetDC/ExtEscape are installed. Null when the first
// mode does not fit. The record lives until display16Close or the next chipConfigure.
GlobalDeviceRecord* display16Open(const Display16Config& cfg);
void display16Close();
GlobalDeviceRecord* display16Record();
uint32_t display16RecordAddress();  // the record's linear address (DriverInit's argument)

// Sets a mode when it fits video memory (8, 16 or 32 bits): wipes the driver channels' objects
// but the resource manager's context, moves heapStart past the new primary, sets modeChanged = 1
// and the mode fields.
bool display16SetMode(uint32_t width, uint32_t height, uint32_t bpp);
void display16SetRefresh(uint32_t hz);
// Fills halInfo.vmiData (primary, mode, pitch, format, heap 0 = [heapStart, vidMemEnd)); the
// host calls it after DriverInit, display16SetMode calls it itself.
void display16FillVmiData();
// The palette of 8-bit modes (0xRRGGBB entries).
void display16SetPalette(uint32_t first, uint32_t count, const uint32_t* rgb);
int display16EscapeCount();  // escape 0x6981 received

// Hooks.
void display16DisturbObjects();   // re-binds the driver's subchannels, objectsDisturbed = 1
void display16LoseD3dState();     // d3dStateLost = 1
// Makes driverNotifier outstanding (status 0xFF, pendingNotifiers bit 0) for the given time.
void display16ArmDriverNotifier(uint64_t us);
