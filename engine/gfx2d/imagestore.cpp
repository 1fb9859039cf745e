/*
 * Keeps image records in a table indexed by id and packs their pixels into shared pages. A page is
 * cut into bands of rows, and a band into spans of columns, one span per image; a band holds
 * images of one height only. Registering looks for a gap among the bands of that height, then for
 * room for a new band, then adds a page. Releasing works back from the pixel address to page, band
 * and span, so the lists and the addresses must agree.
 */
#include "engine/gfx2d/imagestore.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// One stored image. The list is sorted by start without overlaps, which firstFit relies on, and
// address is the image's top-left pixel, by which releasePixels finds the span.
struct Span {
  int32_t start, end;  // columns, end exclusive
  uint8_t* address;
  Span* prev;
  Span* next;
};

struct Band {
  int32_t start, end;  // rows, end exclusive
  uint8_t* address;
  Span* spans;
  Band* prev;
  Band* next;
};

struct Page {
  uint8_t* base;  // 64 KB aligned
  Band* bands;
  Page* prev;
  Page* next;
};

// Each band has one node, in the list for its height, so that packing need not search the pages
// for a matching band.
struct HeightNode {
  Band* band;
  Page* page;
  HeightNode* prev;
  HeightNode* next;
};

// Id 0 means "choose one" on input and "none" on return, so ids start at 1 and table entry 0 stays
// empty. No id below nextFree is free.
struct Store {
  int32_t nextFree = 1;
  int32_t capacity = 0;
  ImageRecord** table = nullptr;
  HeightNode* byHeight[IMAGE_PAGE_SIDE + 1] = {};
  Page* pages = nullptr;
  ImageRecord defaultRecord = {};
};
Store g_store;

char kDefaultName[] = "default";

// The item keeps its own links and is not freed; that is left to the caller.
template <class T>
void unlink(T*& head, T* item) {
  if (item->prev) item->prev->next = item->next; else head = item->next;
  if (item->next) item->next->prev = item->prev;
}

// Inserts item before `before` (null = at the end of the list).
template <class T>
void insertBefore(T*& head, T* before, T* item) {
  if (!before) {
    T* last = head;
    while (last && last->next) last = last->next;
    item->prev = last;
    item->next = nullptr;
    if (last) last->next = item; else head = item;
    return;
  }
  item->next = before;
  item->prev = before->prev;
  if (before->prev) before->prev->next = item; else head = item;
  before->prev = item;
}

// First fit over a sorted interval list within 0..256: the start of the first gap of `size`, and
// the interval to insert before (null = at the end). False when nothing fits.
template <class T>
bool firstFit(T* head, int32_t size, int32_t* start, T** before) {
  // An empty list accepts the size unchecked, so callers must pass at most 256. With intervals
  // 0..40 and 100..256, a size of 50 skips this case and lands at 40, before the second interval.
  if (!head || head->start >= size) {
    *start = 0;
    *before = head;
    return true;
  }
  for (T* it = head; it; it = it->next) {
    int32_t gapEnd = it->next ? it->next->start : IMAGE_PAGE_SIDE;
    if (gapEnd - it->end >= size) {
      *start = it->end;
      *before = it->next;
      return true;
    }
  }
  return false;
}

char* copyName(const char* name) {
  if (!name) return nullptr;
  size_t n = std::strlen(name) + 1;
  char* c = new char[n];
  std::memcpy(c, name, n);
  return c;
}

// Used for both packing and releasing, so an image too large for a page stays in the caller's
// memory and is never looked for in the pages.
bool packable(const ImageRecord& r) {
  return r.pixels && r.width >= 1 && r.width <= IMAGE_PAGE_SIDE && r.height >= 1 && r.height <= IMAGE_PAGE_SIDE;
}

Page* newPage() {
  auto* p = new Page{};
  // Alignment to the page size keeps the low 16 bits of the base clear, which the address lookups
  // depend on.
  p->base = static_cast<uint8_t*>(std::aligned_alloc(IMAGE_PAGE_BYTES, IMAGE_PAGE_BYTES));
  std::memset(p->base, 0, IMAGE_PAGE_BYTES);
  p->next = g_store.pages;
  if (g_store.pages) g_store.pages->prev = p;
  g_store.pages = p;
  return p;
}

void freePage(Page* p) {
  unlink(g_store.pages, p);
  std::free(p->base);
  delete p;
}

