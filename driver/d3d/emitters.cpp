// The 24 triangle emitters. One body per kind (cached, flat, interleaved), specialised at compile
// time by where the words go (the command FIFO's vertex rows or the PushBuffer) and by the colour
// and fog rule, so that nothing in the per-vertex path tests the variant.
#include <bit>
#include <cstring>

#include "driver/d3d/emitters.h"

using namespace zeph;

// A vertex has its home in slot index & 15. The tags are read there, so a vertex moved to another
// slot by a collision is not found again.
uint32_t VertexCacheTags[16];
// Columns are indexed by the miss mask, bit 0 for v1 up to bit 2 for v3. Each column is a rotation
// of v1, v2, v3, so the winding survives. With v1 and v2 missing, column 3 gives the order v2, v3,
// v1 and send mask 5: v2 and v1 are sent, v3 is reused. Bit 2 is set in every mask, because the
// third vertex launches the triangle and must be sent even on a hit.
const uint32_t VertexOrderTable[4][8] = {
    {0, 1, 2, 1, 0, 0, 0, 0},
    {1, 2, 0, 2, 1, 1, 1, 1},
    {2, 0, 1, 0, 2, 2, 2, 2},
    {4, 4, 4, 5, 4, 5, 6, 7},
};

namespace {
EmitterCounters gCounters{};

// The nine words PushCloseHalf appends to a half. kPushFullMark has to leave room for them after
// the last triangle.
constexpr uint32_t kClose[9] = {0x0004E000, HandlePushSync, 0x0008E3FC, 0, 0, 0x0004E104, 0, 0x0004E404, 0};

enum Colour { Gouraud = 0, Flat = 1, Decal = 2 };

// Bit patterns of non-negative floats sort in the same order as the floats, which lets the tests
// below compare integers.
inline uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }

// The index is not checked against the vertex count; the caller must pass triangles whose indices
// lie inside the array.
inline const D3DTLVERTEX& vertexAt(const uint8_t* v, uint32_t i) {
  return *reinterpret_cast<const D3DTLVERTEX*>(v + size_t{i} * sizeof(D3DTLVERTEX));
}

// Signed area rounded to a float; its bit pattern decides the cull.
inline uint32_t areaBits(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c) {
  // Widening to double keeps the differences and products from being rounded to single precision
  // before the one final rounding.
  double x1 = a.sx, y1 = a.sy, x2 = b.sx, y2 = b.sy, x3 = c.sx, y3 = c.sy;
  return fbits(static_cast<float>((x3 - x1) * (y1 - y2) - (y3 - y1) * (x1 - x2)));
}
// Mode 3 drops zero and negative areas, mode 2 zero and positive ones; other modes keep
// everything. An area of 1.0 is 0x3F800000, kept by mode 3 and dropped by mode 2; -1.0 is
// 0xBF800000 and goes the other way. Negative zero, 0x80000000, is dropped by both.
inline bool culled(uint32_t mode, uint32_t area) {
  if (mode == 3) return static_cast<int32_t>(area) <= 0;
  if (mode == 2) return area <= 0x80000000u;
  return false;
}
inline bool overLimit(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c, uint32_t limit) {
  // Masking off the sign bit gives the magnitude, so one integer comparison covers both ends of
  // the range. With a limit of 2.0 (0x40000000), -2.5 becomes 0x40200000 and is over. A NaN also
  // counts as over any finite limit.
  constexpr uint32_t m = 0x7FFFFFFF;
  return (fbits(a.tu) & m) > limit || (fbits(a.tv) & m) > limit || (fbits(b.tu) & m) > limit ||
         (fbits(b.tv) & m) > limit || (fbits(c.tu) & m) > limit || (fbits(c.tv) & m) > limit;
}
inline bool blackSpecular(const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c) {
  // The low two bits of each channel and the whole top byte are ignored: 0xFF030303 counts as
  // black, 0x00000400 does not.
  return ((a.specular | b.specular | c.specular) & 0x00FCFCFC) == 0;
}

// The eight words of a chip vertex.
template <bool Fog>
inline void chipVertex(uint32_t (&w)[8], const D3DTLVERTEX& v, uint32_t fogSource, uint32_t slots,
                       uint32_t colour, float texelOffset) {
  // With fog the top byte becomes the complement of the source's top byte, and the slot fields
  // stay in the low bits. Slots 0x102 with a fog byte of 0x40 give 0xBF000102.
  w[0] = Fog ? ((slots | 0xFF000000u) ^ (fogSource & 0xFF000000u)) : slots;
  w[1] = colour;
  w[2] = fbits(v.sx);
  w[3] = fbits(v.sy);
  w[4] = fbits(v.sz);
  w[5] = fbits(v.rhw);
  w[6] = fbits(v.tu - texelOffset);
  w[7] = fbits(v.tv - texelOffset);
}

