// The display driver: its memory in the chip's arena holds the notifier block, the device record
// and its own notifier; modes, vmiData, the palette and the escape are kept here.
#include "platform/display16/display16.h"

#include <algorithm>
#include <cstring>

#include "platform/chip/chip.h"
#include "platform/chip/numbers.h"
#include "platform/win32/system.h"

namespace {

// Offsets from driverBase: the notifier block fills [0, 0x8000), the record starts at 0x8000 and
// the 16-byte driver notifier ends the area at 0x10010. A record larger than 0x8000 bytes would
// run into that notifier, which the static_assert in display16Open rules out.
constexpr uint32_t kRecordAt = 0x8000;           // after the notifier block
constexpr uint32_t kDriverNotifierAt = 0x10000;
constexpr uint32_t kHeapAlign = 0x10000;

struct State {
  bool open = false;
  Display16Config cfg;
  GlobalDeviceRecord* rec = nullptr;
  uint32_t recAddr = 0;
  int escapes = 0;
  VIDMEM heap0{};
  uint32_t pitch = 0;
  char device[64] = {};  // what pDevice points at: the display driver's own device data
};
State g;

// Rounds up to a multiple of a, with the sum in 64 bits so it cannot wrap. A 640x480 16-bit
// primary is 0x96000 bytes and becomes 0xA0000.
uint32_t alignUp(uint64_t v, uint32_t a) { return static_cast<uint32_t>((v + a - 1) / a * a); }

}  // namespace

GlobalDeviceRecord* display16Open(const Display16Config& cfg) {
  // Reopening drops the earlier state and escape handler first, so the escape count starts again
  // at 0.
  display16Close();
  const ChipArena& a = chipArena();
  if (!a.driverBase) return nullptr;
  static_assert(sizeof(GlobalDeviceRecord) <= kDriverNotifierAt - kRecordAt, "record fits");
  void* mem = chipPtr(a.driverBase, kDriverNotifierAt + 16);
  if (!mem) return nullptr;
  std::memset(mem, 0, kDriverNotifierAt + 16);
  g.cfg = cfg;
  g.recAddr = a.driverBase + kRecordAt;
  g.rec = static_cast<GlobalDeviceRecord*>(chipPtr(g.recAddr, sizeof(GlobalDeviceRecord)));
  GlobalDeviceRecord& r = *g.rec;
  r.pDevice = g.device;
  r.vidMemBase = a.vidMemBase;
  r.vidMemEnd = a.vidMemBase + a.vidMemBytes;
  r.notifierBlock = a.driverBase;
  r.driverNotifier = a.driverBase + kDriverNotifierAt;
  r.registerWindow = a.registerBase;
  r.dmaSelector = static_cast<uint16_t>(kChipDisplaySelector);
  const DWORD codes[7] = {FOURCC_IV31, FOURCC_IV32, FOURCC_IF09, FOURCC_YVU9,
                          FOURCC_YV12, FOURCC_YUY2, FOURCC_UYVY};
  std::memcpy(r.fourCcCodes, codes, sizeof codes);
  // Must be set before display16SetMode, which refuses to run while open is false.
  g.open = true;
  uint32_t grey[256];
  // Grey ramp: the multiplication copies the index into all three colour bytes, so entry 0x80
  // becomes 0x808080.
  for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101u;
  chipSetPalette(0, 256, grey);
  chipSetRefresh(cfg.refreshHz);
  if (!display16SetMode(cfg.width, cfg.height, cfg.bpp)) {
    display16Close();
    return nullptr;
  }
  win32SetEscapeHandler([](int escape, int, const char*, int, char*) {
    // Returning 0 leaves any other escape unanswered.
    if (static_cast<uint32_t>(escape) != kDisplay16Escape) return 0;
    ++g.escapes;
    return 1;
  });
  return g.rec;
}

void display16Close() {
  // The handler is removed only if this driver was open, so a close without an open leaves another
  // one in place.
  if (g.open) win32SetEscapeHandler(nullptr);
  g = State{};
}

GlobalDeviceRecord* display16Record() { return g.rec; }
uint32_t display16RecordAddress() { return g.recAddr; }

