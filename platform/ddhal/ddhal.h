// The DirectDraw driver interface (DirectX 5 level) as the card's driver sees it: the records
// DirectDraw hands to a HAL driver and the ones the driver fills, their flags and result values.
// Records keep the published field names and order; a pointer is pointer-sized here, while every
// dwSize value and reply size stays the 32-bit layout's (see the *_SIZE32 constants), so a clamped
// reply of n bytes carries the fields lying wholly in the first n bytes of that layout.
#pragma once
#include <cstddef>
#include <cstdint>

using DWORD = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int;
using HRESULT = int32_t;
using FLATPTR = uintptr_t;    // a linear address (below 4 GB for everything the chip sees)
using ULONG_PTR = uintptr_t;

// Sixteen bytes with no padding. In the brace notation the fourth and fifth groups together form
// Data4: {0BA584E1-70B6-11D0-889D-00AA00BBB76A} has Data1 0x0BA584E1, Data2 0x70B6, Data3 0x11D0
// and Data4 88 9D 00 AA 00 BB B7 6A.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
// Compares field by field and stops at the first difference. The order of the tests affects only
// speed, since equality needs all sixteen bytes to match.
inline bool operator==(const GUID& a, const GUID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i)
    if (a.Data4[i] != b.Data4[i]) return false;
  return true;
}

// Right and bottom lie just outside the rectangle, by the usual Windows convention: the width is
// right - left, and left == right describes an empty one.
struct RECTL {
  LONG left, top, right, bottom;
};

// ---- Result values ----
constexpr DWORD DDHAL_DRIVER_NOTHANDLED = 0;
// A callback's return value only says whether the driver dealt with the call. The outcome itself
// travels in the record's ddRVal, which DirectDraw reads when the call was handled, so a handled
// failure is still DDHAL_DRIVER_HANDLED plus an error in ddRVal.
constexpr DWORD DDHAL_DRIVER_HANDLED = 1;

// Error codes are written as unsigned hex and turned into the signed type here. Those with the top
// bit set come out negative, so "value < 0" detects them.
constexpr HRESULT hr(uint32_t v) { return static_cast<HRESULT>(v); }
constexpr HRESULT DD_OK = 0;
// The 0x8876xxxx values are DirectDraw's own: failure bit, facility 0x876 and a code in the low 16
// bits, so 0x8876017C is code 0x17C, or 380. The 0x8007xxxx and 0x8000xxxx ones are general COM
// errors under DirectDraw names.
constexpr HRESULT DDERR_CURRENTLYNOTAVAIL = hr(0x88760028);
constexpr HRESULT DDERR_INVALIDPARAMS = hr(0x80070057);
constexpr HRESULT DDERR_OUTOFMEMORY = hr(0x8007000E);
constexpr HRESULT DDERR_UNSUPPORTED = hr(0x80004001);
constexpr HRESULT DDERR_INVALIDPIXELFORMAT = hr(0x88760091);
constexpr HRESULT DDERR_INVALIDRECT = hr(0x88760096);
constexpr HRESULT DDERR_NOOVERLAYHW = hr(0x88760104);
constexpr HRESULT DDERR_OUTOFVIDEOMEMORY = hr(0x8876017C);
constexpr HRESULT DDERR_SURFACELOST = hr(0x887601C2);
constexpr HRESULT DDERR_TOOBIGHEIGHT = hr(0x887601D6);
constexpr HRESULT DDERR_TOOBIGWIDTH = hr(0x887601EA);
constexpr HRESULT DDERR_UNSUPPORTEDMASK = hr(0x887601FE);
constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = hr(0x88760219);
constexpr HRESULT DDERR_WASSTILLDRAWING = hr(0x8876021C);
constexpr HRESULT DDERR_INVALIDSURFACETYPE = hr(0x88760250);
// Ours: values the driver's text names without giving them.
constexpr HRESULT DDERR_NOCOLORKEYHW = hr(0x887600A0);
constexpr HRESULT DDERR_UNSUPPORTEDFORMAT = hr(0x88760230);
constexpr HRESULT DDERR_OUTOFCAPS = hr(0x887600A8);
constexpr HRESULT DDERR_NOTAOVERLAYSURFACE = hr(0x887601A8);
constexpr HRESULT DDERR_INVALIDPOSITION = hr(0x887601A2);
constexpr HRESULT DDERR_VIDEONOTACTIVE = hr(0x887601A4);
constexpr HRESULT DDERR_GENERIC = hr(0x80004005);
// This value and the next are positive, unlike the DDERR_ codes, so a sign test does not recognise
// them as failures; compare them by value.
constexpr HRESULT D3DHAL_CONTEXT_BAD = 0x200;
constexpr HRESULT D3DHAL_OUTOFCONTEXTS = 0x201;

// The name of a result value ("DD_OK", "DDERR_WASSTILLDRAWING", ...), or null for an unknown one.
const char* ddhalResultName(HRESULT value);

// ---- GUIDs of the driver-information queries (defined once, in ddhal.cpp) ----
extern const GUID GUID_MiscellaneousCallbacks;
extern const GUID GUID_VideoPortCallbacks;
extern const GUID GUID_VideoPortCaps;
extern const GUID GUID_KernelCallbacks;
extern const GUID GUID_KernelCaps;
extern const GUID GUID_D3DCallbacks2;     // {0BA584E1-70B6-11D0-889D-00AA00BBB76A}
extern const GUID GUID_D3DExtendedCaps;   // {7DE41F80-9D93-11D0-89AB-00A0C9054129}
extern const GUID GUID_ColorControlCallbacks;  // answered by nobody: an unknown identifier

// ---- Capability, surface and flag values ----
constexpr DWORD DDSCAPS_ALPHA = 0x2;
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_OVERLAY = 0x80;
constexpr DWORD DDSCAPS_PALETTE = 0x100;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr DWORD DDSCAPS_TEXTURE = 0x1000;
// Surface capabilities are single bits combined in one DDSCAPS word. A texture in AGP memory, for
// example, carries TEXTURE, VIDEOMEMORY and NONLOCALVIDMEM together, which is 0x20005000.
constexpr DWORD DDSCAPS_3DDEVICE = 0x2000;
constexpr DWORD DDSCAPS_VIDEOMEMORY = 0x4000;
constexpr DWORD DDSCAPS_VISIBLE = 0x8000;
constexpr DWORD DDSCAPS_ZBUFFER = 0x20000;
constexpr DWORD DDSCAPS_OWNDC = 0x40000;
constexpr DWORD DDSCAPS_HWCODEC = 0x100000;
constexpr DWORD DDSCAPS_MODEX = 0x200000;
constexpr DWORD DDSCAPS_MIPMAP = 0x400000;
constexpr DWORD DDSCAPS_VIDEOPORT = 0x8000000;
// LOCALVIDMEM and NONLOCALVIDMEM refine VIDEOMEMORY: the first means memory on the card, the
// second AGP memory.
constexpr DWORD DDSCAPS_LOCALVIDMEM = 0x10000000;
constexpr DWORD DDSCAPS_NONLOCALVIDMEM = 0x20000000;

