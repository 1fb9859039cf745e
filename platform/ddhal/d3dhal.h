// The Direct3D driver-interface records (DirectX 5 forms) a hardware driver publishes and the
// callback data records Direct3D hands it. Records without pointers have their exact 32-bit
// sizes; a pointer word is pointer-sized here, and dwSize keeps the 32-bit size the caller knows.
#pragma once
#include <cstdint>

#include "platform/ddhal/ddhal.h"

// ---- Capability records ----
struct D3DTRANSFORMCAPS {
  DWORD dwSize;
  DWORD dwCaps;
};
struct D3DLIGHTINGCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwLightingModel;
  DWORD dwNumLights;
};
struct D3DPRIMCAPS {
  DWORD dwSize;
  DWORD dwMiscCaps;
  DWORD dwRasterCaps;
  DWORD dwZCmpCaps;
  DWORD dwSrcBlendCaps;
  DWORD dwDestBlendCaps;
  DWORD dwAlphaCmpCaps;
  DWORD dwShadeCaps;
  DWORD dwTextureCaps;
  DWORD dwTextureFilterCaps;
  DWORD dwTextureBlendCaps;
  DWORD dwTextureAddressCaps;
  DWORD dwStippleWidth;
  DWORD dwStippleHeight;
};
static_assert(sizeof(D3DPRIMCAPS) == 56);

struct D3DDEVICEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dcmColorModel;
  DWORD dwDevCaps;
  D3DTRANSFORMCAPS dtcTransformCaps;
  BOOL bClipping;
  D3DLIGHTINGCAPS dlcLightingCaps;
  D3DPRIMCAPS dpcLineCaps;
  D3DPRIMCAPS dpcTriCaps;
  DWORD dwDeviceRenderBitDepth;
  DWORD dwDeviceZBufferBitDepth;
  DWORD dwMaxBufferSize;
  DWORD dwMaxVertexCount;
};
static_assert(sizeof(D3DDEVICEDESC) == 172);
constexpr DWORD D3DDEVICEDESC_SIZE = 172;

struct D3DHAL_GLOBALDRIVERDATA {
  DWORD dwSize;
  D3DDEVICEDESC hwCaps;
  DWORD dwNumVertices;
  DWORD dwNumClipVertices;
  DWORD dwNumTextureFormats;
  DDSURFACEDESC* lpTextureFormats;
};
constexpr DWORD D3DHAL_GLOBALDRIVERDATA_SIZE = 192;

constexpr DWORD D3DCOLOR_RGB = 2;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x100;

// ---- Callback data records ----
struct D3DHAL_CONTEXTCREATEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDDGbl;
  struct DDRAWI_DDRAWSURFACE_INT* lpDDS;
  struct DDRAWI_DDRAWSURFACE_INT* lpDDSZ;
  DWORD dwPID;
  ULONG_PTR dwhContext;
  HRESULT ddrval;
};
struct D3DHAL_CONTEXTDESTROYDATA {
  ULONG_PTR dwhContext;
  HRESULT ddrval;
};
struct D3DHAL_CONTEXTDESTROYALLDATA {
  DWORD dwPID;
  HRESULT ddrval;
};
// The surface interface record Direct3D passes: its local record first.
struct DDRAWI_DDRAWSURFACE_INT {
  void* lpVtbl;
  DDRAWI_DDRAWSURFACE_LCL* lpLcl;
  DDRAWI_DDRAWSURFACE_INT* lpLink;
  DWORD dwIntRefCnt;
};

struct D3DHAL_SCENECAPTUREDATA;
struct D3DHAL_RENDERSTATEDATA;
struct D3DHAL_RENDERPRIMITIVEDATA;
struct D3DHAL_TEXTURECREATEDATA;
struct D3DHAL_TEXTUREDESTROYDATA;
struct D3DHAL_TEXTURESWAPDATA;
struct D3DHAL_TEXTUREGETSURFDATA;
struct D3DHAL_GETSTATEDATA;
struct D3DHAL_SETRENDERTARGETDATA;
struct D3DHAL_CLEARDATA;
struct D3DHAL_DRAWONEPRIMITIVEDATA;
struct D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA;
struct D3DHAL_DRAWPRIMITIVESDATA;

template <class T>
using D3dCallback = DWORD (*)(T*);

