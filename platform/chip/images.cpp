// The 2D image classes: screen-to-screen blit, image from the processor, stretched image from the
// processor, scaled image from memory, image to memory, solid rectangle and memory-to-memory
// copy. Every one draws through its drawing chain (raster
// operation, pattern, clip, colour key, surface) the way the rectangle does, and reads and writes
// memory only through its DMA contexts.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/chip/chip_local.h"

namespace chipsim {
namespace {

// Coordinates are signed 16-bit halves, x low and y high, so 0xFFF0 reads as -16. Sizes are taken
// with a plain mask or shift instead and stay unsigned.
int32_t lo16(uint32_t v) { return static_cast<int16_t>(v & 0xFFFF); }
int32_t hi16(uint32_t v) { return static_cast<int16_t>(v >> 16); }

// Pixels are stored low byte first. Any size other than 1 or 2 reads four bytes, so callers have
// to rule out an unknown format's size of 0 first.
uint32_t readPixel(const uint8_t* p, uint32_t bytes) {
  switch (bytes) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

// Bits above the pixel's size are dropped, so a caller may pass an inverted value with its high
// bits set.
void writePixel(uint8_t* p, uint32_t bytes, uint32_t v) {
  p[0] = uint8_t(v);
  if (bytes >= 2) p[1] = uint8_t(v >> 8);
  if (bytes == 4) {
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
  }
}

// n pixels of `bytes` each into words.
void loadRow(const uint8_t* p, uint32_t bytes, uint32_t* out, int32_t n) {
  switch (bytes) {
    case 1:
      for (int32_t i = 0; i < n; ++i) out[i] = p[i];
      break;
    case 2:
      for (int32_t i = 0; i < n; ++i) out[i] = uint32_t(p[2 * i]) | uint32_t(p[2 * i + 1]) << 8;
      break;
    // Copying whole words gives the same low-byte-first values as the cases above on a
    // little-endian host.
    default: std::memcpy(out, p, size_t(n) * 4);
  }
}

// The operation code is a truth table: bit i holds the result for pattern = i & 4, source = i & 2
// and destination = i & 1. The named cases are shortcuts that give what the general loop would
// give.
uint32_t rop3(uint32_t rop, uint32_t p, uint32_t s, uint32_t d) {
  switch (rop) {
    case 0xCC: return s;
    case 0x66: return s ^ d;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x33: return ~s;
    case 0xBB: return ~s | d;
    case 0x44: return s & ~d;
    case 0x11: return ~(s | d);
    case 0xC0: return p & s;
    case 0xAA: return d;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    default: {
      uint32_t r = 0;
      // ORs together one term per set bit. Code 0x5A has bits 1, 3, 4 and 6 set, which together
      // make p ^ d whatever the source is.
      for (int i = 0; i < 8; ++i)
        if (rop >> i & 1) r |= (i & 4 ? p : ~p) & (i & 2 ? s : ~s) & (i & 1 ? d : ~d);
      return r;
    }
  }
}

// Where and how a drawing object's pixels land: the chain's surface, raster operation, pattern
// and key, with the destination rectangle already cut to the clip.
struct Painter {
  uint8_t* base = nullptr;  // pixel (x0, y0) of the cut rectangle
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
  // The mask has a one for each bit that a destination pixel holds; pattern values and results are
  // cut with it.
  uint32_t pitch = 0, bytes = 0, mask = 0;
  uint32_t rop = 0xCC;
  bool keyOn = false;
  uint32_t key = 0, keyBits = 0;
  // Pattern: shape, colours, bits.
  bool patConstant = true, patOpaque = true;
  // Used when both pattern colours are equal, so that the value need not be looked up per
  // position.
  uint32_t patValue = 0;
  uint32_t shape = 0, colour[2] = {}, bits[2] = {};

  // True when the result is the source pixel alone, independent of old destination, pattern and
  // key. Only then may the blit copy bytes without looking at the pixels.
  bool plainCopy() const { return rop == 0xCC && !keyOn && patConstant && patOpaque; }

  // Pattern at (x, y): false where the pattern's alpha leaves the destination alone.
  bool patternAt(int32_t x, int32_t y, uint32_t* value) const {
    // With equal colours the position cannot matter, so shape and bits are not consulted.
    if (patConstant) {
      *value = patValue;
      return patOpaque;
    }
    uint32_t k;
    // Shape 1 is a 64-pixel line repeated along x, shape 2 the same along y, and any other value
    // an 8x8 tile. The masks also wrap coordinates beyond the pattern.
    switch (shape) {
      case 1: k = uint32_t(x) & 63; break;
      case 2: k = uint32_t(y) & 63; break;
      default: k = (uint32_t(y) & 7) * 8 + (uint32_t(x) & 7); break;
    }
    // Pattern pixel 0 is the top bit of bits[0] and pixel 32 the top bit of bits[1]. In the 8x8
    // tile, x = 3 and y = 1 give k = 11, which is bit 20 of bits[0].
    uint32_t bit = k < 32 ? bits[0] >> (31 - k) & 1 : bits[1] >> (63 - k) & 1;
    // A colour's low byte is repeated over the pixel, so 0x80 becomes 0x8080 at two bytes. Its
    // second byte is the alpha, of which only zero or nonzero matters.
    uint32_t c = colour[bit];
    *value = (c & 0xFF) * 0x01010101u & mask;
    return (c >> 8 & 0xFF) != 0;
  }

  // n source pixels onto destination (x, y) onwards (absolute coordinates inside the cut).
  void putRow(int32_t x, int32_t y, const uint32_t* src, int32_t n) const {
    if (n <= 0) return;
    // A pattern that varies by position or is transparent has to be looked up pixel by pixel, so
    // these rows take the slower path through put.
    if (!patConstant || !patOpaque) {
      for (int32_t i = 0; i < n; ++i) put(x + i, y, src[i]);
      return;
    }
    // The address is relative to the cut rectangle's corner and nothing is bounds-checked here: x,
    // y and n must stay inside the cut that preparePainter made.
    uint8_t* d = base + int64_t(y - y0) * pitch + int64_t(x - x0) * bytes;
    switch (bytes) {
      case 1: rowT(reinterpret_cast<uint8_t*>(d), src, n); break;
      case 2: rowT(reinterpret_cast<uint16_t*>(d), src, n); break;
      default: rowT(reinterpret_cast<uint32_t*>(d), src, n); break;
    }
  }
  template <class T>
  void rowT(T* d, const uint32_t* s, int32_t n) const {
    const uint32_t p = patValue;
    // The operation comes in as a lambda, so the switch on rop runs once per row and the loops
    // hold just the chosen operation and the key test.
    auto run = [&](auto op) {
      if (keyOn) {
        // Pixels whose compared bits equal the key are skipped, which leaves the destination as it
        // was.
        for (int32_t i = 0; i < n; ++i)
          if ((s[i] & keyBits) != key) d[i] = T(op(p, s[i], uint32_t(d[i])));
      } else {
        for (int32_t i = 0; i < n; ++i) d[i] = T(op(p, s[i], uint32_t(d[i])));
      }
    };
    switch (rop) {
      case 0xCC: run([](uint32_t, uint32_t a, uint32_t) { return a; }); break;
      case 0x66: run([](uint32_t, uint32_t a, uint32_t b) { return a ^ b; }); break;
      case 0x88: run([](uint32_t, uint32_t a, uint32_t b) { return a & b; }); break;
      case 0xEE: run([](uint32_t, uint32_t a, uint32_t b) { return a | b; }); break;
      case 0x33: run([](uint32_t, uint32_t a, uint32_t) { return ~a; }); break;
      case 0xBB: run([](uint32_t, uint32_t a, uint32_t b) { return ~a | b; }); break;
      case 0x44: run([](uint32_t, uint32_t a, uint32_t b) { return a & ~b; }); break;
      case 0x11: run([](uint32_t, uint32_t a, uint32_t b) { return ~(a | b); }); break;
      // Operations without a case of their own, among them those that use the pattern, are worked
      // out per pixel by rop3.
      default: {
        const uint32_t r = rop;
        run([r](uint32_t pp, uint32_t a, uint32_t b) { return rop3(r, pp, a, b); });
      }
    }
  }

  // Source pixel s onto destination (x, y) (absolute surface coordinates inside the cut).
  void put(int32_t x, int32_t y, uint32_t s) const {
    // The key is compared with the source pixel as it arrives, before the raster operation changes
    // it.
    if (keyOn && (s & keyBits) == key) return;
    uint32_t p;
    if (!patternAt(x, y, &p)) return;
    uint8_t* d = base + int64_t(y - y0) * pitch + int64_t(x - x0) * bytes;
    writePixel(d, bytes, rop3(rop, p, s, readPixel(d, bytes)) & mask);
  }
};

struct Rect {
  int32_t x, y, w, h;
};

// Rectangles that do not meet give a width or height of 0, never a negative one. {-5, 0, 20, 10}
// cut by {0, 0, 100, 100} gives {0, 0, 15, 10}.
Rect intersect(Rect a, Rect b) {
  int32_t x1 = std::max(a.x, b.x), y1 = std::max(a.y, b.y);
  int32_t x2 = std::min(a.x + a.w, b.x + b.w), y2 = std::min(a.y + a.h, b.y + b.h);
  return {x1, y1, std::max(0, x2 - x1), std::max(0, y2 - y1)};
}

// Sets up a painter for `want` (cut by `clip` and by the surface's origin). False when nothing
// is left to draw or the chain or memory fails (the failure then is noted in ex).
bool preparePainter(ChipExec& ex, ChipObject& o, Rect want, const Rect* clip, bool useChainClip,
                    Painter* pt) {
  // The chain has to be brought up to date before any of its links is read below.
  ensureChain(ex, o);
  if (!o.chain.ok) {
    ex.failed = true;
    return false;
  }
  const DrawChain& c = o.chain;
  Rect r = want;
  // Stretched and scaled images carry a clip rectangle of their own and pass false here, so the
  // chain's clip does not apply to them.
  if (useChainClip && c.clip) {
    uint32_t cp = c.clip->word(0x300), cs = c.clip->word(0x304);
    r = intersect(r, {lo16(cp), hi16(cp), int32_t(cs & 0xFFFF), int32_t(cs >> 16)});
  }
  if (clip) r = intersect(r, *clip);
  // Makes x and y nonnegative, which the unsigned offset arithmetic below depends on.
  r = intersect(r, {0, 0, 0x7FFF, 0x7FFF});
  // An empty cut returns false without setting ex.failed: drawing wholly outside the clip is not
  // an error.
  if (r.w <= 0 || r.h <= 0) return false;
  ChipObject& surf = *c.surface;
  uint32_t bytes = formatBytes(surf.word(kChipMethodSurfaceFormat));
  if (!bytes) {
    fault(ChipFaultKind::BadAccess, &ex, surf.handle, kChipMethodSurfaceFormat, surf.word(kChipMethodSurfaceFormat),
          "surface format unknown");
    ex.failed = true;
    return false;
  }
  uint32_t pitch = surf.word(kChipMethodSurfacePitch);
  // Computed in 64 bits so that a large offset or pitch shows up in the range check below instead
  // of wrapping to a small address.
  uint64_t first = uint64_t(surf.word(kChipMethodSurfaceOffset)) + uint64_t(r.y) * pitch + uint64_t(r.x) * bytes;
  uint64_t span = uint64_t(r.h - 1) * pitch + uint64_t(r.w) * bytes;
  if (first > 0xFFFFFFFFu) {
    fault(ChipFaultKind::OutsideContext, &ex, surf.handle, kChipMethodSurfaceOffset, surf.word(kChipMethodSurfaceOffset),
          "image outside its surface's context");
    ex.failed = true;
    return false;
  }
  // One span covers the cut from its first pixel to its last, so the drawing loops need no further
  // memory checks.
  uint8_t* p = contextSpan(ex, surf.word(kChipMethodSurfaceContext), static_cast<uint32_t>(first), span);
  if (!p) {
    ex.failed = true;
    return false;
  }
  pt->base = p;
  pt->x0 = r.x, pt->y0 = r.y, pt->w = r.w, pt->h = r.h;
  pt->pitch = pitch;
  pt->bytes = bytes;
  // Four-byte pixels are handled apart because shifting a 32-bit one by 32 is undefined.
  pt->mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1;
  // Without a raster operation object the source is copied as it is.
  pt->rop = c.rop ? c.rop->word(0x300) & 0xFF : 0xCC;
  // Two-byte pixels compare 15 bits and four-byte pixels 24, so the bits above the colour do not
  // affect the key.
  pt->keyBits = bytes == 1 ? 0xFF : bytes == 2 ? 0x7FFF : 0xFFFFFF;
  // A key word of zero means that no colour key is in force.
  pt->keyOn = c.key && c.key->word(0x304) != 0;
  pt->key = c.key ? c.key->word(0x304) & pt->keyBits : 0;
  if (c.pattern) {
    pt->shape = c.pattern->word(0x308);
    pt->colour[0] = c.pattern->word(0x310);
    pt->colour[1] = c.pattern->word(0x314);
    pt->bits[0] = c.pattern->word(0x318);
    pt->bits[1] = c.pattern->word(0x31C);
    // Equal colours let putRow keep its fast path, with a single alpha test standing for the whole
    // pattern.
    pt->patConstant = pt->colour[0] == pt->colour[1];
    pt->patOpaque = (pt->colour[0] >> 8 & 0xFF) != 0;
    pt->patValue = (pt->colour[0] & 0xFF) * 0x01010101u & pt->mask;
  } else {
    pt->patConstant = true;
    pt->patOpaque = true;
    pt->patValue = 0;
  }
  return true;
}

// The surface object whose output is `connector`.
ChipObject* surfaceOn(uint32_t channel, uint32_t connector) {
  ChipChannel* ch = channelAt(channel);
  // Connector 0 matches nothing; otherwise an unset link would find any surface whose output is
  // also unset.
  if (!ch || !connector) return nullptr;
  for (auto& [h, o] : ch->objects)
    if (o->cls == kChipClassSurface && o->word(kChipMethodOutput) == connector) return o.get();
  return nullptr;
}

// ---- 31: screen-to-screen blit ----
void blitHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  // Writing the size starts the blit, so both points and the source link must be set before it.
  if (method != 0x308) return;
  int32_t w = int32_t(value & 0xFFFF), h = int32_t(value >> 16);
  if (!w || !h) return;
  uint32_t sp = o.word(0x300), dp = o.word(0x304);
  ChipObject* src = surfaceOn(ex.channel, o.word(0x204));
  if (!src) {
    fault(ChipFaultKind::MissingLink, &ex, o.handle, 0x204, o.word(0x204), "blit without a source surface");
    ex.failed = true;
    return;
  }
  int32_t sx = lo16(sp), sy = hi16(sp), dx = lo16(dp), dy = hi16(dp);
  Painter pt;
  if (!preparePainter(ex, o, {dx, dy, w, h}, nullptr, true, &pt)) return;
  // The part of the source that the cut destination needs.
  int32_t ox = pt.x0 - dx, oy = pt.y0 - dy;
  if (sx + ox < 0 || sy + oy < 0) {
    fault(ChipFaultKind::OutsideContext, &ex, o.handle, 0x300, sp, "blit source before its surface");
    ex.failed = true;
    return;
  }
  uint32_t sBytes = formatBytes(src->word(kChipMethodSurfaceFormat));
  // Pixels move as raw values without colour conversion, so both surfaces must have the same pixel
  // size.
  if (sBytes != pt.bytes) {
    fault(ChipFaultKind::BadAccess, &ex, src->handle, kChipMethodSurfaceFormat, src->word(kChipMethodSurfaceFormat),
          "blit between formats");
    ex.failed = true;
    return;
  }
  uint32_t spitch = src->word(kChipMethodSurfacePitch);
  uint64_t first = uint64_t(src->word(kChipMethodSurfaceOffset)) + uint64_t(sy + oy) * spitch + uint64_t(sx + ox) * sBytes;
  uint64_t span = uint64_t(pt.h - 1) * spitch + uint64_t(pt.w) * sBytes;
  // The offset is tested before it is narrowed to 32 bits, since a wrapped one would name other
  // memory in the context.
  const uint8_t* s = first > 0xFFFFFFFFu ? nullptr
                                          : contextSpan(ex, src->word(kChipMethodSurfaceContext), uint32_t(first), span);
  if (!s) {
    ex.failed = true;
    return;
  }
  // The chip reads the whole source before it writes: overlapping copies come out whole.
  size_t rowBytes = size_t(pt.w) * sBytes;
  const uint8_t* dEnd = pt.base + int64_t(pt.h - 1) * pt.pitch + rowBytes;
  const uint8_t* sEnd = s + int64_t(pt.h - 1) * spitch + rowBytes;
  // Direct copying needs byte ranges that do not touch. The ranges include the gaps between rows,
  // so two images side by side on one surface take the snapshot path.
  if (pt.plainCopy() && (sEnd <= pt.base || dEnd <= s)) {
    for (int32_t y = 0; y < pt.h; ++y) std::memcpy(pt.base + int64_t(y) * pt.pitch, s + int64_t(y) * spitch, rowBytes);
    addPixels(uint64_t(pt.w) * pt.h);
    return;
  }
  // All source rows are saved before the first write, so a later row cannot pick up pixels that
  // this blit has already drawn.
  std::vector<uint8_t> snap(rowBytes * size_t(pt.h));
  for (int32_t y = 0; y < pt.h; ++y) std::memcpy(&snap[size_t(y) * rowBytes], s + int64_t(y) * spitch, rowBytes);
  std::vector<uint32_t> line(size_t(pt.w));
  for (int32_t y = 0; y < pt.h; ++y) {
    const uint8_t* row = &snap[size_t(y) * rowBytes];
    if (pt.plainCopy()) {
      std::memcpy(pt.base + int64_t(y) * pt.pitch, row, rowBytes);
      continue;
    }
    // Rows are widened to one word per pixel, the form that putRow takes for all pixel sizes.
    loadRow(row, sBytes, line.data(), pt.w);
    pt.putRow(pt.x0, pt.y0 + y, line.data(), pt.w);
  }
  addPixels(uint64_t(pt.w) * pt.h);
}

// ---- 33 and 54: images pushed by the processor ----
struct PushState {
  // The size and word count are fixed by startPush and hold until the next image starts.
  uint32_t rowWords = 0, width = 0, height = 0;  // of the incoming rows
  uint32_t row = 0;                              // rows complete
  std::vector<uint32_t> words;                   // the current row
  std::vector<int32_t> columnOf;                 // 54: source column per clip column
};
// Rows arrive one word per method call, so their state must outlive the handler. The key joins
// channel and handle, which keeps equal handles in two channels apart.
std::unordered_map<uint64_t, PushState> g_push;

// The first use creates an empty state, whose rowWords of 0 makes pushData ignore data until an
// image is started.
PushState& pushState(const ChipObject& o) { return g_push[uint64_t(o.channel) << 32 | o.handle]; }

// Begins a new image and drops any half-received row along with the old column map.
void startPush(const ChipObject& o, uint32_t sizeIn) {
  PushState& s = pushState(o);
  uint32_t bytes = std::max<uint32_t>(formatBytes(o.word(0x300)), 1);
  s.width = sizeIn & 0xFFFF;
  s.height = sizeIn >> 16;
  // Rows are padded to whole words: 5 pixels of 2 bytes are 10 bytes and take 3 words.
  s.rowWords = (s.width * bytes + 3) / 4;
  s.row = 0;
  s.words.clear();
  s.columnOf.clear();
}

// Pixels of 1, 2 or 4 bytes do not straddle words. Pixel 3 at 2 bytes starts at byte 6, which is
// word 1 shifted right by 16.
uint32_t rowPixel(const PushState& s, uint32_t bytes, uint32_t i) {
  uint32_t at = i * bytes;
  uint32_t w = s.words[at / 4];
  // Words hold their first pixel in the low bits.
  return (w >> ((at & 3) * 8)) & (bytes == 4 ? 0xFFFFFFFFu : (1u << (bytes * 8)) - 1);
}

// Draws one finished row as a rectangle one line high, and so checks chain, clip and memory anew
// for each row.
void imageRow(ChipExec& ex, ChipObject& o, PushState& s) {
  uint32_t point = o.word(0x304), out = o.word(0x308);
  int32_t px = lo16(point), py = hi16(point);
  int32_t ow = int32_t(out & 0xFFFF);
  int32_t y = py + int32_t(s.row);
  // Rows below the output height are still received and counted but draw nothing.
  if (int32_t(s.row) >= int32_t(out >> 16)) return;
  Painter pt;
  if (!preparePainter(ex, o, {px, y, ow, 1}, nullptr, true, &pt)) return;
  uint32_t bytes = formatBytes(o.word(0x300));
  for (int32_t x = pt.x0; x < pt.x0 + pt.w; ++x) {
    // The index counts from the unclipped left edge, so columns cut away on the left skip their
    // source pixels too.
    uint32_t i = uint32_t(x - px);
    // An output wider than the incoming row ends with the row's last pixel.
    if (i >= s.width) break;
    pt.put(x, y, rowPixel(s, bytes, i));
  }
  addPixels(uint64_t(pt.w));
}

// Rounds towards minus infinity for positive b, where plain division rounds towards zero:
// floorDiv(-1, 20) is -1, not 0.
int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void stretchedRow(ChipExec& ex, ChipObject& o, PushState& s) {
  // The factors are destination pixels per source pixel with 20 fraction bits, so 1 << 20 keeps
  // the size and 2 << 20 doubles it. Zero would divide by zero in the column map.
  uint32_t fx = o.word(0x308), fy = o.word(0x30C);
  if (!fx || !fy) return;
  uint32_t point = o.word(0x318), cp = o.word(0x310), cs = o.word(0x314);
  // The position has 4 fraction bits; shifting it by 16 brings it to the factors' 20.
  int64_t px = lo16(point), py = hi16(point);
  Rect clip{lo16(cp), hi16(cp), int32_t(cs & 0xFFFF), int32_t(cs >> 16)};
  // Destination rows whose source row is this one: (Y << 20) - (py << 16) in [j fy, (j+1) fy).
  int64_t j = s.row;
  int64_t lo = j * fy + (py << 16), hi = (j + 1) * int64_t(fy) + (py << 16);
  // Both bounds round up, and y2 is exclusive. At fy = 2 << 20 and position 0, source row 3 covers
  // destination rows 6 and 7.
  int32_t y1 = int32_t(floorDiv(lo + (1 << 20) - 1, 1 << 20)), y2 = int32_t(floorDiv(hi + (1 << 20) - 1, 1 << 20));
  // When shrinking, some source rows cover no destination row: at half size, row 3 spans 1.5 to
  // 2.0 and is left out.
  if (y2 <= y1) return;
  Painter pt;
  if (!preparePainter(ex, o, {clip.x, y1, clip.w, y2 - y1}, &clip, false, &pt)) return;
  // Built once per image and indexed from the clip's left edge, not the cut's, so it stays usable
  // for rows that are cut differently. Whatever changes scale, clip or position must clear it.
  if (s.columnOf.empty()) {
    s.columnOf.resize(size_t(clip.w));
    for (int32_t k = 0; k < clip.w; ++k) {
      // Rounding down gives columns left of the image a negative index, which becomes -1 like
      // those past the right edge.
      int64_t i = floorDiv((int64_t(clip.x + k) << 20) - (px << 16), fx);
      s.columnOf[size_t(k)] = i >= 0 && i < int64_t(s.width) ? int32_t(i) : -1;
    }
  }
  uint32_t bytes = formatBytes(o.word(0x300));
  // The row's pixels per cut column; runs of columns inside the source go together.
  std::vector<uint32_t> line(size_t(pt.w));
  for (int32_t y = pt.y0; y < pt.y0 + pt.h; ++y) {
    int32_t runStart = -1;
    // Goes one column past the cut, where i is forced to -1, so that a run reaching the right edge
    // is also drawn.
    for (int32_t x = pt.x0; x <= pt.x0 + pt.w; ++x) {
      const int32_t i = x < pt.x0 + pt.w ? s.columnOf[size_t(x - clip.x)] : -1;
      if (i >= 0) {
        if (runStart < 0) runStart = x;
        // All destination rows of this call show the same source row, so its pixels are fetched on
        // the first and reused.
        if (y == pt.y0) line[size_t(x - pt.x0)] = rowPixel(s, bytes, uint32_t(i));
      } else if (runStart >= 0) {
        pt.putRow(runStart, y, &line[size_t(runStart - pt.x0)], x - runStart);
        runStart = -1;
      }
    }
  }
  addPixels(uint64_t(pt.w) * pt.h);
}

// Collects words until a row is complete, then draws it at once; the full image is not held.
void pushData(ChipExec& ex, ChipObject& o, uint32_t value, bool stretched) {
  PushState& s = pushState(o);
  // Data before an image is started, for an image of zero width, or after its last row is dropped.
  if (!s.rowWords || s.row >= s.height) return;
  s.words.push_back(value);
  if (s.words.size() < s.rowWords) return;
  if (stretched)
    stretchedRow(ex, o, s);
  else
    imageRow(ex, o, s);
  // Both steps follow the drawing, because the row functions read the words and use s.row as the
  // row's number. The count advances even if the row drew nothing.
  s.words.clear();
  ++s.row;
}

void imageHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  // The incoming size at 0x30C restarts the image, and any method from 0x400 up counts as the next
  // data word, whatever its exact offset.
  if (method == 0x30C) startPush(o, value);
  else if (method >= 0x400) pushData(ex, o, value, false);
}

// Writes from 0x308 to 0x318 change the scale, clip or position that the column map was built
// from, so they discard the map while the received rows stay.
void stretchedHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  if (method == 0x304) startPush(o, value);
  else if (method >= 0x308 && method <= 0x318) pushState(o).columnOf.clear();
  else if (method >= 0x400) pushData(ex, o, value, true);
}