// These bits go into DDPIXELFORMAT.dwFlags and decide which member of its unions holds the
// meaning: with DDPF_ZBUFFER the bit count is read as dwZBufferBitDepth, with DDPF_RGB as
// dwRGBBitCount.
constexpr DWORD DDPF_ALPHAPIXELS = 0x1;
constexpr DWORD DDPF_FOURCC = 0x4;
constexpr DWORD DDPF_PALETTEINDEXED8 = 0x20;
constexpr DWORD DDPF_RGB = 0x40;
constexpr DWORD DDPF_ZBUFFER = 0x400;

// DDSD_ bits go into DDSURFACEDESC.dwFlags and mark which fields the sender filled. A field whose
// bit is clear carries no information, even if it holds a plausible number.
constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

constexpr DWORD DDRAWISURF_HASCKEYSRCBLT = 0x800;
// Set in a surface's local dwFlags when its global record has a pixel format of its own in
// ddpfSurface. Without this bit the surface has the display mode's format, and ddpfSurface must
// not be relied on.
constexpr DWORD DDRAWISURF_HASPIXELFORMAT = 0x2000;

constexpr DWORD DDLOCK_WAIT = 1;
constexpr DWORD DDFLIP_WAIT = 1;
// The two status questions differ: DDGBS_CANBLT asks whether a new blit could be accepted now,
// DDGBS_ISBLTDONE whether the blits on this surface have finished. The DDGFS_ pair asks the same
// about flips.
constexpr DWORD DDGBS_CANBLT = 1;
constexpr DWORD DDGBS_ISBLTDONE = 2;
constexpr DWORD DDGFS_CANFLIP = 1;
constexpr DWORD DDGFS_ISFLIPDONE = 2;
constexpr DWORD DDWAITVB_BLOCKBEGIN = 1;
constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 2;
constexpr DWORD DDWAITVB_BLOCKEND = 4;
// This code contains the bits of BLOCKBEGINEVENT (2) and BLOCKEND (4) plus the top bit. Compare
// dwFlags with it for equality before testing single bits, or a mere query for the blank state
// would be taken for a request to wait.
constexpr DWORD DDWAITVB_I_TESTVB = 0x80000006;
// Says that the key is a range of colours rather than one value. The other DDCKEY_ bits choose
// which of a surface's four colour keys is meant.
constexpr DWORD DDCKEY_COLORSPACE = 1;
constexpr DWORD DDCKEY_DESTBLT = 2;
constexpr DWORD DDCKEY_DESTOVERLAY = 4;
constexpr DWORD DDCKEY_SRCBLT = 8;
constexpr DWORD DDCKEY_SRCOVERLAY = 0x10;

constexpr DWORD DDBLT_ASYNC = 0x200;
constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_DDFX = 0x800;
constexpr DWORD DDBLT_KEYDEST = 0x2000;
// KEYDEST and KEYSRC use the key stored with the surface, while the OVERRIDE variants take it from
// the DDBLTFX that comes with the call. The same division holds for DDOVER_KEYDEST and its
// override.
constexpr DWORD DDBLT_KEYDESTOVERRIDE = 0x4000;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_KEYSRCOVERRIDE = 0x10000;
constexpr DWORD DDBLT_ROP = 0x20000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
// A depth fill takes its value from dwFillDepth and a colour fill from dwFillColor. Both names
// share the same storage in DDBLTFX, so the flag alone tells what the number means.
constexpr DWORD DDBLT_DEPTHFILL = 0x2000000;
constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x10;

constexpr DWORD DDOVER_KEYDEST = 0x400;
constexpr DWORD DDOVER_KEYDESTOVERRIDE = 0x800;
constexpr DWORD DDOVER_HIDE = 0x200;
constexpr DWORD DDOVER_SHOW = 0x4000;
constexpr DWORD DDOVER_AUTOFLIP = 0x100000;
constexpr DWORD DDOVER_BOB = 0x200000;

// Goes into DDHALINFO.dwFlags to announce that the GetDriverInfo pointer is valid. Without it
// DirectDraw does not ask the driver-information queries, so the callbacks and capabilities
// reported through them stay unknown to it.
constexpr DWORD DDHALINFO_GETDRIVERINFOSET = 4;

// Callback-table flag bits (the slot order of each table).
constexpr DWORD DDHAL_CB32_DESTROYDRIVER = 0x1;
constexpr DWORD DDHAL_CB32_CREATESURFACE = 0x2;
constexpr DWORD DDHAL_CB32_SETCOLORKEY = 0x4;
constexpr DWORD DDHAL_CB32_SETMODE = 0x8;
// Bit i stands for the i-th pointer after dwFlags, counting from 0: 0x10 is bit 4, the fifth
// pointer, WaitForVerticalBlank. Inserting or moving a slot in the table would break this match.
constexpr DWORD DDHAL_CB32_WAITFORVERTICALBLANK = 0x10;
constexpr DWORD DDHAL_CB32_CANCREATESURFACE = 0x20;
constexpr DWORD DDHAL_CB32_CREATEPALETTE = 0x40;
constexpr DWORD DDHAL_CB32_GETSCANLINE = 0x80;
// Numbering restarts for each table. These bits belong to DDHAL_DDMISCELLANEOUSCALLBACKS, so 0x4
// means GetHeapAlignment here but SetColorKey in the main table.
constexpr DWORD DDHAL_MISCCB32_GETAVAILDRIVERMEMORY = 0x1;
constexpr DWORD DDHAL_MISCCB32_UPDATENONLOCALHEAP = 0x2;
constexpr DWORD DDHAL_MISCCB32_GETHEAPALIGNMENT = 0x4;

// The first character lands in the lowest byte: 'Y','U','Y','2' gives 0x32595559, which reads
// "YUY2" in little-endian memory. Going through uint8_t keeps a negative char from smearing its
// sign over the upper bytes, and widening to DWORD before the shift keeps the top byte out of a
// signed int's sign bit.
constexpr DWORD makeFourCC(char a, char b, char c, char d) {
  return static_cast<DWORD>(static_cast<uint8_t>(a)) | static_cast<DWORD>(static_cast<uint8_t>(b)) << 8 |
         static_cast<DWORD>(static_cast<uint8_t>(c)) << 16 |
         static_cast<DWORD>(static_cast<uint8_t>(d)) << 24;
}
constexpr DWORD FOURCC_IV31 = makeFourCC('I', 'V', '3', '1');
constexpr DWORD FOURCC_IV32 = makeFourCC('I', 'V', '3', '2');
constexpr DWORD FOURCC_IF09 = makeFourCC('I', 'F', '0', '9');
constexpr DWORD FOURCC_YVU9 = makeFourCC('Y', 'V', 'U', '9');
constexpr DWORD FOURCC_YV12 = makeFourCC('Y', 'V', '1', '2');
constexpr DWORD FOURCC_YUY2 = makeFourCC('Y', 'U', 'Y', '2');
constexpr DWORD FOURCC_UYVY = makeFourCC('U', 'Y', 'V', 'Y');

// ---- Descriptions ----
struct DDSCAPS {
  DWORD dwCaps;
};

// An inclusive colour range. A single key colour has the same value in both words.
struct DDCOLORKEY {
  DWORD dwColorSpaceLowValue;
  DWORD dwColorSpaceHighValue;
};

