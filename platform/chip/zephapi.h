// zephapi, the chip's resource manager interface: command channels and numbered hardware values.
#pragma once
#include <cstdint>

// Opens a command channel; returns its window base, 0 when none can be opened. Every new
// channel holds the object kChipResourceNotifierDma (numbers.h).
uint32_t ZephapiOpenChannel(uint32_t flags);
// Closes a channel: its objects are deleted. Returns 1, 0 for an unknown base.
uint32_t ZephapiCloseChannel(uint32_t channel);
// The selector word of DMA contexts over memory the driver allocated itself.
uint32_t ZephapiDmaSelector();
// Numbered values: 212 (write 1 to arm; reads non-zero until the next vertical blank begins),
// 500 (non-zero during the vertical blank), 502 (the current scan line), 44-46 (AGP aperture,
// recorded), and the clock values 6, 79, 110, 120-123, 130-133; others read 0.
uint32_t ZephapiReadValue(uint32_t number);
uint32_t ZephapiWriteValue(uint32_t number, uint32_t value);

// ---- Stand-in control ----
void zephapiFailOpen(bool fail);  // ZephapiOpenChannel answers 0 while set
// A numbered value that reads `value` from now on (until chipConfigure), whatever it would be.
void zephapiSetValue(uint32_t number, uint32_t value);
constexpr uint32_t kZephapiDmaSelector = 0x01A7;
// Value numbers.
constexpr uint32_t kZephValueBlankArm = 212;
constexpr uint32_t kZephValueInBlank = 500;
constexpr uint32_t kZephValueScanLine = 502;
constexpr uint32_t kZephValueRefClock = 6;
constexpr uint32_t kZephValueNoOverlay = 79;
constexpr uint32_t kZephValueMemoryWidth = 110;
// The reference clock in Hz that values 120-123 and 130-133 multiply.
constexpr uint32_t kZephRefClockHz = 13500000;
// Memory clock the memory PLL values give, kHz.
constexpr uint32_t kZephMemoryClockKhz = 100000;
// Value 44, 45, 46 as last written (0 until then).
uint32_t zephapiAgpValue(uint32_t number);