// Decal ignores the vertex colours and sends all ones, Flat repeats the first vertex's colour, and
// Gouraud keeps each vertex's own.
template <int C>
inline uint32_t mainColour(const D3DTLVERTEX& v, const D3DTLVERTEX& first) {
  if constexpr (C == Decal) return 0xFFFFFFFFu;
  else if constexpr (C == Flat) return first.color;
  else return v.color;
}
template <int C>
inline uint32_t specularColour(const D3DTLVERTEX& v, const D3DTLVERTEX& first) {
  // The top byte of the specular word is the fog factor, not colour, so it is cleared here.
  return (C == Flat ? first.specular : v.specular) & 0x00FFFFFFu;
}

// ---- Where the words go ----

// The command FIFO: a local free count n and the vertex row k.
struct FifoSink {
  // Bytes believed free. It is lowered locally on each reservation, so the channel is read only
  // when the count runs short.
  uint32_t n;
  uint32_t k = 0;
  explicit FifoSink(uint32_t start) : n(start) {}
  // Reserves bytes, not words, and polls without a timeout until the channel has enough room.
  // Having to wait also restarts the vertex rows at 0.
  void group(uint32_t need) {
    if (n < need) {
      k = 0;
      do n = chanFreeBytes(7);
      while (n < need);
    }
    n -= need;
  }
  // The splitter is not given n, so the count cannot reflect what it stores. It has to be read
  // again before the next reservation.
  void fresh() {
    n = chanFreeBytes(7);
    k = 0;
  }
  // Reserves nothing itself: the caller must have reserved 4 bytes for a bind and 24 for the state
  // words.
  void bind(uint32_t obj) { chanBind(7, obj); }
  void state(const uint32_t (&s)[6]) {
    for (uint32_t i = 0; i < 6; ++i) chanStore(7, kChipMethodTextureOffset + 4 * i, s[i]);
  }
  void vertex(const uint32_t (&w)[8]) {
    // Each vertex reserves its own 32 bytes, so callers reserve space for binds and state but not
    // for vertices.
    group(32);
    uint32_t m = kChipMethodVertexRows + kChipVertexRowBytes * k;
    for (uint32_t i = 0; i < 8; ++i) chanStore(7, m + 4 * i, w[i]);
    // Rows wrap after 127: a free count above 4 KB would otherwise run past the channel.
    k = (k + 1) & 127;
  }
};

// The PushBuffer's current half, J words written.
struct PushSink {
  uint8_t* half;
  // Counted in words, hence the factor of 4 wherever an address is formed.
  uint32_t J;
  void word(uint32_t w) {
    std::memcpy(half + 4 * size_t{J}, &w, 4);
    ++J;
  }
  // Room in a half is not checked word by word. The emitters test full() between triangles
  // instead, so kPushFullMark must leave space for everything written before the next test.
  void group(uint32_t) {}
  void bind(uint32_t obj) {
    uint32_t w[2] = {0x0004E000u, obj};
    std::memcpy(half + 4 * size_t{J}, w, 8);
    J += 2;
  }
  // Takes seven words: a header and the six values, in the same order as the FIFO's registers.
  void state(const uint32_t (&s)[6]) {
    word(0x0018E304u);
    std::memcpy(half + 4 * size_t{J}, s, 24);
    J += 6;
  }
  // Takes nine words with its header, so an uncached triangle needs 27.
  void vertex(const uint32_t (&w)[8]) {
    word(0x0020F000u);
    std::memcpy(half + 4 * size_t{J}, w, 32);
    J += 8;
  }
  // PushCloseHalf and the splitter work on the global PushCursor, while the loops use this local
  // copy. Call save() before either of them and load() after, because the half and the index may
  // both have changed.
  void save() {
    PushCursor.halfLinear = half;
    PushCursor.writeIndex = J;
  }
  void load() {
    half = PushCursor.halfLinear;
    J = PushCursor.writeIndex;
  }
  bool full() const { return J >= kPushFullMark; }
};

// The order is fixed by the chip: FifoSink::state stores s[i] at kChipMethodTextureOffset + 4 * i,
// and the short specular setup picks out entries 0, 1, 4 and 5 by position.
void mainState(const ContextRecord* c, uint32_t (&s)[6]) {
  s[0] = c->textureOffsetWord;
  s[1] = c->textureFormatWord;
  s[2] = c->filterWord;
  s[3] = c->fogColor;
  s[4] = c->controlWord;
  s[5] = c->alphaTestWord;
}
void specularState(const ContextRecord* c, uint32_t (&s)[6]) {
  s[0] = c->defaultTextureOffset;
  s[1] = c->defaultTextureFormat;
  s[2] = c->filterWord;
  s[3] = c->fogColor;
  // Only the texture words and this control word differ from mainState. The filter, fog and alpha
  // test words are the same in both.
  s[4] = (c->controlWord & ~0x100u) | 0x10000000u;
  s[5] = c->alphaTestWord;
}

