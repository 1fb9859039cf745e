// The race's screen: the 8-bit screen buffer as the 2D target, the write lock of the back buffer
// and the overlay's copies into it, the overlay's present and the screenshot.
#pragma once
#include <cstdint>

// The 8-bit screen (overlayBuffer, screenWidth x screenHeight) as the 2D target.
void SetScreenBuffer();
// Writes the screen buffer as "VNT%d.TGA" in the current track's palette; nothing without one.
void SaveScreenshot();
// Writes the picture the 3D board shows (its front buffer) as "VNT%d.TGA" in true colour: a race
// draws on the board, not into the screen buffer. Nothing when the board cannot be read.
void SavePresentedScreenshot();
extern int32_t screenshotCounter;

// The write lock of the back buffer; lfbWritePtr is null while none is held.
extern uint16_t* lfbWritePtr;
extern int32_t lfbPitch;  // pixels
void LockBackBuffer();
// Releases the write lock of the back buffer; the card library's result.
int UnlockFrameBuffer();
// Copies source columns x0..x1-1 of rows y0..y1-1 to (dx, dy) in the back buffer, leaving colours
// 0..5 out; the part off the 640 x 480 screen is cut away.
void BlitOverlayToLfb(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                      int32_t unused1, int32_t dx, int32_t dy, int32_t unused2, int32_t sourcePitch);
void BlendBlit8(const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint8_t* dest,
                int32_t dx, int32_t dy, const uint8_t* table, int32_t sourcePitch, int32_t destPitch);
void PresentOverlay();

// Colour numbers 6..15 of the overlay as RGB565 greys (0..5 are transparent).
extern const uint16_t OverlayGreys[16];
