// The window system's own small bitmap font for control texts and captions: 5 x 7 glyphs in a
// 6 x 9 cell, drawn by the screen's renderer.
#pragma once

namespace win32font {
// Whether the pixel (x 0..4, y 0..8) of the glyph for c is ink.
bool ink(char c, int x, int y);
// The pixels a character takes across: its ink and one blank column (a space is three).
int advance(char c);
}  // namespace win32font
