// The Direct3D side's per-context and per-texture records, kept in the handle tables. Every word
// is 32 bits in the original layout (63 and 23 words); pointers and memory addresses are
// pointer-sized here.
#pragma once
#include <cstdint>

#include "driver/common/device.h"
#include "driver/common/handles.h"

// A triangle routine: count D3DTRIANGLE records, the D3DTLVERTEX array, the context, whether
// to run the specular pass, and the free FIFO count on entry; answers the new free count.
using TriangleRoutineFn = uint32_t (*)(uint32_t count, const uint8_t* triangles,
                                       const uint8_t* vertices, struct ContextRecord* ctx,
                                       uint32_t specularPass, uint32_t fifoFree);

struct ContextRecord {
  uint32_t ownerPid;
  uint32_t overrideBits[8];
  DDRAWI_DDRAWSURFACE_LCL* targetSurface;
  DDRAWI_DDRAWSURFACE_LCL* zSurface;
  uint32_t texturePerspective;
  uint32_t alphaBlendEnable;
  uint32_t specularEnable;
  uint32_t wrapU, wrapV;
  uint32_t zEnable;
  uint32_t zVisible;
  uint32_t zWriteEnable;
  uint32_t fogEnable;
  uint32_t alphaTestEnable;
  uint32_t fogTableMode;
  float fogTableStart, fogTableEnd, fogTableDensity;
  float fogTableScale;
  uint32_t colorKeyEnable;
  uint32_t dirtyBits;
  uint32_t fillMode;
  uint32_t shadeMode;
  uint32_t cullMode;
  uint32_t destBlend;
  uint32_t srcBlend;
  uint32_t textureHandle;
  uint32_t textureMapBlend;
  uint32_t textureMag, textureMin;
  uint32_t zFunc;
  uint32_t alphaRef;
  uint32_t alphaFunc;
  uint32_t textureAddressU, textureAddressV;
  uint32_t textureOffsetWord, textureFormatWord, filterWord;
  uint32_t fogColor;
  uint32_t controlWord, alphaTestWord;
  uint32_t blendPassWord;
  uint32_t boundZAddress;
  uint32_t defaultTextureOffset;
  uint32_t defaultTextureFormat;
  uint32_t defaultTextureDma;
  uint32_t textureDma;
  float textureCoordLimit;
  float texelOffset;
  TriangleRoutineFn triangleRoutine;
  uint32_t variantBits;
  uint32_t usesPushBuffer;
  uint8_t* pushBase;
  uint32_t pushChipOffset;
  uint32_t pushHalf;
  uint32_t pushWriteIndex;
};

struct TextureRecord {
  uint32_t texOwnerPid;
  uint32_t texContext;
  void* texSurface;
  DDRAWI_DDRAWSURFACE_LCL* texSurfaceLcl;
  uint32_t width, height;
  uint32_t pitch;
  uint32_t storedWidth, storedHeight, storedPitch;
  uint32_t log2Width;
  uint32_t log2Stored;
  uint32_t log2Smallest;
  uint32_t fullBytes;
  uint32_t storedBytes;
  uint32_t texFlags;
  uint32_t chipFormat;
  uintptr_t cacheHandle;
  uintptr_t memory;
  uint32_t chipOffset;
  uint32_t loadedAddress;
  float coordLimit;
  float texelShift;
};

// Chip objects of the Direct3D side (the shared ones are in driver/common/handles.h).
constexpr uint32_t HandlePushSync = 0x8002110A;
constexpr uint32_t HandleTriangleSys = 0x80021B00;
constexpr uint32_t HandleTriangleVid = 0x80021B03;
constexpr uint32_t HandleTriangleCache = 0x80021B06;
constexpr uint32_t HandleZBuffer = 0x80023F30;

constexpr uint32_t kPushBytes = 0x40000;
constexpr uint32_t kPushHalfBytes = 0x20000;
constexpr uint32_t kPushFullMark = 0x7E70;  // words: 400 stay free behind it

// The module-level copy of the active context's push position.
struct PushCursorRecord {
  uint32_t dmaBase;
  uint32_t halfOffset;
  uint8_t* linearBase;
  uint32_t writeIndex;
  uint32_t bufferOffset;
  uint32_t halfChipAddress;
  uint8_t* halfLinear;
};
extern PushCursorRecord PushCursor;
