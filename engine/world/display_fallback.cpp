// The palette tables and the paletted-texture flag belong to the display driver; these weak
// definitions stand only while no driver is linked (the driver's own definitions take over).
#include <cstdint>

__attribute__((weak)) uint16_t PaletteRgb565[256];
__attribute__((weak)) uint32_t PaletteRgb32[256];
__attribute__((weak)) int32_t gfxPalettedTextures = 0;
