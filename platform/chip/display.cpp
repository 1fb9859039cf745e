// The card's display: frame timing (visible lines, then the blank), flips that become current at
// the blank, and the scan-out picture that follows the display's links.
#include <algorithm>

#include "platform/chip/chip_local.h"
#include "platform/image/png.h"

namespace chipsim {

void displayRetime() {
  Sim& s = sim();
  // Height and refresh rate are raised to at least 1, which keeps both divisions below away from
  // zero.
  uint32_t height = std::max<uint32_t>(s.mode.height, 1);
  uint32_t total = height + s.cfg.blankLines;
  s.frameNs = 1000000000ull / std::max<uint32_t>(s.refreshHz, 1);
  // The division drops its remainder, so a frame can outlast its lines by up to total - 1 ns;
  // chipScanLine clamps for that tail.
  s.lineNs = s.frameNs / total;
  s.blankStartInFrame = s.lineNs * height;
  // The new timing starts a frame now: the first blank follows the visible lines.
  s.epochNs = s.nowNs;
  s.nextBlankNs = s.epochNs + s.blankStartInFrame;
}

// Turns the sets pending on flip objects of open channels into current ones. Scan-out reads the
// copy taken here, so a set written during a frame is not shown before the next blank.
void blankBegins() {
  Sim& s = sim();
  ++s.blanks;
  s.blankArmed = false;
  for (uint32_t ci = 0; ci < kChipChannels; ++ci) {
    ChipChannel& ch = s.channels[ci];
    if (!ch.open) continue;
    for (auto& [h, o] : ch.objects) {
      if (o->cls != kChipClassFlip || !o->pendingSets) continue;
      // The low bit of word 0x7FC picks the set to show, even when both are pending; the other is
      // passed over but still gets its completion byte cleared below.
      uint32_t last = o->word(0x7FC) & 1;
      o->currentSet = static_cast<int>(last);
      // Each set is five words, set 0 from 0x310 and set 1 from 0x324. scanSource uses the first
      // four as offset, pitch, size and format.
      for (int k = 0; k < 5; ++k) o->current[k] = o->word(0x310 + 20 * last + 4 * k);
      ChipExec ex{ci, 0, false};
      for (uint32_t set = 0; set < 2; ++set)
        if (o->pendingSets >> set & 1)
          if (uint8_t* p = contextSpan(ex, o->word(0x308 + 4 * set), 0, 16)) p[15] = 0;
      o->pendingSets = 0;
    }
  }
}

// Walks from the display to its window, through a colour map if one is linked, to the flip object.
// The first open channel holding a display decides the result; channels after it are not tried.
bool scanSource(uint32_t* base, uint32_t* pitch, uint32_t* width, uint32_t* height, uint32_t* bpp,
                bool* paletted) {
  Sim& s = sim();
  for (uint32_t ci = 0; ci < kChipChannels; ++ci) {
    ChipChannel& ch = s.channels[ci];
    if (!ch.open) continue;
    ChipObject* display = nullptr;
    for (auto& [h, o] : ch.objects)
      if (o->cls == kChipClassDisplay) display = o.get();
    if (!display) continue;
    ChipExec ex{ci, 0, false};
    ChipObject* window = producerOf(ci, display->word(0x200));
    if (!window || window->cls != kChipClassOverlayWindow) {
      fault(ChipFaultKind::MissingLink, &ex, display->handle, 0x200, display->word(0x200),
            "the display takes no window");
      return false;
    }
    ChipObject* src = producerOf(ci, window->word(0x208));
    *paletted = false;
    // A colour map may sit between window and flip object; the walk then goes one link further and
    // marks the picture as paletted.
    if (src && src->cls == kChipClassColourMap) {
      *paletted = true;
      src = producerOf(ci, src->word(0x204));
    }
    if (!src || src->cls != kChipClassFlip) {
      fault(ChipFaultKind::MissingLink, &ex, window->handle, 0x208, window->word(0x208),
            "the window takes no flip object");
      return false;
    }
    // A flip object still waiting for its first blank has no picture yet, which is a normal state
    // and raises no fault.
    if (src->currentSet < 0) return false;
    uint32_t fmt = src->current[3];
    *bpp = formatBytes(fmt) * 8;
    *pitch = src->current[1];
    *width = src->current[2] & 0xFFFF;
    *height = src->current[2] >> 16;
    if (!*bpp || !*width || !*height) {
      fault(ChipFaultKind::BadAccess, &ex, src->handle, 0x31C, fmt, "flip set without a picture");
      return false;
    }
    // The last row counts only its own pixels, not a full pitch: 640x480 at 2 bytes with pitch
    // 2048 needs 479 * 2048 + 1280 = 982272 bytes.
    uint64_t bytes = uint64_t(*height - 1) * *pitch + uint64_t(*width) * (*bpp / 8);
    uint8_t* p = contextSpan(ex, src->word(0x300 + 4 * static_cast<uint32_t>(src->currentSet)),
                             src->current[0], bytes);
    if (!p) return false;
    *base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    return true;
  }
  return false;
}

}  // namespace chipsim

using namespace chipsim;

