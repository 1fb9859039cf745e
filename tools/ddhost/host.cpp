/*
 * Runs a display driver through DirectDraw and checks, pixel by pixel, that what was drawn is what
 * the display shows. Opening sets up the chip and mode, attaches and initialises the driver, then
 * creates a two-buffer primary chain. A frame locks the back buffer, may draw a computed pattern,
 * unlocks and flips; if it waits for the blank, the scan-out is then compared with the copy kept
 * in g_pictures. That map is shared by the whole process and keyed by video-memory address, which
 * ties drawing to checking across flips.
 */
#include "tools/ddhost/host.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/chip/chip.h"
#include "platform/display16/display16.h"

namespace {

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// The multipliers are odd, so within each channel the 256 indexes give 256 different values, and a
// wrong index always shows as a wrong colour. Entry 1 is 7, 77, 157, that is 0x074D9D.
uint32_t paletteEntry(uint32_t i) {
  return ((i * 7) & 0xFF) << 16 | ((i * 13 + 64) & 0xFF) << 8 | ((i * 29 + 128) & 0xFF);
}

// The picture of frame f, as the mode stores it.
uint32_t pictureTexel(uint32_t bpp, uint32_t x, uint32_t y, uint32_t f) {
  // The frame number shifts every pattern, so a stale buffer differs from the new picture. In 16
  // bits, x=4, y=0, f=1 gives red 2, green 2, blue 3, packed as 0x0843.
  switch (bpp) {
    case 8: return (x + 2 * y + 3 * f) & 0xFF;
    case 16:
      return ((x / 4 + f) & 31) << 10 | ((y / 4 + 2 * f) & 31) << 5 | (((x ^ y) / 8 + 3 * f) & 31);
    default:
      return ((x + 5 * f) & 0xFF) << 16 | ((y + 3 * f) & 0xFF) << 8 | (((x ^ y) + 7 * f) & 0xFF);
  }
}

// Scan-out colour back in the mode's own terms (16 bits keep 5 bits a channel, whatever the
// display's expansion).
uint32_t scanToTexel(uint32_t bpp, uint32_t rgb) {
  // Keeps the top five bits of each 8-bit channel: 0xFF8000 becomes 31, 16, 0, packed as 0x7E00.
  if (bpp == 16) return ((rgb >> 19) & 31) << 10 | ((rgb >> 11) & 31) << 5 | ((rgb >> 3) & 31);
  return rgb & 0xFFFFFF;
}

// The expected picture of each buffer, by its video-memory address.
std::map<uintptr_t, std::vector<uint32_t>> g_pictures;

}  // namespace

bool ddHostParseMode(const std::string& text, DdHostMode* mode) {
  unsigned w = 0, h = 0, b = 0;
  char tail = 0;
  // The extra %c catches trailing text: "640x480x16" converts three fields, "640x480x16b" four,
  // and is refused. On refusal *mode is left untouched.
  if (std::sscanf(text.c_str(), "%ux%ux%u%c", &w, &h, &b, &tail) != 3) return false;
  if (w == 0 || h == 0 || w > 2048 || h > 2048 || (b != 8 && b != 16 && b != 32)) return false;
  *mode = {w, h, b};
  return true;
}

DdHost::~DdHost() {
  // An open that failed between attach and ddOpen has no dd_ but still owes the driver a detach,
  // hence both tests.
  if (dd_ || attached_) close();
}

void DdHost::line(const std::string& s) const {
  if (cfg_.out) cfg_.out(s);
}