// The indices in a D3DTRIANGLE are 16 bits wide, so 0xFFFFFFFF can never match one and every
// lookup misses.
void clearTags() { std::memset(VertexCacheTags, 0xFF, sizeof VertexCacheTags); }
// After a split, the vertices in slots 13 to 15 are no longer taken as loaded; the other thirteen
// tags stay in use.
void clearSplitterTags() { VertexCacheTags[13] = VertexCacheTags[14] = VertexCacheTags[15] = 0xFFFFFFFFu; }

// A closing point of a push emitter: close the half and begin the next with what `begin` says.
enum class Begin { Nothing, Preamble, Specular };
template <bool Cached>
void closeAt(PushSink& out, ContextRecord* c, Begin begin) {
  out.save();
  PushCloseHalf(c);
  out.load();
  // No vertex loaded in the closed half is reused in the new one, so the first triangle there
  // sends all three.
  if constexpr (Cached) clearTags();
  uint32_t s[6];
  // A new half starts with no bind or state of its own. The caller chooses the set that matches
  // the pass it is in; Nothing is for places where that set follows anyway or no triangle does.
  if (begin == Begin::Preamble) {
    out.bind(c->textureDma);
    mainState(c, s);
    out.state(s);
  } else if (begin == Begin::Specular) {
    out.bind(c->defaultTextureDma);
    specularState(c, s);
    out.state(s);
  }
}

// Sends one triangle (first, second, third in the triangle's own order) as three vertices to
// slots 0, 1, 2 launched from the third.
template <bool Fog, int C, class Sink, bool Highlight>
inline void sendPlain(Sink& out, const D3DTLVERTEX& a, const D3DTLVERTEX& b, const D3DTLVERTEX& c,
                      float texelOffset) {
  uint32_t w[8];
  // The flat members take the first vertex's fog factor for all three.
  const uint32_t fa = a.specular, fb = C == Flat ? a.specular : b.specular, fc = C == Flat ? a.specular : c.specular;
  // The last slot word uses the layout of sendCached: launching slot in the low four bits, then
  // the first and second vertex's slots. 0x102 therefore launches from slot 2 with slots 0 and 1.
  chipVertex<Fog>(w, a, fa, 0x000, Highlight ? specularColour<C>(a, a) : mainColour<C>(a, a), texelOffset);
  out.vertex(w);
  chipVertex<Fog>(w, b, fb, 0x001, Highlight ? specularColour<C>(b, a) : mainColour<C>(b, a), texelOffset);
  out.vertex(w);
  chipVertex<Fog>(w, c, fc, 0x102, Highlight ? specularColour<C>(c, a) : mainColour<C>(c, a), texelOffset);
  out.vertex(w);
}

// Sends a triangle through the vertex cache.
template <bool Fog, int C, class Sink, bool Highlight>
inline void sendCached(Sink& out, const uint8_t* verts, const D3DTRIANGLE& t, float texelOffset) {
  uint32_t idx[3] = {t.v1, t.v2, t.v3};
  // Builds the miss mask. After triangle 0, 1, 2 on empty tags, triangle 2, 1, 3 misses only v3,
  // so m is 4 and a single vertex is sent, with slot word 0x123.
  uint32_t m = (VertexCacheTags[idx[0] & 15] != idx[0] ? 1u : 0u) | (VertexCacheTags[idx[1] & 15] != idx[1] ? 2u : 0u) |
               (VertexCacheTags[idx[2] & 15] != idx[2] ? 4u : 0u);
  uint32_t p1 = idx[VertexOrderTable[0][m]], p2 = idx[VertexOrderTable[1][m]], p3 = idx[VertexOrderTable[2][m]];
  uint32_t send = VertexOrderTable[3][m];
  uint32_t q1 = p1 & 15, q2 = p2 & 15;
  // Two different vertices share a home slot, so at most one of them is loaded there. The one
  // about to be sent moves to the next slot; moving a reused one would point at a slot that does
  // not hold it.
  if (q1 == q2) {
    if (send & 1) q1 = (q1 + 1) & 15;
    else q2 = (q2 + 1) & 15;
  }
  // The third vertex is always sent, so it may go to any slot the other two leave free. For
  // indices 3, 19, 35 with empty tags, q1 moves to 4, q2 stays at 3 and q3 falls to 0, giving slot
  // word 0x340.
  uint32_t q3 = p3 & 15;
  if (q3 == q1 || q3 == q2) {
    q3 = 0;
    while (q3 == q1 || q3 == q2) ++q3;
  }
  VertexCacheTags[q1] = p1;
  VertexCacheTags[q2] = p2;
  VertexCacheTags[q3] = p3;
  uint32_t w[8];
  if (send & 1) {
    const D3DTLVERTEX& v = vertexAt(verts, p1);
    // The vertex stands in for the triangle's first one because the rotation has lost which that
    // was. Flat colouring depends on it, so the Flat members use sendPlain.
    chipVertex<Fog>(w, v, v.specular, q1, Highlight ? specularColour<C>(v, v) : mainColour<C>(v, v), texelOffset);
    out.vertex(w);
  }
  if (send & 2) {
    const D3DTLVERTEX& v = vertexAt(verts, p2);
    chipVertex<Fog>(w, v, v.specular, q2, Highlight ? specularColour<C>(v, v) : mainColour<C>(v, v), texelOffset);
    out.vertex(w);
  }
  const D3DTLVERTEX& v = vertexAt(verts, p3);
  // Sent last, since it names the other two slots and they must be loaded by then.
  chipVertex<Fog>(w, v, v.specular, q3 | q1 << 4 | q2 << 8, Highlight ? specularColour<C>(v, v) : mainColour<C>(v, v),
                  texelOffset);
  out.vertex(w);
}

