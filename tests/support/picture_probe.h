// Looks at the pictures a skidora run writes with "shot": reads the program's PNG files, and
// tells whether a text in a game font is on the picture where a page puts it, by drawing the
// same text with the data tree's fonts and comparing pixel by pixel.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/gfx2d/font.h"
#include "engine/gfx2d/imagestore.h"
#include "engine/gfx2d/ops2d.h"
#include "tests/support/guards.h"

namespace qxtest {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint32_t> rgb;  // 0xRRGGBB
  bool valid() const { return width > 0 && height > 0; }
  uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

// The program's own PNGs only: 8-bit RGB, no interlace, stored deflate blocks, filter 0 rows.
// Anything else gives an invalid picture.
inline Picture readPng(const std::string& b) {
  Picture bad;
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
  };
  if (b.size() < 8 || b.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return bad;
  int w = 0, h = 0;
  std::string z;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t n = be32(at);
    if (n > b.size() - at - 12) return bad;
    const std::string type = b.substr(at + 4, 4);
    if (type == "IHDR") {
      if (n != 13 || b.compare(at + 16, 5, std::string("\x08\x02\x00\x00\x00", 5)) != 0) return bad;
      w = int(be32(at + 8)), h = int(be32(at + 12));
    } else if (type == "IDAT") {
      z += b.substr(at + 8, n);
    }
    at += 12 + n;
  }
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || z.size() < 6) return bad;
  std::string raw;
  size_t at = 2;
  for (bool last = false; !last;) {
    if (at + 5 > z.size()) return bad;
    const uint8_t head = uint8_t(z[at]);
    if ((head & 6) != 0) return bad;  // compressed blocks are not ours
    last = head & 1;
    const size_t len = uint8_t(z[at + 1]) | size_t(uint8_t(z[at + 2])) << 8;
    if (at + 5 + len > z.size()) return bad;
    raw += z.substr(at + 5, len);
    at += 5 + len;
  }
  const size_t stride = size_t(w) * 3 + 1;
  if (raw.size() != stride * h) return bad;
  Picture p;
  p.width = w, p.height = h;
  p.rgb.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    if (raw[y * stride] != 0) return bad;
    for (int x = 0; x < w; ++x) {
      const uint8_t* px = reinterpret_cast<const uint8_t*>(raw.data() + y * stride + 1 + 3 * x);
      p.rgb[size_t(y) * w + x] = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
    }
  }
  return p;
}

inline Picture readPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return readPng(s.str());
}

// The share of the picture's pixels in its commonest colour: a picture of a frame that was only
// cleared (nothing drawn but the panels) is nearly all that one colour (near 0.9 on the demo
// tracks), a drawn scene far from it (at most about 0.4).
inline double commonestColourShare(const Picture& p) {
  if (!p.valid()) return 1.0;
  std::map<uint32_t, size_t> count;
  size_t most = 0;
  for (uint32_t c : p.rgb) most = std::max(most, ++count[c]);
  return double(most) / double(p.rgb.size());
}

