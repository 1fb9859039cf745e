// Start of the Direct3D side: the registry settings, the hardware description and callback
// tables, the driver-information replies, and the tables a process attach creates.
#include <cstring>

#include "driver/d3d/d3d_internal.h"
#include "platform/win32/registry.h"

namespace {
// One row ties a registry value name to the device-record member it fills. def is written as it
// stands, while store is applied only to a value read from the registry, so each default must
// already be in the form store would produce.
struct Setting {
  const char* name;
  uint32_t GlobalDeviceRecord::*field;
  uint32_t def;
  uint32_t (*store)(uint32_t);
};
uint32_t asRead(uint32_t v) { return v; }
uint32_t low1(uint32_t v) { return v & 1; }
uint32_t byte0(uint32_t v) { return v & 0xFF; }
// Moves the low byte of the registry number into bits 8 to 15; higher input bits are dropped.
uint32_t byte1(uint32_t v) { return (v & 0xFF) << 8; }
uint32_t byte2(uint32_t v) { return (v & 0xFF) << 16; }
// Needs no mask: the shift itself pushes everything above the low byte out of the word, so 0x80
// becomes 0x80000000.
uint32_t byte3(uint32_t v) { return v << 24; }

// Defaults are in stored form: SIZEADJ holds 0xE80000, which is what byte2 makes of a registry
// value of 0xE8. A new row needs no other code, because ReadD3dSettings walks the whole table
// twice, once for defaults and once for registry values.
const Setting kSettings[] = {
    {"D3DCLEARENABLE", &GlobalDeviceRecord::d3dClearEnable, 1, asRead},
    {"TEXTURECACHEENABLE", &GlobalDeviceRecord::textureCacheEnable, 0, asRead},
    {"MIPMAPSIZEMAX", &GlobalDeviceRecord::mipmapSizeMax, 2048, asRead},
    {"MIPMAPLEVELS", &GlobalDeviceRecord::mipmapLevels, 8, asRead},
    {"USERMIPMAPS", &GlobalDeviceRecord::userMipmaps, 1, asRead},
    {"ZOHMODE", &GlobalDeviceRecord::zohMode, 0, low1},
    {"TEXHEAP", &GlobalDeviceRecord::texHeap, 0xC00000, asRead},
    {"TEXTURE565", &GlobalDeviceRecord::texture565, 1, asRead},
    {"VIDEOTEXTURE", &GlobalDeviceRecord::videoTexture, 1, asRead},
    {"MINVIDEOTEXSIZE", &GlobalDeviceRecord::minVideoTexSize, 32, asRead},
    {"DRAWPRIM", &GlobalDeviceRecord::drawPrim, 1, asRead},
    {"SPREADX", &GlobalDeviceRecord::spreadX, 0, byte0},
    {"SPREADY", &GlobalDeviceRecord::spreadY, 0, byte1},
    {"SIZEADJ", &GlobalDeviceRecord::sizeAdj, 0xE80000, byte2},
    {"TURBOADJ", &GlobalDeviceRecord::turboAdj, 0x80000000, byte3},
    {"DMAMINPUSHCOUNT", &GlobalDeviceRecord::dmaMinPushCount, 1536, asRead},
    {"DMAPUSHENABLE", &GlobalDeviceRecord::dmaPushEnable, 1, asRead},
    {"FOGTABLEENABLE", &GlobalDeviceRecord::fogTableEnable, 0, asRead},
};

// Line and triangle capabilities differ only in what is passed as raster; everything else is
// shared, so a change here alters both.
D3DPRIMCAPS primCaps(DWORD raster) {
  D3DPRIMCAPS c{};
  c.dwSize = sizeof(D3DPRIMCAPS);
  c.dwMiscCaps = 0x72;
  c.dwRasterCaps = raster;
  c.dwZCmpCaps = 0xFF;
  c.dwSrcBlendCaps = 0x1933;
  c.dwDestBlendCaps = 0x3F;
  c.dwAlphaCmpCaps = 0xFF;
  c.dwShadeCaps = 0xC528F;
  c.dwTextureCaps = 0xF;
  c.dwTextureFilterCaps = 0xF;
  c.dwTextureBlendCaps = 0xF;
  c.dwTextureAddressCaps = 0x17;
  return c;
}

D3DDEVICEDESC makeDeviceDesc() {
  D3DDEVICEDESC d{};
  d.dwSize = D3DDEVICEDESC_SIZE;
  d.dwFlags = 0x1E3;
  d.dcmColorModel = D3DCOLOR_RGB;
  d.dwDevCaps = 0x1751;
  d.dtcTransformCaps.dwSize = 8;
  d.dlcLightingCaps.dwSize = 16;
  d.dpcLineCaps = primCaps(0xA1);
  d.dpcTriCaps = primCaps(0xA1);
  d.dwDeviceRenderBitDepth = 0x400;
  d.dwDeviceZBufferBitDepth = 0x400;
  return d;
}

// Builds a 16-bit texture format from its channel masks. A nonzero alpha mask goes together with
// DDPF_ALPHAPIXELS in flags.
DDSURFACEDESC textureFormat(DWORD flags, DWORD r, DWORD g, DWORD b, DWORD a) {
  DDSURFACEDESC s{};
  s.dwSize = DDSURFACEDESC_SIZE32;
  s.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  s.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  s.ddpfPixelFormat.dwSize = DDPIXELFORMAT_SIZE32;
  s.ddpfPixelFormat.dwFlags = flags;
  s.ddpfPixelFormat.dwRGBBitCount = 16;
  s.ddpfPixelFormat.dwRBitMask = r;
  s.ddpfPixelFormat.dwGBitMask = g;
  s.ddpfPixelFormat.dwBBitMask = b;
  s.ddpfPixelFormat.dwRGBAlphaBitMask = a;
  return s;
}

// Copies the fields lying wholly inside the first n bytes of the 32-bit layout, whose word k is
// words[k]; the reply is the little-endian bytes of those words.
void copyWords(void* out, const uint32_t* words, uint32_t count, uint32_t n) {
  // Room for 16 words, so count must not exceed 16 and n must not exceed 64.
  uint8_t bytes[64] = {};
  // Shifting the bytes out gives little-endian order whatever the host's own byte order is.
  for (uint32_t k = 0; k < count; ++k)
    for (int i = 0; i < 4; ++i) bytes[4 * k + i] = static_cast<uint8_t>(words[k] >> (8 * i));
  // Rounds down to whole words: n = 10 copies 8 bytes and leaves the caller's bytes 8 and 9 as
  // they were.
  uint32_t whole = n / 4 * 4;
  std::memcpy(out, bytes, whole);
}
}  // namespace