// A triangle naming one vertex twice would launch from a slot never loaded; it covers nothing.
inline bool repeated(const D3DTRIANGLE& t) { return t.v1 == t.v2 || t.v2 == t.v3 || t.v1 == t.v3; }

// The staged list's triangles or the argument's, one at a time.
struct Source {
  bool staged;
  uint32_t count;
  const uint8_t* tris;
  uint32_t i = 0;
  const D3DTRIANGLE* next() {
    // The staged list ends at a null pointer and count is ignored. The index stays on the
    // terminator, so further calls return null as well.
    if (staged) return VisibleTriangleList[i] ? VisibleTriangleList[i++] : nullptr;
    if (i >= count) return nullptr;
    return reinterpret_cast<const D3DTRIANGLE*>(tris + size_t{i++} * sizeof(D3DTRIANGLE));
  }
  // Position of the triangle next() returned last, valid only after a successful next().
  // SplitFlags is indexed by it, in step with the staged list.
  uint32_t index() const { return i - 1; }
};

// ---- Cached and flat members ----

template <bool Push, bool Cached, bool Fog, int C, bool Staged>
uint32_t cachedOrFlat(uint32_t count, const uint8_t* tris, const uint8_t* verts, ContextRecord* c,
                      uint32_t specularPass, uint32_t fifoFree) {
  // The member's own variant code, handed to the splitter so that the pieces are drawn by the same
  // rules. DecalFog, for example, is 16 + 1 = 17.
  constexpr uint32_t kVariant = (Fog ? 1u : 0u) | (C == Flat ? 8u : 0u) | (C == Decal ? 16u : 0u);
  using Sink = std::conditional_t<Push, PushSink, FifoSink>;
  GlobalDeviceRecord& d = dev();
  bool staged = Staged && cullListActive != 0;
  // Leaves before the cursor, the channel or the counters are touched.
  if (!d.channel) return 1;
  Sink out = [&] {
    if constexpr (Push) {
      LoadPushCursor(c);
      return PushSink{PushCursor.halfLinear, PushCursor.writeIndex};
    } else {
      return FifoSink(fifoFree);
    }
  }();
  uint32_t s[6];
  mainState(c, s);
  if constexpr (Push) {
    // The push members always write the bind, whereas the FIFO members below skip it when the
    // record shows the object already in subchannel 7.
    out.bind(c->textureDma);
    out.state(s);
  } else if (c->textureDma == d.subchannel7Object) {
    out.group(24);
    out.state(s);
  } else {
    out.group(28);
    out.bind(c->textureDma);
    d.subchannel7Object = c->textureDma;
    out.state(s);
  }
  if constexpr (Cached) clearTags();

  // Coordinates are held to the limit only when neither direction wraps.
  const bool testLimit = !c->wrapU && !c->wrapV;
  const uint32_t limit = fbits(c->textureCoordLimit);
  // The execute path flags magnitudes from 2.0 only: below that limit every triangle is tested.
  const bool flagsSuffice = c->textureCoordLimit >= 2.0f;
  const float texelOffset = c->texelOffset;
  const uint32_t cull = c->cullMode;
  uint64_t drawn = 0, splits = 0;

  Source src{staged, count, tris};
  while (const D3DTRIANGLE* t = src.next()) {
    const D3DTLVERTEX& a = vertexAt(verts, t->v1);
    const D3DTLVERTEX& b = vertexAt(verts, t->v2);
    const D3DTLVERTEX& e = vertexAt(verts, t->v3);
    // Staged triangles are taken as already culled, so their area is not computed again.
    if (!staged && culled(cull, areaBits(a, b, e))) continue;
    if constexpr (Cached) {
      if (repeated(*t)) continue;
    }
    if constexpr (Push) {
      // Closing between triangles keeps all the vertices of one triangle, and the slots it refers
      // to, within one half.
      if (out.full()) closeAt<Cached>(out, c, Begin::Preamble);
    }
    // The flags spare the six comparisons for staged triangles, but only where the limit is high
    // enough for them to be complete.
    bool test = testLimit && (!staged || !flagsSuffice || SplitFlags[src.index()]);
    if (test && overLimit(a, b, e, limit)) {
      ++splits;
      if constexpr (Push) {
        // The splitter continues from the saved position and may move it, so the local copy is
        // reloaded before anything more is written.
        out.save();
        auto* vv = const_cast<uint8_t*>(verts);
        SplitTrianglePush(c->textureCoordLimit, reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v1} * 32),
                          reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v2} * 32),
                          reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v3} * 32), c, kVariant);
        out.load();
      } else {
        SplitTriangle(c->textureCoordLimit, a, b, e, c, kVariant);
        out.fresh();
      }
      // The splitter's pieces replace this triangle, so it is not sent here.
      if constexpr (Cached) clearSplitterTags();
      continue;
    }
    ++drawn;
    if constexpr (Cached) sendCached<Fog, C, Sink, false>(out, verts, *t, texelOffset);
    else sendPlain<Fog, C, Sink, false>(out, a, b, e, texelOffset);
  }

  // Deferred specular pass. Without a default texture there is nothing to draw it with.
  if (specularPass && c->defaultTextureDma) {
    if constexpr (Push) {
      // Nothing is enough because the specular bind and state are written next in any case.
      if (out.full()) closeAt<Cached>(out, c, Begin::Nothing);
    }
    // The loaded vertices carry the main colours. A hit on one of them would draw the highlight
    // with the wrong colour.
    if constexpr (Cached) clearTags();
    specularState(c, s);
    if constexpr (Push) {
      out.bind(c->defaultTextureDma);
      out.state(s);
    } else if (c->textureOffsetWord == c->defaultTextureOffset && c->textureDma == c->defaultTextureDma) {
      // Both passes use the same texture, so only the two words for control and alpha test are
      // sent, 8 bytes. A different offset in the same object takes 16 bytes, and a different
      // object the full 28.
      out.group(8);
      chanStore(7, kChipMethodControl, s[4]);
      chanStore(7, kChipMethodAlphaTest, s[5]);
    } else if (c->textureDma == c->defaultTextureDma) {
      out.group(16);
      chanStore(7, kChipMethodTextureOffset, s[0]);
      chanStore(7, kChipMethodTextureFormat, s[1]);
      chanStore(7, kChipMethodControl, s[4]);
      chanStore(7, kChipMethodAlphaTest, s[5]);
    } else {
      out.group(28);
      out.bind(c->defaultTextureDma);
      for (uint32_t i = 0; i < 6; ++i) chanStore(7, kChipMethodTextureOffset + 4 * i, s[i]);
    }
    Source again{staged, count, tris};
    while (const D3DTRIANGLE* t = again.next()) {
      const D3DTLVERTEX& a = vertexAt(verts, t->v1);
      const D3DTLVERTEX& b = vertexAt(verts, t->v2);
      const D3DTLVERTEX& e = vertexAt(verts, t->v3);
      // A black highlight adds nothing, so it is dropped before the costlier area test.
      if (blackSpecular(a, b, e)) continue;
      if (!staged && culled(cull, areaBits(a, b, e))) continue;
      if constexpr (Cached) {
        if (repeated(*t)) continue;
      }
      if constexpr (Push) {
        if (out.full()) closeAt<Cached>(out, c, Begin::Specular);
      }
      ++drawn;
      if constexpr (Cached) sendCached<Fog, C, Sink, true>(out, verts, *t, texelOffset);
      else sendPlain<Fog, C, Sink, true>(out, a, b, e, texelOffset);
    }
    // Closing a half zeroes this record, so it is set after the last triangle. The final close
    // further down may zero it again.
    d.subchannel7Object = c->defaultTextureDma;
  } else if constexpr (Push) {
    d.subchannel7Object = c->textureDma;
  }

  gCounters.triangles += drawn;
  gCounters.splits += splits;
  if constexpr (Push) {
    // Hands the words over early when enough have gathered and the previous half is finished, so
    // closing does not have to wait. Otherwise they stay in the half for a later call.
    if (out.J >= d.dmaMinPushCount && !notifierBusy(d.pushNotifier)) closeAt<Cached>(out, c, Begin::Nothing);
    PushCursor.writeIndex = out.J;
    PushCursor.halfLinear = out.half;
    StorePushCursor(c);
    return 0;
  } else {
    // The caller gets back what is left of the count it passed in as fifoFree.
    return out.n;
  }
}