// Contains only 32-bit words, so its native size equals DDPIXELFORMAT_SIZE32 whatever the pointer
// size. The unions give one word several names; dwFlags says which name applies.
struct DDPIXELFORMAT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwFourCC;
  union {
    DWORD dwRGBBitCount;
    DWORD dwYUVBitCount;
    DWORD dwZBufferBitDepth;
    DWORD dwAlphaBitDepth;
  };
  union {
    DWORD dwRBitMask;
    DWORD dwYBitMask;
  };
  union {
    DWORD dwGBitMask;
    DWORD dwUBitMask;
  };
  union {
    DWORD dwBBitMask;
    DWORD dwVBitMask;
  };
  union {
    DWORD dwRGBAlphaBitMask;
    DWORD dwYUVAlphaBitMask;
  };
};
constexpr DWORD DDPIXELFORMAT_SIZE32 = 32;

// The lpSurface pointer makes the native record larger than the 32-bit one: with 8-byte pointers
// sizeof is 120, while dwSize must still read 108. Use the constant for dwSize and sizeof only for
// native storage.
struct DDSURFACEDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwHeight;
  DWORD dwWidth;
  // Pitch is the byte distance from one row to the next and is signed; dwLinearSize, the total
  // byte count of a surface without rows, shares its place.
  union {
    LONG lPitch;
    DWORD dwLinearSize;
  };
  DWORD dwBackBufferCount;
  union {
    DWORD dwMipMapCount;
    DWORD dwZBufferBitDepth;
    DWORD dwRefreshRate;
  };
  DWORD dwAlphaBitDepth;
  DWORD dwReserved;
  void* lpSurface;
  DDCOLORKEY ddckCKDestOverlay;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKSrcBlt;
  DDPIXELFORMAT ddpfPixelFormat;
  DDSCAPS ddsCaps;
};
constexpr DWORD DDSURFACEDESC_SIZE32 = 108;

// ---- DirectDraw's own objects ----
struct DDRAWI_DIRECTDRAW_GBL;
struct DDRAWI_DDRAWSURFACE_LCL;
struct DdHeapSet;  // DirectDraw's heap state (ddhal/heaps.cpp)

// One node of a singly linked list: lpLink leads to the next node and lpAttached to the surface
// this node stands for. Back buffers, z-buffers and mipmap levels are found by walking such lists.
struct ATTACHLIST {
  DWORD dwFlags;
  ATTACHLIST* lpLink;
  DDRAWI_DDRAWSURFACE_LCL* lpAttached;
  void* lpIAttached;
};

// Describes the surface memory itself. Several local records may point to one global record, so a
// change to the address or pitch here is seen through all of them.
struct DDRAWI_DDRAWSURFACE_GBL {
  DWORD dwRefCnt;
  DWORD dwGlobalFlags;
  // The block-size names overlay the two heap pointers. Writing dwBlockSizeX or dwBlockSizeY
  // destroys the pointer stored in the same place, so the two readings cannot be used at the same
  // time.
  union {
    void* lpRectList;
    DWORD dwBlockSizeY;
  };
  union {
    void* lpVidMemHeap;
    DWORD dwBlockSizeX;
  };
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  FLATPTR fpVidMem;
  union {
    LONG lPitch;
    DWORD dwLinearSize;
  };
  // Height precedes width, which matters for positional initialisers. Both are 16 bits wide, so a
  // dimension above 65535 would be cut off.
  WORD wHeight;
  WORD wWidth;
  DWORD dwUsageCount;
  ULONG_PTR dwReserved1;  // the driver's word: a global-memory handle
  DDPIXELFORMAT ddpfSurface;
};

// One user's view of a surface: capabilities, flags, attachments, colour keys and overlay state
// live here, while address, pitch and size are reached through lpGbl.
struct DDRAWI_DDRAWSURFACE_LCL {
  void* lpSurfMore;
  DDRAWI_DDRAWSURFACE_GBL* lpGbl;
  ULONG_PTR hDDSurface;
  // lpAttachList holds the surfaces attached to this one; lpAttachListFrom holds those this one is
  // attached to. Searching for a back buffer or the next mipmap level starts from the first list.
  ATTACHLIST* lpAttachList;
  ATTACHLIST* lpAttachListFrom;
  DWORD dwLocalRefCnt;
  DWORD dwProcessId;
  DWORD dwFlags;
  DDSCAPS ddsCaps;
  void* lpDDPalette;
  void* lpDDClipper;
  DWORD dwModeCreatedIn;
  DWORD dwBackBufferCount;
  DDCOLORKEY ddckCKDestBlt;
  DDCOLORKEY ddckCKSrcBlt;
  ULONG_PTR hDC;
  ULONG_PTR dwReserved1;  // the driver's word: bit 31 marks changed texture contents
  DDCOLORKEY ddckCKSrcOverlay;
  DDCOLORKEY ddckCKDestOverlay;
  DDRAWI_DDRAWSURFACE_LCL* lpSurfaceOverlaying;
  RECTL rcOverlaySrc;
  RECTL rcOverlayDest;
  DWORD dwClrXparent;
  DWORD dwAlpha;
  LONG lOverlayX;
  LONG lOverlayY;
  DWORD dwMipMapCount;  // levels of a mipmap chain from this surface down (ours: kept here)
};

// ---- Video memory description ----
constexpr DWORD VIDMEM_ISLINEAR = 0x1;
constexpr DWORD VIDMEM_ISNONLOCAL = 0x8;

// One heap offered to DirectDraw. With VIDMEM_ISLINEAR the union is fpEnd, otherwise it is the
// width of a rectangular heap. As fpEnd is inclusive, a linear heap from 0x100000 to 0x3FFFFF
// holds 0x3FFFFF - 0x100000 + 1 = 0x300000 bytes, or 3 MB.
struct VIDMEM {
  DWORD dwFlags;
  FLATPTR fpStart;
  union {
    FLATPTR fpEnd;   // last byte of a linear heap
    DWORD dwWidth;
  };
  // These capabilities are exclusions: they name surface types that must not be placed in this
  // heap. ddsCaps applies to the first search for room, and ddsCapsAlt to the second one, made
  // when the first finds nothing.
  DDSCAPS ddsCaps;
  DDSCAPS ddsCapsAlt;
};

struct VIDMEMINFO {
  FLATPTR fpPrimary;
  DWORD dwFlags;
  DWORD dwDisplayWidth;
  DWORD dwDisplayHeight;
  LONG lDisplayPitch;
  DDPIXELFORMAT ddpfDisplay;
  DWORD dwOffscreenAlign;
  DWORD dwOverlayAlign;
  DWORD dwTextureAlign;
  DWORD dwZBufferAlign;
  DWORD dwAlphaAlign;
  // Gives the number of VIDMEM entries in the array at pvmList; the two must change together.
  DWORD dwNumHeaps;
  VIDMEM* pvmList;
};
constexpr DWORD VIDMEMINFO_SIZE32 = 80;

