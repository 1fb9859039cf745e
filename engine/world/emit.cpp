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

void emitPoint(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1])) return;
  const ProjectedVertex& p = c.v[rec[1]];
  if (p.depth <= 200) return;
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
  if (p.depth <= 200) return;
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
  const ProjectedVertex& a = c.v[rec[1]];
  const ProjectedVertex& b = c.v[rec[2]];
  if (int64_t(a.depth) + b.depth <= 400) return;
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
  file(cmd, words, bucketOf(int64_t(a.depth) + 2 * int64_t(b.depth), c.param1, 92));
}

void emitFlat(const EmitContext& c, const uint32_t* rec, int type) {
  if (badIndex(c, rec[1]) || badIndex(c, rec[2]) || badIndex(c, rec[3])) return;
  const ProjectedVertex& a = c.v[rec[1]];
  const ProjectedVertex& b = c.v[rec[2]];
  const ProjectedVertex& d = c.v[rec[3]];
  if (!boxVisible(a, b, d)) return;
  int64_t s = int64_t(a.depth) + b.depth + d.depth;
  if (s < 601) return;
  // Full 24.8 products exceed 32 bits for large triangles, hence 64-bit.
  if (!facesCamera(a.x, a.y, b.x, b.y, d.x, d.y)) return;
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
  file(cmd, words, bucketOf(s, c.param1, type == 15 ? 92 : 76));
}

// Writes a textured command; texture coordinates from the record unless replaced.
DrawWord* writeTextured(const EmitContext& c, const uint32_t* rec, int drawType, const ProjectedVertex* p[3]) {
  DrawWord* cmd = reserve(DRAW_WORDS_TEXTURED);
  if (!cmd) return nullptr;
  cmd[0] = drawType;
  for (int k = 0; k < 3; ++k) {
    cmd[1 + 5 * k] = p[k]->x;
    cmd[2 + 5 * k] = p[k]->y;
    cmd[3 + 5 * k] = p[k]->depth;
    cmd[4 + 5 * k] = int32_t(rec[4 + 2 * k]);
    cmd[5 + 5 * k] = int32_t(rec[5 + 2 * k]);
  }
  int32_t page = int32_t(rec[10]) >> 16;
  cmd[16] = textureId(page + c.obj->kind * 32);
  return cmd;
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
  const ProjectedVertex& a = *p[0];
  bool aInside = a.x >= worldClipLeft && a.x <= worldClipRight && a.y >= worldClipTop && a.y <= worldClipBottom;
  if (!aInside && !boxVisible(*p[0], *p[1], *p[2])) return;
  int64_t s = int64_t(p[0]->depth) + p[1]->depth + p[2]->depth;
  if (s < 601 || !facesShifted(*p[0], *p[1], *p[2])) return;
  DrawWord* cmd = writeTextured(c, rec, DRAW_TEXTURED, p);
  if (!cmd) return;
  file(cmd, DRAW_WORDS_TEXTURED, bucketOf(s, c.param1, c.param1 == 210 ? 84 : 92));
}

void emitKeyed(const EmitContext& c, const uint32_t* rec, int type) {
  const ProjectedVertex* p[3];
  if (!fetch3(c, rec, p)) return;
  if (!boxVisible(*p[0], *p[1], *p[2])) return;
  int64_t s = int64_t(p[0]->depth) + p[1]->depth + p[2]->depth;
  if (s < 601 || !facesShifted(*p[0], *p[1], *p[2])) return;
  int drawType = (type == 18 || type == 22) ? 18 : (type == 19 || type == 23) ? 19 : 24;
  int extra = (type == 22 || type == 23 || type == 25) ? 80 : 0;
  DrawWord* cmd = writeTextured(c, rec, drawType, p);
  if (!cmd) return;
  if (drawType == 18 && c.param1 > 350) {
    cmd[4] = 16384, cmd[5] = 32768;
    cmd[9] = 32512, cmd[10] = 32768;
    cmd[14] = 16384, cmd[15] = 48896;
  }
  file(cmd, DRAW_WORDS_TEXTURED, bucketOf(s, c.param1, 92, extra));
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

int meshCheck(const Mesh* mesh, size_t words) {
  if (!mesh || words < 2) return 0;
  uint64_t v = meshVertexCount(mesh), p = meshPrimitiveCount(mesh);
  uint64_t at = 2 + 3 * v;
  if (at > words) return 0;
  for (uint64_t i = 0; i < p; ++i) {
    if (at >= words) return 0;
    const uint32_t* rec = mesh + at;
    int bytes = meshRecordBytes(recordType(rec));
    if (bytes == 0) return 1;  // the list ends here; later records are never read
    size_t n = size_t(bytes) / 4;
    if (at + n > words) return 0;
    int type = recordType(rec);
    int verts = (type == 1 || type == 2 || type == 7 || type == 26 || type == 27) ? 1
                : (type == 11 || type == 13) ? 2 : 3;
    for (int k = 1; k <= verts; ++k)
      if (rec[k] >= v) return 0;
    at += n;
  }
  return 1;
}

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
    EmitContext c{worldVisible[i], worldObjectVertices[i].first, meshVertexCount(mesh),
                  static_cast<int16_t>(worldVisible[i]->param1)};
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
