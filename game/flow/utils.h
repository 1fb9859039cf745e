// Small routines the whole game shares: palette tint and blend, screenshot, the random unit, sign
// and wrap functions, the back-buffer lock and the 8-bit copies, the overlay present and the
// fatal out-of-memory exit.
#pragma once
#include <cstdint>

uint8_t* TintPalette(const uint8_t* source, int32_t red, int32_t green, int32_t blue, double factor,
                     const int32_t* skipMask);
// Writes the screen buffer as "VNT%d.TGA" in the current track's palette; nothing without one.
void SaveScreenshot();
// Writes the picture the 3D board shows (its front buffer) as "VNT%d.TGA" in true colour: a race
// draws on the board, not into the screen buffer. Nothing when the board cannot be read.
void SavePresentedScreenshot();
extern int32_t screenshotCounter;
float RandomUnit();
double Sign(double v);
// In [0, 2pi) and [0, period); a value or period that is not finite, or a period <= 0, gives 0.0.
double WrapAngle(double angle);
double WrapValue(double value, double period);

// The write lock of the back buffer; lfbWritePtr is null while none is held.
extern uint16_t* lfbWritePtr;
extern int32_t lfbPitch;  // pixels
void LockBackBuffer();
// Copies source columns x0..x1-1 of rows y0..y1-1 to (dx, dy) in the back buffer, leaving colours
// 0..5 out; the part off the 640 x 480 screen is cut away.
void BlitOverlayToLfb(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t unused1, int32_t dx, int32_t dy, int32_t unused2, int32_t sourcePitch);
void BlendBlit8(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* dest,
                int32_t dx, int32_t dy, const uint8_t* table, int32_t sourcePitch, int32_t destPitch);
void PresentOverlay();
void BlendPalettes(const uint8_t* a, const uint8_t* b, uint8_t* out, int32_t t);
[[noreturn]] void FatalOutOfMemory();
// Ends the program with `code` after a failure that has just been logged: the log's last line
// also goes to standard error, after the file it concerns when the line does not name it (`file`),
// so the terminal says what failed.
[[noreturn]] void GameFatalExit(int code, const char* file = nullptr);

// Colour numbers 6..15 of the overlay as RGB565 greys (0..5 are transparent).
extern const uint16_t OverlayGreys[16];
