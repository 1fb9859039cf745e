// What the Direct3D side's files share among themselves.
#pragma once
#include <cstdint>

#include "driver/common/chan.h"
#include "driver/common/estimate.h"
#include "driver/d3d/d3d.h"
#include "driver/d3d/handles.h"
#include "driver/d3d/records.h"
#include "platform/ddhal/d3dhal.h"

void ReadD3dSettings();
extern D3DDEVICEDESC d3dDeviceDesc;
extern D3DHAL_GLOBALDRIVERDATA d3dGlobalDriverData;
extern D3DHAL_CALLBACKS d3dCallbacks;
extern DDSURFACEDESC d3dTextureFormats[4];

// Contexts.
// A callback's context handle through the lookup cache; null for a bad one.
inline ContextRecord* ContextOf(ULONG_PTR h) {
  return h <= 0xFFFFFFFFu ? static_cast<ContextRecord*>(LookupContext(static_cast<uint32_t>(h))) : nullptr;
}
DWORD D3dContextCreate(D3DHAL_CONTEXTCREATEDATA* d);
DWORD D3dContextDestroy(D3DHAL_CONTEXTDESTROYDATA* d);
DWORD D3dContextDestroyAll(D3DHAL_CONTEXTDESTROYALLDATA* d);
uint32_t ReleaseContextRecord(void* record, uint32_t handle, uintptr_t user);
uint32_t ReleaseContextOfProcess(void* record, uint32_t handle, uintptr_t pid);
void AllocDefaultTexture(ContextRecord* ctx);
void FreeDefaultTexture(ContextRecord* ctx);
void AllocPushBuffer(ContextRecord* ctx);
void FreePushBuffer(ContextRecord* ctx);
void LoadPushCursor(const ContextRecord* ctx);
void StorePushCursor(ContextRecord* ctx);
void PushWord(uint32_t word);
// Points the texture DMA context at the heap (or the AGP aperture) and resynchronises.
void AnnounceTextureDma();

// Textures: the record releases (memory kept, or released with the record).
uint32_t ReleaseTextureRecord(void* record, uint32_t handle, uintptr_t user);
uint32_t ReleaseTextureOfContext(void* record, uint32_t handle, uintptr_t contextHandle);
uint32_t ReleaseTextureOfProcess(void* record, uint32_t handle, uintptr_t pid);
uint32_t ReleaseTextureAtDetach(void* record, uint32_t handle, uintptr_t user);
uint32_t ReleaseTextureMemory(ContextRecord* ctx, TextureRecord* tex);

// Render states and validation.
uint32_t SetRenderState(ContextRecord* ctx, uint32_t state, uint32_t value, HRESULT* result);
uint32_t ValidateState(ContextRecord* ctx, TextureRecord* tex);
uint32_t SurfaceBindFlags(ContextRecord* ctx);
uint32_t BindSurfaces(ContextRecord* ctx, uint32_t flags, uint32_t fifoFree);
struct BlendEntry {
  uint32_t bits;
  uint32_t secondPass;
};
extern const BlendEntry BlendTable[13][13];
BlendEntry BlendFor(uint32_t srcBlend, uint32_t destBlend);
extern TriangleRoutineFn TriangleRoutineTable[64];
uint32_t PlainTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);
uint32_t FogTableTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);
uint32_t WireframeTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);
uint32_t PointFillTriangles(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);
// Restores a context's memory after a chip set-up (and reloads the texture when it asks).
void RebindContext(ContextRecord* ctx, TextureRecord* tex = nullptr);
// Textures.
uint32_t LayoutTexture(TextureRecord* tex);
uint32_t LoadTexture(ContextRecord* ctx, TextureRecord* tex);
uint32_t BindCachedTexture(ContextRecord* ctx, TextureRecord* tex, bool wait);
extern const uint32_t MortonSpread[256];
inline uint32_t spread(uint32_t v) { return MortonSpread[v & 0xFF] | MortonSpread[(v >> 8) & 0xFF] << 16; }
void SwizzleTexels(uint32_t width, uint32_t height, uint32_t srcPitch, const uint8_t* src, uint16_t* dst);
void BuildMipLevels(uint32_t format, uint32_t top, uint32_t smallest, uint16_t* texels);
void BuildKeyedMipLevels(uint32_t format, uint32_t top, uint32_t smallest, uint16_t key, uint16_t* texels);
void StretchTexels(const uint8_t* src, uint32_t width, uint32_t height, uint32_t srcPitch, uint8_t* dst,
                   uint32_t dstPitch, uint32_t texFlags);

