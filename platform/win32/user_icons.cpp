// Icons: module icon resources decoded once per module and id.
#include <memory>

#include "platform/win32/user_internal.h"

using namespace win32user;

namespace {

// Turns a module's icon resources into Icon objects and keeps them in us().icons under module and
// id. userModuleIcon returns the cached object, or finds the resource, has decodeIcon read it and
// stores the result. The HICON it gives out is the address of an Icon owned by that map, so it
// lasts as long as the entry does, and win32IconId finds the id by searching for the address. rd32
// builds little-endian values byte by byte, so the data needs no alignment.
uint32_t rd32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

// An icon resource: a packed DIB with the height doubled, the picture's rows then the mask's.
bool decodeIcon(const uint8_t* b, size_t size, Icon* out) {
  if (size < 40 || rd32(b) != 40) return false;
  int32_t width = static_cast<int32_t>(rd32(b + 4));
  int32_t height2 = static_cast<int32_t>(rd32(b + 8));
  uint32_t bits = b[14] | (b[15] << 8);
  uint32_t used = rd32(b + 32);
  if (width < 1 || width > 256 || height2 < 2 || height2 > 512 || (height2 & 1)) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  int h = height2 / 2;
  // A colour count of zero or above the depth's limit means a full table, 16 entries at 4 bits;
  // 24-bit pictures have none.
  uint32_t colours = bits <= 8 ? (used && used <= (1u << bits) ? used : (1u << bits)) : 0;
  size_t table = 40;
  // Rows are padded to 4 bytes: 17 pixels at 4 bits are 68 bits, so 12 bytes, and the mask row
  // takes 4.
  size_t rowBytes = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
  size_t maskRow = ((static_cast<size_t>(width) + 31) / 32) * 4;
  size_t pixels = table + colours * 4;
  // Keeps the row reads below inside the resource. It is also the last refusal before out is
  // written, so a rejected icon keeps its size of zero.
  if (pixels + rowBytes * h + maskRow * h > size) return false;
  out->width = width;
  out->height = h;
  out->pixels.assign(static_cast<size_t>(width) * h, 0);
  out->mask.assign(static_cast<size_t>(width) * h, 0);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom up: with h = 32, the top line y = 0 is stored row 31.
    const uint8_t* row = b + pixels + rowBytes * static_cast<size_t>(h - 1 - y);
    const uint8_t* mrow = b + pixels + rowBytes * h + maskRow * static_cast<size_t>(h - 1 - y);
    for (int x = 0; x < width; ++x) {
      uint32_t rgb = 0;
      if (bits == 24) {
        rgb = row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16);
      } else {
        // The leftmost pixel sits in the high bits: at 4 bits, x = 0 is the high nibble and x = 1
        // the low one.
        uint32_t idx = bits == 8 ? row[x] : bits == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 0xF : (row[x / 8] >> (7 - x % 8)) & 1;
        if (idx < colours) {
          const uint8_t* c = b + table + idx * 4;
          rgb = c[0] | (c[1] << 8) | (c[2] << 16);
        }
      }
      // The table holds blue, green, red: swap to 0x00RRGGBB.
      rgb = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
      out->pixels[static_cast<size_t>(y) * width + x] = rgb;
      out->mask[static_cast<size_t>(y) * width + x] = (mrow[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

}  // namespace

HICON win32core::userModuleIcon(HINSTANCE instance, int id) {
  if (!instance) return nullptr;
  auto key = std::make_pair(instance, id);
  auto it = us().icons.find(key);
  if (it != us().icons.end()) return it->second.get();
  Win32Resource r;
  if (!win32FindResource(instance, RT_ICON_ID, static_cast<uintptr_t>(id), &r) &&
      !win32FindResource(instance, RT_GROUP_ICON_ID, static_cast<uintptr_t>(id), &r))
    return nullptr;
  auto icon = std::make_unique<Icon>();
  icon->instance = instance;
  icon->id = id;
  // An icon that cannot be read still stands for its id; it draws nothing.
  if (r.data) decodeIcon(static_cast<const uint8_t*>(r.data), r.size, icon.get());
  // Taken before the move below, which leaves icon empty.
  HICON h = icon.get();
  us().icons[key] = std::move(icon);
  return h;
}

int win32IconId(HICON icon) {
  for (const auto& e : us().icons)
    if (e.second.get() == icon) return e.second->id;
  return 0;
}