// ---- 55: scaled image from memory ----
uint32_t clamp255(int32_t v) { return uint32_t(std::clamp(v, 0, 255)); }

// The conversion's products, one table per term.
struct YuvTables {
  int32_t y[256], rv[256], gu[256], gv[256], bu[256];
  YuvTables() {
    for (int i = 0; i < 256; ++i) {
      // The products are scaled by 256, and the added 128 is one half, so the shift by 8 in
      // yuvToRgb rounds instead of cutting off.
      y[i] = 298 * (i - 16) + 128;
      rv[i] = 409 * (i - 128);
      gu[i] = -100 * (i - 128);
      gv[i] = -208 * (i - 128);
      bu[i] = 516 * (i - 128);
    }
  }
};
const YuvTables g_yuv;

// A YUV pixel as RGB in the destination's format (555 or 888).
uint32_t yuvToRgb(uint32_t y, uint32_t u, uint32_t v, uint32_t outBytes) {
  // With u and v at 128 the colour terms vanish: y = 16 gives 0 and y = 235 gives 255 in all three
  // parts. Strong colours can leave the range 0 to 255, hence the clamps.
  const int32_t c = g_yuv.y[y];
  uint32_t r = clamp255((c + g_yuv.rv[v]) >> 8);
  uint32_t g = clamp255((c + g_yuv.gu[u] + g_yuv.gv[v]) >> 8);
  uint32_t b = clamp255((c + g_yuv.bu[u]) >> 8);
  if (outBytes == 2) return (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
  return r << 16 | g << 8 | b;
}

void scaledHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t) {
  // Writing the source start point runs the operation with the words already stored, so format,
  // rectangles, steps, size, pitch and offset must come first.
  if (method != 0x40C) return;
  uint32_t fmt = o.word(0x300);
  bool yuv = fmt == 0x20000 || fmt == 0x20001;
  uint32_t inBytes = yuv ? 2 : formatBytes(fmt);
  if (!inBytes) {
    fault(ChipFaultKind::BadAccess, &ex, o.handle, 0x300, fmt, "scaled image of an unknown format");
    ex.failed = true;
    return;
  }
  uint32_t cp = o.word(0x308), cs = o.word(0x30C), op = o.word(0x310), os = o.word(0x314);
  Rect clip{lo16(cp), hi16(cp), int32_t(cs & 0xFFFF), int32_t(cs >> 16)};
  Rect out{lo16(op), hi16(op), int32_t(os & 0xFFFF), int32_t(os >> 16)};
  uint32_t sizeIn = o.word(0x400);
  int64_t inW = sizeIn & 0xFFFF, inH = sizeIn >> 16;
  if (!inW || !inH) return;
  // The pitch is signed: a negative one puts each following row at a lower address than the one
  // before.
  int64_t pitch = static_cast<int32_t>(o.word(0x404));
  uint32_t offset = o.word(0x408), pin = o.word(0x40C);
  // Steps are source pixels per destination pixel with 20 fraction bits, the inverse of the
  // stretched image's factors.
  int64_t stepX = static_cast<int32_t>(o.word(0x318)), stepY = static_cast<int32_t>(o.word(0x31C));
  // Every row and column the chip may read: the source rectangle, whole.
  int64_t firstRow = pitch < 0 ? (inH - 1) * pitch : 0;
  // With 4 rows and pitch -100, firstRow is -300 and lastRow 0, so the span starts 300 bytes
  // before the offset.
  int64_t lastRow = pitch < 0 ? 0 : (inH - 1) * pitch;
  int64_t lowest = int64_t(offset) + firstRow;
  uint64_t span = uint64_t(lastRow - firstRow) + uint64_t(inW) * inBytes;
  if (yuv) span += 2;  // the pair partner of an odd last column
  if (lowest < 0 || lowest > 0xFFFFFFFFLL) {
    fault(ChipFaultKind::OutsideContext, &ex, o.handle, 0x408, offset, "scaled source before its context");
    ex.failed = true;
    return;
  }
  // The full source rectangle is checked ahead of the painter, so a source outside its context
  // fails even if clipping leaves nothing to draw.
  uint8_t* low = contextSpan(ex, o.word(0x304), uint32_t(lowest), span);
  if (!low) {
    ex.failed = true;
    return;
  }
  // Steps back from the lowest address to source row 0, from which r * pitch works for either
  // sign.
  const uint8_t* origin = low - firstRow;
  Painter pt;
  if (!preparePainter(ex, o, out, &clip, false, &pt)) return;
  std::vector<uint32_t> cols(size_t(pt.w));
  for (int32_t k = 0; k < pt.w; ++k) {
    // The start point has 4 fraction bits and is raised to 20. A step of 0x80000 from 0 makes
    // destination columns 0 to 3 sample source columns 0, 0, 1, 1.
    int64_t c = ((int64_t(lo16(pin)) << 16) + int64_t(pt.x0 + k - out.x) * stepX) >> 20;
    // Positions outside the source repeat its edge pixel, which also keeps each read inside the
    // checked span.
    cols[size_t(k)] = uint32_t(std::clamp<int64_t>(c, 0, inW - 1));
  }
  std::vector<uint32_t> line(size_t(pt.w));
  // Rows are clamped to 0 or more, so -1 forces the first row to be fetched.
  int64_t sampled = -1;
  for (int32_t y = pt.y0; y < pt.y0 + pt.h; ++y) {
    int64_t r = ((int64_t(hi16(pin)) << 16) + int64_t(y - out.y) * stepY) >> 20;
    r = std::clamp<int64_t>(r, 0, inH - 1);
    const uint8_t* row = origin + r * pitch;
    // Rows that sample the same source line share its pixels.
    if (r == sampled) {
      pt.putRow(pt.x0, y, line.data(), pt.w);
      continue;
    }
    sampled = r;
    if (!yuv) {
      switch (inBytes) {
        case 1:
          for (int32_t k = 0; k < pt.w; ++k) line[size_t(k)] = row[cols[size_t(k)]];
          break;
        case 2:
          for (int32_t k = 0; k < pt.w; ++k) {
            const uint8_t* q = row + size_t(cols[size_t(k)]) * 2;
            line[size_t(k)] = uint32_t(q[0]) | uint32_t(q[1]) << 8;
          }
          break;
        default:
          for (int32_t k = 0; k < pt.w; ++k) std::memcpy(&line[size_t(k)], row + size_t(cols[size_t(k)]) * 4, 4);
      }
      pt.putRow(pt.x0, y, line.data(), pt.w);
      continue;
    }
    // UYVY: U Y0 V Y1; YUY2: Y0 U Y1 V.
    const uint32_t yOdd = fmt == 0x20001 ? 3 : 2, yEven = fmt == 0x20001 ? 1 : 0;
    const uint32_t uAt = fmt == 0x20001 ? 0 : 1, vAt = fmt == 0x20001 ? 2 : 3;
    for (int32_t k = 0; k < pt.w; ++k) {
      const uint32_t c = cols[size_t(k)];
      // Two neighbouring pixels share one u and one v in a 4-byte group. Column 5 uses the group
      // at byte 8, with its own y from the odd place.
      const uint8_t* q = row + size_t(c & ~1u) * 2;
      line[size_t(k)] = yuvToRgb(q[(c & 1) ? yOdd : yEven], q[uAt], q[vAt], pt.bytes);
    }
    pt.putRow(pt.x0, y, line.data(), pt.w);
  }
  addPixels(uint64_t(pt.w) * pt.h);
}

