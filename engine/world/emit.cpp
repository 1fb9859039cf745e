// Mesh primitives into depth-bucketed draw commands, flattened far to near into the draw list.
#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/world/world.h"
#include "engine/world/world_local.h"

static_assert(std::endian::native == std::endian::little, "meshes are read in place");

ViewRecord worldMainView = {};

namespace {
int32_t g_nodeUsed = 0;
DrawWord* g_cmdCursor = nullptr;
bool g_full = false;

constexpr int kFar = WORLD_BUCKETS - 1;

struct EmitContext {
  const WorldObject* obj;
  const ProjectedVertex* v;
  uint32_t vertexCount;
  int16_t param1;
  const ViewVertex* view;  // null unless a vertex of the object lies behind the near plane
};

// Command space for `words` words and a link node, or null when the pass's limits are reached.
// Once a command did not fit, the rest of the pass emits nothing, smaller commands included.
DrawWord* reserve(int words) {
  if (g_full || g_nodeUsed >= WORLD_LINK_NODES || g_cmdCursor + words > worldCommands + WORLD_COMMAND_WORDS) {
    g_full = true;
    return nullptr;
  }
  return g_cmdCursor;
}

void file(DrawWord* cmd, int words, int bucket) {
  LinkNode* n = &worldLinkNodes[g_nodeUsed++];
  n->command = cmd;
  n->next = worldBuckets[bucket];
  worldBuckets[bucket] = n;
  g_cmdCursor = cmd + words;
}

// Depth sums are formed in 64 bits: depths from corrupt meshes can reach the top of the i32 range.
int bucketOf(int64_t s, int16_t param1, int pull, int extra = 0) {
  int64_t b = (s >> 4) - extra;
  if (param1 >= 100) b -= pull;
  return b < 0 ? 0 : (b > kFar ? kFar : static_cast<int>(b));
}

int32_t textureId(int32_t index) {
  // An index outside the table draws untextured rather than reading a neighbouring table.
  if (index < 0 || index >= TEXTURE_KINDS * TEXTURE_PAGES_PER_KIND) return -1;
  return TextureIdTable[index];
}

inline bool badIndex(const EmitContext& c, uint32_t i) { return i >= c.vertexCount; }

bool boxVisible(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c) {
  int32_t minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  int32_t minY = std::min({a.y, b.y, c.y}), maxY = std::max({a.y, b.y, c.y});
  return maxX >= worldClipLeft && minX <= worldClipRight && maxY >= worldClipTop && minY <= worldClipBottom;
}

bool facesCamera(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t xc, int64_t yc) {
  // Exact in 128 bits: full 24.8 coordinates far off screen overflow a 64-bit product. Past
  // 64 bits the value saturates, which keeps its sign; within them it is unchanged.
  __int128 exact = static_cast<__int128>(yc - yb) * (xa - xb) - static_cast<__int128>(ya - yb) * (xc - xb);
  int64_t f = exact > INT64_MAX ? INT64_MAX : exact < INT64_MIN ? INT64_MIN : static_cast<int64_t>(exact);
  return (f ^ int64_t(worldMirrorMask)) >= 1;
}

bool facesShifted(const ProjectedVertex& a, const ProjectedVertex& b, const ProjectedVertex& c) {
  return facesCamera(a.x >> 4, a.y >> 4, b.x >> 4, b.y >> 4, c.x >> 4, c.y >> 4);
}

// ---- near plane. A vertex behind it was projected with its depth raised to the plane, which puts
// it on screen where it does not belong; primitives reaching behind the plane are cut there, and
// the cut corners projected as the transform projects its vertices.

// Vertex i lies behind the near plane. Its projected depth is the plane's as well: a projected
// vertex given by a caller who skipped the transform is taken as it is.
inline bool isBehind(const EmitContext& c, uint32_t i) {
  return c.view && c.view[i].depth < worldNearDepth() && c.v[i].depth == worldNearDepth();
}

// A primitive's corner with what the emitters carry per vertex.
struct Corner {
  int64_t x, y, depth;  // view space, depth not raised
  int32_t s, t;         // texture position (24.8)
  ProjectedVertex p;
  bool behind;
};

Corner cornerOf(const EmitContext& c, uint32_t i, int32_t s = 0, int32_t t = 0) {
  const ViewVertex& w = c.view[i];
  return {w.x, w.y, w.depth, s, t, c.v[i], isBehind(c, i)};
}

// The point where the edge from corner f (in front) to corner r (behind) meets the near plane.
// Always interpolated from the front corner, so two triangles sharing the edge get the same point.
Corner crossing(const Corner& f, const Corner& r) {
  const int64_t nearDepth = worldNearDepth();
  const int64_t num = nearDepth - f.depth, den = r.depth - f.depth;  // both <= 0, |num| <= |den|
  // The product needs 128 bits only for far-off coordinates; the quotient is the same either way.
  auto at = [&](int64_t a, int64_t b) {
    int64_t product;
    if (!__builtin_mul_overflow(b - a, num, &product)) return a + product / den;
    return a + static_cast<int64_t>(static_cast<__int128>(b - a) * num / den);
  };
  Corner k{at(f.x, r.x), at(f.y, r.y), nearDepth, static_cast<int32_t>(at(f.s, r.s)),
           static_cast<int32_t>(at(f.t, r.t)), {}, false};
  worldProjectOnNear(k.x, k.y, &k.p);
  return k;
}

// The part of triangle in[0..2] in front of the near plane, as a fan of up to four corners in the
// triangle's own turning order; 0 when it lies wholly behind.
int clipTriangle(const Corner in[3], Corner out[4]) {
  int n = 0;
  for (int k = 0; k < 3; ++k) {
    const Corner& a = in[k];
    const Corner& b = in[(k + 1) % 3];
    if (!a.behind) out[n++] = a;
    if (a.behind != b.behind) out[n++] = a.behind ? crossing(b, a) : crossing(a, b);
  }
  return n;
}

void emitPoint(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1])) return;
  const ProjectedVertex& p = c.v[rec[1]];
  if (p.depth <= 200 || isBehind(c, rec[1])) return;
  int words = type == 1 ? 4 : 5;
  DrawWord* cmd = reserve(words);
  if (!cmd) return;
  cmd[0] = type;
  cmd[1] = p.x;
  cmd[2] = p.y;
  cmd[3] = int32_t(rec[2]);
  if (type == 2) cmd[4] = reinterpret_cast<DrawWord>(worldShadeTable);
  file(cmd, words, bucketOf(3 * int64_t(p.depth), c.param1, 92));
}