bool display16SetMode(uint32_t width, uint32_t height, uint32_t bpp) {
  if (!g.open) return false;
  if ((bpp != 8 && bpp != 16 && bpp != 32) || width == 0 || height == 0 || width > 2048 || height > 2048)
    return false;
  GlobalDeviceRecord& r = *g.rec;
  uint32_t pitch = width * bpp / 8;
  uint64_t primary = uint64_t(pitch) * height;
  // Every rejection comes before the first write, so a mode that does not fit leaves the current
  // one intact.
  if (primary > r.vidMemEnd - r.vidMemBase) return false;
  // The driver's objects do not survive a mode set; the resource manager's notifier context stays.
  chipWipeObjects();
  g.pitch = pitch;
  r.displayWidth = width;
  r.displayHeight = height;
  r.bitsPerPixel = static_cast<uint16_t>(bpp);
  // Counts the whole rows of this pitch that video memory holds, not just the visible ones: 4 MB
  // at pitch 1280 gives 3276. The pitch is at least 1 here, so the division is defined.
  r.clipHeight = std::min<uint32_t>((r.vidMemEnd - r.vidMemBase) / pitch, 0x7FFF);
  r.colourMask = bpp == 8 ? 0xFF : bpp == 16 ? 0x7FFF : 0xFFFFFF;
  // Rounding can carry the heap start past the end of video memory; it is then clamped to
  // vidMemEnd, which leaves an empty heap.
  uint64_t heap = uint64_t(r.vidMemBase) + alignUp(primary, kHeapAlign);
  r.heapStart = static_cast<uint32_t>(std::min<uint64_t>(heap, r.vidMemEnd));
  r.modeChanged = 1;
  ChipDisplayMode m;
  m.width = width;
  m.height = height;
  m.bpp = bpp;
  m.pitch = pitch;
  m.offset = 0;
  chipSetDisplayMode(m);
  // Comes last because it reads the mode fields, heapStart and g.pitch set above.
  display16FillVmiData();
  return true;
}

void display16SetRefresh(uint32_t hz) {
  g.cfg.refreshHz = hz;
  chipSetRefresh(hz);
}

void display16FillVmiData() {
  if (!g.open) return;
  GlobalDeviceRecord& r = *g.rec;
  VIDMEMINFO& v = r.halInfo.vmiData;
  uint32_t bpp = r.bitsPerPixel;
  v.fpPrimary = r.vidMemBase;
  v.dwFlags = 0;
  v.dwDisplayWidth = r.displayWidth;
  v.dwDisplayHeight = r.displayHeight;
  v.lDisplayPitch = static_cast<LONG>(g.pitch);
  v.ddpfDisplay = DDPIXELFORMAT{};
  v.ddpfDisplay.dwSize = DDPIXELFORMAT_SIZE32;
  v.ddpfDisplay.dwFlags = DDPF_RGB | (bpp == 8 ? DDPF_PALETTEINDEXED8 : 0);
  v.ddpfDisplay.dwRGBBitCount = bpp;
  // 5-5-5 masks, matching the 0x7FFF colourMask; 8-bit modes keep zero masks and rely on the
  // palette flag.
  if (bpp == 16) {
    v.ddpfDisplay.dwRBitMask = 0x7C00;
    v.ddpfDisplay.dwGBitMask = 0x3E0;
    v.ddpfDisplay.dwBBitMask = 0x1F;
  } else if (bpp == 32) {
    v.ddpfDisplay.dwRBitMask = 0xFF0000;
    v.ddpfDisplay.dwGBitMask = 0xFF00;
    v.ddpfDisplay.dwBBitMask = 0xFF;
  }
  // The heap descriptor lives in g because pvmList keeps pointing at it after this call; each
  // refill rewrites it in place.
  g.heap0 = VIDMEM{};
  g.heap0.dwFlags = VIDMEM_ISLINEAR;
  g.heap0.fpStart = r.heapStart;
  g.heap0.fpEnd = r.vidMemEnd - 1;  // the last byte
  v.dwNumHeaps = r.heapStart < r.vidMemEnd ? 1 : 0;
  v.pvmList = v.dwNumHeaps ? &g.heap0 : nullptr;
}

void display16SetPalette(uint32_t first, uint32_t count, const uint32_t* rgb) {
  // Testing first before the subtraction keeps 256 - first from wrapping. With first 250 and count
  // 20, six entries are set.
  if (first < 256 && rgb) chipSetPalette(first, std::min<uint32_t>(count, 256 - first), rgb);
}

int display16EscapeCount() { return g.escapes; }

void display16DisturbObjects() {
  if (!g.open) return;
  GlobalDeviceRecord& r = *g.rec;
  // With no channel there is nothing to re-bind, but the disturbed flag below is still raised.
  if (r.channel) {
    uint32_t room = chipLoad16(r.channel + kChipFreeBytesWord);
    // Each store uses 4 bytes of the channel's free space, and the loop stops rather than overrun
    // it: with 10 bytes free only subchannels 1 and 2 are re-bound. Subchannels 0 and 7 are never
    // touched.
    for (uint32_t sub = 1; sub <= 6 && room >= 4; ++sub, room -= 4)
      chipStore32(r.channel + sub * kChipSubchannelBytes + kChipObjectWord, kChipResourceNotifierDma);
    // A writer leaves the count it knows behind it.
    r.fifoFree = chipLoad16(r.channel + kChipFreeBytesWord);
  }
  r.objectsDisturbed = 1;
}

void display16LoseD3dState() {
  if (g.open) g.rec->d3dStateLost = 1;
}

void display16ArmDriverNotifier(uint64_t us) {
  if (!g.open) return;
  GlobalDeviceRecord& r = *g.rec;
  // Offset 15 is the status byte of ChipNotifier. It is marked busy before the chip is asked to
  // write 0 after the delay, so the completion cannot be overwritten. Nothing here clears the
  // pending bit.
  chipStore8(r.driverNotifier + 15, 0xFF);
  r.pendingNotifiers |= 1;
  chipScheduleWrite8(r.driverNotifier + 15, 0, us);
}
