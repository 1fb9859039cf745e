// The drawing callbacks: execute-buffer instructions, the three DrawPrimitive entries and the
// clear. Each call is one batch: validate, load the bound texture, bind surfaces, draw, flush.
#include <algorithm>
#include <cstring>
#include <vector>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/system.h"

using namespace zeph;

// Turns Direct3D draw and clear requests into calls of the triangle, line and point routines, or
// into direct chip words for a clear. A draw resolves its context, checks or builds a list of
// index records, then prepares state, texture and surface bindings before runRoutine hands records
// and vertices to a routine. The order matters: validation comes before the texture reload, and
// both before binding and drawing. The count of free FIFO space lives in the device record; it is
// passed into each step, and what comes back is stored for the next. Batches that bound with flag
// 0x2 end in FlushPrimitives.
const D3DTRIANGLE* VisibleTriangleList[kVisibleTriangleMax + 1];
uint32_t SplitFlags[kVisibleTriangleMax];
uint32_t cullListActive;

namespace {

// Lists of up to 100 triangles, 800 bytes at 8 bytes each, are built on the stack; longer ones
// need a global memory block.
constexpr uint32_t kLocalTriangles = 100;
constexpr uint32_t kListBlockFlags = GMEM_DDESHARE | GMEM_ZEROINIT | GMEM_MOVEABLE;
// Vertex indices are 16 bits: a list never reaches past vertex 65535.
constexpr uint32_t kMaxVertices = 0x10000;


// Copies the 32-byte vertex out with memcpy, so the caller's buffer needs no particular alignment.
// The index is widened before the multiplication and is not range-checked here.
D3DTLVERTEX vertexAt(const uint8_t* vertices, uint32_t i) {
  D3DTLVERTEX v;
  std::memcpy(&v, vertices + 32 * size_t{i}, sizeof v);
  return v;
}

D3DTRIANGLE triangleAt(const uint8_t* records, uint32_t i) {
  D3DTRIANGLE t;
  std::memcpy(&t, records + 8 * size_t{i}, sizeof t);
  return t;
}

// The raw bits let the callers compare floats as integers, where the sign is the top bit and
// larger magnitudes have larger bit patterns.
uint32_t bitsOf(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// (x3 - x1)(y1 - y2) - (y3 - y1)(x1 - x2), rounded to a float.
float areaOf(const uint8_t* vertices, const D3DTRIANGLE& t) {
  // With corners (0,0), (10,0) and (0,10) the result is 0 * 0 - 10 * (0 - 10) = 100, a positive
  // area, which cull mode 3 keeps and mode 2 removes.
  D3DTLVERTEX a = vertexAt(vertices, t.v1), b = vertexAt(vertices, t.v2), c = vertexAt(vertices, t.v3);
  return (c.sx - a.sx) * (a.sy - b.sy) - (c.sy - a.sy) * (a.sx - b.sx);
}

// The emitters' test: counter-clockwise culling keeps a positive area, clockwise a negative one;
// a zero area goes in both.
bool survives(uint32_t cullMode, float area) {
  uint32_t bits = bitsOf(area);
  // As a signed integer, +0.0 is 0 and -0.0 is the most negative value, so one comparison rejects
  // both zeros and all negative areas.
  if (cullMode == 3) return static_cast<int32_t>(bits) > 0;
  // 0x80000000 is -0.0, so only patterns above it, those with the sign set and a nonzero
  // magnitude, pass.
  if (cullMode == 2) return bits > 0x80000000u;
  return true;
}

// The number of leading triangles the area test removes.
uint32_t leadingCulled(ContextRecord* c, const uint8_t* records, const uint8_t* vertices, uint32_t n) {
  // Only cull modes 2 and 3 remove anything; for other values the vertices are not even read.
  if (c->cullMode != 2 && c->cullMode != 3) return 0;
  uint32_t i = 0;
  while (i < n && !survives(c->cullMode, areaOf(vertices, triangleAt(records, i)))) ++i;
  // Stops at the first survivor, so culled triangles further on stay in the list: with culled,
  // culled, kept, culled the result is 2 and the routine still receives the last two.
  return i;
}

// The second blend pass: the routine runs again with the pass's blend bits and an EQUAL z test.
uint32_t runRoutine(ContextRecord* c, TriangleRoutineFn fn, uint32_t n, const uint8_t* records,
                    const uint8_t* vertices, uint32_t fifo) {
  // Without a routine nothing is drawn and the FIFO count goes back unchanged.
  if (!fn) return fifo;
  // A blendPassWord of all ones means that one pass is enough, and specular is then applied in it.
  if (c->blendPassWord == 0xFFFFFFFFu) return fn(n, records, vertices, c, c->specularEnable, fifo);
  // In a two-pass draw the first pass runs with specular off, so that it is added once, by the
  // second pass.
  fifo = fn(n, records, vertices, c, 0, fifo);
  uint32_t kept = c->controlWord;
  // The mask clears bits 8, 10, 11, 16 to 19 and 28 to 31 of the control word; the pass's own bits
  // and 0x30000 are then merged in, and the other settings carry over from the first pass.
  c->controlWord = c->blendPassWord | (kept & 0x0FF0F2FFu) | 0x30000u;
  fifo = fn(n, records, vertices, c, c->specularEnable, fifo);
  // The first-pass word has to come back, or the next batch would start with the second pass's
  // blend and z settings.
  c->controlWord = kept;
  return fifo;
}

// Looks the handle up anew at each call, so no record pointer is kept between batches; null means
// that no texture is bound or the handle has no record.
TextureRecord* boundTexture(ContextRecord* c) {
  return c->textureHandle ? static_cast<TextureRecord*>(LookupTexture(c->textureHandle)) : nullptr;
}

// Steps 1, 2 and 4 of a batch: false when nothing may be drawn.
bool prepareState(ContextRecord* c) {
  GlobalDeviceRecord& d = dev();
  if (!d.channel || !c->targetSurface || !c->targetSurface->lpGbl) return false;
  // A lost engine state is rebuilt before anything else, because the validation and texture load
  // below rely on a working set-up.
  if (d.d3dStateLost) D3dReinitEngine();
  TextureRecord* tex = boundTexture(c);
  if (c->dirtyBits) ValidateState(c, tex);
  if (tex && tex->texSurfaceLcl && tex->texSurfaceLcl->lpGbl) {
    DDRAWI_DDRAWSURFACE_LCL* l = tex->texSurfaceLcl;
    // The texels are loaded again when the surface's top reserved bit is set or its memory is no
    // longer at the address last loaded from. A texture whose surface has moved is therefore
    // picked up at the next batch.
    if ((l->dwReserved1 & 0x80000000u) || l->lpGbl->fpVidMem != tex->loadedAddress) LoadTexture(c, tex);
  }
  return true;
}

uint32_t bindFor(ContextRecord* c, bool pointsOrLines) {
  GlobalDeviceRecord& d = dev();
  // Points and lines add flag 0x2 to whatever the context needs. The flags are returned because
  // the caller must know at the end of the batch whether a flush is due.
  uint32_t flags = SurfaceBindFlags(c) | (pointsOrLines ? 0x2u : 0u);
  if (flags) d.fifoFree = static_cast<uint16_t>(BindSurfaces(c, flags, d.fifoFree));
  return flags;
}

// The whole prepare: validation, the texture DMA test, the load and the binding.
bool prepare(ContextRecord* c, bool pointsOrLines, uint32_t* flags) {
  *flags = 0;
  // State is validated even when the texture DMA test then refuses the draw; the surfaces are not
  // bound in that case and the flags stay 0.
  if (!prepareState(c) || !c->textureDma) return false;
  *flags = bindFor(c, pointsOrLines);
  return true;
}

// Draws a prepared batch with a routine and ends it.
void drawBatch(ContextRecord* c, TriangleRoutineFn fn, uint32_t n, const uint8_t* records,
               const uint8_t* vertices, uint32_t flags) {
  GlobalDeviceRecord& d = dev();
  // The routine's remaining FIFO count must be stored before the flush and before any later call
  // that reads it from the device record.
  d.fifoFree = static_cast<uint16_t>(runRoutine(c, fn, n, records, vertices, d.fifoFree));
  d.renderTargetDrawn = 1;
  if (flags & 0x2) FlushPrimitives(c, flags);
}

// A record list: the local array for short triangle lists, a locked global block otherwise.
class RecordList {
 public:
  // The local array is used only if the caller allows it and the bytes fit. When the allocation or
  // the lock fails, data() is null, and callers must test it before writing.
  RecordList(uint32_t bytes, bool local) {
    if (local && bytes <= sizeof local_) {
      data_ = local_;
      return;
    }
    // A request for 0 bytes still allocates one byte, so that an empty list is not mistaken for a
    // failed allocation.
    block_ = GlobalAlloc(kListBlockFlags, bytes ? bytes : 1);
    if (block_) data_ = static_cast<uint8_t*>(GlobalLock(block_));
  }
  ~RecordList() {
    if (block_) {
      GlobalUnlock(block_);
      GlobalFree(block_);
    }
  }
  // Copying is forbidden because data_ may point into this object's own array, and because two
  // owners would free the same block twice.
  RecordList(const RecordList&) = delete;
  RecordList& operator=(const RecordList&) = delete;
  uint8_t* data() const { return data_; }

 private:
  // Left uninitialised: users write every record they later pass on.
  uint8_t local_[kLocalTriangles * sizeof(D3DTRIANGLE)];
  HGLOBAL block_ = nullptr;
  uint8_t* data_ = nullptr;
};

// Indices are cut to 16 bits, so callers must keep them at or below 65535.
void putTriangle(uint8_t* at, uint32_t i, uint32_t a, uint32_t b, uint32_t c) {
  D3DTRIANGLE t{static_cast<WORD>(a), static_cast<WORD>(b), static_cast<WORD>(c), D3DTRIFLAG_EDGEENABLETRIANGLE};
  std::memcpy(at + 8 * size_t{i}, &t, sizeof t);
}

void putLine(uint8_t* at, uint32_t i, uint32_t a, uint32_t b) {
  D3DLINE l{static_cast<WORD>(a), static_cast<WORD>(b)};
  std::memcpy(at + 4 * size_t{i}, &l, sizeof l);
}

// Triangles of a list, strip or fan over index(i); 0 for other types and short strips and fans.
uint32_t triangleCount(uint32_t type, uint32_t n) {
  // Incomplete triangles at the end of a list are dropped: 7 vertices give 2 triangles as a list,
  // but 5 as a strip or fan.
  switch (type) {
    case D3DPT_TRIANGLELIST: return n / 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n >= 3 ? n - 2 : 0;
    default: return 0;
  }
}

// index maps a position in the sequence to a vertex number: the identity for plain vertex lists,
// an array lookup for indexed ones. The output must have room for count records.
template <class Index>
void buildTriangles(uint32_t type, uint32_t count, uint8_t* out, Index index) {
  switch (type) {
    case D3DPT_TRIANGLELIST:
      for (uint32_t i = 0; i < count; ++i) putTriangle(out, i, index(3 * i), index(3 * i + 1), index(3 * i + 2));
      break;
    case D3DPT_TRIANGLESTRIP:
      // A strip emits two triangles per step, with the last two corners of the second swapped to
      // keep the same winding: (0,1,2), (1,3,2), (2,3,4), (3,5,4). Without the swap, culling would
      // drop every other triangle.
      for (uint32_t j = 0, k = 0; k < count; j += 2) {
        putTriangle(out, k++, index(j), index(j + 1), index(j + 2));
        // An odd count ends after the first triangle of a pair; this test keeps index(j + 3) from
        // reaching past the end of the sequence.
        if (k < count) putTriangle(out, k++, index(j + 1), index(j + 3), index(j + 2));
      }
      break;
    case D3DPT_TRIANGLEFAN:
      // The shared vertex 0 goes last: (1,2,0), then (2,3,0).
      for (uint32_t i = 0; i < count; ++i) putTriangle(out, i, index(i + 1), index(i + 2), index(0));
      break;
    default: break;
  }
}

// Draws the triangles of a built list that are left after the leading culled ones.
uint32_t drawTriangleList(ContextRecord* c, const uint8_t* records, uint32_t count, const uint8_t* vertices,
                          uint32_t fifo) {
  uint32_t skip = leadingCulled(c, records, vertices, count);
  // When every triangle was culled the routine is not called at all.
  if (skip >= count) return fifo;
  return runRoutine(c, c->triangleRoutine, count - skip, records + 8 * size_t{skip}, vertices, fifo);
}

bool isPointOrLine(uint32_t type) {
  return type == D3DPT_POINTLIST || type == D3DPT_LINELIST || type == D3DPT_LINESTRIP;
}

// The entry steps of the DrawPrimitive callbacks: the context and a pending flip of the target.
ContextRecord* enterDraw(ULONG_PTR handle, HRESULT* ddrval) {
  ContextRecord* c = ContextOf(handle);
  if (!c) {
    *ddrval = D3DHAL_CONTEXT_BAD;
    return nullptr;
  }
  // The flip is only tested for contexts that write to the channel directly. The caller receives
  // DDERR_WASSTILLDRAWING and can try again; nothing has been changed by then.
  if (!c->usesPushBuffer && c->targetSurface && c->targetSurface->lpGbl &&
      TestPendingFlip(static_cast<uint32_t>(c->targetSurface->lpGbl->fpVidMem), false) == DDERR_WASSTILLDRAWING) {
    *ddrval = DDERR_WASSTILLDRAWING;
    return nullptr;
  }
  return c;
}

// The room a surface gives a buffer from an offset (0 when the offset lies past it).
uint64_t roomIn(const DDRAWI_DDRAWSURFACE_LCL* l, uint32_t offset, const uint8_t** at) {
  *at = nullptr;
  const DDRAWI_DDRAWSURFACE_GBL* g = l ? l->lpGbl : nullptr;
  // An offset equal to the surface size passes with a valid pointer and room 0, so the caller has
  // to check both the pointer and the room.
  if (!g || !g->fpVidMem || offset > g->dwLinearSize) return 0;
  *at = reinterpret_cast<const uint8_t*>(g->fpVidMem) + offset;
  return g->dwLinearSize - offset;
}

// Every index an instruction's records name must be among the vertices given: the largest one
// is compared once (the loops carry no branch).
bool indicesFit(uint8_t opcode, const uint8_t* records, uint32_t count, uint64_t vertices) {
  // top is one past the largest index used: a triangle (0, 5, 3) makes it 6, which fits six
  // vertices but not five. The record bytes must have been checked against their buffer before
  // this is called.
  uint32_t top = 0;
  if (opcode == D3DOP_TRIANGLE) {
    for (uint32_t i = 0; i < count; ++i) {
      D3DTRIANGLE t;
      std::memcpy(&t, records + 8 * size_t{i}, sizeof t);
      top = std::max<uint32_t>(top, std::max<uint32_t>(t.v1, std::max<uint32_t>(t.v2, t.v3)) + 1);
    }
  } else if (opcode == D3DOP_LINE) {
    for (uint32_t i = 0; i < count; ++i) {
      D3DLINE l;
      std::memcpy(&l, records + 4 * size_t{i}, sizeof l);
      top = std::max<uint32_t>(top, std::max<uint32_t>(l.v1, l.v2) + 1);
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      D3DPOINT p;
      std::memcpy(&p, records + 4 * size_t{i}, sizeof p);
      // A point record names a run of vertices, so its end is first plus count; the sum is taken
      // in 32 bits because two 16-bit values can exceed 65535.
      top = std::max<uint32_t>(top, uint32_t{p.wFirst} + p.wCount);
    }
  }
  return top <= vertices;
}

}  // namespace

uint32_t ExpandPrimitive(uint32_t type, uint32_t n, const uint8_t* vertices, ContextRecord* c, uint32_t fifo) {
  if (n > kMaxVertices) n = kMaxVertices;
  switch (type) {
    case D3DPT_POINTLIST: {
      if (n == 0) return fifo;
      // One record per 65535 vertices: wCount is 16 bits.
      for (uint32_t first = 0; first < n; first += 0xFFFF) {
        uint32_t k = n - first < 0xFFFF ? n - first : 0xFFFF;
        D3DPOINT p{static_cast<WORD>(k), static_cast<WORD>(first)};
        uint8_t rec[sizeof p];
        std::memcpy(rec, &p, sizeof p);
        fifo = runRoutine(c, DrawPointRecords, 1, rec, vertices, fifo);
      }
      return fifo;
    }
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP: {
      // Five vertices make 2 separate lines, the odd one being dropped, or 4 connected ones.
      uint32_t lines = type == D3DPT_LINELIST ? n / 2 : (n >= 2 ? n - 1 : 0);
      if (!lines) return fifo;
      RecordList list(lines * sizeof(D3DLINE), false);
      // If no memory can be had the primitive is skipped and the FIFO count stays as it was.
      if (!list.data()) return fifo;
      for (uint32_t i = 0; i < lines; ++i)
        type == D3DPT_LINELIST ? putLine(list.data(), i, 2 * i, 2 * i + 1) : putLine(list.data(), i, i, i + 1);
      return runRoutine(c, DrawLineRecords, lines, list.data(), vertices, fifo);
    }
    default: {
      uint32_t count = triangleCount(type, n);
      if (!count) return fifo;
      RecordList list(count * sizeof(D3DTRIANGLE), count <= kLocalTriangles);
      if (!list.data()) return fifo;
      buildTriangles(type, count, list.data(), [](uint32_t i) { return i; });
      return drawTriangleList(c, list.data(), count, vertices, fifo);
    }
  }
}

DWORD D3dRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA* d) {
  GlobalDeviceRecord& dv = dev();
  ContextRecord* c = ContextOf(d->dwhContext);
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  if (!c->targetSurface) {
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
  }
  // While zVisible is set nothing is drawn: the z-not-visible status bit is cleared, which reports
  // the geometry as visible.
  if (c->zVisible) {
    d->dwStatus &= ~D3DSTATUS_ZNOTVISIBLE;
    d->ddrval = DD_OK;
    return DDHAL_DRIVER_HANDLED;
  }
  uint8_t op = d->diInstruction.bOpcode;
  uint32_t count = d->diInstruction.wCount;
  bool drawn = op == D3DOP_POINT || op == D3DOP_LINE || op == D3DOP_TRIANGLE;
  if (drawn && count) {
    // The records and the vertices they name must lie in their buffers.
    const uint8_t *records, *vertices;
    uint64_t recordRoom = roomIn(d->lpExeBuf, d->dwOffset, &records);
    uint64_t vertexCount = roomIn(d->lpTLBuf, d->dwTLOffset, &vertices) / sizeof(D3DTLVERTEX);
    // Triangle records take 8 bytes, line and point records 4. The product is formed in 64 bits
    // before it is compared with the room in the buffer.
    uint64_t recordBytes = uint64_t{count} * (op == D3DOP_TRIANGLE ? 8 : 4);
    if (!records || recordBytes > recordRoom || !vertices || !indicesFit(op, records, count, vertexCount)) {
      d->ddrval = E_INVALIDARG;
      return DDHAL_DRIVER_HANDLED;
    }
    uint32_t flags = 0;
    if (op != D3DOP_TRIANGLE) {
      // Points and lines set flag 0x2 in prepare, so the flush below needs no test of its own.
      if (prepare(c, true, &flags)) {
        TriangleRoutineFn fn = op == D3DOP_POINT ? DrawPointRecords : DrawLineRecords;
        dv.fifoFree = static_cast<uint16_t>(runRoutine(c, fn, count, records, vertices, dv.fifoFree));
        // Must follow the store of fifoFree above, which the routine has just changed.
        FlushPrimitives(c, flags);
      }
    } else if (c->fillMode == 3 && c->cullMode != 1 && count <= kVisibleTriangleMax) {
      // Culled once here; the staged emitters draw from the list instead of the records.
      uint32_t kept = 0;
      const uint32_t cull = c->cullMode;
      for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* r = records + 8 * size_t{i};
        D3DTRIANGLE t = triangleAt(r, 0);
        D3DTLVERTEX x[3] = {vertexAt(vertices, t.v1), vertexAt(vertices, t.v2), vertexAt(vertices, t.v3)};
        float a = (x[2].sx - x[0].sx) * (x[0].sy - x[1].sy) - (x[2].sy - x[0].sy) * (x[0].sx - x[1].sx);
        if (cull == 2 ? !(a < 0.0f) : cull == 3 ? !(a >= 0.0f) : false) continue;
        // Above 1.0, the smallest limit any texture has: split alike with or without the list.
        uint32_t split = 0;
        for (const D3DTLVERTEX& v : x)
          split |= ((bitsOf(v.tu) & 0x7FFFFFFFu) > 0x3F800000u) || ((bitsOf(v.tv) & 0x7FFFFFFFu) > 0x3F800000u);
        // The list points into the execute buffer itself, so its entries are good only until this
        // call returns.
        VisibleTriangleList[kept] = reinterpret_cast<const D3DTRIANGLE*>(r);
        SplitFlags[kept] = split;
        ++kept;
      }
      // The terminator needs one slot more than the maximum, for the case that all 2046 triangles
      // survive.
      VisibleTriangleList[kept] = nullptr;
      cullListActive = 1;
      if (kept && prepare(c, false, &flags)) {
        // The full count and the unshortened records are passed, although the list may hold fewer
        // triangles; cullListActive tells a routine that the list describes this batch.
        dv.fifoFree = static_cast<uint16_t>(runRoutine(c, c->triangleRoutine, count, records, vertices, dv.fifoFree));
        if (flags & 0x2) FlushPrimitives(c, flags);
      }
      // Cleared even when nothing was drawn, or a later batch would be drawn from this one's stale
      // list.
      cullListActive = 0;
    } else {
      uint32_t skip = leadingCulled(c, records, vertices, count);
      if (skip < count && prepare(c, false, &flags)) {
        dv.fifoFree = static_cast<uint16_t>(
            runRoutine(c, c->triangleRoutine, count - skip, records + 8 * size_t{skip}, vertices, dv.fifoFree));
        if (flags & 0x2) FlushPrimitives(c, flags);
      }
    }
  }
  dv.renderTargetDrawn = 1;
  d->ddrval = DD_OK;
  return DDHAL_DRIVER_HANDLED;
}