// Takes all flip objects back to having no current set, so chipScanOut shows the mode's own memory
// until a later blank makes a set current again.
void chipSetDisplayMode(const ChipDisplayMode& mode) {
  chipRun();
  Sim& s = sim();
  s.mode = mode;
  for (auto& ch : s.channels)
    for (auto& [h, o] : ch.objects)
      if (o->cls == kChipClassFlip) {
        o->pendingSets = 0;
        o->currentSet = -1;
      }
  displayRetime();
}

const ChipDisplayMode& chipDisplayMode() { return sim().mode; }

void chipSetRefresh(uint32_t hz) {
  chipRun();
  // Zero selects 60 Hz, so the stored rate is nonzero for the pixel clock as well.
  sim().refreshHz = hz ? hz : 60;
  displayRetime();
}

uint32_t chipRefresh() { return sim().refreshHz; }

void chipSetPalette(uint32_t first, uint32_t count, const uint32_t* rgb) {
  // Stops at entry 255, and drops the top byte so that palette entries can go into the picture
  // unchanged.
  for (uint32_t i = 0; i < count && first + i < 256; ++i) sim().palette[first + i] = rgb[i] & 0xFFFFFF;
}

uint32_t chipPaletteEntry(uint32_t i) { return i < 256 ? sim().palette[i] : 0; }

uint32_t chipPixelClockKhz() {
  Sim& s = sim();
  // Total columns a quarter more than the visible ones, total lines with the blank.
  uint64_t columns = (uint64_t(s.mode.width) * 5 / 4 + 7) / 8 * 8;
  // For 640x480 with 45 blank lines at 60 Hz this gives 800 columns, 525 lines and 25200 kHz.
  uint64_t lines = uint64_t(s.mode.height) + s.cfg.blankLines;
  return static_cast<uint32_t>(columns * lines * s.refreshHz / 1000);
}

uint32_t chipScanLine() {
  Sim& s = sim();
  uint64_t total = uint64_t(s.mode.height) + s.cfg.blankLines;
  // A nonzero lineNs implies a nonzero frameNs, so this one test covers both divisors.
  uint64_t line = s.lineNs ? ((s.nowNs - s.epochNs) % s.frameNs) / s.lineNs : 0;
  return static_cast<uint32_t>(std::min<uint64_t>(line, total - 1));
}

bool chipInBlank() { return chipScanLine() >= sim().mode.height; }

uint64_t chipBlankCount() { return sim().blanks; }

// Fills rgb with tightly packed 0xRRGGBB pixels. Once any flip object has a current set, the
// picture comes from the links alone, and a broken link returns false instead of falling back to
// the mode.
bool chipScanOut(std::vector<uint32_t>* rgb, uint32_t* width, uint32_t* height) {
  chipRun();
  Sim& s = sim();
  uint32_t base = 0, pitch = 0, w = 0, h = 0, bpp = 0;
  bool paletted = false;
  bool linked = false;
  // Before any set became current the display driver's own mode is shown.
  bool anyCurrent = false;
  for (auto& ch : s.channels)
    for (auto& [hd, o] : ch.objects)
      if (o->cls == kChipClassFlip && o->currentSet >= 0) anyCurrent = true;
  if (anyCurrent) {
    linked = scanSource(&base, &pitch, &w, &h, &bpp, &paletted);
    if (!linked) return false;
  } else {
    const ChipArena& a = chipArena();
    w = s.mode.width;
    h = s.mode.height;
    bpp = s.mode.bpp;
    pitch = s.mode.pitch;
    paletted = bpp == 8;
    uint64_t bytes = uint64_t(h ? h - 1 : 0) * pitch + uint64_t(w) * bpp / 8;
    // The last byte of the mode's picture must lie in video memory, because the loop below reads
    // it without further checks.
    if (!w || !h || uint64_t(s.mode.offset) + bytes > a.vidMemBytes) return false;
    base = a.vidMemBase + s.mode.offset;
  }
  rgb->assign(size_t(w) * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const uint8_t* row = reinterpret_cast<const uint8_t*>(uintptr_t(base) + uint64_t(y) * pitch);
    uint32_t* out = rgb->data() + size_t(y) * w;
    for (uint32_t x = 0; x < w; ++x) {
      if (bpp == 8) {
        out[x] = s.palette[row[x]];
      } else if (bpp == 16) {
        uint32_t c = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
        // Each 5-bit part is widened by repeating its top bits in the low ones, so 31 becomes 255
        // and 16 becomes 132.
        uint32_t r = c >> 10 & 31, g = c >> 5 & 31, b = c & 31;
        out[x] = (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
      } else {
        // Four-byte pixels lie blue first; their fourth byte is ignored.
        const uint8_t* p = row + 4 * x;
        out[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
    }
  }
  // Has to follow the conversion loop, which would overwrite anything put into rgb earlier.
  composeOverlay(rgb, base, pitch, bpp, w, h);
  *width = w;
  *height = h;
  return true;
}

bool chipWriteScanOutPng(const char* path) {
  std::vector<uint32_t> rgb;
  uint32_t w = 0, h = 0;
  if (!chipScanOut(&rgb, &w, &h)) return false;
  return imageWriteRgb(path, rgb.data(), static_cast<int>(w), static_cast<int>(h), static_cast<int>(w));
}