D3DDEVICEDESC d3dDeviceDesc = makeDeviceDesc();
// Order matters: the 5-6-5 format comes last so that D3dHalInit can hide it by reporting three
// formats instead of four.
DDSURFACEDESC d3dTextureFormats[4] = {
    textureFormat(DDPF_RGB, 0x7C00, 0x03E0, 0x001F, 0),
    textureFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 0x7C00, 0x03E0, 0x001F, 0x8000),
    textureFormat(DDPF_RGB | DDPF_ALPHAPIXELS, 0x0F00, 0x00F0, 0x000F, 0xF000),
    textureFormat(DDPF_RGB, 0xF800, 0x07E0, 0x001F, 0),
};
// Static storage, because D3dHalInit hands out the addresses of this record and of d3dCallbacks.
D3DHAL_GLOBALDRIVERDATA d3dGlobalDriverData{};
D3DHAL_CALLBACKS d3dCallbacks{};

void ReadD3dSettings() {
  GlobalDeviceRecord& d = dev();
  // Defaults go in first, so a missing key, a missing value or a failed query leaves a usable
  // setting behind.
  for (const Setting& s : kSettings) d.*s.field = s.def;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\VI3D3D", 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS)
    return;
  for (const Setting& s : kSettings) {
    // Zeroed per query: a shorter value must not inherit the bytes of the one before.
    uint8_t buf[4] = {};
    // size is reset for each query because the call overwrites it with the length of the value.
    DWORD type = 0, size = sizeof buf;
    // A value longer than four bytes fails with a more-data error and so keeps its default.
    if (RegQueryValueExA(key, s.name, nullptr, &type, buf, &size) != ERROR_SUCCESS) continue;
    // Assembled as little-endian; a one-byte value of 5 yields 5, since the remaining bytes are
    // zero.
    uint32_t v = uint32_t{buf[0]} | uint32_t{buf[1]} << 8 | uint32_t{buf[2]} << 16 |
                 uint32_t{buf[3]} << 24;
    d.*s.field = s.store(v);
  }
  RegCloseKey(key);
}