// ---- 37: image to memory ----
void toMemoryHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  // Writing the destination offset starts the copy. For this class the output link names the
  // surface to read from, and no painter is set up, so clip, raster operation and key play no
  // part.
  if (method != 0x314) return;
  ChipObject* src = surfaceOn(ex.channel, o.word(kChipMethodOutput));
  if (!src) {
    fault(ChipFaultKind::MissingLink, &ex, o.handle, kChipMethodOutput, o.word(kChipMethodOutput),
          "image to memory without a source surface");
    ex.failed = true;
    return;
  }
  uint32_t point = o.word(0x308), size = o.word(0x30C), pitch = o.word(0x310);
  int32_t x = lo16(point), y = hi16(point);
  uint32_t w = size & 0xFFFF, h = size >> 16;
  uint32_t bytes = formatBytes(src->word(kChipMethodSurfaceFormat));
  if (!w || !h) return;
  // Negative coordinates are refused here because the offset below is computed unsigned.
  if (x < 0 || y < 0 || !bytes) {
    fault(ChipFaultKind::OutsideContext, &ex, o.handle, 0x308, point, "image to memory outside its source");
    ex.failed = true;
    return;
  }
  uint32_t spitch = src->word(kChipMethodSurfacePitch);
  uint64_t first = uint64_t(src->word(kChipMethodSurfaceOffset)) + uint64_t(y) * spitch + uint64_t(x) * bytes;
  uint64_t rowBytes = uint64_t(w) * bytes;
  const uint8_t* s = first > 0xFFFFFFFFu
                         ? nullptr
                         : contextSpan(ex, src->word(kChipMethodSurfaceContext), uint32_t(first), uint64_t(h - 1) * spitch + rowBytes);
  // The destination context is opened only after the source succeeded, so one bad source does not
  // raise a second fault for the other side.
  uint8_t* d = s ? contextSpan(ex, o.word(0x304), value, uint64_t(h - 1) * pitch + rowBytes) : nullptr;
  if (!s || !d) {
    ex.failed = true;
    return;
  }
  // memmove allows a row to overlap the place it is copied to.
  for (uint32_t r = 0; r < h; ++r) std::memmove(d + uint64_t(r) * pitch, s + uint64_t(r) * spitch, rowBytes);
  addPixels(uint64_t(w) * h);
}