// 35 words in the 32-bit form (140 bytes); unused slots are null.
struct D3DHAL_CALLBACKS {
  DWORD dwSize;
  D3dCallback<D3DHAL_CONTEXTCREATEDATA> ContextCreate;
  D3dCallback<D3DHAL_CONTEXTDESTROYDATA> ContextDestroy;
  D3dCallback<D3DHAL_CONTEXTDESTROYALLDATA> ContextDestroyAll;
  D3dCallback<D3DHAL_SCENECAPTUREDATA> SceneCapture;
  void* lpReserved10;
  void* lpReserved11;
  D3dCallback<D3DHAL_RENDERSTATEDATA> RenderState;
  D3dCallback<D3DHAL_RENDERPRIMITIVEDATA> RenderPrimitive;
  DWORD dwReserved;
  D3dCallback<D3DHAL_TEXTURECREATEDATA> TextureCreate;
  D3dCallback<D3DHAL_TEXTUREDESTROYDATA> TextureDestroy;
  D3dCallback<D3DHAL_TEXTURESWAPDATA> TextureSwap;
  D3dCallback<D3DHAL_TEXTUREGETSURFDATA> TextureGetSurf;
  void* lpReserved12[10];
  void* MatrixCreate;
  void* MatrixDestroy;
  void* MatrixSetData;
  void* MatrixGetData;
  void* SetViewportData;
  void* LightSet;
  void* MaterialCreate;
  void* MaterialDestroy;
  void* MaterialSetData;
  void* MaterialGetData;
  D3dCallback<D3DHAL_GETSTATEDATA> GetState;
};
constexpr DWORD D3DHAL_CALLBACKS_SIZE = 140;

// The DirectX 5 additions, answered through the driver-information callback. The reply is the
// 32-bit layout (7 words, 28 bytes), built by D3dCallbacks2Bytes below.
struct D3DHAL_CALLBACKS2 {
  DWORD dwSize;
  DWORD dwFlags;
  D3dCallback<D3DHAL_SETRENDERTARGETDATA> SetRenderTarget;
  D3dCallback<D3DHAL_CLEARDATA> Clear;
  D3dCallback<D3DHAL_DRAWONEPRIMITIVEDATA> DrawOnePrimitive;
  D3dCallback<D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA> DrawOneIndexedPrimitive;
  D3dCallback<D3DHAL_DRAWPRIMITIVESDATA> DrawPrimitives;
};
constexpr DWORD D3DHAL_CALLBACKS2_SIZE = 28;
constexpr DWORD D3DHAL2_CB32_SETRENDERTARGET = 0x1;
constexpr DWORD D3DHAL2_CB32_CLEAR = 0x2;
constexpr DWORD D3DHAL2_CB32_DRAWONEPRIMITIVE = 0x4;
constexpr DWORD D3DHAL2_CB32_DRAWONEINDEXEDPRIMITIVE = 0x8;
constexpr DWORD D3DHAL2_CB32_DRAWPRIMITIVES = 0x10;

struct D3DHAL_D3DEXTENDEDCAPS {
  DWORD dwSize;
  DWORD dwMinTextureWidth, dwMinTextureHeight;
  DWORD dwMaxTextureWidth, dwMaxTextureHeight;
  DWORD dwMinStippleWidth, dwMaxStippleWidth;
  DWORD dwMinStippleHeight, dwMaxStippleHeight;
};
static_assert(sizeof(D3DHAL_D3DEXTENDEDCAPS) == 36);

// GUID_D3DCallbacks2 and GUID_D3DExtendedCaps are declared in ddhal.h.

// ---- Execute-buffer records (exact sizes, read in place) ----
struct D3DSTATE {
  DWORD dwState;  // the render-state number (the union's first word)
  DWORD dwValue;
};
static_assert(sizeof(D3DSTATE) == 8);

constexpr HRESULT E_INVALIDARG = hr(0x80070057);

struct D3DHAL_RENDERSTATEDATA {
  ULONG_PTR dwhContext;
  DWORD dwOffset;
  DWORD dwCount;
  DDRAWI_DDRAWSURFACE_LCL* lpExeBuf;  // its fpVidMem holds the records, dwLinearSize their room
  HRESULT ddrval;
};

constexpr HRESULT D3DERR_TEXTURE_CREATE_FAILED = hr(0x887602D1);

struct D3DHAL_TEXTURECREATEDATA {
  ULONG_PTR dwhContext;
  DDRAWI_DDRAWSURFACE_INT* lpDDS;
  DWORD dwHandle;
  HRESULT ddrval;
};
struct D3DHAL_TEXTUREDESTROYDATA {
  ULONG_PTR dwhContext;
  DWORD dwHandle;
  HRESULT ddrval;
};
struct D3DHAL_TEXTURESWAPDATA {
  ULONG_PTR dwhContext;
  DWORD dwHandle1;
  DWORD dwHandle2;
  HRESULT ddrval;
};
struct D3DHAL_TEXTUREGETSURFDATA {
  ULONG_PTR dwhContext;
  ULONG_PTR lpDDS;
  DWORD dwHandle;
  HRESULT ddrval;
};

struct D3DHAL_SETRENDERTARGETDATA {
  ULONG_PTR dwhContext;
  DDRAWI_DDRAWSURFACE_INT* lpDDS;
  DDRAWI_DDRAWSURFACE_INT* lpDDSZ;
  HRESULT ddrval;
};
struct D3DHAL_SCENECAPTUREDATA {
  ULONG_PTR dwhContext;
  DWORD dwFlag;  // 0 start, 1 end
  HRESULT ddrval;
};
struct D3DSTATEVALUE {
  DWORD dtsStateType;
  DWORD dwArg[1];
};
struct D3DHAL_GETSTATEDATA {
  ULONG_PTR dwhContext;
  DWORD dwWhich;  // 4 = render state
  D3DSTATEVALUE ddState;
  HRESULT ddrval;
};