void emitSprite(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1])) return;
  const ProjectedVertex& p = c.v[rec[1]];
  if (p.depth <= 200 || isBehind(c, rec[1])) return;
  DrawWord* cmd = reserve(DRAW_WORDS_SPRITE);
  if (!cmd) return;
  auto left = int32_t(rec[2]), top = int32_t(rec[3]), right = int32_t(rec[4]), bottom = int32_t(rec[5]);
  cmd[0] = type;
  cmd[1] = reinterpret_cast<DrawWord>(cmd + 5);
  cmd[2] = reinterpret_cast<DrawWord>(cmd + 13);
  cmd[3] = p.x;
  cmd[4] = p.y;
  // Half sizes in 64 bits: a rectangle near the 32-bit limits overflows the 32-bit sum.
  cmd[5] = static_cast<DrawWord>((int64_t(right) + left) / 2 - left);
  cmd[6] = static_cast<DrawWord>((int64_t(bottom) + top) / 2 - top);
  cmd[7] = left;
  cmd[8] = top;
  cmd[9] = right;
  cmd[10] = bottom;
  cmd[11] = c.obj->kind >= 0 && c.obj->kind < TEXTURE_KINDS ? textureId(c.obj->kind * 32) : -1;
  cmd[12] = int32_t(rec[6]);
  float inv = 4.0f / float(p.depth);
  cmd[13] = static_cast<int32_t>(inv * float(int32_t(rec[7])));
  cmd[14] = 0;
  cmd[15] = 0;
  cmd[16] = static_cast<int32_t>(inv * float(int32_t(rec[8])));
  file(cmd, DRAW_WORDS_SPRITE, bucketOf(static_cast<int64_t>(p.depth * 2.8), c.param1, 92));
}

void emitLine(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1]) || badIndex(c, rec[2])) return;
  ProjectedVertex a = c.v[rec[1]];
  ProjectedVertex b = c.v[rec[2]];
  if (int64_t(a.depth) + b.depth <= 400) return;
  // Depth and bucket stay those of the whole line; only the end behind the near plane moves.
  const int64_t s = int64_t(a.depth) + 2 * int64_t(b.depth);
  const bool aBehind = isBehind(c, rec[1]), bBehind = isBehind(c, rec[2]);
  if (aBehind && bBehind) return;
  if (aBehind) a = crossing(cornerOf(c, rec[2]), cornerOf(c, rec[1])).p;
  if (bBehind) b = crossing(cornerOf(c, rec[1]), cornerOf(c, rec[2])).p;
  int words = type == 11 ? 6 : 8;
  DrawWord* cmd = reserve(words);
  if (!cmd) return;
  cmd[0] = type;
  cmd[1] = a.x;
  cmd[2] = a.y;
  cmd[3] = b.x;
  cmd[4] = b.y;
  if (type == 11) {
    cmd[5] = int32_t(rec[3]);
  } else {
    cmd[5] = int32_t(rec[5]);
    cmd[6] = int32_t(rec[3]);
    cmd[7] = int32_t(rec[4]);
  }
  file(cmd, words, bucketOf(s, c.param1, 92));
}