// ---- Interleaved members ----

template <bool Push, bool Fog, int C>
uint32_t interleaved(uint32_t count, const uint8_t* tris, const uint8_t* verts, ContextRecord* c, uint32_t,
                     uint32_t fifoFree) {
  constexpr uint32_t kVariant = 2u | (Fog ? 1u : 0u) | (C == Flat ? 8u : 0u) | (C == Decal ? 16u : 0u);
  using Sink = std::conditional_t<Push, PushSink, FifoSink>;
  GlobalDeviceRecord& d = dev();
  // Every interleaved push member can run staged; the FIFO ones always walk the argument's list.
  bool staged = Push && cullListActive != 0;
  if (!d.channel) return 1;
  Sink out = [&] {
    if constexpr (Push) {
      LoadPushCursor(c);
      return PushSink{PushCursor.halfLinear, PushCursor.writeIndex};
    } else {
      return FifoSink(fifoFree);
    }
  }();
  // When both passes share one object, the FIFO members bind it once before the loop rather than
  // twice per triangle.
  const bool sameObject = c->defaultTextureDma == c->textureDma;
  // The object this call bound last in subchannel 7; the record keeps its value when none.
  uint32_t lastBound = 0;
  bool bound = false;
  auto bindTo = [&](uint32_t obj) {
    if constexpr (!Push) out.group(4);
    out.bind(obj);
    lastBound = obj;
    bound = true;
  };
  if (!Push && sameObject) bindTo(c->textureDma);
  uint32_t ms[6], ss[6];
  mainState(c, ms);
  specularState(c, ss);
  const bool testLimit = !c->wrapU && !c->wrapV;
  const uint32_t limit = fbits(c->textureCoordLimit);
  const bool flagsSuffice = c->textureCoordLimit >= 2.0f;
  const float texelOffset = c->texelOffset;
  const uint32_t cull = c->cullMode;
  const bool specular = c->defaultTextureDma != 0;
  uint64_t drawn = 0, splits = 0;

  Source src{staged, count, tris};
  while (const D3DTRIANGLE* t = src.next()) {
    const D3DTLVERTEX& a = vertexAt(verts, t->v1);
    const D3DTLVERTEX& b = vertexAt(verts, t->v2);
    const D3DTLVERTEX& e = vertexAt(verts, t->v3);
    if (!staged && culled(cull, areaBits(a, b, e))) continue;
    if constexpr (Push) {
      if (out.full()) closeAt<false>(out, c, Begin::Nothing);
      // Bind and state are written again for every triangle, so a new half needs no preamble.
      bindTo(c->textureDma);
    } else if (!sameObject) {
      bindTo(c->textureDma);
    }
    out.group(24);
    // The previous triangle's highlight may have left the specular state in force, so the main
    // state is set each time.
    out.state(ms);
    bool test = testLimit && (!staged || !flagsSuffice || SplitFlags[src.index()]);
    if (test && overLimit(a, b, e, limit)) {
      ++splits;
      if constexpr (Push) {
        out.save();
        auto* vv = const_cast<uint8_t*>(verts);
        SplitTrianglePush(c->textureCoordLimit, reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v1} * 32),
                          reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v2} * 32),
                          reinterpret_cast<D3DTLVERTEX*>(vv + size_t{t->v3} * 32), c, kVariant);
        out.load();
      } else {
        SplitTriangle(c->textureCoordLimit, a, b, e, c, kVariant);
        out.fresh();
      }
    } else {
      ++drawn;
      sendPlain<Fog, C, Sink, false>(out, a, b, e, texelOffset);
    }
    // The main triangle has already been sent; only its highlight is skipped.
    if (!specular || blackSpecular(a, b, e)) continue;
    if (!sameObject) bindTo(c->defaultTextureDma);
    out.group(24);
    out.state(ss);
    ++drawn;
    sendPlain<Fog, C, Sink, true>(out, a, b, e, texelOffset);
  }
  // Done after the loop because closing a half zeroes the record. If nothing was bound, the old
  // value still holds.
  if (bound) d.subchannel7Object = lastBound;

  gCounters.triangles += drawn;
  gCounters.splits += splits;
  if constexpr (Push) {
    if (out.J >= d.dmaMinPushCount && !notifierBusy(d.pushNotifier)) closeAt<false>(out, c, Begin::Nothing);
    PushCursor.writeIndex = out.J;
    PushCursor.halfLinear = out.half;
    StorePushCursor(c);
    return 0;
  } else {
    return out.n;
  }
}

}  // namespace