// Callbacks of the drawing and texture paths.
DWORD D3dSceneCapture(D3DHAL_SCENECAPTUREDATA* d);
DWORD D3dRenderPrimitive(D3DHAL_RENDERPRIMITIVEDATA* d);
DWORD D3dGetState(D3DHAL_GETSTATEDATA* d);
DWORD D3dRenderState(D3DHAL_RENDERSTATEDATA* d);
DWORD D3dTextureCreate(D3DHAL_TEXTURECREATEDATA* d);
DWORD D3dTextureDestroy(D3DHAL_TEXTUREDESTROYDATA* d);
DWORD D3dTextureSwap(D3DHAL_TEXTURESWAPDATA* d);
DWORD D3dTextureGetSurf(D3DHAL_TEXTUREGETSURFDATA* d);
DWORD D3dSetRenderTarget(D3DHAL_SETRENDERTARGETDATA* d);
DWORD D3dClear(D3DHAL_CLEARDATA* d);
DWORD D3dDrawOnePrimitive(D3DHAL_DRAWONEPRIMITIVEDATA* d);
DWORD D3dDrawOneIndexedPrimitive(D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA* d);
DWORD D3dDrawPrimitives(D3DHAL_DRAWPRIMITIVESDATA* d);

void FlushPrimitives(ContextRecord* ctx, uint32_t bindFlags);
// Turns a DrawPrimitive vertex list into point, line or triangle records and draws them.
uint32_t ExpandPrimitive(uint32_t type, uint32_t count, const uint8_t* vertices, ContextRecord* ctx,
                         uint32_t fifoFree);
// The point and line routines (the TriangleRoutine interface over D3DPOINT and D3DLINE records).
uint32_t DrawPointRecords(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);
uint32_t DrawLineRecords(uint32_t, const uint8_t*, const uint8_t*, ContextRecord*, uint32_t, uint32_t);

// The execute-buffer culling pre-pass: the surviving triangles of the batch being drawn (ended by
// null), one split mark per entry (low byte 1: a texture coordinate of magnitude above 1.0), and
// whether the two describe the batch the routine is drawing now.
constexpr uint32_t kVisibleTriangleMax = 2046;
extern const D3DTRIANGLE* VisibleTriangleList[kVisibleTriangleMax + 1];
extern uint32_t SplitFlags[kVisibleTriangleMax];
extern uint32_t cullListActive;

// Texture memory (heap and AGP).
uint32_t CreateTextureHeap();
uint32_t DestroyTextureHeap();
uint32_t TexHeapAlloc(uint32_t bytes);
uint32_t TexHeapFree(uint32_t handle);
uint8_t* TexHeapAddress(uint32_t handle);
uint32_t TexHeapBase();  // chip address of the heap's aligned base, 0 without a heap
uint32_t TexDmaLimit();  // the limit announced to the chip (also the AGP limit)
// One per AGP block, in the AGP block table, listed by end.
struct AgpBlockRecord {
  uint32_t handle;
  FLATPTR rawAddress;    // what DDHAL32_VidMemAlloc returned
  uintptr_t handedOut;   // rawAddress rounded up to 128, as the caller's pointer
  uint32_t size;         // request + 512
  uint32_t end;          // offset of the block's last byte from agpLinearBase
  uint32_t prev, next;   // record handles, 0 = none
};
uintptr_t AgpAlloc(DDRAWI_DIRECTDRAW_GBL* dd, uint32_t bytes);
uint32_t AgpFree(DDRAWI_DIRECTDRAW_GBL* dd, uintptr_t address);
uint32_t AgpForgetAll();
// Test view of the heap variables (block and base as chip addresses).
struct TexHeapView {
  bool present;
  uint32_t block, base;
  uint32_t usedHead, usedTail, freeHead, freeTail;
  uint32_t dmaSize, heapSize, dmaLimit, maxLimit, usedBytes, freeBytes;
  uint32_t agpHead, agpTail;
};
TexHeapView texHeapView();
