// The script player. A frame is rebuilt every time it is shown, into command memory and a list
// sized at load from the largest frame: no allocation per frame, definitions converted once.
#include "game/frontend/script.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "game/sim/sprite_cell.h"

namespace {

// Turns an animation file into draw lists in two stages. Loading walks the chunks once to check
// bounds, take the maxima and convert the triangle and sprite definitions, then again to index the
// frames. Building a frame scales its vertex block into a shared pool, then decodes its byte
// stream into command words and a null-terminated list of pointers to them. The buffers are reused
// by every build, so a new frame overwrites the last one. Load and free both end in the same state
// reset, which also moves the generation counter.
constexpr uint16_t cell(int kind, int parameter) { return uint16_t(kind | (parameter << 8)); }

// Starts with kind 1 in all 256 cells, then overrides the exceptions. A pair {page, cell} lands at
// page x 16 + cell, so {5, 11} sets entry 91 to kind 2, and the last loop gives entries 85 to 88
// kind 4 with parameter 127.
constexpr std::array<uint16_t, 256> triangleCells() {
  std::array<uint16_t, 256> t{};
  for (auto& e : t) e = cell(1, 0);
  constexpr int keyed[][2] = {{1, 8},  {1, 12}, {1, 13}, {1, 15}, {2, 1},   {5, 11}, {5, 15},
                              {6, 3},  {6, 4},  {6, 5},  {6, 8},  {6, 9},   {10, 4}, {12, 15},
                              {13, 3}, {13, 4}, {13, 8}, {13, 9}, {13, 15}, {14, 10}};
  for (const auto& k : keyed) t[k[0] * 16 + k[1]] = cell(2, 0);
  for (int c = 5; c <= 8; ++c) t[5 * 16 + c] = cell(4, 127);
  return t;
}
constexpr std::array<uint16_t, 256> kTriangleCells = triangleCells();

}  // namespace

const uint16_t ScriptTriangleCells[SCRIPT_TRIANGLE_PAGES * 16] = {
#define R(p) kTriangleCells[p * 16 + 0], kTriangleCells[p * 16 + 1], kTriangleCells[p * 16 + 2], \
  kTriangleCells[p * 16 + 3], kTriangleCells[p * 16 + 4], kTriangleCells[p * 16 + 5],           \
  kTriangleCells[p * 16 + 6], kTriangleCells[p * 16 + 7], kTriangleCells[p * 16 + 8],           \
  kTriangleCells[p * 16 + 9], kTriangleCells[p * 16 + 10], kTriangleCells[p * 16 + 11],         \
  kTriangleCells[p * 16 + 12], kTriangleCells[p * 16 + 13], kTriangleCells[p * 16 + 14],        \
  kTriangleCells[p * 16 + 15]
    R(0), R(1), R(2),  R(3),  R(4),  R(5),  R(6),  R(7),
    R(8), R(9), R(10), R(11), R(12), R(13), R(14), R(15),
#undef R
};

// The row is the page minus 23 and the column the cell. Sprite conversion gives kinds 4 and 5 draw
// types of their own; kinds 1 and 3 both become the plain sprite and differ only in the parameter.
const uint16_t ScriptSpriteCells[6][16] = {
    // 23
    {cell(4, 207), cell(4, 207), cell(4, 207), cell(4, 207), cell(4, 207), cell(4, 207), cell(4, 207),
     cell(4, 207), cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 127), cell(3, 127), cell(4, 127),
     cell(1, 0), cell(1, 0)},
    // 24
    {cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 127), cell(1, 0), cell(1, 0),
     cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0),
     cell(1, 0)},
    // 25
    {cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63),
     cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63), cell(4, 63),
     cell(4, 63), cell(4, 63)},
    // 26
    {cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127),
     cell(5, 127), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0), cell(1, 0),
     cell(1, 0)},
    // 27
    {cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191),
     cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191), cell(4, 191),
     cell(4, 191), cell(4, 191)},
    // 28
    {cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 127), cell(4, 95), cell(4, 63),
     cell(3, 63), cell(5, 95), cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127), cell(5, 127),
     cell(5, 127), cell(5, 127)},
};

MemGroupId scriptGroup = -1;
int32_t scriptFrameCount = 0;