void PushCloseHalf(ContextRecord* c) {
  GlobalDeviceRecord& d = dev();
  std::memcpy(PushCursor.halfLinear + 4 * size_t{PushCursor.writeIndex}, kClose, sizeof kClose);
  PushCursor.writeIndex += 9;
  // Zero means no known binding, so the next FIFO member binds its texture again instead of
  // relying on the record.
  d.subchannel7Object = 0;
  // The other half must be finished before this one is started and writing moves over to it.
  notifierSpin(d.pushNotifier);
  if (registerRead(0x3204) != 1) {
    // Uses the recorded count first and polls only below 124 bytes. The 8 bytes taken off cover
    // the bind and the single store that follow.
    uint32_t f = d.fifoFree;
    while (f < 124) f = chanFreeBytes(7);
    f -= 8;
    while (registerRead(0x4006B0) & 1) {
    }
    chanBind(7, c->textureDma ? c->textureDma : HandleTriangleVid);
    chanStore(7, 0x310, c->fogColor);
    while (f < 124) f = chanFreeBytes(7);
    bool armed = false;
    // This wait is bounded at 65535 reads. If it runs out, the free count is refreshed and the
    // half is started all the same.
    for (uint32_t i = 0; i < 0xFFFF && !armed; ++i) armed = registerRead(0x3204) == 1;
    if (!armed) f = chanFreeBytes(7);
    d.fifoFree = static_cast<uint16_t>(f);
  }
  // Must come before the start: set afterwards, it could overwrite a completion the chip had
  // already reported.
  notifierSetStatus(d.pushNotifier, 0xFF);
  chipStore32(d.registerWindow + 0x2200, 0x80300);
  chipStore32(d.registerWindow + 0x3218, 0);
  // Address and length, the latter converted from words to bytes, are stored before the final
  // write that starts the transfer.
  chipStore32(d.registerWindow + 0x3228, PushCursor.halfChipAddress);
  chipStore32(d.registerWindow + 0x3224, PushCursor.writeIndex * 4);
  chipStore32(d.registerWindow + 0x3220, 1);
  d.pendingNotifiers |= 2;
  // The exclusive-or flips between the two halves. Both addresses are rebuilt from the new offset,
  // so this must follow the register writes, which need the old half.
  PushCursor.halfOffset ^= kPushHalfBytes;
  PushCursor.halfLinear = PushCursor.linearBase + PushCursor.halfOffset;
  PushCursor.halfChipAddress = PushCursor.dmaBase + PushCursor.halfOffset + PushCursor.bufferOffset;
  PushCursor.writeIndex = 0;
}

