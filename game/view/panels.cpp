/*
 * Keeps a linked list of text panels and draws them as gradient plates with framed edges into an
 * 8-bit picture. panelInit loads the tile pieces and builds the highlight table, panelAdd appends,
 * and panelDrawAll visits the list in order, comparing each panel with the others to pick corner
 * or joining tiles. The target, its size and the highlight flags of the draw in progress are
 * file-wide state, so only one draw can run at a time.
 */
#include "game/view/panels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/files.h"

namespace {

// Byte offsets into the tile file. A corner takes 16 * 19 = 304 bytes, so the first four fill 1216
// bytes, the room of joins 0 and 1. Joins therefore run from 2 to 59, and 60 * 608 = 36480 is
// where the inner corners begin. The 24 gradient bytes end the file at 37720.
constexpr size_t kTopLeft = 0, kTopRight = 304, kBottomLeft = 608, kBottomRight = 912;
constexpr size_t kInnerTopLeft = 36480, kInnerTopRight = 36784, kNarrowLeft = 37088,
                 kNarrowRight = 37392, kGradient = 37696;
constexpr size_t kJoinBytes = 608;

PanelNode* g_head = nullptr;
// Address of the link the next panel is written to: g_head itself while the list is empty, else
// the last node's next field.
PanelNode** g_tail = &g_head;
uint8_t* g_tiles = nullptr;
uint8_t g_highlight[256];

// The draw in progress.
uint8_t* g_target = nullptr;
int32_t g_pitch = 0;
int32_t g_height = 0;
int32_t g_bodyHighlight = 0;
int32_t g_upperHighlight = 0;
int32_t g_lowerHighlight = 0;

void* zeroedBlock(size_t bytes) { return std::calloc(1, bytes); }

void freeList(PanelNode* node) {
  while (node) {
    PanelNode* next = node->next;
    std::free(node);
    node = next;
  }
}

void fillLine(int64_t x, int64_t y, int64_t count, uint8_t colour) {
  if (count <= 0 || y < 0 || y >= g_height) return;
  // What lies left of the picture is taken off the count: x -5 with 20 pixels becomes 15 pixels
  // from column 0.
  if (x < 0) { count += x; x = 0; }
  if (x + count > g_pitch) count = g_pitch - x;
  if (count <= 0) return;
  if (g_bodyHighlight == 1) colour = g_highlight[colour];
  std::memset(g_target + y * g_pitch + x, colour, size_t(count));
}

// A 19-row tile stored bottom row first; index 0 is transparent. The upper 10 screen rows take
// the upper highlight flag, the lower 9 the lower one.
void blitTile(size_t offset, int width, int height, int64_t x, int64_t y) {
  // Starts at the last stored row and steps backwards, which turns the bottom-up tile upright.
  const uint8_t* row = g_tiles + offset + size_t(height - 1) * width;
  for (int r = 0; r < 19; ++r, row -= width) {
    const int64_t py = y + r;
    if (py < 0 || py >= g_height) continue;
    const bool lit = (r < 10 ? g_upperHighlight : g_lowerHighlight) == 1;
    uint8_t* d = g_target + py * g_pitch;
    for (int c = 0; c < width; ++c) {
      const int64_t px = x + c;
      const uint8_t p = row[c];
      if (p == 0 || px < 0 || px >= g_pitch) continue;
      d[px] = lit ? g_highlight[p] : p;
    }
  }
}
void corner(size_t offset, int64_t x, int64_t y) { blitTile(offset, 16, 19, x, y); }
void join(int k, int64_t x, int64_t y) { blitTile(size_t(k) * kJoinBytes, 32, 19, x, y); }

void drawPanel(const PanelNode& n) {
  const int64_t top = int64_t(n.row) * PANEL_ROW_PIXELS + n.yOffset;
  const int64_t x0 = n.x0, x1 = n.x1;
  g_bodyHighlight = n.highlight;
  // The body is 24 lines high but rows are 19 apart, so plates on adjoining rows overlap by five
  // lines and the one later in the list covers the earlier.
  for (int i = 0; i < 24; ++i) fillLine(x0 + 13, top + 8 + i, x1 - x0, g_tiles[kGradient + i]);

  bool leftDone = false, rightDone = false, bottomLeftDone = false, bottomRightDone = false;
  // The lower panel of a touching pair draws the join. A neighbour above therefore selects tiles
  // here, while one below only suppresses this panel's bottom corners where its own join will go.
  for (const PanelNode* o = g_head; o; o = o->next) {
    if (o == &n) continue;
    const int64_t dL = int64_t(o->x0) - x0, dR = int64_t(o->x1) - x1;
    if (int64_t(o->row) == int64_t(n.row) - 1) {
      g_upperHighlight = o->highlight;
      g_lowerHighlight = n.highlight;
      // The upper panel reaches well past this one's left edge, so an inner corner fits if it also
      // extends over x0.
      if (dL < -13) {
        if (o->x1 > x0 + 2) {
          corner(kInnerTopLeft, x0, top);
          leftDone = true;
        }
      } else if (dL <= 13 && !leftDone) {
        // The tile is placed from whichever left edge lies further right, and its number encodes
        // the shift: dL 5 gives join 7, dL -5 gives join 20. The right side mirrors this with
        // joins 29 to 44 for dR 0 to 15 and 45 to 59 for -1 to -15.
        if (dL >= 0) join(int(dL + 2), x0 + dL - 19, top);
        else join(int(15 - dL), x0 - 19, top);
        leftDone = true;
      } else if (dL > 13) {
        if (o->x0 < x1 - 2) corner(kNarrowLeft, o->x0, top);
      }
      if (dR > 15) {
        if (o->x0 <= x1) {
          corner(kInnerTopRight, x1 + 13, top);
          rightDone = true;
        }
      } else if (dR >= -15 && !rightDone) {
        if (dR >= 0) join(int(dR + 29), x1 + 13, top);
        else join(int(44 - dR), x1 + dR + 13, top);
        rightDone = true;
      } else if (dR < -15) {
        if (o->x1 >= x0) corner(kNarrowRight, int64_t(o->x1) + 13, top);
      }
    } else if (int64_t(o->row) == int64_t(n.row) + 1) {
      if (dL >= -13 && dL <= 13) bottomLeftDone = true;
      if (dR >= -15 && dR <= 15) bottomRightDone = true;
    }
  }

  g_upperHighlight = g_lowerHighlight = n.highlight;
  // Edges without a join get plain outer corners. The left ones are 16 wide from x0 - 3 and so end
  // just before the body at x0 + 13.
  if (!leftDone) corner(kTopLeft, x0 - 3, top);
  if (!bottomLeftDone) corner(kBottomLeft, x0 - 3, top + 19);
  if (!rightDone) corner(kTopRight, x1 + 13, top);
  if (!bottomRightDone) corner(kBottomRight, x1 + 13, top + 19);
}

}  // namespace