struct DDCORECAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwCaps2;
  DWORD dwCKeyCaps;
  DWORD dwFXCaps;
  DWORD dwFXAlphaCaps;
  DWORD dwPalCaps;
  DWORD dwSVCaps;
  DWORD dwAlphaBltConstBitDepths;
  DWORD dwAlphaBltPixelBitDepths;
  DWORD dwAlphaBltSurfaceBitDepths;
  DWORD dwAlphaOverlayConstBitDepths;
  DWORD dwAlphaOverlayPixelBitDepths;
  DWORD dwAlphaOverlaySurfaceBitDepths;
  DWORD dwZBufferBitDepths;
  DWORD dwVidMemTotal;
  DWORD dwVidMemFree;
  DWORD dwMaxVisibleOverlays;
  DWORD dwCurrVisibleOverlays;
  DWORD dwNumFourCCCodes;
  DWORD dwAlignBoundarySrc;
  DWORD dwAlignSizeSrc;
  DWORD dwAlignBoundaryDest;
  DWORD dwAlignSizeDest;
  DWORD dwAlignStrideAlign;
  // A bitmap of 256 raster operations, one bit per ROP3 code: word code / 32, bit code % 32.
  // Source copy, 0xCC = 204, is word 6, bit 12. The dwSVBRops, dwVSBRops and dwSSBRops arrays work
  // the same way for blits from system to video, video to system and system to system memory.
  DWORD dwRops[8];
  DDSCAPS ddsCaps;
  // Stretch limits are factors times 1000, so 1000 means unscaled and 2000 twice the size.
  DWORD dwMinOverlayStretch;
  DWORD dwMaxOverlayStretch;
  DWORD dwMinLiveVideoStretch;
  DWORD dwMaxLiveVideoStretch;
  DWORD dwMinHwCodecStretch;
  DWORD dwMaxHwCodecStretch;
  DWORD dwReserved1;
  DWORD dwReserved2;
  DWORD dwReserved3;
  DWORD dwSVBCaps;
  DWORD dwSVBCKeyCaps;
  DWORD dwSVBFXCaps;
  DWORD dwSVBRops[8];
  DWORD dwVSBCaps;
  DWORD dwVSBCKeyCaps;
  DWORD dwVSBFXCaps;
  DWORD dwVSBRops[8];
  DWORD dwSSBCaps;
  DWORD dwSSBCKeyCaps;
  DWORD dwSSBFXCaps;
  DWORD dwSSBRops[8];
  DWORD dwMaxVideoPorts;
  DWORD dwCurrVideoPorts;
  DWORD dwSVBCaps2;
};
// The record consists of 79 words, so 316 bytes hold with any pointer size. The check stops the
// build if a field is added, dropped or widened, which would shift the capabilities DirectDraw
// reads.
static_assert(sizeof(DDCORECAPS) == 316, "capability words");
constexpr DWORD DDCORECAPS_SIZE32 = 316;

// ---- Callback records ----
struct DDHAL_CREATESURFACEDATA;
struct DDHAL_CANCREATESURFACEDATA;
struct DDHAL_DESTROYSURFACEDATA;
struct DDHAL_DESTROYDRIVERDATA;
struct DDHAL_WAITFORVERTICALBLANKDATA;
struct DDHAL_GETSCANLINEDATA;
struct DDHAL_SETCOLORKEYDATA;
struct DDHAL_FLIPDATA;
struct DDHAL_LOCKDATA;
struct DDHAL_UNLOCKDATA;
struct DDHAL_BLTDATA;
struct DDHAL_GETBLTSTATUSDATA;
struct DDHAL_GETFLIPSTATUSDATA;
struct DDHAL_UPDATEOVERLAYDATA;
struct DDHAL_SETOVERLAYPOSITIONDATA;
struct DDHAL_GETDRIVERINFODATA;
struct DDHAL_GETHEAPALIGNMENTDATA;
struct DDHAL_UPDATENONLOCALHEAPDATA;
struct DDHAL_SYNCSURFACEDATA;
struct DDHAL_SYNCVIDEOPORTDATA;
struct DDHAL_CANCREATEVPORTDATA;
struct DDHAL_CREATEVPORTDATA;
struct DDHAL_FLIPVPORTDATA;
struct DDHAL_GETVPORTBANDWIDTHDATA;
struct DDHAL_GETVPORTINPUTFORMATDATA;
struct DDHAL_GETVPORTOUTPUTFORMATDATA;
struct DDHAL_GETVPORTFIELDDATA;
struct DDHAL_GETVPORTLINEDATA;
struct DDHAL_GETVPORTCONNECTDATA;
struct DDHAL_DESTROYVPORTDATA;
struct DDHAL_GETVPORTFLIPSTATUSDATA;
struct DDHAL_UPDATEVPORTDATA;
struct DDHAL_WAITFORVPORTSYNCDATA;

// The common shape of a driver entry point: it gets one record, which carries both the inputs and
// the outputs, and returns DDHAL_DRIVER_HANDLED or DDHAL_DRIVER_NOTHANDLED.
template <class T>
using DdCallback = DWORD (*)(T*);

// Slots typed void* have no typed signature here but still hold their place. Removing one would
// move the later callbacks to wrong offsets and wrong flag bits.
struct DDHAL_DDCALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  DdCallback<DDHAL_DESTROYDRIVERDATA> DestroyDriver;
  DdCallback<DDHAL_CREATESURFACEDATA> CreateSurface;
  void* SetColorKey;
  void* SetMode;
  DdCallback<DDHAL_WAITFORVERTICALBLANKDATA> WaitForVerticalBlank;
  DdCallback<DDHAL_CANCREATESURFACEDATA> CanCreateSurface;
  void* CreatePalette;
  DdCallback<DDHAL_GETSCANLINEDATA> GetScanLine;
  void* SetExclusiveMode;
  void* FlipToGDISurface;
};
// Two words and ten pointers at four bytes each make 48. With 8-byte pointers the native table
// takes 88 bytes, so sizeof cannot serve as dwSize.
constexpr DWORD DDHAL_DDCALLBACKS_SIZE32 = 48;

struct DDHAL_DDSURFACECALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  DdCallback<DDHAL_DESTROYSURFACEDATA> DestroySurface;
  DdCallback<DDHAL_FLIPDATA> Flip;
  void* SetClipList;
  DdCallback<DDHAL_LOCKDATA> Lock;
  DdCallback<DDHAL_UNLOCKDATA> Unlock;
  DdCallback<DDHAL_BLTDATA> Blt;
  DdCallback<DDHAL_SETCOLORKEYDATA> SetColorKey;
  void* AddAttachedSurface;
  DdCallback<DDHAL_GETBLTSTATUSDATA> GetBltStatus;
  DdCallback<DDHAL_GETFLIPSTATUSDATA> GetFlipStatus;
  DdCallback<DDHAL_UPDATEOVERLAYDATA> UpdateOverlay;
  DdCallback<DDHAL_SETOVERLAYPOSITIONDATA> SetOverlayPosition;
  void* reserved4;
  void* SetPalette;
};
constexpr DWORD DDHAL_DDSURFACECALLBACKS_SIZE32 = 64;

struct DDHAL_DDPALETTECALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  void* DestroyPalette;
  void* SetEntries;
};
constexpr DWORD DDHAL_DDPALETTECALLBACKS_SIZE32 = 16;