// A new band of height h, from the newest page with room (or a new page).
HeightNode* newBand(int32_t h) {
  for (;;) {
    for (Page* p = g_store.pages; p; p = p->next) {
      int32_t row;
      Band* before;
      if (!firstFit(p->bands, h, &row, &before)) continue;
      auto* b = new Band{row, row + h, p->base + row * IMAGE_PAGE_SIDE, nullptr, nullptr, nullptr};
      insertBefore(p->bands, before, b);
      auto* node = new HeightNode{b, p, nullptr, g_store.byHeight[h]};
      if (node->next) node->next->prev = node;
      g_store.byHeight[h] = node;
      return node;
    }
    // The new page goes to the head of the list and is empty, so the next pass succeeds at its
    // first page.
    newPage();
  }
}

// Copies the pixels into a span and points the record at it.
void pack(ImageRecord* r) {
  const int32_t w = r->width, h = r->height;
  Band* band = nullptr;
  int32_t col = 0;
  Span* before = nullptr;
  // Only bands of exactly this height are tried: a 20-row image never goes into a 24-row band,
  // even if that has room.
  for (HeightNode* n = g_store.byHeight[h]; n && !band; n = n->next)
    if (firstFit(n->band->spans, w, &col, &before)) band = n->band;
  if (!band) {
    band = newBand(h)->band;
    firstFit(band->spans, w, &col, &before);
  }
  auto* s = new Span{col, col + w, band->address + col, nullptr, nullptr};
  insertBefore(band->spans, before, s);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(s->address + y * IMAGE_PAGE_SIDE, r->pixels + static_cast<ptrdiff_t>(y) * r->pitch,
                static_cast<size_t>(w));
  r->pixels = s->address;
  r->pitch = IMAGE_PAGE_SIDE;
}

Page* pageOf(const uint8_t* p) {
  // For example, 0x1234ABCD lies in the page at 0x12340000, row 0xAB, column 0xCD. The list search
  // then tells stored pixels from a caller's own.
  const uintptr_t base = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{0xFFFF};
  for (Page* pg = g_store.pages; pg; pg = pg->next)
    if (reinterpret_cast<uintptr_t>(pg->base) == base) return pg;
  return nullptr;
}

void releasePixels(const ImageRecord& r) {
  if (!packable(r)) return;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(r.pixels);
  Page* page = pageOf(r.pixels);
  if (!page) return;
  // Clearing the low byte gives column 0 of the pixel's row. This equals a band's address only for
  // its first row, so a pointer into the middle of an image releases nothing.
  Band* band = page->bands;
  while (band && reinterpret_cast<uintptr_t>(band->address) != (addr & ~uintptr_t{0xFF})) band = band->next;
  if (!band) return;
  Span* span = band->spans;
  while (span && span->address != r.pixels) span = span->next;
  if (!span) return;
  const int32_t h = band->end - band->start;
  HeightNode* node = g_store.byHeight[h];
  while (node && node->band != band) node = node->next;
  if (!node) return;
  // The last image in a band takes the band with it, giving its rows back for any height, and the
  // last band takes the page. The band's height and node were looked up above, before anything is
  // unlinked.
  if (!span->prev && !span->next) {
    if (!band->prev && !band->next) freePage(page);
    else unlink(page->bands, band);
    unlink(g_store.byHeight[h], node);
    delete node;
    delete band;
    delete span;
    return;
  }
  unlink(band->spans, span);
  delete span;
}

void releaseEntry(ImageRecord* e) {
  // The record itself survives, so that a replacement can reuse it; a release deletes it
  // afterwards.
  delete[] e->name;
  releasePixels(*e);
}

void grow() {
  const int32_t cap = g_store.capacity + IMAGE_TABLE_GROWTH;
  auto** t = new ImageRecord*[cap]();
  for (int32_t i = 0; i < g_store.capacity; ++i) t[i] = g_store.table[i];
  delete[] g_store.table;
  g_store.table = t;
  g_store.capacity = cap;
}

// The result may equal the capacity when the table is full; the next registration under id 0 then
// grows it.
void advanceNextFree(int32_t from) {
  int32_t i = from + 1;
  while (i < g_store.capacity && g_store.table[i]) ++i;
  g_store.nextFree = i;
}

const ImageRecord& recordOf(int32_t id) {
  if (id >= 1 && id < g_store.capacity && g_store.table[id]) return *g_store.table[id];
  return g_store.defaultRecord;
}

}  // namespace