inline bool anyBehind(const EmitContext& c, const uint32_t* rec) {
  return c.view && (isBehind(c, rec[1]) || isBehind(c, rec[2]) || isBehind(c, rec[3]));
}

// Most triangles reaching behind the near plane lie below the view (the ground under the
// camera): they are let go before the divisions of the cut.
inline bool cutUnseen(const EmitContext& c, const uint32_t* rec) {
  const ViewVertex* w[3] = {&c.view[rec[1]], &c.view[rec[2]], &c.view[rec[3]]};
  return worldBeyondOneEdge(w);
}

// The fan triangles of a triangle cut at the near plane; each passes the box and facing tests on
// its own (facing on coordinates shifted right by 4 when `shifted`) and goes to `put`.
template <typename Put>
void eachFrontPart(const Corner in[3], bool shifted, Put put) {
  Corner out[4];
  const int n = clipTriangle(in, out);
  for (int k = 1; k + 1 < n; ++k) {
    const Corner* tri[3] = {&out[0], &out[k], &out[k + 1]};
    const ProjectedVertex &a = tri[0]->p, &b = tri[1]->p, &d = tri[2]->p;
    if (!boxVisible(a, b, d)) continue;
    if (shifted ? !facesShifted(a, b, d) : !facesCamera(a.x, a.y, b.x, b.y, d.x, d.y)) continue;
    put(tri);
  }
}

void writeFlat(const uint32_t* rec, int type, const ProjectedVertex& a, const ProjectedVertex& b,
               const ProjectedVertex& d, int bucket) {
  int words = type == 15 ? 8 : 9;
  DrawWord* cmd = reserve(words);
  if (!cmd) return;
  cmd[0] = type;
  cmd[1] = a.x;
  cmd[2] = a.y;
  cmd[3] = b.x;
  cmd[4] = b.y;
  cmd[5] = d.x;
  cmd[6] = d.y;
  cmd[7] = int32_t(rec[4]);
  if (type != 15) cmd[8] = reinterpret_cast<DrawWord>(worldShadeTable);
  file(cmd, words, bucket);
}

void emitFlat(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1]) || badIndex(c, rec[2]) || badIndex(c, rec[3])) return;
  const ProjectedVertex& a = c.v[rec[1]];
  const ProjectedVertex& b = c.v[rec[2]];
  const ProjectedVertex& d = c.v[rec[3]];
  int64_t s = int64_t(a.depth) + b.depth + d.depth;
  const int bucket = bucketOf(s, c.param1, type == 15 ? 92 : 76);
  if (anyBehind(c, rec)) {
    // Depth test and bucket from the whole triangle, so that it sorts as it did uncut.
    if (s < 601 || cutUnseen(c, rec)) return;
    const Corner in[3] = {cornerOf(c, rec[1]), cornerOf(c, rec[2]), cornerOf(c, rec[3])};
    eachFrontPart(in, false, [&](const Corner* const* t) { writeFlat(rec, type, t[0]->p, t[1]->p, t[2]->p, bucket); });
    return;
  }
  if (!boxVisible(a, b, d)) return;
  if (s < 601) return;
  // Full 24.8 products exceed 32 bits for large triangles, hence 64-bit.
  if (!facesCamera(a.x, a.y, b.x, b.y, d.x, d.y)) return;
  writeFlat(rec, type, a, b, d, bucket);
}

// Writes a textured command from three corners and their texture positions st (s, t each).
[[gnu::always_inline]] inline DrawWord* writeTextured(const EmitContext& c, const uint32_t* rec, int drawType,
                                                     const ProjectedVertex* const p[3], const int32_t st[6]) {
  DrawWord* cmd = reserve(DRAW_WORDS_TEXTURED);
  if (!cmd) return nullptr;
  cmd[0] = drawType;
  for (int k = 0; k < 3; ++k) {
    cmd[1 + 5 * k] = p[k]->x;
    cmd[2 + 5 * k] = p[k]->y;
    cmd[3 + 5 * k] = p[k]->depth;
    cmd[4 + 5 * k] = st[2 * k];
    cmd[5 + 5 * k] = st[2 * k + 1];
  }
  int32_t page = int32_t(rec[10]) >> 16;
  cmd[16] = textureId(page + c.obj->kind * 32);
  return cmd;
}