// The driver's description of itself: three callback tables by pointer, memory layout and
// capabilities by value, and the GetDriverInfo entry for later queries. The tables it points to
// must outlive the record's use.
struct DDHALINFO {
  DWORD dwSize;
  DDHAL_DDCALLBACKS* lpDDCallbacks;
  DDHAL_DDSURFACECALLBACKS* lpDDSurfaceCallbacks;
  DDHAL_DDPALETTECALLBACKS* lpDDPaletteCallbacks;
  VIDMEMINFO vmiData;
  DDCORECAPS ddCaps;
  DWORD dwMonitorFrequency;
  DdCallback<DDHAL_GETDRIVERINFODATA> GetDriverInfo;
  DWORD dwModeIndex;
  DWORD* lpdwFourCC;
  DWORD dwNumModes;
  void* lpModeInfo;
  DWORD dwFlags;
  void* lpPDevice;
  void* hInstance;
  ULONG_PTR lpD3DGlobalDriverData;
  ULONG_PTR lpD3DHALCallbacks;
  void* lpDDExeBufCallbacks;
};
// 16 bytes up to the palette table pointer, 80 for vmiData, 316 for ddCaps and twelve more words
// (48) add up to 460.
constexpr DWORD DDHALINFO_SIZE32 = 460;

// Replies of the driver-information callback.
struct DDHAL_DDMISCELLANEOUSCALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  void* GetAvailDriverMemory;
  DdCallback<DDHAL_UPDATENONLOCALHEAPDATA> UpdateNonLocalHeap;
  DdCallback<DDHAL_GETHEAPALIGNMENTDATA> GetHeapAlignment;
  void* GetSysmemBltStatus;
};
constexpr DWORD DDHAL_DDMISCELLANEOUSCALLBACKS_SIZE32 = 24;

struct DDHAL_DDVIDEOPORTCALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  DdCallback<DDHAL_CANCREATEVPORTDATA> CanCreateVideoPort;
  DdCallback<DDHAL_CREATEVPORTDATA> CreateVideoPort;
  DdCallback<DDHAL_FLIPVPORTDATA> FlipVideoPort;
  DdCallback<DDHAL_GETVPORTBANDWIDTHDATA> GetVideoPortBandwidth;
  DdCallback<DDHAL_GETVPORTINPUTFORMATDATA> GetVideoPortInputFormats;
  DdCallback<DDHAL_GETVPORTOUTPUTFORMATDATA> GetVideoPortOutputFormats;
  void* lpReserved1;
  DdCallback<DDHAL_GETVPORTFIELDDATA> GetVideoPortField;
  DdCallback<DDHAL_GETVPORTLINEDATA> GetVideoPortLine;
  DdCallback<DDHAL_GETVPORTCONNECTDATA> GetVideoPortConnectInfo;
  DdCallback<DDHAL_DESTROYVPORTDATA> DestroyVideoPort;
  DdCallback<DDHAL_GETVPORTFLIPSTATUSDATA> GetVideoPortFlipStatus;
  DdCallback<DDHAL_UPDATEVPORTDATA> UpdateVideoPort;
  DdCallback<DDHAL_WAITFORVPORTSYNCDATA> WaitForVideoPortSync;
  void* GetVideoSignalStatus;
  void* ColorControl;
};
constexpr DWORD DDHAL_DDVIDEOPORTCALLBACKS_SIZE32 = 72;

struct DDVIDEOPORTCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMaxWidth;
  DWORD dwMaxVBIWidth;
  DWORD dwMaxHeight;
  DWORD dwVideoPortID;
  DWORD dwCaps;
  DWORD dwFX;
  DWORD dwNumAutoFlipSurfaces;
  DWORD dwAlignVideoPortBoundary;
  DWORD dwAlignVideoPortPrescaleWidth;
  DWORD dwAlignVideoPortCropBoundary;
  DWORD dwAlignVideoPortCropWidth;
  DWORD dwPreshrinkXStep;
  DWORD dwPreshrinkYStep;
  DWORD dwNumVBIAutoFlipSurfaces;
  DWORD dwReserved1;
  DWORD dwReserved2;
};
// The plain byte copy in ddhalDeliver depends on this record having the same layout natively as in
// 32 bits. A pointer-sized field would fail this check.
static_assert(sizeof(DDVIDEOPORTCAPS) == 72, "video-port capability words");
constexpr DWORD DDVIDEOPORTCAPS_SIZE32 = 72;

struct DDHAL_DDKERNELCALLBACKS {
  DWORD dwSize;
  DWORD dwFlags;
  DdCallback<DDHAL_SYNCSURFACEDATA> SyncSurfaceData;
  DdCallback<DDHAL_SYNCVIDEOPORTDATA> SyncVideoPortData;
};
constexpr DWORD DDHAL_DDKERNELCALLBACKS_SIZE32 = 16;

struct DDKERNELCAPS {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwIRQCaps;
};
static_assert(sizeof(DDKERNELCAPS) == 12, "kernel capability words");
constexpr DWORD DDKERNELCAPS_SIZE32 = 12;

// A clamped reply (see ddhalDeliver below) copies the fields of these records that lie wholly in
// the first n bytes of the 32-bit layout, where every one of their fields is one word.

// ---- Callback data records ----
struct DDHAL_GETDRIVERINFODATA {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidInfo;
  DWORD dwExpectedSize;
  void* lpvData;
  DWORD dwActualSize;
  HRESULT ddRVal;
  ULONG_PTR dwContext;
};

struct SURFACEALIGNMENT {
  struct {
    DWORD dwStartAlignment;
    DWORD dwPitchAlignment;
    DWORD dwReserved1;
    DWORD dwReserved2;
  } Linear;
};

struct HEAPALIGNMENT {
  DWORD dwSize;
  // Tells which of the alignment entries below are filled in; an entry without its capability bit
  // here is to be ignored.
  DDSCAPS ddsCaps;
  DWORD dwReserved;
  SURFACEALIGNMENT ExecuteBuffer;
  SURFACEALIGNMENT Overlay;
  SURFACEALIGNMENT Texture;
  SURFACEALIGNMENT ZBuffer;
  SURFACEALIGNMENT AlphaBuffer;
  SURFACEALIGNMENT Offscreen;
  SURFACEALIGNMENT FlipTarget;
};

struct DDHAL_GETHEAPALIGNMENTDATA {
  ULONG_PTR dwInstance;
  DWORD dwHeap;
  HRESULT ddRVal;
  // The pointer named after the callback, found in most of these records, belongs to DirectDraw.
  // The driver gives its answer through ddRVal and the output fields and leaves this one alone.
  void* GetHeapAlignment;
  HEAPALIGNMENT Alignment;
};

struct DDHAL_UPDATENONLOCALHEAPDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DWORD dwHeap;
  // The same AGP heap seen from two sides: fpGARTLin is its linear address for the processor,
  // fpGARTDev its address for the device. The difference between them converts a surface address
  // from one view to the other.
  FLATPTR fpGARTLin;
  FLATPTR fpGARTDev;
  ULONG_PTR ulPolicyMaxBytes;
  HRESULT ddRVal;
  void* UpdateNonLocalHeap;
};

struct DDHAL_SYNCSURFACEDATA {
  DWORD dwSize;
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  DWORD dwSurfaceOffset;
  ULONG_PTR fpLockPtr;
  LONG lPitch;
  DWORD dwOverlayOffset;
  DWORD dwOverlaySrcWidth;
  DWORD dwOverlaySrcHeight;
  DWORD dwOverlayDestWidth;
  DWORD dwOverlayDestHeight;
  ULONG_PTR dwDriverReserved1;
  ULONG_PTR dwDriverReserved2;
  ULONG_PTR dwDriverReserved3;
  HRESULT ddRVal;
};