namespace {

void DrawOnePrimitiveCore(ContextRecord* c, D3DHAL_DRAWONEPRIMITIVEDATA* d) {
  uint32_t flags = 0;
  // prepare comes last in the condition, so an empty call leaves chip and context state untouched
  // and still reports DD_OK.
  if (d->dwNumVertices && d->lpvVertices && prepare(c, isPointOrLine(d->PrimitiveType), &flags)) {
    GlobalDeviceRecord& dv = dev();
    dv.fifoFree = static_cast<uint16_t>(ExpandPrimitive(d->PrimitiveType, d->dwNumVertices,
                                                        static_cast<const uint8_t*>(d->lpvVertices), c, dv.fifoFree));
    dv.renderTargetDrawn = 1;
    if (flags & 0x2) FlushPrimitives(c, flags);
  }
  d->ddrval = DD_OK;
}

void DrawOneIndexedPrimitiveCore(ContextRecord* c, D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA* d) {
  d->ddrval = DD_OK;
  uint32_t k = d->dwNumIndices, nv = d->dwNumVertices, type = d->PrimitiveType;
  const WORD* idx = d->lpwIndices;
  const auto* vertices = static_cast<const uint8_t*>(d->lpvVertices);
  if (!nv || !k || !idx || !vertices || type == D3DPT_POINTLIST) return;
  // All indices are checked before any state is touched, including leftover ones that form no
  // whole primitive; a single bad one rejects the call.
  for (uint32_t i = 0; i < k; ++i)
    if (idx[i] >= nv) {
      d->ddrval = E_INVALIDARG;
      return;
    }
  uint32_t flags = 0;
  if (type == D3DPT_LINELIST || type == D3DPT_LINESTRIP) {
    // k is at least 1 here, so the subtraction cannot wrap; a strip of one index gives 0 lines and
    // returns below.
    uint32_t lines = type == D3DPT_LINELIST ? k / 2 : k - 1;
    if (!lines) return;
    RecordList list(type == D3DPT_LINESTRIP ? lines * sizeof(D3DLINE) : 0, false);
    const uint8_t* records = reinterpret_cast<const uint8_t*>(idx);  // index pairs are the lines
    if (type == D3DPT_LINESTRIP) {
      if (!list.data()) return;
      // A strip shares end points, so its pairs must be written out: indices 4, 7, 9 become (4,7)
      // and (7,9).
      for (uint32_t i = 0; i < lines; ++i) putLine(list.data(), i, idx[i], idx[i + 1]);
      records = list.data();
    }
    if (!prepare(c, true, &flags)) return;
    drawBatch(c, DrawLineRecords, lines, records, vertices, flags);
    return;
  }
  uint32_t count = triangleCount(type, k);
  if (!count) return;
  RecordList list(count * sizeof(D3DTRIANGLE), count <= kLocalTriangles);
  if (!list.data()) return;
  buildTriangles(type, count, list.data(), [idx](uint32_t i) { return uint32_t{idx[i]}; });
  uint32_t skip = leadingCulled(c, list.data(), vertices, count);
  // Culling comes first, so a batch with no visible triangle costs no validation, texture load or
  // binding.
  if (skip >= count || !prepare(c, false, &flags)) return;
  // The routine is read from the context after prepare, so a choice made during validation takes
  // effect in this batch.
  drawBatch(c, c->triangleRoutine, count - skip, list.data() + 8 * size_t{skip}, vertices, flags);
}

void DrawPrimitivesCore(ContextRecord* c, D3DHAL_DRAWPRIMITIVESDATA* d) {
  GlobalDeviceRecord& dv = dev();
  // One prepare for the whole call; the texture DMA test is made per record.
  bool canDraw = prepareState(c);
  uint32_t flags = canDraw ? bindFor(c, false) : 0;
  uintptr_t at = reinterpret_cast<uintptr_t>(d->lpvData);
  // The stream is walked even if nothing can be drawn, so that its state changes still reach the
  // context.
  while (at) {
    D3DHAL_DRAWPRIMCOUNTS rec;
    std::memcpy(&rec, reinterpret_cast<const void*>(at), sizeof rec);
    for (uint32_t i = 0; i < rec.wNumStateChanges; ++i) {
      uint32_t pair[2];
      std::memcpy(pair, reinterpret_cast<const void*>(at + 8 + 8 * uintptr_t{i}), sizeof pair);
      HRESULT r = DD_OK;
      SetRenderState(c, pair[0], pair[1], &r);
      // A failing state change ends the call with its error, and the rest of the stream is not
      // read.
      if (r != DD_OK) {
        d->ddrval = r;
        return;
      }
    }
    // State changes of this record must be validated before its vertices are drawn; without any,
    // the earlier validation still holds.
    if (canDraw && c->dirtyBits) ValidateState(c, boundTexture(c));
    // Vertices start at the next 32-byte boundary after the 8-byte header and the state pairs. A
    // record at 0x1000 with two changes ends its pairs at 0x1018, so its vertices start at 0x1020;
    // three of them put the next record at 0x1080.
    uintptr_t vertices = (at + 8 + 8 * uintptr_t{rec.wNumStateChanges} + 31) & ~uintptr_t{31};
    // A record without vertices ends the stream, after its state changes have been applied.
    if (rec.wNumVertices == 0) break;
    if (canDraw && c->textureDma) {
      // The call was bound for triangles, so the first point or line record adds the 0x2 binding;
      // the flag then prevents a second one and requests the flush at the end.
      if (isPointOrLine(rec.wPrimitiveType) && !(flags & 0x2)) {
        dv.fifoFree = static_cast<uint16_t>(BindSurfaces(c, 0x2, dv.fifoFree));
        flags |= 0x2;
      }
      dv.fifoFree = static_cast<uint16_t>(ExpandPrimitive(rec.wPrimitiveType, rec.wNumVertices,
                                                          reinterpret_cast<const uint8_t*>(vertices), c, dv.fifoFree));
    }
    at = vertices + 32 * uintptr_t{rec.wNumVertices};
  }
  if (canDraw) {
    dv.renderTargetDrawn = 1;
    if (flags & 0x2) FlushPrimitives(c, flags);
  }
  d->ddrval = DD_OK;
}

}  // namespace

