// The video port: a source of standard fields (named "Ntsc") feeding the capture object through
// a connector. Fields follow each other on the shared clock, odd and
// even in turn; each goes to the next set of its parity that has a size, nearest-scaled into
// that set's buffer, and its notifier reads busy while the field is written.
#include <algorithm>
#include <cstring>

#include "platform/chip/chip_local.h"

namespace chipsim {
namespace {

constexpr uint32_t kVideoSets = 0x310, kVbiSets = 0x410;

struct Yuv {
  uint8_t y, u, v;
};

Yuv fromRgb(uint32_t rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  return {uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16), uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128),
          uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128)};
}

// The colour of pixel (x, y) of field n.
uint32_t fieldRgb(uint64_t n, uint32_t x, uint32_t y) {
  static const uint32_t bars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
  // The field number in 16 blocks along the top, most significant first.
  if (y >= 8 && y < 24 && x >= 40 && x < 40 + 16 * 40 && (x - 40) % 40 < 32)
    return (n >> (15 - (x - 40) / 40) & 1) ? 0xF0F0F0 : 0x101010;
  const uint32_t bx = uint32_t((n * 8) % (kChipFieldWidth - 64)), by = 96 + uint32_t((n * 3) % 96);
  if (x >= bx && x < bx + 64 && y >= by && y < by + 48) return 0xF0F000;
  return bars[x / 90];
}

ChipObject* captureObject(Sim& s) {
  ChipObject* o = findObject(s.captureChannel, s.captureHandle);
  return o && o->cls == kChipClassCapture ? o : nullptr;
}

// A set's buffer rows through its DMA context, rows past the context's limit left out.
void writeSet(ChipExec& ex, ChipObject& cap, uint32_t setBase, uint32_t ctxMethod, uint32_t set, uint64_t n,
              bool vbi) {
  const uint32_t base = setBase + 20 * set;
  const uint32_t offset = cap.word(base), pitch = cap.word(base + 4), size = cap.word(base + 8);
  ChipObject* ctx = findObject(ex.channel, cap.word(ctxMethod + 4 * set));
  if (!ctx || !ctx->dmaValid) return;
  const uint32_t w = size & 0xFFFF, h = size >> 16;
  const uint64_t limit = uint64_t(ctx->dmaLimit) + 1;
  uint8_t* mem = reinterpret_cast<uint8_t*>(uintptr_t(ctx->dmaBase));
  std::vector<uint8_t> field;
  if (!vbi) chipVideoField(n, &field);
  for (uint32_t r = 0; r < h; ++r) {
    const uint64_t at = uint64_t(offset) + uint64_t(r) * pitch;
    const uint64_t bytes = vbi ? w : uint64_t(w) * 2;
    if (at + bytes > limit || !inPlainMemory(uint32_t(ctx->dmaBase + at), bytes)) break;
    uint8_t* row = mem + at;
    if (vbi) {
      for (uint32_t i = 0; i < w; ++i) row[i] = chipVbiByte(n, i);
      continue;
    }
    const uint8_t* src = &field[size_t(uint64_t(r) * kChipFieldHeight / h) * kChipFieldWidth * 2];
    for (uint32_t x = 0; x < w; x += 2) {
      // Nearest pair of the source line.
      const uint32_t sx = uint32_t(uint64_t(x) * kChipFieldWidth / w) & ~1u;
      std::memcpy(row + size_t(x) * 2, src + size_t(sx) * 2, x + 1 < w ? 4 : 2);
    }
  }
  addPixels(uint64_t(w) * h);
}

void setStatus(ChipExec& ex, ChipObject& cap, uint32_t ctxMethod, uint32_t set, uint8_t status) {
  ChipObject* ctx = findObject(ex.channel, cap.word(ctxMethod + 4 * set));
  if (!ctx || !ctx->dmaValid || ctx->dmaLimit < 15) return;
  if (uint8_t* p = contextSpan(ex, ctx->handle, 0, 16)) p[15] = status;
}

// The next set of the field's parity with a size (bit 31 of the format word: odd fields).
int pickSet(const ChipObject& cap, uint32_t setBase, uint32_t* next, bool odd) {
  for (uint32_t k = 0; k < 2; ++k) {
    const uint32_t set = (*next + k) & 1, base = setBase + 20 * set;
    if (cap.word(base + 8) == 0 || ((cap.word(base + 12) >> 31) != 0) != odd) continue;
    *next = set ^ 1;
    return int(set);
  }
  return -1;
}