struct DDHAL_SYNCVIDEOPORTDATA {
  DWORD dwSize;
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  void* lpVideoPort;
  DWORD dwOriginOffset;
  DWORD dwHeight;
  DWORD dwVBIHeight;
  ULONG_PTR dwDriverReserved1;
  ULONG_PTR dwDriverReserved2;
  ULONG_PTR dwDriverReserved3;
  HRESULT ddRVal;
};

struct DDHAL_CANCREATESURFACEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDSURFACEDESC* lpDDSurfaceDesc;
  // Nonzero when the requested format differs from the display's, so the driver needs to examine
  // ddpfPixelFormat only in that case.
  DWORD bIsDifferentPixelFormat;
  HRESULT ddRVal;
  void* CanCreateSurface;
};

struct DDHAL_CREATESURFACEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDSURFACEDESC* lpDDSurfaceDesc;
  // An array of dwSCnt surface pointers. Related surfaces, such as a front buffer with its back
  // buffers, can arrive in one call, so the driver has to go through the whole list.
  DDRAWI_DDRAWSURFACE_LCL** lplpSList;
  DWORD dwSCnt;
  HRESULT ddRVal;
  void* CreateSurface;
};

struct DDHAL_DESTROYSURFACEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  HRESULT ddRVal;
  void* DestroySurface;
};

struct DDHAL_DESTROYDRIVERDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  HRESULT ddRVal;
  void* DestroyDriver;
};

struct DDHAL_LOCKDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  // rArea is meaningful only when this is nonzero; otherwise the whole surface is being locked.
  DWORD bHasRect;
  RECTL rArea;
  // The output of a handled lock: the address where the caller may start to read or write.
  void* lpSurfData;
  HRESULT ddRVal;
  void* Lock;
  DWORD dwFlags;
};

struct DDHAL_UNLOCKDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  HRESULT ddRVal;
  void* Unlock;
};

struct DDHAL_FLIPDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  // lpSurfCurr is the surface on display now, and lpSurfTarg the one to be shown next.
  DDRAWI_DDRAWSURFACE_LCL* lpSurfCurr;
  DDRAWI_DDRAWSURFACE_LCL* lpSurfTarg;
  DWORD dwFlags;
  HRESULT ddRVal;
  void* Flip;
};

struct DDHAL_GETBLTSTATUSDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  DWORD dwFlags;
  HRESULT ddRVal;
  void* GetBltStatus;
};

struct DDHAL_GETFLIPSTATUSDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  DWORD dwFlags;
  HRESULT ddRVal;
  void* GetFlipStatus;
};

struct DDHAL_WAITFORVERTICALBLANKDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DWORD dwFlags;
  // The answer to DDWAITVB_I_TESTVB: nonzero while the display is in its vertical blank.
  DWORD bIsInVB;
  ULONG_PTR hEvent;
  HRESULT ddRVal;
  void* WaitForVerticalBlank;
};

struct DDHAL_GETSCANLINEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  // Valid only with DD_OK. During the vertical blank there is no current line, and the result is
  // DDERR_VERTICALBLANKINPROGRESS instead.
  DWORD dwScanLine;
  HRESULT ddRVal;
  void* GetScanLine;
};

struct DDHAL_SETCOLORKEYDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSurface;
  DWORD dwFlags;
  DDCOLORKEY ckNew;
  HRESULT ddRVal;
  void* SetColorKey;
};

struct DDBLTFX {
  DWORD dwSize;
  DWORD dwDDFX;
  DWORD dwROP;
  DWORD dwDDROP;
  DWORD dwRotationAngle;
  DWORD dwZBufferOpCode;
  DWORD dwZBufferLow;
  DWORD dwZBufferHigh;
  DWORD dwZBufferBaseDest;
  DWORD dwZDestConstBitDepth;
  // The constant and the surface pointer share storage, as in the unions below. With 8-byte
  // pointers the constant covers only part of the pointer, so a union last written as a constant
  // must not be read as a pointer.
  union {
    DWORD dwZDestConst;
    void* lpDDSZBufferDest;
  };
  DWORD dwZSrcConstBitDepth;
  union {
    DWORD dwZSrcConst;
    void* lpDDSZBufferSrc;
  };
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  union {
    DWORD dwAlphaDestConst;
    void* lpDDSAlphaDest;
  };
  DWORD dwAlphaSrcConstBitDepth;
  union {
    DWORD dwAlphaSrcConst;
    void* lpDDSAlphaSrc;
  };
  union {
    DWORD dwFillColor;
    DWORD dwFillDepth;
    DWORD dwFillPixel;
    void* lpDDSPattern;
  };
  DDCOLORKEY ddckDestColorkey;
  DDCOLORKEY ddckSrcColorkey;
};

struct DDHAL_BLTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDDestSurface;
  RECTL rDest;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSrcSurface;
  RECTL rSrc;
  DWORD dwFlags;
  DWORD dwROPFlags;
  DDBLTFX bltFX;
  HRESULT ddRVal;
  void* Blt;
  // When nonzero, dwRectCnt and prDestRects give the visible pieces of the destination, and
  // rOrigDest and rOrigSrc the rectangles before clipping. The scale of a stretched blit has to
  // come from those originals, since a clipped piece alone does not show it.
  BOOL IsClipped;
  RECTL rOrigDest;
  RECTL rOrigSrc;
  DWORD dwRectCnt;
  RECTL* prDestRects;
};

struct DDOVERLAYFX {
  DWORD dwSize;
  DWORD dwAlphaEdgeBlendBitDepth;
  DWORD dwAlphaEdgeBlend;
  DWORD dwReserved;
  DWORD dwAlphaDestConstBitDepth;
  union {
    DWORD dwAlphaDestConst;
    void* lpDDSAlphaDest;
  };
  DWORD dwAlphaSrcConstBitDepth;
  union {
    DWORD dwAlphaSrcConst;
    void* lpDDSAlphaSrc;
  };
  DDCOLORKEY dckDestColorkey;
  DDCOLORKEY dckSrcColorkey;
  DWORD dwDDFX;
  DWORD dwFlags;
};

struct DDHAL_UPDATEOVERLAYDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDRAWSURFACE_LCL* lpDDDestSurface;
  RECTL rDest;
  DDRAWI_DDRAWSURFACE_LCL* lpDDSrcSurface;
  RECTL rSrc;
  DWORD dwFlags;
  DDOVERLAYFX overlayFX;
  HRESULT ddRVal;
  void* UpdateOverlay;
};

struct DDHAL_SETOVERLAYPOSITIONDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  // The source comes before the destination here, the reverse of DDHAL_UPDATEOVERLAYDATA. Both are
  // the same pointer type, so the compiler will not notice a mix-up.
  DDRAWI_DDRAWSURFACE_LCL* lpDDSrcSurface;
  DDRAWI_DDRAWSURFACE_LCL* lpDDDestSurface;
  LONG lXPos;
  LONG lYPos;
  HRESULT ddRVal;
  void* SetOverlayPosition;
};