// ---- Drawing records (exact sizes, read in place) ----
// A transformed, lit vertex: the alpha byte of specular is the vertex's fog factor (255 = none).
struct D3DTLVERTEX {
  float sx, sy, sz, rhw;
  DWORD color;     // ARGB
  DWORD specular;  // ARGB
  float tu, tv;
};
static_assert(sizeof(D3DTLVERTEX) == 32);

struct D3DTRIANGLE {
  WORD v1, v2, v3;
  WORD wFlags;  // 0x100, 0x200, 0x400 enable the edges v1-v2, v2-v3, v3-v1
};
static_assert(sizeof(D3DTRIANGLE) == 8);
constexpr WORD D3DTRIFLAG_EDGEENABLETRIANGLE = 0x700;

struct D3DLINE {
  WORD v1, v2;
};
static_assert(sizeof(D3DLINE) == 4);

struct D3DPOINT {
  WORD wCount;  // vertices from wFirst on
  WORD wFirst;
};
static_assert(sizeof(D3DPOINT) == 4);

// An execute buffer's instruction header; wCount records of bSize bytes follow it.
struct D3DINSTRUCTION {
  BYTE bOpcode;
  BYTE bSize;
  WORD wCount;
};
static_assert(sizeof(D3DINSTRUCTION) == 4);
constexpr BYTE D3DOP_POINT = 1;
constexpr BYTE D3DOP_LINE = 2;
constexpr BYTE D3DOP_TRIANGLE = 3;

// A DrawPrimitives record: wNumStateChanges (state, value) pairs of two u32 follow it, then its
// vertices at the next 32-byte boundary.
struct D3DHAL_DRAWPRIMCOUNTS {
  WORD wNumStateChanges;
  WORD wPrimitiveType;
  WORD wVertexType;
  WORD wNumVertices;
};
static_assert(sizeof(D3DHAL_DRAWPRIMCOUNTS) == 8);

// Primitive types of the DrawPrimitive entries.
constexpr DWORD D3DPT_POINTLIST = 1;
constexpr DWORD D3DPT_LINELIST = 2;
constexpr DWORD D3DPT_LINESTRIP = 3;
constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;
constexpr DWORD D3DPT_TRIANGLEFAN = 6;
constexpr DWORD D3DVT_TLVERTEX = 3;

// A clear rectangle: left, top, right, bottom.
struct D3DRECT {
  LONG x1, y1, x2, y2;
};
static_assert(sizeof(D3DRECT) == 16);

constexpr DWORD D3DSTATUS_ZNOTVISIBLE = 0x01000000;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DHAL_SCENE_CAPTURE_START = 0;
constexpr DWORD D3DHAL_SCENE_CAPTURE_END = 1;
constexpr DWORD D3DHALSTATE_GET_RENDER = 4;

// The execute and vertex buffers are surfaces: their fpVidMem holds the data and dwLinearSize
// its room.
struct D3DHAL_RENDERPRIMITIVEDATA {
  ULONG_PTR dwhContext;
  DWORD dwOffset;  // the instruction's records, from lpExeBuf's fpVidMem
  DWORD dwStatus;
  DDRAWI_DDRAWSURFACE_LCL* lpExeBuf;
  DWORD dwTLOffset;  // the vertices, from lpTLBuf's fpVidMem
  DDRAWI_DDRAWSURFACE_LCL* lpTLBuf;
  D3DINSTRUCTION diInstruction;
  HRESULT ddrval;
};

struct D3DHAL_DRAWONEPRIMITIVEDATA {
  ULONG_PTR dwhContext;
  DWORD PrimitiveType;
  DWORD VertexType;  // not looked at: vertices are always D3DTLVERTEX
  void* lpvVertices;
  DWORD dwNumVertices;
  HRESULT ddrval;
};
struct D3DHAL_DRAWONEINDEXEDPRIMITIVEDATA {
  ULONG_PTR dwhContext;
  DWORD PrimitiveType;
  DWORD VertexType;
  void* lpvVertices;
  DWORD dwNumVertices;
  WORD* lpwIndices;
  DWORD dwNumIndices;
  HRESULT ddrval;
};
struct D3DHAL_DRAWPRIMITIVESDATA {
  ULONG_PTR dwhContext;
  void* lpvData;  // D3DHAL_DRAWPRIMCOUNTS records, ended by one without vertices
  HRESULT ddrval;
};
struct D3DHAL_CLEARDATA {
  ULONG_PTR dwhContext;
  DWORD dwFlags;
  DWORD dwFillColor;  // 0x00RRGGBB
  DWORD dwFillDepth;
  D3DRECT* lpRects;
  DWORD dwNumRects;
  HRESULT ddrval;
};