void recordTexels(const uint32_t* rec, int32_t st[6]) {
  for (int k = 0; k < 6; ++k) st[k] = int32_t(rec[4 + k]);
}

// A textured triangle reaching behind the near plane, cut there; the texture positions of the cut
// corners are interpolated along the edges.
void emitTexturedCut(const EmitContext& c, const uint32_t* rec, int drawType, const int32_t st[6], int64_t s,
                     int bucket) {
  if (s < 601 || cutUnseen(c, rec)) return;
  Corner in[3];
  for (int k = 0; k < 3; ++k) in[k] = cornerOf(c, rec[1 + k], st[2 * k], st[2 * k + 1]);
  eachFrontPart(in, true, [&](const Corner* const* t) {
    const ProjectedVertex* p[3] = {&t[0]->p, &t[1]->p, &t[2]->p};
    const int32_t cut[6] = {t[0]->s, t[0]->t, t[1]->s, t[1]->t, t[2]->s, t[2]->t};
    if (DrawWord* cmd = writeTextured(c, rec, drawType, p, cut)) file(cmd, DRAW_WORDS_TEXTURED, bucket);
  });
}

bool fetch3(const EmitContext& c, const uint32_t* rec, const ProjectedVertex* p[3]) {
  for (int k = 0; k < 3; ++k) {
    if (badIndex(c, rec[1 + k])) return false;
    p[k] = &c.v[rec[1 + k]];
  }
  return true;
}

void emitTexturedOne(const EmitContext& c, const uint32_t* rec) {
  const ProjectedVertex* p[3];
  if (!fetch3(c, rec, p)) return;
  int64_t s = int64_t(p[0]->depth) + p[1]->depth + p[2]->depth;
  const int bucket = bucketOf(s, c.param1, c.param1 == 210 ? 84 : 92);
  int32_t st[6];
  recordTexels(rec, st);
  if (anyBehind(c, rec)) return emitTexturedCut(c, rec, DRAW_TEXTURED, st, s, bucket);
  const ProjectedVertex& a = *p[0];
  bool aInside = a.x >= worldClipLeft && a.x <= worldClipRight && a.y >= worldClipTop && a.y <= worldClipBottom;
  if (!aInside && !boxVisible(*p[0], *p[1], *p[2])) return;
  if (s < 601 || !facesShifted(*p[0], *p[1], *p[2])) return;
  DrawWord* cmd = writeTextured(c, rec, DRAW_TEXTURED, p, st);
  if (!cmd) return;
  file(cmd, DRAW_WORDS_TEXTURED, bucket);
}

void emitKeyed(const EmitContext& c, const uint32_t* rec, int type) {
  const ProjectedVertex* p[3];
  if (!fetch3(c, rec, p)) return;
  int64_t s = int64_t(p[0]->depth) + p[1]->depth + p[2]->depth;
  int drawType = (type == 18 || type == 22) ? 18 : (type == 19 || type == 23) ? 19 : 24;
  int extra = (type == 22 || type == 23 || type == 25) ? 80 : 0;
  const int bucket = bucketOf(s, c.param1, 92, extra);
  int32_t st[6];
  recordTexels(rec, st);
  if (drawType == 18 && c.param1 > 350) {
    const int32_t fixed[6] = {16384, 32768, 32512, 32768, 16384, 48896};
    std::copy(fixed, fixed + 6, st);
  }
  if (anyBehind(c, rec)) return emitTexturedCut(c, rec, drawType, st, s, bucket);
  if (!boxVisible(*p[0], *p[1], *p[2])) return;
  if (s < 601 || !facesShifted(*p[0], *p[1], *p[2])) return;
  DrawWord* cmd = writeTextured(c, rec, drawType, p, st);
  if (!cmd) return;
  file(cmd, DRAW_WORDS_TEXTURED, bucket);
}

// The view-space vertices beside projected vertices `first` onward, when those lie in the
// projected-vertex array (a caller may point an object at vertices of its own).
const ViewVertex* viewVerticesOf(const ProjectedVertex* first, uint32_t count) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(first) - reinterpret_cast<uintptr_t>(worldProjected);
  if (at % sizeof(ProjectedVertex) || at / sizeof(ProjectedVertex) + count > WORLD_MAX_VERTICES) return nullptr;
  return worldViewVertices + at / sizeof(ProjectedVertex);
}

inline int recordType(const uint32_t* rec) { return static_cast<int8_t>(rec[0] & 0xFF); }
}  // namespace