DWORD D3dDrawOnePrimitive(D3DHAL_DRAWONEPRIMITIVEDATA* d) {
  if (ContextRecord* c = enterDraw(d->dwhContext, &d->ddrval)) DrawOnePrimitiveCore(c, d);
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dDrawOneIndexedPrimitive(D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA* d) {
  if (ContextRecord* c = enterDraw(d->dwhContext, &d->ddrval)) DrawOneIndexedPrimitiveCore(c, d);
  return DDHAL_DRIVER_HANDLED;
}

DWORD D3dDrawPrimitives(D3DHAL_DRAWPRIMITIVESDATA* d) {
  if (ContextRecord* c = enterDraw(d->dwhContext, &d->ddrval)) DrawPrimitivesCore(c, d);
  return DDHAL_DRIVER_HANDLED;
}

namespace {

struct ClearRect {
  uint32_t left, top, width, height;
};

// The rectangles that lie on a surface of w x h pixels, clipped to it.
std::vector<ClearRect> clipRects(const D3DRECT* rects, uint32_t n, uint32_t w, uint32_t h) {
  std::vector<ClearRect> out;
  // A null rectangle array gives an empty result, and so does a count of 0: no whole-surface clear
  // is assumed.
  for (uint32_t i = 0; rects && i < n; ++i) {
    // 64-bit arithmetic lets signed corners and unsigned sizes be compared without wrapping. On a
    // 640 x 480 surface, corners (-10, 5) and (50, 700) become left 0, top 5, width 50 and height
    // 475.
    int64_t l = std::max<int64_t>(rects[i].x1, 0), t = std::max<int64_t>(rects[i].y1, 0);
    int64_t r = std::min<int64_t>(rects[i].x2, w), b = std::min<int64_t>(rects[i].y2, h);
    // Rectangles that are empty, inverted or wholly outside are dropped, so width and height are
    // at least 1.
    if (r > l && b > t)
      out.push_back({static_cast<uint32_t>(l), static_cast<uint32_t>(t), static_cast<uint32_t>(r - l),
                     static_cast<uint32_t>(b - t)});
  }
  return out;
}

void ClearCore(ContextRecord* c, D3DHAL_CLEARDATA* d) {
  GlobalDeviceRecord& dv = dev();
  d->ddrval = DD_OK;
  DDRAWI_DDRAWSURFACE_GBL* t = c->targetSurface ? c->targetSurface->lpGbl : nullptr;
  DDRAWI_DDRAWSURFACE_GBL* z = c->zSurface ? c->zSurface->lpGbl : nullptr;
  if (!dv.channel || !t || !(d->dwFlags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER))) return;
  if (dv.d3dStateLost) D3dReinitEngine();
  // A clear handles only dirty bit 0x100; the other bits wait for the validation of the next draw.
  if (c->dirtyBits & 0x100) RebindContext(c);
  uint32_t rgb = d->dwFillColor;
  // Keeps the top five bits of each 8-bit channel: 0xFF8040 becomes 31, 16 and 8, packed as
  // 0x7E08.
  uint32_t colour = ((rgb >> 19) & 0x1F) << 10 | ((rgb >> 11) & 0x1F) << 5 | ((rgb >> 3) & 0x1F);
  // Rectangles are clipped to the surfaces they fill: the chip took them as given.
  std::vector<ClearRect> targetRects, zRects;
  if (d->dwFlags & D3DCLEAR_TARGET) targetRects = clipRects(d->lpRects, d->dwNumRects, t->wWidth, t->wHeight);
  if ((d->dwFlags & D3DCLEAR_ZBUFFER) && z) zRects = clipRects(d->lpRects, d->dwNumRects, z->wWidth, z->wHeight);
  // The chip is given offsets from the start of video memory, so the base is subtracted from the
  // surface address.
  uint32_t tPitch = static_cast<uint32_t>(t->lPitch), tOffset = static_cast<uint32_t>(t->fpVidMem) - dv.vidMemBase;
  uint32_t zPitch = z ? static_cast<uint32_t>(z->lPitch) : 0;
  uint32_t zOffset = z ? static_cast<uint32_t>(z->fpVidMem) - dv.vidMemBase : 0;

  if (!c->usesPushBuffer) {
    DrainNotifiers();
    uint32_t left = dv.fifoFree;
    if (d->dwFlags & D3DCLEAR_TARGET) {
      // Room is obtained before the stores that use it, and the remaining count is carried in left
      // until it is written back at the end.
      left = WaitForFifoRoom(left, 24);
      chanStore(0, 0x300, 0xCC);
      chanStore(1, 0x308, tPitch);
      chanStore(1, 0x30C, tOffset);
      chanStore(2, 0x3FC, colour);
      for (const ClearRect& r : targetRects) {
        left = WaitForFifoRoom(left, 8);
        // The target fill takes left and width in the high halves, while the z fill below takes
        // top and height there. For left 16 and top 32 that is 0x00100020 here and 0x00200010 for
        // z.
        chanStore(2, 0x400, r.left << 16 | r.top);
        chanStore(2, 0x404, r.width << 16 | r.height);
      }
    }
    if ((d->dwFlags & D3DCLEAR_ZBUFFER) && z) {
      left = WaitForFifoRoom(left, 28);
      chanBind(1, 0x80023F20);
      chanStore(1, 0x308, zPitch);
      chanStore(1, 0x30C, zOffset);
      chanBind(3, 0x80021A00);
      chanStore(3, 0x304, d->dwFillDepth);
      for (const ClearRect& r : zRects) {
        left = WaitForFifoRoom(left, 8);
        chanStore(3, 0x400, r.top << 16 | r.left);
        chanStore(3, 0x404, r.height << 16 | r.width);
      }
      left = WaitForFifoRoom(left, 8);
      // Subchannels 3 and 1 were borrowed for the z fill and get their usual objects back, since
      // later drawing expects them there.
      chanBind(3, HandleDefaultSub3);
      chanBind(1, HandleSurfaceDst);
    }
    dv.fifoFree = static_cast<uint16_t>(left);
    return;
  }

  // The push cursor is a shared working copy: it has to be loaded from the context before the
  // first PushWord and saved or kicked afterwards.
  LoadPushCursor(c);
  auto room = [&](const auto& setUp) {
    // Past the full mark the half is closed and the set-up words start the next one again.
    if (PushCursor.writeIndex >= kPushFullMark) {
      KickPushBuffer(c);
      setUp();
    }
  };
  if (PushCursor.writeIndex >= kPushFullMark) KickPushBuffer(c);
  if ((d->dwFlags & D3DCLEAR_ZBUFFER) && z) {
    auto setUp = [&] {
      // A header word holds the number of data words from bit 18, the subchannel from bit 13 and
      // the method below: 0x0008E308 sends two words to subchannel 7 from method 0x308, here pitch
      // and offset.
      for (uint32_t w : {0x0004E000u, 0x80023F20u, 0x0008E308u, zPitch, zOffset, 0x00046000u, 0x80021A00u,
                         0x00046304u, d->dwFillDepth})
        PushWord(w);
      // Records what subchannel 7 now holds, because this path leaves the object bound there.
      dv.subchannel7Object = 0x80023F20;
    };
    setUp();
    for (const ClearRect& r : zRects) {
      // The mark is tested per group, not per word, so words may run past it. The longest run is
      // 11: nine of set-up and the two that restore subchannel 3, when no z rectangle remains.
      room(setUp);
      for (uint32_t w : {0x00086400u, r.top << 16 | r.left, r.height << 16 | r.width}) PushWord(w);
    }
    PushWord(0x00046000);
    PushWord(HandleDefaultSub3);
  }
  if (d->dwFlags & D3DCLEAR_TARGET) {
    auto setUp = [&] {
      for (uint32_t w : {0x00040300u, 0xCCu, 0x00082308u, tPitch, tOffset, 0x000443FCu, colour}) PushWord(w);
    };
    // Needs no set-up callback, because the target's set-up words follow directly in either case.
    room([] {});
    setUp();
    for (const ClearRect& r : targetRects) {
      room(setUp);
      for (uint32_t w : {0x00084400u, r.left << 16 | r.top, r.width << 16 | r.height}) PushWord(w);
    }
  }
  // Words are submitted at once when the buffer is past its mark or the notifier is idle;
  // otherwise the cursor is saved and they wait for a later kick.
  if (PushCursor.writeIndex >= kPushFullMark || !notifierBusy(dv.pushNotifier))
    KickPushBuffer(c);
  else
    StorePushCursor(c);
}

}  // namespace

DWORD D3dClear(D3DHAL_CLEARDATA* d) {
  ContextRecord* c = ContextOf(d->dwhContext);
  if (!c) {
    d->ddrval = D3DHAL_CONTEXT_BAD;
    return DDHAL_DRIVER_HANDLED;
  }
  // A flip away from the target must finish before it is cleared.
  if (c->targetSurface && c->targetSurface->lpGbl) {
    uint32_t at = static_cast<uint32_t>(c->targetSurface->lpGbl->fpVidMem);
    // Unlike the draw entries, a clear waits here instead of returning DDERR_WASSTILLDRAWING, and
    // it does so for push-buffer contexts as well.
    while (TestPendingFlip(at, false) == DDERR_WASSTILLDRAWING) {
    }
  }
  ClearCore(c, d);
  return DDHAL_DRIVER_HANDLED;
}
