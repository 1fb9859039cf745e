// Image store: registered 8-bit images under small integer ids, their pixels packed into shared
// 64 KB pages of 256 x 256 (pitch 256) so that a stored pixel's address alone gives its page (the
// address with the low 16 bits cleared), row (bits 8-15) and column (bits 0-7).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/gfx2d/ops2d.h"

constexpr int IMAGE_PAGE_SIDE = 256;
constexpr size_t IMAGE_PAGE_BYTES = 65536;
constexpr int32_t IMAGE_TABLE_GROWTH = 1000;

// ImageRecord (sixteen words; the pointer words are pointer-sized) is declared with the 2D
// operations that read it.

// Empties the table, the height index and the page list (anything still stored is freed).
int imageStoreInit();
// (record, 0): next free id; (record, id): that id, replacing what it held; (null, id): release.
// Returns the id, or 0 (release, or an id outside 0..capacity-1).
int32_t imageRegister(const ImageRecord* record, int32_t id);
// The id's record with its own copies of name and pixels (pitch = width); the default record for
// an empty or unknown id. Returns 1.
int imageCopy(ImageRecord* out, int32_t id);
// Frees the copies made by imageCopy. Returns 1.
int imageFreeCopy(ImageRecord* copy);
// The id's record (copy words cleared); the default record for an empty or unknown id. Returns 1.
int imageDescriptor(ImageRecord* out, int32_t id);

// The stored page whose base is `base` exists (the blitter refuses pixels outside live pages).
bool imagePageIsLive(uintptr_t base);

// Inspection for tests and tools.
int imagePageCount();
int32_t imageTableCapacity();
int32_t imageNextFreeId();