// ---- 30: solid rectangle (points y << 16 | x) ----
void solidHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t value) {
  // The size at 0x404 draws, using the point stored at 0x400 and the colour at 0x304, so both must
  // be written before it.
  if (method != 0x404) return;
  uint32_t point = o.word(0x400);
  Painter pt;
  if (!preparePainter(ex, o, {lo16(point), hi16(point), int32_t(value & 0xFFFF), int32_t(value >> 16)},
                      nullptr, true, &pt))
    return;
  uint32_t colour = o.word(0x304) & pt.mask;
  // Takes the clipped area and surface layout from the painter, then stores the colour straight
  // into memory.
  for (int32_t y = 0; y < pt.h; ++y) {
    uint8_t* d = pt.base + int64_t(y) * pt.pitch;
    for (int32_t x = 0; x < pt.w; ++x) writePixel(d + size_t(x) * pt.bytes, pt.bytes, colour);
  }
  addPixels(uint64_t(pt.w) * pt.h);
}

// ---- 57: memory-to-memory copy, run by 0x328 ----
void copyHandler(ChipExec& ex, ChipObject& o, uint32_t method, uint32_t) {
  if (method != 0x328) return;
  uint32_t in = o.word(0x30C), out = o.word(0x310);
  int64_t inPitch = static_cast<int32_t>(o.word(0x314)), outPitch = static_cast<int32_t>(o.word(0x318));
  uint32_t length = o.word(0x31C), lines = o.word(0x320), fmt = o.word(0x324);
  uint32_t inStep = fmt & 0xFF, outStep = fmt >> 8 & 0xFF;
  if (!length || !lines) return;
  // Checks all bytes that one side touches and returns a pointer to its first line, which for a
  // negative pitch is the highest in memory.
  auto region = [&](uint32_t ctx, uint32_t at, int64_t pitch, uint32_t step) -> uint8_t* {
    int64_t lowRow = pitch < 0 ? int64_t(lines - 1) * pitch : 0;
    int64_t highRow = pitch < 0 ? 0 : int64_t(lines - 1) * pitch;
    int64_t lowest = int64_t(at) + lowRow;
    // Counts up to the last byte touched: 2 lines of 4 bytes with pitch 16 and step 2 need 16 + 6
    // + 1 = 23 bytes.
    uint64_t span = uint64_t(highRow - lowRow) + uint64_t(length - 1) * step + 1;
    if (lowest < 0 || lowest > 0xFFFFFFFFLL) {
      fault(ChipFaultKind::OutsideContext, &ex, o.handle, 0x30C, at, "copy before its context");
      return nullptr;
    }
    uint8_t* p = contextSpan(ex, ctx, uint32_t(lowest), span);
    // Undoes the shift to the lowest line, so that the caller can add l * pitch for either sign.
    return p ? p - lowRow : nullptr;
  };
  uint8_t* s = region(o.word(0x300), in, inPitch, inStep);
  uint8_t* d = s ? region(o.word(0x304), out, outPitch, outStep) : nullptr;
  if (!s || !d) {
    ex.failed = true;
    return;
  }
  for (uint32_t l = 0; l < lines; ++l) {
    const uint8_t* a = s + int64_t(l) * inPitch;
    uint8_t* b = d + int64_t(l) * outPitch;
    // Length counts bytes, and each side has its own step: 1 in and 4 out spreads packed bytes
    // over every fourth place, while an input step of 0 repeats one byte along the line.
    for (uint32_t k = 0; k < length; ++k) b[size_t(k) * outStep] = a[size_t(k) * inStep];
  }
  // Four copied bytes count as one pixel here.
  addPixels(uint64_t(length) * lines / 4);
}

}  // namespace

// The handlers above are local to this file, so this registration is the way that methods sent to
// their classes reach them.
void installImageClasses() {
  setClassHandler(kChipClassBlit, blitHandler);
  setClassHandler(kChipClassImageFromCpu, imageHandler);
  setClassHandler(kChipClassStretchedImage, stretchedHandler);
  setClassHandler(kChipClassScaledImage, scaledHandler);
  setClassHandler(kChipClassImageToMemory, toMemoryHandler);
  setClassHandler(kChipClassSolidRect, solidHandler);
  setClassHandler(kChipClassMemoryCopy, copyHandler);
  installCaptureClasses();
}

}  // namespace chipsim
