// The menus' media services: the display mode, the menu sounds, the back buffer, the pictures, the
// wipes and what the scene reads of the shell's screen.
#pragma once
#include <cstdint>

#include "engine/sound/sound.h"

void SetMenuDisplayMode();
void InitMenuSound();
// Plays a bank-0 menu sound; -1 (0xFFFFFFFF) without playing while soundOn is 0.
VoiceHandle PlayMenuSound(int32_t program, int32_t sample, int32_t volume, int32_t rate);
void FlipMenuScreen();
void PollMenuSound();
// The palettes, the page buffer and the picture sheets of an entry, read from their files; 0 when
// memory is short (the rest is left for the menus' shutdown to free).
int LoadMenuPictures();
// The logo, credits, car thumbnail and car-frame sprites cut from the system picture and the sheets.
void CutMenuSprites();
// Clears the back buffer to palette colour 0.
void ClearMenuColourBuffer();
// Clears the back buffer, draws the loading text of the language in use and presents it.
void DrawLoadingText();
// The intro's start: the loading text shown while the six clips are read whole into clipData (a
// clip missing, unreadable or too short for its header and palette is left out: the intro runs on
// its timeline), the screen cleared again, and the first clip opened into the page buffer.
void LoadIntroClips();
void MenuWipe(double r);
// Locks the back buffer for writing: the card library's result; the pointer (null on failure)
// and the pitch in pixels are kept below.
int LockFrameBuffer();
extern uint16_t* frameBufferPixels;
extern int32_t frameBufferPitch;
// Stops both intro voices and silences the output (intro end and skip).
void StopIntroVoices();
// What the scene reads of the shell's state: the menu palette (768 bytes), the colour-combination
// table (64 KB), the 640 x 400 menu screen and the menus' display size.
const uint8_t* MenuPaletteBytes();
const uint8_t* MenuColourTableBytes();
uint8_t* MenuScreenPixels();
void MenuDisplaySize(int32_t* width, int32_t* height);
// The clip frame at the start of MenuPageBuffer, doubled into the locked back buffer.
void ShowClipFrame();