bool DdHost::open(const DdHostConfig& cfg, const DdDriverEntries& entries, std::string* error) {
  cfg_ = cfg;
  entries_ = entries;
  mode_ = cfg.mode;
  // Addresses from an earlier run could match new buffers, so old pictures must go.
  g_pictures.clear();
  ChipConfig cc;
  cc.vidMemBytes = cfg.vidMemMb << 20;
  cc.agpBytes = cfg.agpMb << 20;
  chipConfigure(cc);
  Display16Config dc;
  dc.width = mode_.width;
  dc.height = mode_.height;
  dc.bpp = mode_.bpp;
  record_ = display16Open(dc);
  if (!record_) {
    *error = "the mode does not fit in video memory";
    return false;
  }
  if (mode_.bpp == 8) {
    std::vector<uint32_t> pal(256);
    for (uint32_t i = 0; i < 256; ++i) pal[i] = paletteEntry(i);
    display16SetPalette(0, 256, pal.data());
  }
  const int attached = entries_.dllMain(entries_.instance, 1, nullptr);
  if (cfg_.trace) line("HalDllMain(attach) -> " + std::to_string(attached));
  if (!attached) {
    *error = "the driver refused to load (process attach failed)";
    return false;
  }
  // Set only after a successful attach, so a refused load gets no detach call. Later failures in
  // open leave cleanup to close() or the destructor.
  attached_ = true;
  uint32_t r = entries_.driverInit(display16RecordAddress());
  if (cfg_.trace) line("DriverInit -> " + std::to_string(r));
  if (r == 0) {
    *error = "DriverInit failed: no chip channel";
    return false;
  }
  display16FillVmiData();
  dd_ = ddOpen(&record_->halInfo);
  if (!dd_) {
    *error = "the driver filled no HAL callbacks";
    return false;
  }
  // The callback captures this, so the host must stay at the same address while dd_ lives.
  if (cfg_.trace) dd_->trace = [this](const std::string& s) { line(s); };
  if (cfg.agpMb != 0) {
    const ChipArena& a = chipArena();
    HRESULT hr = ddPlaceAgp(dd_.get(), a.agpBase, a.agpBase, a.agpBytes);
    if (hr != DD_OK) {
      *error = "placing the AGP heap failed: " + hex(static_cast<uint32_t>(hr));
      return false;
    }
  }
  return createChain(error);
}

bool DdHost::createChain(std::string* error) {
  DDSURFACEDESC desc{};
  desc.dwSize = DDSURFACEDESC_SIZE32;
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
  std::vector<DdSurface*> chain;
  HRESULT hr = ddCreateSurface(dd_.get(), desc, &chain);
  if (hr != DD_OK || chain.size() != 2) {
    *error = "creating the primary chain failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  front_ = chain[0];
  back_ = chain[1];
  return true;
}

uint32_t DdHost::refreshHz() const { return record_ ? record_->halInfo.dwMonitorFrequency : 0; }

void DdHost::drawPicture(int index, uint8_t* bits, int32_t pitch) {
  const uint32_t w = mode_.width, h = mode_.height, bpp = mode_.bpp;
  // Keyed by the back buffer's current address; checkScanOut looks under front_'s address, relying
  // on the flip to have exchanged them.
  std::vector<uint32_t>& pic = g_pictures[back_->gbl.fpVidMem];
  pic.resize(size_t{w} * h);
  const uint32_t f = static_cast<uint32_t>(index);
  for (uint32_t y = 0; y < h; ++y) {
    uint8_t* row = bits + static_cast<size_t>(y) * static_cast<uint32_t>(pitch);
    uint32_t* out = &pic[size_t{y} * w];
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t t = pictureTexel(bpp, x, y, f);
      // At 8 bits memory receives the index, but the display yields colours, so the expected copy
      // holds the palette colour.
      out[x] = bpp == 8 ? paletteEntry(t) : t;
      if (bpp == 8) row[x] = static_cast<uint8_t>(t);
      else if (bpp == 16) std::memcpy(row + 2 * x, &t, 2);
      else std::memcpy(row + 4 * x, &t, 4);
    }
  }
}