// A live reference to the totals, so a caller can read them and also reset them.
EmitterCounters& emitterCounters() { return gCounters; }

// Direct members.
#define CF(name, push, cached, fog, colour, staged) \
  uint32_t name(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) { \
    return cachedOrFlat<push, cached, fog, colour, staged>(n, t, v, c, s, f);                                  \
  }
// The specularPass argument is accepted for the common signature but ignored: these members draw
// each highlight right after its triangle.
#define IL(name, push, fog, colour) \
  uint32_t name(uint32_t n, const uint8_t* t, const uint8_t* v, ContextRecord* c, uint32_t s, uint32_t f) { \
    return interleaved<push, fog, colour>(n, t, v, c, s, f);                                                   \
  }
// The arguments are push, cached, fog, colour, staged. The Flat members are uncached because a
// vertex takes the colour of its triangle's first vertex, so one index can need different colours
// in neighbouring triangles.
CF(GouraudTriangles, false, true, false, Gouraud, false)
CF(GouraudFogTriangles, false, true, true, Gouraud, false)
IL(GouraudSpecularTriangles, false, false, Gouraud)
IL(GouraudFogSpecularTriangles, false, true, Gouraud)
CF(FlatTriangles, false, false, false, Flat, false)
CF(FlatFogTriangles, false, false, true, Flat, false)
IL(FlatSpecularTriangles, false, false, Flat)
IL(FlatFogSpecularTriangles, false, true, Flat)
CF(DecalTriangles, false, true, false, Decal, false)
CF(DecalFogTriangles, false, true, true, Decal, false)
IL(DecalSpecularTriangles, false, false, Decal)
IL(DecalFogSpecularTriangles, false, true, Decal)
CF(GouraudTrianglesPush, true, true, false, Gouraud, true)
CF(GouraudFogTrianglesPush, true, true, true, Gouraud, true)
IL(GouraudSpecularTrianglesPush, true, false, Gouraud)
IL(GouraudFogSpecularTrianglesPush, true, true, Gouraud)
CF(FlatTrianglesPush, true, false, false, Flat, false)
CF(FlatFogTrianglesPush, true, false, true, Flat, false)
IL(FlatSpecularTrianglesPush, true, false, Flat)
IL(FlatFogSpecularTrianglesPush, true, true, Flat)
CF(DecalTrianglesPush, true, true, false, Decal, true)
CF(DecalFogTrianglesPush, true, true, true, Decal, true)
IL(DecalSpecularTrianglesPush, true, false, Decal)
IL(DecalFogSpecularTrianglesPush, true, true, Decal)
#undef CF
#undef IL

