// Framed text panels: gradient plates behind menu lines, joined into one outline where panels on
// neighbouring 19-pixel rows line up. Pieces come from the tile file "MenuBkg.dat".
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t PANEL_TILE_BYTES = 37720;
constexpr int PANEL_ROW_PIXELS = 19;

struct PanelNode {
  int32_t x0;         // left reference; the body starts at x0 + 13
  int32_t x1;         // x0 + width
  int32_t row;
  int32_t yOffset;
  int32_t highlight;  // 1 = highlight colours
  PanelNode* next;
};

// Loads the tile file (a short one only as far as it goes; none: panels draw nothing) and builds
// the highlight colour table. Empties the list.
void panelInit();
void panelExit();
void panelClear();
// Appends a panel; null (and the list as it was) when no node can be had.
PanelNode* panelAdd(int32_t x, int32_t row, int32_t width, int32_t yOffset, int32_t highlight);
// Draws every panel in list order into an 8-bit picture of the given pitch and height; what
// falls outside the picture is cut away.
void panelDrawAll(uint8_t* buffer, int32_t pitch, int32_t height);

// Inspection and fault injection for tests.
const PanelNode* panelListHead();
extern void* (*panelAllocate)(size_t bytes);  // zero-filled block or null
const uint8_t* panelHighlightTable();