bool DdHost::checkScanOut() {
  uint32_t w = 0, h = 0;
  mismatch_.clear();
  if (!chipScanOut(&scan_, &w, &h)) {
    mismatch_ = "the display shows no picture";
    return false;
  }
  if (w != mode_.width || h != mode_.height) {
    mismatch_ = "the display shows " + std::to_string(w) + "x" + std::to_string(h);
    return false;
  }
  auto it = g_pictures.find(front_->gbl.fpVidMem);
  if (it == g_pictures.end()) {
    mismatch_ = "the display shows a buffer nothing was drawn into";
    return false;
  }
  // Map nodes do not move, so this pointer survives the addition of other buffers, until
  // g_pictures is cleared.
  expected_ = &it->second;
  const std::vector<uint32_t>& want = *expected_;
  if (want.size() != scan_.size()) {
    mismatch_ = "the picture and the display differ in size";
    return false;
  }
  // One pass that only notes a difference (it vectorises); the first bad pixel is looked for
  // only when there is one.
  const uint32_t bpp = mode_.bpp;
  const uint32_t* got = scan_.data();
  const uint32_t* pic = want.data();
  const size_t n = want.size();
  // Gathers the XOR of every pair, so it stays zero only if all pixels match.
  uint32_t diff = 0;
  if (bpp == 16)
    for (size_t i = 0; i < n; ++i) diff |= scanToTexel(16, got[i]) ^ pic[i];
  else
    for (size_t i = 0; i < n; ++i) diff |= (got[i] & 0xFFFFFF) ^ pic[i];
  if (diff == 0) return true;
  for (size_t i = 0; i < n; ++i) {
    uint32_t g = bpp == 16 ? scanToTexel(16, got[i]) : got[i] & 0xFFFFFF;
    if (g != pic[i]) {
      // The index is turned back into a position: with width 640, i=1283 is pixel 3,2. In 16 bits
      // the first value is the raw scan-out colour and the second the packed texel.
      mismatch_ = "pixel " + std::to_string(i % w) + "," + std::to_string(i / w) + " shows " +
                  hex(got[i]) + ", the picture has " + hex(pic[i]);
      break;
    }
  }
  return false;
}

// On false, mismatch_ holds the reason. Without writePicture the back buffer keeps its earlier
// picture, and so does g_pictures, so the check still applies.
bool DdHost::frame(int index, bool writePicture, bool waitBlank) {
  void* bits = nullptr;
  HRESULT hr = ddLock(dd_.get(), back_, nullptr, DDLOCK_WAIT, &bits);
  if (hr != DD_OK || !bits) {
    mismatch_ = "lock failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  if (writePicture) drawPicture(index, static_cast<uint8_t*>(bits), back_->gbl.lPitch);
  hr = ddUnlock(dd_.get(), back_);
  if (hr != DD_OK) {
    mismatch_ = "unlock failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  hr = ddFlip(dd_.get(), front_, nullptr, waitBlank ? DDFLIP_WAIT : 0);
  if (hr != DD_OK) {
    mismatch_ = "flip failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  // The new picture is checked only after the blank has begun; without the wait, true means just
  // that the calls succeeded.
  if (!waitBlank) return true;
  DWORD inBlank = 0;
  hr = ddWaitForVerticalBlank(dd_.get(), DDWAITVB_BLOCKBEGIN, &inBlank);
  if (hr != DD_OK) {
    mismatch_ = "blank wait failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  return checkScanOut();
}

// The old chain goes before the mode changes, and its pictures with it. After a failure there is
// no chain, so frame() must not be called, but close() still works.
bool DdHost::changeMode(const DdHostMode& mode, std::string* error) {
  HRESULT hr = ddDestroySurface(dd_.get(), front_);
  front_ = back_ = nullptr;
  g_pictures.clear();
  if (hr != DD_OK) {
    *error = "destroying the primary chain failed: " + hex(static_cast<uint32_t>(hr));
    return false;
  }
  if (!display16SetMode(mode.width, mode.height, mode.bpp)) {
    *error = "the mode does not fit in video memory";
    return false;
  }
  // Taken over only once the display accepted the mode, since drawing and checking size themselves
  // by it.
  mode_ = mode;
  if (mode_.bpp == 8) {
    std::vector<uint32_t> pal(256);
    for (uint32_t i = 0; i < 256; ++i) pal[i] = paletteEntry(i);
    display16SetPalette(0, 256, pal.data());
  }
  ddModeSet(dd_.get());
  return createChain(error);
}

// DirectDraw is closed before the driver is detached, and a failure there does not stop the
// detach. Clearing dd_ and attached_ makes a second call harmless.
bool DdHost::close() {
  bool ok = true;
  if (dd_) {
    HRESULT hr = ddClose(dd_.get());
    if (hr != DD_OK) {
      line("closing the driver failed: " + hex(static_cast<uint32_t>(hr)));
      ok = false;
    }
    dd_.reset();
  }
  if (attached_) {
    const int r = entries_.dllMain(entries_.instance, 0, nullptr);
    if (cfg_.trace) line("HalDllMain(detach) -> " + std::to_string(r));
    attached_ = false;
  }
  front_ = back_ = nullptr;
  return ok;
}