// Nodes are released with std::free, so a replacement must return memory that std::free accepts.
void* (*panelAllocate)(size_t bytes) = zeroedBlock;

void panelInit() {
  panelClear();
  std::free(g_tiles);
  g_tiles = nullptr;
  if (FILE* f = fsOpen("MenuBkg.dat", "rb")) {
    // Zero-filled, so the part a short file does not reach reads as index 0, which the tiles treat
    // as transparent.
    g_tiles = static_cast<uint8_t*>(std::calloc(1, PANEL_TILE_BYTES));
    if (g_tiles) (void)std::fread(g_tiles, 1, PANEL_TILE_BYTES, f);
    std::fclose(f);
  }
  // Colours outside the pairs map to themselves, so highlighting changes just the eight listed
  // indices.
  for (int i = 0; i < 256; ++i) g_highlight[i] = uint8_t(i);
  static const uint8_t pairs[8][2] = {{193, 245}, {195, 189}, {196, 190}, {213, 180},
                                      {214, 187}, {253, 188}, {192, 189}, {194, 244}};
  for (const auto& p : pairs) g_highlight[p[0]] = p[1];
}

void panelExit() {
  std::free(g_tiles);
  g_tiles = nullptr;
}

void panelClear() {
  freeList(g_head);
  g_head = nullptr;
  // Without this the next panelAdd would write through a link inside a freed node.
  g_tail = &g_head;
}

PanelNode* panelAdd(int32_t x, int32_t row, int32_t width, int32_t yOffset, int32_t highlight) {
  auto* node = static_cast<PanelNode*>(panelAllocate(sizeof(PanelNode)));
  if (!node) return nullptr;
  node->x0 = x;
  node->x1 = int32_t(int64_t(x) + width);
  node->row = row;
  node->yOffset = yOffset;
  node->highlight = highlight;
  node->next = nullptr;
  *g_tail = node;
  g_tail = &node->next;
  return node;
}

void panelDrawAll(uint8_t* buffer, int32_t pitch, int32_t height) {
  // Without the tile file there are no pieces, and no gradient either.
  if (!g_tiles || !buffer || pitch <= 0 || height <= 0) return;
  g_target = buffer;
  g_pitch = pitch;
  g_height = height;
  for (const PanelNode* n = g_head; n; n = n->next) drawPanel(*n);
}

const PanelNode* panelListHead() { return g_head; }
const uint8_t* panelHighlightTable() { return g_highlight; }
