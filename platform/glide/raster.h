// The rasterizer's commands: everything one drawing call needs, its pipeline state included, so
// that it can be drawn after the call returns and in bands of rows by several threads. A command
// draws every pixel from its own inputs and the pixel's position alone: which rows a band holds
// never changes a pixel.
#pragma once
#include <cstdint>
#include "platform/glide/glide_local.h"

namespace glide {

enum class Blend : uint8_t { Opaque, Trans, Add, Shadow, General };

// Colour tables of one texel format, palette, key and blend, per texel value.
struct SrcTable {
  uint64_t key = ~0ull;      // format, blend, alpha and key colour
  uint32_t version = 0;      // of the palette
  uint64_t lastUse = 0;
  uint64_t batch = ~0ull;    // the queue batch whose commands may read it
  uint32_t rgb[256];         // 0x00RRGGBB of each texel value
  uint16_t c565[256];
  uint8_t keyed[256];        // 1: texel colour equals the chroma-key value
  uint64_t srcPacked[256];   // source term in three 21-bit lanes (R 42, G 21, B 0)
  uint16_t shadowW[256][3];  // destination weights of the shadow blend, R G B
  uint64_t lanes[256];       // SIMD source terms: R, G, B and the key mask in 16-bit lanes
  uint64_t rgbLanes[256];    // the colour alone: B, G, R in 16-bit lanes (the filter's sums)
};

// The same terms for a single colour (the constant colour of an untextured triangle).
struct SrcOne {
  uint64_t srcPacked, lanes;
  uint16_t c565, shadowW[3];
  uint8_t keyed;
};

// Destination terms of the translucent and additive blends: the expansion of a 565 pixel to 8
// bits per channel splits into a part from each byte, so the weighted destination is the sum of
// two byte lookups.
struct DstTable {
  uint64_t key = ~0ull;
  uint64_t lastUse = 0;
  uint64_t batch = ~0ull;
  uint64_t dstHi[256];  // destination term of the high byte of a 565 pixel
  uint64_t dstLo[256];  // ... and of its low byte
  uint16_t dstWeight;   // destination weight out of 256
};

struct SpanTables {
  const SrcTable* src;  // textured spans
  const DstTable* dst;  // translucent and additive spans
  SrcOne one;           // untextured spans
};
using SpanFn = void (*)(uint16_t*, int, const uint8_t*, const uint32_t*, const SpanTables&);

// How a filtered triangle reads its texture. Texel positions arrive in sixteenths of a texel.
struct FilterMode {
  const uint64_t* lanes;      // texel colours (SrcTable::rgbLanes)
  const uint32_t* rgb;        // the same as 0x00RRGGBB (SrcTable::rgb)
  const uint32_t* expanded;   // the padded page's colours (Texture::expanded), for the wide filter
  int32_t loS, hiS, loT, hiT; // clamp: the sixteenths' bounds; wrap: the whole range
  bool mixed;                 // the two filters differ: each pixel picks by its footprint
  bool minPoint, magPoint;    // which filters sample the nearest texel
  uint32_t srcWeight, dstWeight;  // blend weights out of 256 (translucent, additive)
  uint32_t key;               // bit 24 set: the chroma key is on
};
struct FilterRow {
  const int32_t* s;
  const int32_t* t;
  const int32_t* minify;  // null unless the filters differ: -1 where the pixel minifies
};
using FilterSpanFn = void (*)(uint16_t*, int, const uint32_t*, const FilterMode&);
// A row's affine texel positions: 32.32 start and step per axis, and whether each axis still
// saturates somewhere along the row (wrap: never).
struct AffineSteps {
  int64_t s, t, ds, dt;
  bool clampS, clampT;
  bool wrapped() const { return !clampS && !clampT; }
};
// Eight pixels of a row whose axes are both wrapped, filtered and drawn opaque with the other
// groups of its triangle: the first one, the 32.32 positions there, and which of the eight the
// row has (bit j: pixel at + j).
struct FilterGroup {
  uint16_t* at;
  int64_t s, t;
  uint32_t lanes;
};
// The groups, their count and the triangle's steps.
using FilterGroupsFn = void (*)(const FilterGroup*, int, int64_t, int64_t, const FilterMode&);

// What the pixel-by-pixel pipeline reads of the state.
struct Pipeline {
  GrColorCombineFnc_t colorCombine;
  GrAlphaBlendFnc_t rgbSf, rgbDf;
  uint32_t constantColor;
  uint32_t chromaRgb;  // bit 24 set: the key is on
  bool iterAlpha;
};

struct PlaneEq {
  double q0, dx, dy;  // value at the first vertex and its gradients
  double at(double x, double y, double x0, double y0) const { return q0 + dx * (x - x0) + dy * (y - y0); }
};

// One bound of a triangle's rows: where an edge from (ax, ay) by (dx, dy) (1/16 pixels) crosses
// the row of pixel centres, as the first pixel inside (a left bound) or the first one past (a
// right bound). That pixel is floor(N / D) for an N that grows by a fixed step per row.
struct EdgeBound {
  int64_t ax, ay, dx, dy;
  int64_t D, adjust;        // N = the crossing's numerator + adjust, so that floor(N / D) is the bound
  int64_t qStep, rStep;     // N's step per row divided by D
  bool left;
};

struct TriCmd {
  // The bounds of the rows down to yMid, and of the rows below it: a side with two edges changes
  // edge at the middle vertex, a side with one keeps it.
  EdgeBound left[2], right[2];
  int yFirst, yMid, yLast;  // rows, already within the clip window and the horizontal edges
  int clipX0, clipX1;
  bool textured, perspective;
  bool filtered;            // at least one of the texture's filters is bilinear
  bool clampS, clampT;
  const uint8_t* texels;
  const uint8_t* padded;    // the page with its wrapped neighbours (Texture::padded)
  PlaneEq pw, ps, pt, pr, pg, pb, pa;
  double x0, y0;          // the first vertex
  double wsAt0[3];        // 1/w, s/w, t/w at column 0 of the row through the first vertex
  SpanFn fast;            // null: the general pipeline
  FilterSpanFn filterFast;  // filtered: null for the general pipeline
  FilterGroupsFn filterGroups;  // filtered and opaque, with the wide filter: its rows' groups (else null)
  FilterMode filter;
  SpanTables tables;
  const SrcTable* texTable;  // general pipeline: texel colours
};

struct PointCmd {
  int x, y;        // the first of the (up to) four pixels the point covers
  uint8_t fx, fy;  // how far into them its square begins, in sixteenths
  uint32_t src, alpha;
};

struct LineCmd {
  int64_t x0, y0, x1, y1;  // sixteenths of a pixel
  float r0, g0, b0, a0, r1, g1, b1, a1;
};

struct ClearCmd {
  int x0, y0, x1, y1;
  uint16_t colour;
};

struct Command {
  enum Kind : uint8_t { Triangle, Point, Line, Clear } kind;
  uint16_t* target;
  int pitch;
  int clipX0, clipY0, clipX1, clipY1;
  Pipeline pipe;
  union {
    TriCmd tri;
    PointCmd point;
    LineCmd line;
    ClearCmd clear;
  };
};

// Draws the part of c in rows [y0, y1) (raster.cpp).
void runCommand(const Command& c, int y0, int y1);

// The drawing queue and its threads (bands.cpp). submit draws c now when the board draws on the
// calling thread (one thread, or a frame-buffer lock held), else queues it for rows [yFirst,
// yLast], at most `width` pixels wide. finish draws everything queued and returns when it is done:
// whoever reads or changes what a queued command reads calls it first.
void submit(const Command& c, int yFirst, int yLast, int width);
void finish();
bool queuePending();
uint64_t queueBatch();  // the batch that commands submitted now belong to
int threadCount();
void setThreadCount(int n);  // 0: the default
// Whether the pictures go to a window, which changes the default count; then setThreadCount(n).
void setWindowShown(bool shown, int n);
// raster.cpp: the vector loops, and the wide filter's fetch (fetchFromEnvironment reads
// $QX_GLIDE_FETCH, refusing what it cannot take).
void limitVectors(GlideVectors widest);
void setFetch(GlideFetch fetch);
GlideFetch fetchInUse();
void fetchFromEnvironment();

}  // namespace glide
