// zephapi over the simulator: channels and the numbered hardware values.
#include "platform/chip/zephapi.h"

#include <cstdlib>

#include "platform/chip/chip_local.h"

namespace {

// The divider starts at 1, so a default Pll can go through pllKhz without dividing by zero.
struct Pll {
  uint32_t m = 1, n = 1, p = 0;
};

// ((ref x N) >> P) / M / 1000 in unsigned 32-bit arithmetic: the clock the values give, kHz.
uint32_t pllKhz(const Pll& v) {
  // The product wraps at 32 bits, so N must not exceed 318 (4294967295 / 13500000) for the result
  // to mean anything.
  uint32_t product = kZephRefClockHz * v.n;
  return (product >> v.p) / v.m / 1000;
}

// The closest PLL values to a clock (M >= 1, P < 32, products that fit 32 bits); ties keep the
// smallest M, then the smallest P, so the answer is the same every time.
Pll pllFor(uint32_t khz) {
  // Stays at 1, 1, 0 when every multiplier a clock would need is above maxN.
  Pll best;
  uint32_t bestErr = 0xFFFFFFFFu;
  uint32_t maxN = 0xFFFFFFFFu / kZephRefClockHz;
  for (uint32_t p = 0; p < 4; ++p)
    for (uint32_t m = 1; m < 64; ++m) {
      // Solves for N in 64 bits and rounds down, so N and N + 1 bracket the target. For 100000 kHz
      // with M = 2, P = 0 this gives 14, and the candidates are 94500 and 101250 kHz; M = 27, N =
      // 200 hits it exactly.
      uint64_t n = (uint64_t(khz) * 1000 * m << p) / kZephRefClockHz;
      for (uint64_t k = n; k <= n + 1; ++k) {
        if (k < 1 || k > maxN) continue;
        Pll v{m, static_cast<uint32_t>(k), p};
        uint32_t got = pllKhz(v);
        uint32_t err = got > khz ? got - khz : khz - got;
        if (err < bestErr) {
          bestErr = err;
          best = v;
        }
      }
    }
  return best;
}

}  // namespace

using namespace chipsim;

uint32_t ZephapiOpenChannel(uint32_t) {
  // Refuses before looking at the channels, so a forced failure changes nothing.
  if (sim().failOpen) return 0;
  for (uint32_t i = 0; i < kChipChannels; ++i)
    if (!sim().channels[i].open) {
      chipRun();
      openChannel(i);
      return sim().channels[i].base;
    }
  return 0;
}

uint32_t ZephapiCloseChannel(uint32_t channel) {
  // The range test comes before the array access, because an unknown base has no channel record to
  // look at.
  uint32_t i = channelIndexOf(channel);
  if (i >= kChipChannels || !sim().channels[i].open) return 0;
  closeChannel(i);
  return 1;
}

uint32_t ZephapiDmaSelector() { return kZephapiDmaSelector; }

uint32_t ZephapiReadValue(uint32_t number) {
  // Time moves on first, so the blank and scan-line values belong to the moment of this read.
  runTo(clockForLoad());
  Sim& s = sim();
  uint32_t v = 0;
  switch (number) {
    case kZephValueBlankArm: v = s.blankArmed ? 1 : 0; break;
    case kZephValueInBlank: v = chipInBlank() ? 1 : 0; break;
    case kZephValueScanLine: v = chipScanLine(); break;
    case kZephValueRefClock: v = kZephRefClockHz; break;
    case kZephValueNoOverlay: v = 0; break;
    case kZephValueMemoryWidth: v = 128; break;
    // Each PLL part is worked out again from the current pixel clock, so the parts read one by one
    // match only while that clock stays the same.
    case 120: v = pllFor(chipPixelClockKhz()).m; break;
    case 121: v = pllFor(chipPixelClockKhz()).n; break;
    case 123: v = pllFor(chipPixelClockKhz()).p; break;
    case 130: v = pllFor(kZephMemoryClockKhz).m; break;
    case 131: v = pllFor(kZephMemoryClockKhz).n; break;
    case 133: v = pllFor(kZephMemoryClockKhz).p; break;
    case 44: case 45: case 46: v = sim().agpValues[number - 44]; break;
    default: v = 0;
  }
  // An override is applied last and therefore wins over every case above; the access record holds
  // the value the caller really gets.
  if (auto it = s.valueOverrides.find(number); it != s.valueOverrides.end()) v = it->second;
  recordAccess(ChipAccessKind::ValueRead, number, v);
  return v;
}

uint32_t ZephapiWriteValue(uint32_t number, uint32_t value) {
  runTo(clockForStore());
  recordAccess(ChipAccessKind::ValueWrite, number, value);
  // Only a 1 arms; another value is recorded and changes nothing here.
  if (number == kZephValueBlankArm && value == 1) sim().blankArmed = true;
  if (number >= 44 && number <= 46) sim().agpValues[number - 44] = value;
  return 1;
}

void zephapiFailOpen(bool fail) { sim().failOpen = fail; }

void zephapiSetValue(uint32_t number, uint32_t value) { sim().valueOverrides[number] = value; }

// Gives the stored word itself, past any override and without advancing time or recording an
// access.
uint32_t zephapiAgpValue(uint32_t number) { return number >= 44 && number <= 46 ? sim().agpValues[number - 44] : 0; }