bool sourceOk(uint32_t channel, const ChipObject& cap) {
  ChipChannel* ch = channelAt(channel);
  if (!ch || !cap.word(0x200)) return false;
  for (auto& [h, o] : ch->objects)
    if (o->cls == kChipClassVideoSource && o->word(kChipMethodOutput) == cap.word(kChipMethodOutput)) return true;
  return false;
}

void captureHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t) {
  Sim& s = sim();
  if (method == 0x108) {
    // Stop: the field in work is dropped, its notifiers stay as they are.
    if (s.captureHandle == o.handle && s.captureChannel == ex.channel) {
      s.nextFieldNs = UINT64_MAX;
      s.fieldSet = s.vbiSet = -1;
    }
    return;
  }
  const bool setWord = (method >= kVideoSets && method < kVideoSets + 40) || (method >= kVbiSets && method < kVbiSets + 40);
  if (!setWord || s.nextFieldNs != UINT64_MAX) return;
  // A set written: capture runs from the next field boundary.
  s.captureChannel = ex.channel;
  s.captureHandle = o.handle;
  s.nextFieldNs = (s.cursorNs / kChipFieldNs + 1) * kChipFieldNs;
  s.fieldSet = s.vbiSet = -1;
}

}  // namespace

void captureField() {
  Sim& s = sim();
  const uint64_t t = s.nextFieldNs;
  s.nextFieldNs = UINT64_MAX;
  ChipObject* cap = captureObject(s);
  if (!cap) return;
  ChipExec ex{s.captureChannel, 0, false};
  const uint64_t n = t / kChipFieldNs;
  s.fieldNumber = n;
  if (s.fieldSet >= 0) {
    writeSet(ex, *cap, kVideoSets, 0x300, uint32_t(s.fieldSet), n - 1, false);
    setStatus(ex, *cap, 0x308, uint32_t(s.fieldSet), 0);
    s.videoFieldDone[s.fieldSet] = true;
  }
  if (s.vbiSet >= 0) {
    writeSet(ex, *cap, kVbiSets, 0x400, uint32_t(s.vbiSet), n - 1, true);
    setStatus(ex, *cap, 0x408, uint32_t(s.vbiSet), 0);
  }
  s.fieldSet = s.vbiSet = -1;
  if (!sourceOk(s.captureChannel, *cap)) {
    s.nextFieldNs = t + kChipFieldNs;
    return;
  }
  const bool odd = n % 2 == 0;
  s.fieldSet = pickSet(*cap, kVideoSets, &s.nextSet, odd);
  s.vbiSet = pickSet(*cap, kVbiSets, &s.nextVbiSet, odd);
  if (s.fieldSet >= 0 && cap->word(kVideoSets + 20 * uint32_t(s.fieldSet) + 16) == 0)
    setStatus(ex, *cap, 0x308, uint32_t(s.fieldSet), 0xFF);
  if (s.vbiSet >= 0 && cap->word(kVbiSets + 20 * uint32_t(s.vbiSet) + 16) == 0)
    setStatus(ex, *cap, 0x408, uint32_t(s.vbiSet), 0xFF);
  s.nextFieldNs = t + kChipFieldNs;
}

void installCaptureClasses() {
  setClassHandler(kChipClassCapture, captureHandler);
  setClassHandler(kChipClassVideoSource, nullptr);
}

}  // namespace chipsim

using namespace chipsim;

void chipVideoField(uint64_t n, std::vector<uint8_t>* uyvy) {
  uyvy->assign(size_t(kChipFieldWidth) * kChipFieldHeight * 2, 0);
  for (uint32_t y = 0; y < kChipFieldHeight; ++y)
    for (uint32_t x = 0; x < kChipFieldWidth; x += 2) {
      const Yuv a = fromRgb(fieldRgb(n, x, y)), b = fromRgb(fieldRgb(n, x + 1, y));
      uint8_t* p = &(*uyvy)[(size_t(y) * kChipFieldWidth + x) * 2];
      p[0] = uint8_t((a.u + b.u) / 2), p[1] = a.y, p[2] = uint8_t((a.v + b.v) / 2), p[3] = b.y;
    }
}

uint8_t chipVbiByte(uint64_t n, uint32_t i) { return i < 4 ? uint8_t(n >> (8 * i)) : uint8_t(n); }

uint64_t chipFieldsBegun() {
  chipRun();
  return sim().nowNs / kChipFieldNs;
}