namespace {

constexpr int kTriangleWords = 9;  // type, parameter, s0, t0, s1, t1, s2, t2, texture
// The ninth word is for the frame builder alone: it is copied into the command's first word, while
// the command points at the definition for the rest.
constexpr int kSpriteWords = 9;    // the eight description words, then the draw type

// Module state; all but the group, the table list and the maxima live in the group.
DrawWord g_tables[SCRIPT_TABLE_LIST_WORDS];
int g_tableCount = 0;
// Kept as 6 x payload so that dividing by 16 gives 0.375 list entries per payload byte, and
// dividing by 6 gives the payload back.
uint64_t g_frameMax = 0;   // 6 x the largest frame payload
// A vertex is two 16-bit values in the file and two 32-bit values in the pool, hence twice the
// bytes.
uint64_t g_vertexMax = 0;  // 2 x the largest vertex payload
DrawWord* g_triangles = nullptr;
size_t g_triangleCount = 0;
DrawWord* g_sprites = nullptr;
size_t g_spriteCount = 0;
ScriptFrameEntry* g_frames = nullptr;
int32_t* g_vertexPool = nullptr;
DrawWord* g_commands = nullptr;
DrawWord** g_list = nullptr;

// Assembled byte by byte, so the address needs no alignment; records of 5, 7 or 9 bytes put fields
// at odd addresses.
uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
int16_t i16(const uint8_t* p) { return int16_t(u16(p)); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool tagIs(const uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

uint64_t g_generation = 0;  // never reset

// Only forgets the pointers and frees nothing, so the group has to be released before this runs;
// afterwards its number is lost.
void resetState() {
  ++g_generation;
  scriptGroup = -1;
  scriptFrameCount = 0;
  g_tableCount = 0;
  std::memset(g_tables, 0, sizeof g_tables);
  g_frameMax = g_vertexMax = 0;
  g_triangles = g_sprites = nullptr;
  g_triangleCount = g_spriteCount = 0;
  g_frames = nullptr;
  g_vertexPool = nullptr;
  g_commands = nullptr;
  g_list = nullptr;
}

// A block of the group; null for a size the engine's allocator cannot express.
void* alloc(uint64_t bytes) {
  // The size is compared in 64 bits before it is narrowed, so a large product is refused instead
  // of wrapping to a small block. Empty sizes are raised to 8 bytes, so a file without vertices or
  // frames still requests a real block.
  if (bytes > 0xFFFFFFF0u) return nullptr;
  return memAlloc(scriptGroup, uint32_t(std::max<uint64_t>(bytes, 8)));
}

int32_t texture(const int32_t* pageTable, size_t pageCount, uint32_t page) {
  return pageTable && page < pageCount ? pageTable[page] : -1;
}

// Converts 16-byte records: six 16-bit texture coordinates, then a 32-bit page. A tail shorter
// than a record is ignored. A later definition chunk replaces the pointer and count, while the
// earlier block stays in the group until the group is freed.
int scriptConvertTriangles(const uint8_t* p, uint32_t size, const int32_t* pageTable, size_t pageCount) {
  size_t n = size / 16;
  auto* out = static_cast<DrawWord*>(alloc(uint64_t(n) * kTriangleWords * sizeof(DrawWord)));
  if (!out) return -1;
  for (size_t i = 0; i < n; ++i, p += 16) {
    DrawWord* d = out + i * kTriangleWords;
    uint32_t page = u32(p + 12);
    int type = DRAW_AFFINE, parameter = 127;
    if (page < SCRIPT_TRIANGLE_PAGES) {
      // The first corner alone chooses the cell for the whole triangle. Its coordinates carry 8
      // fraction bits, so 16384 / 256 = texel 64. Pages from 16 up skip the lookup and stay plain
      // affine with parameter 127.
      uint16_t e = ScriptTriangleCells[scriptCellIndex(u16(p) / 256, u16(p + 2) / 256, int32_t(page))];
      int kind = e & 0xFF;
      type = kind == 2 ? DRAW_AFFINE_KEYED : kind == 3 ? DRAW_AFFINE_KEYED_TRANSLUCENT
             : kind == 4 ? DRAW_AFFINE_KEYED_ADDITIVE : DRAW_AFFINE;
      parameter = e >> 8;
    }
    d[0] = type;
    d[1] = parameter;
    for (int k = 0; k < 6; ++k) d[2 + k] = u16(p + 2 * k);
    d[8] = texture(pageTable, pageCount, page);
  }
  g_triangles = out;
  g_triangleCount = n;
  return 0;
}

// Position, source corner and size are whole numbers in the file and get 8 fraction bits here, so
// a width of 64 is stored as 16384. The cell lookup uses the unscaled source corner.
int scriptConvertSprites(const uint8_t* p, uint32_t size, const int32_t* pageTable, size_t pageCount) {
  size_t n = size / 16;
  auto* out = static_cast<DrawWord*>(alloc(uint64_t(n) * kSpriteWords * sizeof(DrawWord)));
  if (!out) return -1;
  for (size_t i = 0; i < n; ++i, p += 16) {
    DrawWord* d = out + i * kSpriteWords;
    int32_t s0 = u16(p + 4), t0 = u16(p + 6);
    uint32_t page = u16(p + 12);
    d[0] = DrawWord(i16(p)) * 256;
    d[1] = DrawWord(i16(p + 2)) * 256;
    d[2] = DrawWord(s0) * 256;
    d[3] = DrawWord(t0) * 256;
    d[4] = DrawWord(u16(p + 8)) * 256;
    d[5] = DrawWord(u16(p + 10)) * 256;
    d[6] = texture(pageTable, pageCount, page);
    int type = DRAW_SPRITE, alpha = 127;
    if (page >= SCRIPT_SPRITE_FIRST_PAGE && page <= SCRIPT_SPRITE_LAST_PAGE) {
      // The first effect page has its own cell function; the others share the one used for
      // triangles. The mask below keeps the column inside the 16-entry row whatever either
      // returns.
      int c = page == SCRIPT_SPRITE_FIRST_PAGE ? SpriteCellIndex(s0, t0, 0) : scriptCellIndex(s0, t0, 0);
      uint16_t e = ScriptSpriteCells[page - SCRIPT_SPRITE_FIRST_PAGE][c & 15];
      int kind = e & 0xFF;
      type = kind == 4 ? DRAW_ADDITIVE_SPRITE : kind == 5 ? DRAW_SHADOW_SPRITE : DRAW_SPRITE;
      alpha = e >> 8;
    }
    d[7] = alpha;
    d[8] = type;
  }
  g_sprites = out;
  g_spriteCount = n;
  return 0;
}

// Frees the group of a failed load: nothing of it stays held.
int32_t failLoad() {
  // The group must go before the reset, which overwrites its number. Blocks allocated earlier in
  // the load go with it, so callers need not free them one by one.
  if (scriptGroup >= 0) memFreeGroup(scriptGroup);
  resetState();
  return -1;
}

}  // namespace

int32_t scriptLoad(const uint8_t* data, size_t bytes, const int32_t* pageTable, size_t pageCount,
                   const DrawWord* tableList) {
  // The old animation is dropped before the new data is looked at, so a null or broken file leaves
  // nothing loaded.
  if (scriptGroup >= 0) memFreeGroup(scriptGroup);
  resetState();
  if (!data) return -1;
  scriptGroup = memCreateGroup("Script Player");
  if (scriptGroup < 0) return failLoad();
  if (tableList)
    while (g_tableCount < SCRIPT_TABLE_LIST_WORDS && tableList[g_tableCount]) {
      // Copies up to the first zero word or 16 words. The count, not a terminator, later bounds
      // the table index of translucent triangles.
      g_tables[g_tableCount] = tableList[g_tableCount];
      ++g_tableCount;
    }

  // First walk: measure, convert the definitions, check every chunk lies inside the file.
  int64_t frames = 0;
  size_t pos = 0;
  for (;;) {
    // The end tag has no size field, so 4 remaining bytes are enough here; the other chunks need 8
    // for tag and size.
    if (pos > bytes || bytes - pos < 4) return failLoad();
    const uint8_t* c = data + pos;
    if (tagIs(c, "quxx")) break;
    if (bytes - pos < 8) return failLoad();
    uint32_t size = u32(c + 4);
    // Written as a subtraction so that a huge size cannot overflow a sum. The check above
    // guarantees at least 8 bytes remain, so the right side cannot wrap.
    if (size > bytes - pos - 8) return failLoad();
    if (tagIs(c, "qu00")) {
      ++frames;
      g_frameMax = std::max<uint64_t>(g_frameMax, 6 * uint64_t(size));
    } else if (tagIs(c, "qu01")) {
      g_vertexMax = std::max<uint64_t>(g_vertexMax, 2 * uint64_t(size));
    } else if (tagIs(c, "qu02")) {
      // Definitions may stand anywhere in the file, even after the frames that use them, because
      // indices are resolved only when a frame is built.
      if (scriptConvertTriangles(c + 8, size, pageTable, pageCount) < 0) return failLoad();
    } else if (tagIs(c, "qu03")) {
      if (scriptConvertSprites(c + 8, size, pageTable, pageCount) < 0) return failLoad();
    } else {
      return failLoad();
    }
    pos += 8 + size_t(size);
  }
  if (frames > INT32_MAX) return failLoad();

  // Three command words per payload byte and 0.375 list entries, each plus the clear and the
  // terminator: the widest record (a textured triangle) needs 17 words for 8 bytes.
  uint64_t payload = g_frameMax / 6;
  // The shortest record takes 5 bytes for one entry, 0.2 per byte, so 0.375 leaves room. The two
  // extra entries hold the clear command and the closing null.
  g_list = static_cast<DrawWord**>(alloc((g_frameMax / 16 + 2) * sizeof(DrawWord*)));
  g_commands = static_cast<DrawWord*>(alloc((3 * payload + 2) * sizeof(DrawWord)));
  g_vertexPool = static_cast<int32_t*>(alloc(g_vertexMax));
  g_frames = static_cast<ScriptFrameEntry*>(alloc(uint64_t(frames) * sizeof(ScriptFrameEntry)));
  if (!g_list || !g_commands || !g_vertexPool || !g_frames) return failLoad();

  // Second walk: the frame index, each frame with the nearest vertex block before it.
  const uint8_t* vertices = nullptr;
  uint32_t vertexCount = 0;
  int32_t n = 0;
  // Needs no bounds checks, as the first walk has already followed the same steps to the end tag.
  // It must keep the same stepping.
  for (pos = 0;;) {
    const uint8_t* c = data + pos;
    if (tagIs(c, "quxx")) break;
    uint32_t size = u32(c + 4);
    if (tagIs(c, "qu01")) {
      vertices = c + 8;
      vertexCount = size / 4;
    } else if (tagIs(c, "qu00")) {
      // Several frames can share one vertex block. A frame before the first block gets null and a
      // count of 0, so any record in it that names a vertex makes the build fail.
      g_frames[n++] = ScriptFrameEntry{c + 8, vertices, vertexCount, size};
    }
    pos += 8 + size_t(size);
  }
  scriptFrameCount = n;
  return n;
}

DrawList scriptBuildFrame(int32_t frame) {
  if (scriptGroup < 0 || frame < 0 || frame >= scriptFrameCount) return nullptr;
  const ScriptFrameEntry& e = g_frames[frame];
  {
    // Little-endian halves read whole: the loop stays a plain widening multiply.
    const uint8_t* src = e.vertices;
    int32_t* dst = g_vertexPool;
    // Each value is multiplied by 32, so 100 becomes 3200 and -1 becomes -32. The pool was sized
    // for the largest block, so any frame's vertices fit.
    for (uint32_t i = 0, n = 2 * e.vertexCount; i < n; ++i) {
      int16_t v;
      std::memcpy(&v, src + 2 * i, 2);
      dst[i] = int32_t(v) * 32;
    }
  }

  DrawWord* cmd = g_commands;
  DrawWord** list = g_list;
  cmd[0] = DRAW_CLEAR;
  cmd[1] = 0;
  *list++ = cmd;
  cmd += 2;

  const uint8_t* p = e.stream;
  const uint8_t* end = p + e.payloadBytes;
  const int32_t* pool = g_vertexPool;
  const uint32_t vcount = e.vertexCount;
  // Writes the x and y of the vertex whose 16-bit index is at the given address. Cast to unsigned,
  // -1 becomes 4294967295 and fails the same comparison as an index that is too large.
  auto vertex = [&](const uint8_t* at, DrawWord* out) {
    int16_t v;
    std::memcpy(&v, at, 2);
    if (uint32_t(int32_t(v)) >= vcount) return false;  // a negative index fails here too
    out[0] = pool[2 * v];
    out[1] = pool[2 * v + 1];
    return true;
  };
  // The stream is a run of groups: an opcode byte, a count byte, then that many records of one
  // fixed size, until opcode 255. A count of 0 is valid and adds nothing.
  for (;;) {
    if (p >= end) goto invalid;  // the stream runs past its payload without its end byte
    int op = *p++;
    if (op == 255) break;
    if (p >= end) goto invalid;
    int count = *p++;
    int recordBytes;
    switch (op) {
      case 7: case 17: case 19: recordBytes = 8; break;
      case 11: recordBytes = 5; break;
      case 13: case 15: recordBytes = 7; break;
      case 18: recordBytes = 9; break;
      default: goto invalid;
    }
    // Checking the whole group once lets the record loops below read without testing the payload
    // end again.
    if (size_t(count) * recordBytes > size_t(end - p)) goto invalid;
    // These records are stepped over by size and produce no command.
    if (op == 13) {
      p += 7 * count;
      continue;
    }
    // One loop per opcode: the group's records are all alike.
    const uint8_t* const groupEnd = p + size_t(count) * recordBytes;
    switch (op) {
      case 7:
        for (; p < groupEnd; p += 8) {
          int16_t d;
          std::memcpy(&d, p, 2);
          if (uint32_t(int32_t(d)) >= g_spriteCount) goto invalid;
          const DrawWord* def = g_sprites + size_t(d) * kSpriteWords;
          cmd[0] = def[8];
          // The command points into the definition block and, next, at its own words 5 to 9, so
          // the list can be drawn only while both blocks are alive and not rebuilt.
          cmd[1] = reinterpret_cast<DrawWord>(def);
          cmd[2] = reinterpret_cast<DrawWord>(cmd + 5);
          if (!vertex(p + 6, cmd + 3)) goto invalid;
          // Words 5 and 8 hold the record's two factors times 256, with zeros between and after
          // them: a stored 256 becomes 65536.
          cmd[5] = DrawWord(u16(p + 2)) * 256;
          cmd[6] = 0;
          cmd[7] = 0;
          cmd[8] = DrawWord(u16(p + 4)) * 256;
          cmd[9] = 0;
          *list++ = cmd;
          cmd += 10;
        }
        break;
      case 11:
        for (; p < groupEnd; p += 5) {
          cmd[0] = DRAW_LINE;
          // A command enters the list only after its indices pass, so a failed record leaves its
          // half-written words unlisted.
          if (!vertex(p, cmd + 1) || !vertex(p + 2, cmd + 3)) goto invalid;
          cmd[5] = p[4];
          *list++ = cmd;
          cmd += 6;
        }
        break;
      case 15:
        for (; p < groupEnd; p += 7) {
          cmd[0] = DRAW_FLAT;
          if (!vertex(p, cmd + 1) || !vertex(p + 2, cmd + 3) || !vertex(p + 4, cmd + 5)) goto invalid;
          cmd[7] = p[6];
          *list++ = cmd;
          cmd += 8;
        }
        break;
      case 17:
      case 18: {
        const bool parameter = op == 18;
        // Both opcodes share the first 8 bytes: three vertex indices and a definition index. The
        // ninth byte of opcode 18 is skipped unread; the extra command word comes from the
        // definition instead.
        const int step = parameter ? 9 : 8;
        for (; p < groupEnd; p += step) {
          int16_t d;
          std::memcpy(&d, p + 6, 2);
          if (uint32_t(int32_t(d)) >= g_triangleCount) goto invalid;
          const DrawWord* def = g_triangles + size_t(d) * kTriangleWords;
          cmd[0] = def[0];
          // Each corner takes five words: x, y, 1, s, t. They start at words 1, 6 and 11, and the
          // texture id follows at 16.
          if (!vertex(p, cmd + 1) || !vertex(p + 2, cmd + 6) || !vertex(p + 4, cmd + 11)) goto invalid;
          cmd[3] = 1;
          cmd[4] = def[2];
          cmd[5] = def[3];
          cmd[8] = 1;
          cmd[9] = def[4];
          cmd[10] = def[5];
          cmd[13] = 1;
          cmd[14] = def[6];
          cmd[15] = def[7];
          cmd[16] = def[8];
          *list++ = cmd;
          if (parameter) {
            cmd[17] = def[1];
            cmd += 18;
          } else {
            cmd += 17;
          }
        }
        break;
      }
      case 19:
        for (; p < groupEnd; p += 8) {
          cmd[0] = DRAW_TRANSLUCENT;
          if (!vertex(p, cmd + 1) || !vertex(p + 2, cmd + 3) || !vertex(p + 4, cmd + 5)) goto invalid;
          cmd[7] = p[6];
          int t = p[7];
          // A table number outside the copied list gives 0 instead of rejecting the frame. With
          // two tables, 0 and 1 select one and 2 gives 0.
          cmd[8] = t < g_tableCount ? g_tables[t] : 0;
          *list++ = cmd;
          cmd += 9;
        }
        break;
    }
  }
  *list = nullptr;
  return g_list;
invalid:
  // Terminated after the commands built so far, so that nothing reads past them.
  *list = nullptr;
  return nullptr;
}

// Lets a caller that keeps a drawn frame tell whether the same frame number still means the same
// picture. A failed load moves it too, and by more than one step when the failure comes after the
// first reset, so compare for equality only.
uint64_t scriptGeneration() { return g_generation; }

int scriptFree() {
  if (scriptGroup < 0) return 1;
  int r = memFreeGroup(scriptGroup);
  // Runs whatever the release returned, so lists and definitions are forgotten and later builds
  // return null until the next load.
  resetState();
  return r;
}