const EmitterInfo EmitterTable[24] = {
    {"GouraudTriangles", GouraudTriangles, 0, "0 4 6", EmitterKind::Cached, false, false},
    {"GouraudFogTriangles", GouraudFogTriangles, 1, "1 5 7", EmitterKind::Cached, false, false},
    {"GouraudSpecularTriangles", GouraudSpecularTriangles, 2, "2", EmitterKind::Interleaved, false, false},
    {"GouraudFogSpecularTriangles", GouraudFogSpecularTriangles, 3, "3", EmitterKind::Interleaved, false, false},
    {"FlatTriangles", FlatTriangles, 8, "8 12 14", EmitterKind::Flat, false, false},
    {"FlatFogTriangles", FlatFogTriangles, 9, "9 13 15", EmitterKind::Flat, false, false},
    {"FlatSpecularTriangles", FlatSpecularTriangles, 10, "10", EmitterKind::Interleaved, false, false},
    {"FlatFogSpecularTriangles", FlatFogSpecularTriangles, 11, "11", EmitterKind::Interleaved, false, false},
    {"DecalTriangles", DecalTriangles, 16, "16 20 22 24 28 30", EmitterKind::Cached, false, false},
    {"DecalFogTriangles", DecalFogTriangles, 17, "17 21 23 25 29 31", EmitterKind::Cached, false, false},
    {"DecalSpecularTriangles", DecalSpecularTriangles, 18, "18 26", EmitterKind::Interleaved, false, false},
    {"DecalFogSpecularTriangles", DecalFogSpecularTriangles, 19, "19 27", EmitterKind::Interleaved, false, false},
    {"GouraudTrianglesPush", GouraudTrianglesPush, 0, "0 4 6", EmitterKind::Cached, true, true},
    {"GouraudFogTrianglesPush", GouraudFogTrianglesPush, 1, "1 5 7", EmitterKind::Cached, true, true},
    {"GouraudSpecularTrianglesPush", GouraudSpecularTrianglesPush, 2, "2", EmitterKind::Interleaved, true, true},
    {"GouraudFogSpecularTrianglesPush", GouraudFogSpecularTrianglesPush, 3, "3", EmitterKind::Interleaved, true, true},
    {"FlatTrianglesPush", FlatTrianglesPush, 8, "8 12 14", EmitterKind::Flat, true, false},
    {"FlatFogTrianglesPush", FlatFogTrianglesPush, 9, "9 13 15", EmitterKind::Flat, true, false},
    {"FlatSpecularTrianglesPush", FlatSpecularTrianglesPush, 10, "10", EmitterKind::Interleaved, true, true},
    {"FlatFogSpecularTrianglesPush", FlatFogSpecularTrianglesPush, 11, "11", EmitterKind::Interleaved, true, true},
    {"DecalTrianglesPush", DecalTrianglesPush, 16, "16 20 22 24 28 30", EmitterKind::Cached, true, true},
    {"DecalFogTrianglesPush", DecalFogTrianglesPush, 17, "17 21 23 25 29 31", EmitterKind::Cached, true, true},
    {"DecalSpecularTrianglesPush", DecalSpecularTrianglesPush, 18, "18 26", EmitterKind::Interleaved, true, true},
    {"DecalFogSpecularTrianglesPush", DecalFogSpecularTrianglesPush, 19, "19 27", EmitterKind::Interleaved, true, true},
};

namespace {
// The order must agree with memberOf: twelve FIFO members, then their push twins, each dozen
// ordered by colour, then specular, then fog.
constexpr TriangleRoutineFn kMembers[24] = {
    GouraudTriangles,         GouraudFogTriangles,         GouraudSpecularTriangles,
    GouraudFogSpecularTriangles, FlatTriangles,            FlatFogTriangles,
    FlatSpecularTriangles,    FlatFogSpecularTriangles,    DecalTriangles,
    DecalFogTriangles,        DecalSpecularTriangles,      DecalFogSpecularTriangles,
    GouraudTrianglesPush,     GouraudFogTrianglesPush,     GouraudSpecularTrianglesPush,
    GouraudFogSpecularTrianglesPush, FlatTrianglesPush,    FlatFogTrianglesPush,
    FlatSpecularTrianglesPush, FlatFogSpecularTrianglesPush, DecalTrianglesPush,
    DecalFogTrianglesPush,    DecalSpecularTrianglesPush,  DecalFogSpecularTrianglesPush};
// Variant code -> member: decal over flat, the interleaved members for specular without z.
constexpr uint32_t memberOf(uint32_t code) {
  // Code 27 has bits 16, 8, 2 and 1: decal wins over flat for 8, specular adds 2 and fog 1, giving
  // member 11. Code 22 also has bit 4 set, which cancels the specular step and leaves member 8.
  uint32_t colour = (code & 16) ? 8 : (code & 8) ? 4 : 0;
  uint32_t sheen = (code & 2) && !(code & 4) ? 2 : 0;
  return colour + sheen + (code & 1);
}
// Bit 0 picks the push twin and the remaining bits are the variant code. Entry 55 is code 27 with
// push, so 12 + 11 = 23.
constexpr TriangleRoutineFn entry(uint32_t i) { return kMembers[(i & 1) * 12 + memberOf(i >> 1)]; }
}  // namespace

#define E(i) entry(i)
#define E8(b) E(b), E(b + 1), E(b + 2), E(b + 3), E(b + 4), E(b + 5), E(b + 6), E(b + 7)
// Two entries for each of the 32 variant codes: the FIFO member at 2 * code, its push twin right
// after it.
TriangleRoutineFn TriangleRoutineTable[64] = {E8(0), E8(8), E8(16), E8(24), E8(32), E8(40), E8(48), E8(56)};
#undef E8
#undef E