int meshRecordBytes(int type) {
  switch (type) {
    case 1: case 2: return 12;
    case 7: case 26: case 27: return 36;
    case 11: return 16;
    case 13: return 24;
    case 15: case 20: case 28: return 20;
    case 17: case 18: case 19: case 21: case 22: case 23: case 24: case 25: return 44;
    default: return 0;
  }
}

size_t meshSpan(const Mesh* mesh, size_t words) {
  if (!mesh || words < 2) return 0;
  uint64_t v = meshVertexCount(mesh), p = meshPrimitiveCount(mesh);
  uint64_t at = 2 + 3 * v;
  if (at > words) return 0;
  for (uint64_t i = 0; i < p; ++i) {
    if (at >= words) return 0;
    const uint32_t* rec = mesh + at;
    int bytes = meshRecordBytes(recordType(rec));
    if (bytes == 0) return size_t(at);  // the list ends here; later records are never read
    size_t n = size_t(bytes) / 4;
    if (at + n > words) return 0;
    int type = recordType(rec);
    int verts = (type == 1 || type == 2 || type == 7 || type == 26 || type == 27) ? 1
                : (type == 11 || type == 13) ? 2 : 3;
    for (int k = 1; k <= verts; ++k)
      if (rec[k] >= v) return 0;
    at += n;
  }
  return size_t(at);
}

int meshCheck(const Mesh* mesh, size_t words) { return meshSpan(mesh, words) != 0; }

int meshFileCheck(const uint32_t* file, size_t fileWords, uint32_t offset) {
  if (!file || offset >= fileWords) return 0;
  return meshCheck(file + offset, fileWords - offset);
}

void worldResetCounters() {
  if (!worldCamera) return;
  worldCamera->emittedCount = 0;
  worldCamera->spareCounter = 0;
}

int worldEmitPrimitives() {
  if (!worldCamera) return 0;
  worldResetCounters();
  g_nodeUsed = 0;
  g_cmdCursor = worldCommands;
  g_full = false;
  const WorldCamera& cam = *worldCamera;
  for (int32_t i = 0; i < cam.visibleCount; ++i) {
    const Mesh* mesh = worldObjectVertices[i].mesh;
    if (!mesh) continue;
    const ProjectedVertex* first = worldObjectVertices[i].first;
    EmitContext c{worldVisible[i], first, meshVertexCount(mesh), static_cast<int16_t>(worldVisible[i]->param1),
                  worldObjectBehind[i] > 0 ? viewVerticesOf(first, meshVertexCount(mesh)) : nullptr};
    const uint32_t* rec = mesh + 2 + 3 * size_t(c.vertexCount);
    int64_t remaining = meshPrimitiveCount(mesh);
    while (remaining > 0) {
      int type = recordType(rec);
      switch (type) {
        case 1: case 2: emitPoint(c, rec, type); break;
        case 7: case 26: case 27: emitSprite(c, rec, type); break;
        case 11: case 13: emitLine(c, rec, type); break;
        case 15: case 20: case 28: emitFlat(c, rec, type); break;
        case 17: case 21: {
          // One call takes the record and the type-17 records directly behind it.
          for (;;) {
            emitTexturedOne(c, rec);
            rec += 11;
            if (--remaining <= 0 || recordType(rec) != 17) break;
          }
          continue;
        }
        case 18: case 19: case 22: case 23: case 24: case 25: emitKeyed(c, rec, type); break;
        default: remaining = 0; continue;
      }
      rec += meshRecordBytes(type) / 4;
      --remaining;
    }
  }
  worldCamera->emittedCount = g_nodeUsed;
  return 0;
}

int worldFlattenBuckets() {
  if (!worldDrawList) return 0;
  int32_t n = 0;
  for (int b = kFar; b >= 0; --b) {
    for (LinkNode* node = worldBuckets[b]; node; node = node->next) worldDrawList[n++] = node->command;
    worldBuckets[b] = nullptr;
  }
  worldDrawList[n] = nullptr;
  return 0;
}

DrawList worldRenderScene() {
  if (!worldCamera) return nullptr;
  const ViewRecord& v = worldMainView;
  worldClipLeft = v.clipX0 * 256;
  worldClipTop = v.clipY0 * 256;
  worldClipRight = (v.clipX1 + 1) * 256;
  worldClipBottom = (v.clipY1 + 1) * 256;
  const WorldCamera& c = *worldCamera;
  if (c.aimFlag) worldAimCamera();
  if (c.cullFlag) worldCullVisible();
  if (c.transformFlag) worldTransform();
  if (c.emitFlag) worldEmitPrimitives();
  if (c.flattenFlag) worldFlattenBuckets();
  worldWarmStep();
  return worldDrawList;
}