// Fills the two static tables and returns their addresses through the arguments, both of which
// must be valid pointers. The settings are read first because the fog capability and the number of
// texture formats depend on them.
DWORD D3dHalInit(uintptr_t* globalDriverData, uintptr_t* callbacks) {
  ReadD3dSettings();
  GlobalDeviceRecord& dv = dev();
  // Cleared before it is conditionally set, so a repeated call follows the current setting rather
  // than the previous one. Only the triangle capabilities carry this bit's change.
  d3dDeviceDesc.dpcTriCaps.dwRasterCaps &= ~D3DPRASTERCAPS_FOGTABLE;
  if (dv.fogTableEnable) d3dDeviceDesc.dpcTriCaps.dwRasterCaps |= D3DPRASTERCAPS_FOGTABLE;

  d3dGlobalDriverData = D3DHAL_GLOBALDRIVERDATA{};
  d3dGlobalDriverData.dwSize = D3DHAL_GLOBALDRIVERDATA_SIZE;
  // This is a copy, so the fog bit has to be settled in d3dDeviceDesc beforehand.
  d3dGlobalDriverData.hwCaps = d3dDeviceDesc;
  d3dGlobalDriverData.dwNumTextureFormats = dv.texture565 ? 4 : 3;
  d3dGlobalDriverData.lpTextureFormats = d3dTextureFormats;

  // Value-initialised, so callbacks not assigned below stay null.
  d3dCallbacks = D3DHAL_CALLBACKS{};
  d3dCallbacks.dwSize = D3DHAL_CALLBACKS_SIZE;
  d3dCallbacks.ContextCreate = D3dContextCreate;
  d3dCallbacks.ContextDestroy = D3dContextDestroy;
  d3dCallbacks.ContextDestroyAll = D3dContextDestroyAll;
  d3dCallbacks.SceneCapture = D3dSceneCapture;
  d3dCallbacks.RenderPrimitive = D3dRenderPrimitive;
  d3dCallbacks.GetState = D3dGetState;
  d3dCallbacks.RenderState = D3dRenderState;
  d3dCallbacks.TextureCreate = D3dTextureCreate;
  d3dCallbacks.TextureDestroy = D3dTextureDestroy;
  d3dCallbacks.TextureSwap = D3dTextureSwap;
  d3dCallbacks.TextureGetSurf = D3dTextureGetSurf;

  dv.cachedTextureMemory = 0;
  *globalDriverData = reinterpret_cast<uintptr_t>(&d3dGlobalDriverData);
  *callbacks = reinterpret_cast<uintptr_t>(&d3dCallbacks);
  return 1;
}