// ---- Video port ----
struct DDVIDEOPORTCONNECT {
  DWORD dwSize;
  DWORD dwPortWidth;
  GUID guidTypeID;
  DWORD dwFlags;
  ULONG_PTR dwReserved1;
};

struct DDVIDEOPORTDESC {
  DWORD dwSize;
  DWORD dwFieldWidth;
  DWORD dwVBIWidth;
  DWORD dwFieldHeight;
  DWORD dwMicrosecondsPerField;
  DWORD dwMaxPixelsPerSecond;
  DWORD dwVideoPortID;
  DWORD dwReserved1;
  DDVIDEOPORTCONNECT VideoPortType;
  ULONG_PTR dwReserved2;
  ULONG_PTR dwReserved3;
};

struct DDVIDEOPORTINFO {
  DWORD dwSize;
  DWORD dwOriginX;
  DWORD dwOriginY;
  // Holds DDVP_ bits. The prescale sizes below count only with DDVP_PRESCALE set.
  DWORD dwVPFlags;
  RECTL rCrop;
  DWORD dwPrescaleWidth;
  DWORD dwPrescaleHeight;
  DDPIXELFORMAT* lpddpfInputFormat;
  DDPIXELFORMAT* lpddpfVBIInputFormat;
  DDPIXELFORMAT* lpddpfVBIOutputFormat;
  DWORD dwVBIHeight;
  ULONG_PTR dwReserved1;
  ULONG_PTR dwReserved2;
};

struct DDVIDEOPORTBANDWIDTH {
  DWORD dwSize;
  DWORD dwCaps;
  DWORD dwOverlay;
  DWORD dwColorkey;
  DWORD dwYInterpolate;
  DWORD dwYInterpAndColorkey;
  ULONG_PTR dwReserved1;
  ULONG_PTR dwReserved2;
};

// DirectDraw's record of one video port (what the video-port callbacks are handed).
struct DDRAWI_DDVIDEOPORT_LCL {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDVIDEOPORTDESC ddvpDesc;
  DDVIDEOPORTINFO ddvpInfo;
  DDRAWI_DDRAWSURFACE_LCL* lpSurface;
  DDRAWI_DDRAWSURFACE_LCL* lpVBISurface;
  // The surfaces receiving the video, with dwNumAutoflip as the number that take turns
  // automatically.
  DDRAWI_DDRAWSURFACE_LCL** lpFlipInts;
  DWORD dwNumAutoflip;
  DWORD dwProcessID;
  DWORD dwStateFlags;
  DWORD dwFlags;
  DWORD dwRefCnt;
  FLATPTR fpLastFlip;
  ULONG_PTR dwReserved1;
  ULONG_PTR dwReserved2;
  void* hDDVideoPort;
  DWORD dwNumVBIAutoflip;
};
constexpr DWORD DDVP_INTERLEAVE = 0x8;
constexpr DWORD DDVP_PRESCALE = 0x40;
constexpr DWORD DDVP_SKIPEVENFIELDS = 0x80;
constexpr DWORD DDVP_SKIPODDFIELDS = 0x100;
constexpr DWORD DDVPFORMAT_VIDEO = 0x1;
constexpr DWORD DDVPFORMAT_VBI = 0x2;
constexpr DWORD DDVPCONNECT_DISCARDSVREFDATA = 0x8;
extern const GUID DDVPTYPE_CCIR656;  // {FCA326A0-DA60-11CF-9B06-00A0C903A3B8}
// Start, stop and update are codes, not bits: update (3) equals start | stop. Compare for
// equality, because testing with & would take an update for a start.
constexpr DWORD DDRAWI_VPORTSTART = 0x1;
constexpr DWORD DDRAWI_VPORTSTOP = 0x2;
constexpr DWORD DDRAWI_VPORTUPDATE = 0x3;

struct DDHAL_CANCREATEVPORTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDVIDEOPORTDESC* lpDDVideoPortDesc;
  HRESULT ddRVal;
  void* CanCreateVideoPort;
};
struct DDHAL_CREATEVPORTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDVIDEOPORTDESC* lpDDVideoPortDesc;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  HRESULT ddRVal;
  void* CreateVideoPort;
};
struct DDHAL_FLIPVPORTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DDRAWI_DDRAWSURFACE_LCL* lpSurfCurr;
  DDRAWI_DDRAWSURFACE_LCL* lpSurfTarg;
  HRESULT ddRVal;
  void* FlipVideoPort;
};
struct DDHAL_GETVPORTBANDWIDTHDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DDPIXELFORMAT* lpddpfFormat;
  DWORD dwWidth;
  DWORD dwHeight;
  DWORD dwFlags;
  DDVIDEOPORTBANDWIDTH* lpBandwidth;
  HRESULT ddRVal;
  void* GetVideoPortBandwidth;
};
struct DDHAL_GETVPORTINPUTFORMATDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DWORD dwFlags;
  // May be null when the caller only wants to learn how many formats there are; dwNumFormats then
  // carries the count, and a second call supplies an array of that size.
  DDPIXELFORMAT* lpddpfFormat;
  DWORD dwNumFormats;
  HRESULT ddRVal;
  void* GetVideoPortInputFormats;
};
struct DDHAL_GETVPORTOUTPUTFORMATDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DWORD dwFlags;
  DDPIXELFORMAT* lpddpfInputFormat;
  DDPIXELFORMAT* lpddpfOutputFormats;
  DWORD dwNumFormats;
  HRESULT ddRVal;
  void* GetVideoPortOutputFormats;
};
struct DDHAL_GETVPORTFIELDDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  BOOL bField;
  HRESULT ddRVal;
  void* GetVideoPortField;
};
struct DDHAL_GETVPORTLINEDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DWORD dwLine;
  HRESULT ddRVal;
  void* GetVideoPortLine;
};
struct DDHAL_GETVPORTCONNECTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DWORD dwPortId;
  DDVIDEOPORTCONNECT* lpConnect;
  DWORD dwNumEntries;
  HRESULT ddRVal;
  void* GetVideoPortConnectInfo;
};
struct DDHAL_DESTROYVPORTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  HRESULT ddRVal;
  void* DestroyVideoPort;
};
struct DDHAL_GETVPORTFLIPSTATUSDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  // Identifies the surface by its memory address, not by a surface record, so the driver compares
  // it with the address it last flipped from.
  FLATPTR fpSurface;
  HRESULT ddRVal;
  void* GetVideoPortFlipStatus;
};
struct DDHAL_UPDATEVPORTDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DDRAWI_DDRAWSURFACE_LCL** lplpDDSurface;
  DDRAWI_DDRAWSURFACE_LCL** lplpDDVBISurface;
  DDVIDEOPORTINFO* lpVideoInfo;
  DWORD dwFlags;
  DWORD dwNumAutoflip;
  DWORD dwNumVBIAutoflip;
  HRESULT ddRVal;
  void* UpdateVideoPort;
};
struct DDHAL_WAITFORVPORTSYNCDATA {
  DDRAWI_DIRECTDRAW_GBL* lpDD;
  DDRAWI_DDVIDEOPORT_LCL* lpVideoPort;
  DWORD dwFlags;
  DWORD dwLine;
  DWORD dwTimeOut;
  HRESULT ddRVal;
  void* WaitVideoPortSync;
};