// The eight game fonts of a data tree, drawn into an 8-bit picture the size of the screen.
class TextProbe {
 public:
  explicit TextProbe(const std::string& dataDir) {
    memInit();
    exitRegistryInit();
    imageStoreInit();
    gfxBuild2DTable();
    fontInit();
    for (int k = 0; k < 256; ++k) std::memset(identity_.data() + k * 256, k, 256);
    static const char* const kFiles[8] = {"marvolin/data/red_dark.qft", "marvolin/data/red_lite.qft",
                                          "marvolin/data/bluedark.qft", "marvolin/data/bluelite.qft",
                                          "marvolin/data/red_grey.qft", "marvolin/data/bluegrey.qft",
                                          "FONTS/mini.qft",             "FONTS/small.qft"};
    for (int k = 0; k < 8; ++k) {
      std::ifstream in(dataDir + "/" + kFiles[k], std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), {});
      slots_[k] = bytes.empty() ? -1 : fontLoadMem(bytes.data(), 0, bytes.size());
      if (slots_[k] >= 0) {
        fontSlots[slots_[k]].proportional = 1;  // as the game sets them
        fontSlots[slots_[k]].spacing = 1;
      }
    }
  }
  ~TextProbe() {
    fontExit();
    memFreeAll();
  }
  TextProbe(const TextProbe&) = delete;
  TextProbe& operator=(const TextProbe&) = delete;

  bool ready() const {
    for (int s : slots_)
      if (s < 0) return false;
    return true;
  }
  int width(const std::string& text, int font) const { return fontTextWidth(text.c_str(), slots_[font]); }
  // The race draws with a pixel between glyphs, the menus with none.
  void setSpacing(int pixels) {
    for (int s : slots_)
      if (s >= 0) fontSlots[s].spacing = pixels;
  }

  // Whether `pic` shows `text` in game font `font` drawn with its top at y and x its left end
  // (align 0) or its centre (align 1), looking only at rows y0..y1-1. Each colour the font draws
  // must come out as one screen colour wherever it is drawn, and the pixels between the glyphs
  // must not all be glyph colours: a different text, font or place mixes the glyphs with the
  // background.
  // "" when it does, else what is wrong. `colours` receives the screen colours of the glyphs.
  // `fill` receives the screen colour of the font's fill.
  std::string shows(const Picture& pic, const std::string& text, int font, int x, int y, int align = 0,
                    int y0 = 0, int y1 = 1 << 30, std::set<uint32_t>* colours = nullptr, uint32_t* fill = nullptr) {
    if (!pic.valid()) return "no picture";
    std::vector<uint8_t> ink(size_t(pic.width) * pic.height, 0);
    gfxSetScreen(ink.data(), pic.width, pic.width, pic.height, 8);
    gfxSetClip(0, 0, pic.width, pic.height);
    gfxDirectFrameBuffer = 0;
    gfx2dColourTable = identity_.data();
    fontSlots[slots_[font]].alignment = uint32_t(align);
    fontPrint(text.c_str(), slots_[font], x, y);
    fontSlots[slots_[font]].alignment = 0;
    std::map<uint8_t, uint32_t> seen;
    std::set<uint32_t> glyph;
    int drawn = 0, bx0 = pic.width, by0 = pic.height, bx1 = -1, by1 = -1;
    for (int yy = std::max(0, y0); yy < std::min(pic.height, y1); ++yy)
      for (int xx = 0; xx < pic.width; ++xx) {
        const uint8_t v = ink[size_t(yy) * pic.width + xx];
        if (v <= 5) continue;
        const uint32_t c = pic.at(xx, yy);
        auto [it, fresh] = seen.emplace(v, c);
        if (!fresh && it->second != c) {
          std::ostringstream m;
          m << "\"" << text << "\": colour " << int(v) << " shows both " << std::hex << it->second << " and " << c
            << std::dec << " (at " << xx << "," << yy << ")";
          return m.str();
        }
        glyph.insert(c);
        ++drawn;
        bx0 = std::min(bx0, xx), bx1 = std::max(bx1, xx), by0 = std::min(by0, yy), by1 = std::max(by1, yy);
      }
    if (drawn < 20) return "\"" + text + "\": too few pixels drawn (" + std::to_string(drawn) + ")";
    int between = 0, alike = 0;
    for (int yy = by0; yy <= by1; ++yy)
      for (int xx = bx0; xx <= bx1; ++xx) {
        if (ink[size_t(yy) * pic.width + xx] > 5) continue;
        ++between;
        alike += glyph.count(pic.at(xx, yy)) ? 1 : 0;
      }
    if (between > 0 && alike * 10 > between * 9)
      return "\"" + text + "\": the glyphs' colours fill the space between them too";
    if (colours) *colours = glyph;
    if (fill) {
      // The fill: the colour of the topmost ink (the shadow lies below and right of it).
      bool found = false;
      for (int yy = std::max(0, y0); yy < std::min(pic.height, y1) && !found; ++yy)
        for (int xx = 0; xx < pic.width && !found; ++xx)
          if (const uint8_t v = ink[size_t(yy) * pic.width + xx]; v > 5) *fill = seen[v], found = true;
    }
    return "";
  }

 private:
  // The probe draws through its own colour table: the 2D operations get theirs back with it.
  Restore<int32_t> keepDirect_{gfxDirectFrameBuffer};
  Restore<const uint8_t*> keepColours_{gfx2dColourTable};
  int slots_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::vector<uint8_t> identity_ = std::vector<uint8_t>(65536);
};

// How far apart two colours are: the largest difference of a channel, 0..255.
inline int channelDistance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) d = std::max(d, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
  return d;
}

// Share of the pixels of two w x h boxes that are the same colour.
inline double sameShare(const Picture& a, int ax, int ay, const Picture& b, int bx, int by, int w, int h) {
  int same = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) same += a.at(ax + x, ay + y) == b.at(bx + x, by + y) ? 1 : 0;
  return double(same) / (w * h);
}

}  // namespace qxtest