// Answers two GUIDs. For any other, the result and size fields stay as the caller set them, though
// the return value is the same.
DWORD D3dGetDriverInfo(DDHAL_GETDRIVERINFODATA* d) {
  if (!d) return DDHAL_DRIVER_HANDLED;
  GlobalDeviceRecord& dv = dev();
  if (d->guidInfo == GUID_D3DCallbacks2) {
    uint32_t n = d->dwExpectedSize < D3DHAL_CALLBACKS2_SIZE ? d->dwExpectedSize : D3DHAL_CALLBACKS2_SIZE;
    D3DHAL_CALLBACKS2 cb{};
    cb.dwSize = n;
    cb.dwFlags = D3DHAL2_CB32_SETRENDERTARGET;
    cb.SetRenderTarget = D3dSetRenderTarget;
    // Flag and pointer are set together: with the setting off, Clear stays null and its flag stays
    // clear.
    if (dv.d3dClearEnable) {
      cb.dwFlags = D3DHAL2_CB32_SETRENDERTARGET | D3DHAL2_CB32_CLEAR;
      cb.Clear = D3dClear;
    }
    if (dv.drawPrim) {
      cb.dwFlags |= 0x1C;
      cb.DrawOnePrimitive = D3dDrawOnePrimitive;
      cb.DrawOneIndexedPrimitive = D3dDrawOneIndexedPrimitive;
      cb.DrawPrimitives = D3dDrawPrimitives;
    }
    // The reply is the record; a short one holds the fields wholly inside the first n bytes
    // of the 32-bit layout, the rest of the caller's record untouched.
    if (d->lpvData) {
      auto* out = static_cast<D3DHAL_CALLBACKS2*>(d->lpvData);
      // With n = 14, words is 3, so size, flags and SetRenderTarget are written and Clear is not.
      // Fields are assigned singly because host pointers may be wider than the 32-bit layout's
      // words.
      uint32_t words = n / 4;
      if (words > 0) out->dwSize = cb.dwSize;
      if (words > 1) out->dwFlags = cb.dwFlags;
      if (words > 2) out->SetRenderTarget = cb.SetRenderTarget;
      if (words > 3) out->Clear = cb.Clear;
      if (words > 4) out->DrawOnePrimitive = cb.DrawOnePrimitive;
      if (words > 5) out->DrawOneIndexedPrimitive = cb.DrawOneIndexedPrimitive;
      if (words > 6) out->DrawPrimitives = cb.DrawPrimitives;
    }
    // Reports the full record size even when the reply was cut short, unlike the extended
    // capabilities below, which report n.
    d->dwActualSize = D3DHAL_CALLBACKS2_SIZE;
    d->ddRVal = DD_OK;
  } else if (d->guidInfo == GUID_D3DExtendedCaps) {
    uint32_t n = d->dwExpectedSize < 36 ? d->dwExpectedSize : 36;
    // Nine words make the 36 bytes used as the cap above. An expected size of 20 delivers the
    // first five: 20, 1, 1, 2048, 2048.
    uint32_t w[9] = {n, 1, 1, 2048, 2048, 0, 0, 0, 0};
    if (d->lpvData) copyWords(d->lpvData, w, 9, n);
    d->dwActualSize = n;
    d->ddRVal = DD_OK;
  }
  return DDHAL_DRIVER_HANDLED;
}

// Each failure undoes the steps that succeeded before it and returns 0. The table ids are set back
// to 0 because D3dProcessDetach takes a nonzero id as a table to destroy.
DWORD D3dProcessAttach() {
  if (!HandleTablesInit()) return 0;
  if (!HandleTableCreate(64, sizeof(ContextRecord), 64, &contextTableId)) {
    contextTableId = 0;
    HandleTablesShutdown();
    return 0;
  }
  if (!HandleTableCreate(256, sizeof(TextureRecord), 256, &textureTableId)) {
    textureTableId = 0;
    HandleEnumerate(contextTableId, ReleaseContextRecord, 0);
    HandleTableDestroy(contextTableId);
    contextTableId = 0;
    HandleTablesShutdown();
    return 0;
  }
  return 1;
}

// Each id is tested and then zeroed, so a table that was never created, or is already gone, is
// skipped.
void D3dProcessDetach() {
  if (textureTableId) {
    HandleEnumerate(textureTableId, ReleaseTextureAtDetach, 0);
    HandleTableDestroy(textureTableId);
    textureTableId = 0;
  }
  if (contextTableId) {
    HandleEnumerate(contextTableId, ReleaseContextRecord, 0);
    HandleTableDestroy(contextTableId);
    contextTableId = 0;
  }
  // Stale counts would make the next process's first context skip its heap and PushBuffer.
  if (gDevice) {
    dev().contextCount = 0;
    dev().textureCount = 0;
    // Must precede HandleTablesShutdown, since with AGP memory it still destroys a handle table of
    // its own.
    DestroyTextureHeap();
  }
  HandleTablesShutdown();
}