int imageStoreInit() {
  for (int32_t i = 0; i < g_store.capacity; ++i) {
    // Pixels are not released one by one here, because the pages are freed whole below.
    if (!g_store.table[i]) continue;
    delete[] g_store.table[i]->name;
    delete g_store.table[i];
  }
  delete[] g_store.table;
  for (auto& head : g_store.byHeight) {
    while (head) {
      HeightNode* n = head;
      head = n->next;
      delete n;
    }
  }
  while (Page* p = g_store.pages) {
    while (Band* b = p->bands) {
      while (Span* s = b->spans) {
        b->spans = s->next;
        delete s;
      }
      p->bands = b->next;
      delete b;
    }
    g_store.pages = p->next;
    std::free(p->base);
    delete p;
  }
  g_store.table = nullptr;
  g_store.capacity = 0;
  g_store.nextFree = 1;
  g_store.defaultRecord = ImageRecord{};
  g_store.defaultRecord.name = kDefaultName;
  return 1;
}

int32_t imageRegister(const ImageRecord* record, int32_t id) {
  if (!record) {
    if (id < 1 || id >= g_store.capacity) return 0;
    if (ImageRecord* e = g_store.table[id]) {
      releaseEntry(e);
      delete e;
      g_store.table[id] = nullptr;
    }
    if (id < g_store.nextFree) g_store.nextFree = id;
    return 0;
  }
  // An explicit id never grows the table, so before the first registration under id 0 every
  // explicit id is refused.
  if (id < 0 || (id != 0 && id >= g_store.capacity)) return 0;
  if (id == 0) {
    while (g_store.nextFree >= g_store.capacity) grow();
    id = g_store.nextFree;
    advanceNextFree(id);
  } else if (id == g_store.nextFree && !g_store.table[id]) {
    // Otherwise the next registration under id 0 would take this id again and overwrite it.
    advanceNextFree(id);
  }

  ImageRecord incoming = *record;
  // Pixels that lie in a page (an image registered from another stored image) are copied out
  // first: releasing the old entry below may free that very page.
  std::vector<uint8_t> staged;
  if (packable(incoming) && pageOf(incoming.pixels)) {
    staged.resize(static_cast<size_t>(incoming.width) * incoming.height);
    for (int32_t y = 0; y < incoming.height; ++y)
      std::memcpy(&staged[static_cast<size_t>(y) * incoming.width],
                  incoming.pixels + static_cast<ptrdiff_t>(y) * incoming.pitch, static_cast<size_t>(incoming.width));
    incoming.pixels = staged.data();
    incoming.pitch = incoming.width;
  }

  // Copied before the old entry goes: the caller may pass the old entry's own name.
  char* name = copyName(incoming.name);
  ImageRecord*& slot = g_store.table[id];
  if (slot) releaseEntry(slot);
  else slot = new ImageRecord{};
  *slot = incoming;
  slot->name = name;
  // Out-of-range sizes stay where the caller keeps them.
  if (packable(*slot)) pack(slot);
  else if (!staged.empty()) slot->pixels = nullptr;
  return id;
}

int imageCopy(ImageRecord* out, int32_t id) {
  const ImageRecord& r = recordOf(id);
  *out = r;
  char* name = copyName(r.name);
  uint8_t* pix = nullptr;
  if (r.width > 0 && r.height > 0 && r.pixels) {
    pix = new uint8_t[static_cast<size_t>(r.width) * r.height];
    for (int32_t y = 0; y < r.height; ++y)
      std::memcpy(pix + static_cast<size_t>(y) * r.width, r.pixels + static_cast<ptrdiff_t>(y) * r.pitch,
                  static_cast<size_t>(r.width));
    out->pitch = r.width;
  }
  out->name = name;
  out->pixels = pix;
  // These two fields own the copies. The caller may repoint name and pixels without affecting what
  // imageFreeCopy deletes.
  out->nameCopy = name;
  out->pixelCopy = pix;
  return 1;
}

int imageFreeCopy(ImageRecord* copy) {
  if (!copy) return 1;
  delete[] static_cast<char*>(copy->nameCopy);
  delete[] static_cast<uint8_t*>(copy->pixelCopy);
  copy->nameCopy = nullptr;
  copy->pixelCopy = nullptr;
  return 1;
}

int imageDescriptor(ImageRecord* out, int32_t id) {
  *out = recordOf(id);
  // Cleared so that imageFreeCopy on this record frees nothing. Name and packed pixels still
  // belong to the store and are valid only until the id is released or replaced.
  out->nameCopy = nullptr;
  out->pixelCopy = nullptr;
  return 1;
}

bool imagePageIsLive(uintptr_t base) {
  for (Page* pg = g_store.pages; pg; pg = pg->next)
    if (reinterpret_cast<uintptr_t>(pg->base) == base) return true;
  return false;
}

int imagePageCount() {
  int n = 0;
  for (Page* p = g_store.pages; p; p = p->next) ++n;
  return n;
}
int32_t imageTableCapacity() { return g_store.capacity; }
int32_t imageNextFreeId() { return g_store.nextFree; }