// ---- DirectDraw's global object and its heaps ----
struct DDRAWI_DIRECTDRAW_GBL {
  DWORD dwRefCnt;
  DWORD dwFlags;
  FLATPTR fpPrimaryOrig;
  DDCORECAPS ddCaps;
  DWORD dwMonitorFrequency;
  // A copy held by value, separate from the vmiData in the driver's DDHALINFO; later changes to
  // one do not show in the other.
  VIDMEMINFO vmiData;
  DWORD dwPID;
  DdHeapSet* lpHeaps;  // heap 0 (local video memory) and heap 1 (AGP, once placed)
};

// DirectDraw's heap functions: heap 0 = local video memory, heap 1 = AGP memory. A linear
// allocation passes the size as the width and 1 as the height. First fit, 1024-aligned starts.
// Returns the linear address, 0 when the heap is absent or full.
FLATPTR DDHAL32_VidMemAlloc(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, DWORD dwWidth, DWORD dwHeight);
// Freeing an address the heap did not hand out is recorded as a fault and changes nothing.
void DDHAL32_VidMemFree(DDRAWI_DIRECTDRAW_GBL* lpDD, int heap, FLATPTR fpMem);

// ---- Clamped replies ----
// Copies into out the fields of a reply that lie wholly in the first n bytes of its 32-bit
// layout (every field of these records is one 32-bit word there: a DWORD or a pointer), each at
// its native place and size; the rest of out is left alone. Returns the number of fields copied.
struct DdFieldSpan {
  // The offset is native, taken from the real record. The position in the 32-bit layout is not
  // stored; it follows from the entry's index, as entry i occupies bytes 4*i to 4*i + 3.
  size_t offset;
  size_t size;
};
// The field lists must name the fields in declaration order without gaps, because the index stands
// for the 32-bit position. Since fields are written at native offsets, out must be laid out as the
// native record: with 8-byte pointers, n = 12 copies two words and one pointer and touches 16
// bytes of out, not 12.
inline int ddhalCopyWordFields(const void* src, void* out, DWORD n, const DdFieldSpan* fields,
                               int count) {
  int copied = 0;
  // A field is copied only if its last byte lies below n. For n = 14 the ends 4, 8 and 12 fit and
  // 16 does not, so three fields are copied and 3 is returned. n below 4 copies nothing, and a
  // huge n stops at count.
  for (int i = 0; i < count && static_cast<DWORD>(i + 1) * 4 <= n; ++i, ++copied) {
    const unsigned char* s = static_cast<const unsigned char*>(src) + fields[i].offset;
    unsigned char* d = static_cast<unsigned char*>(out) + fields[i].offset;
    for (size_t b = 0; b < fields[i].size; ++b) d[b] = s[b];
  }
  return copied;
}
// Using offsetof and sizeof on the real record keeps the list right for any pointer size. Only the
// order of the entries has to be kept by hand.
#define QX_DDFIELD(T, f) DdFieldSpan{offsetof(T, f), sizeof(T::f)}
// The record type selects the overload, so a caller passes its reply and the clamped size without
// naming a layout. A full reply is n = 24 and returns 6.
inline int ddhalDeliver(const DDHAL_DDMISCELLANEOUSCALLBACKS& r, void* out, DWORD n) {
  using T = DDHAL_DDMISCELLANEOUSCALLBACKS;
  static const DdFieldSpan f[] = {QX_DDFIELD(T, dwSize), QX_DDFIELD(T, dwFlags),
                                  QX_DDFIELD(T, GetAvailDriverMemory),
                                  QX_DDFIELD(T, UpdateNonLocalHeap),
                                  QX_DDFIELD(T, GetHeapAlignment),
                                  QX_DDFIELD(T, GetSysmemBltStatus)};
  return ddhalCopyWordFields(&r, out, n, f, 6);
}
inline int ddhalDeliver(const DDHAL_DDVIDEOPORTCALLBACKS& r, void* out, DWORD n) {
  using T = DDHAL_DDVIDEOPORTCALLBACKS;
  // lpReserved1 has to stay in the list although it is no callback. Without it GetVideoPortField
  // would move from index 9 to 8 and be delivered at n = 36 instead of 40. As it stands, n = 60
  // delivers 15 fields, up to and including UpdateVideoPort.
  static const DdFieldSpan f[] = {
      QX_DDFIELD(T, dwSize), QX_DDFIELD(T, dwFlags), QX_DDFIELD(T, CanCreateVideoPort),
      QX_DDFIELD(T, CreateVideoPort), QX_DDFIELD(T, FlipVideoPort),
      QX_DDFIELD(T, GetVideoPortBandwidth), QX_DDFIELD(T, GetVideoPortInputFormats),
      QX_DDFIELD(T, GetVideoPortOutputFormats), QX_DDFIELD(T, lpReserved1),
      QX_DDFIELD(T, GetVideoPortField), QX_DDFIELD(T, GetVideoPortLine),
      QX_DDFIELD(T, GetVideoPortConnectInfo), QX_DDFIELD(T, DestroyVideoPort),
      QX_DDFIELD(T, GetVideoPortFlipStatus), QX_DDFIELD(T, UpdateVideoPort),
      QX_DDFIELD(T, WaitForVideoPortSync), QX_DDFIELD(T, GetVideoSignalStatus),
      QX_DDFIELD(T, ColorControl)};
  // The count must equal the number of entries in the list: too small drops the last callbacks,
  // too large reads past the array.
  return ddhalCopyWordFields(&r, out, n, f, 18);
}
inline int ddhalDeliver(const DDHAL_DDKERNELCALLBACKS& r, void* out, DWORD n) {
  using T = DDHAL_DDKERNELCALLBACKS;
  static const DdFieldSpan f[] = {QX_DDFIELD(T, dwSize), QX_DDFIELD(T, dwFlags),
                                  QX_DDFIELD(T, SyncSurfaceData),
                                  QX_DDFIELD(T, SyncVideoPortData)};
  return ddhalCopyWordFields(&r, out, n, f, 4);
}
// Records without pointers are laid out as in 32 bits: a plain byte copy of n bytes.
inline int ddhalDeliver(const DDVIDEOPORTCAPS& r, void* out, DWORD n) {
  // Limits the copy to the record, so a larger request neither reads beyond r nor writes more than
  // 72 bytes to out.
  if (n > sizeof r) n = sizeof r;
  for (DWORD b = 0; b < n; ++b)
    static_cast<unsigned char*>(out)[b] = reinterpret_cast<const unsigned char*>(&r)[b];
  // Counts complete words only. Unlike the field-wise copy, a partly covered word is still copied
  // in part: n = 10 writes 10 bytes and returns 2.
  return static_cast<int>(n / 4);
}
inline int ddhalDeliver(const DDKERNELCAPS& r, void* out, DWORD n) {
  // Same scheme for the three kernel capability words: a request above 12 bytes is cut to 12 and
  // returns 3, while n = 0 copies nothing and returns 0.
  if (n > sizeof r) n = sizeof r;
  for (DWORD b = 0; b < n; ++b)
    static_cast<unsigned char*>(out)[b] = reinterpret_cast<const unsigned char*>(&r)[b];
  return static_cast<int>(n / 4);
}
#undef QX_DDFIELD
