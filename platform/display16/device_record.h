// The device record the card's display driver owns and hands to the DirectDraw driver, and the
// block of chip notifiers it sets up. Fields keep the display driver's order and widths: u32 for
// linear (arena) addresses, pointer-sized for host pointers and handles; the reserved words stand
// for the display driver's own bytes between them.
#pragma once
#include <cstdint>

#include "platform/ddhal/ddhal.h"

// A 16-byte notifier shared with the chip; only the status byte is used (0xFF busy, 0 done,
// anything else failed).
struct ChipNotifier {
  uint8_t reserved[15];
  uint8_t status;
};
static_assert(sizeof(ChipNotifier) == 16, "notifier size");

// The display driver's block of notifiers: slots 0-7, then the name buffer / staging halves.
constexpr uint32_t kNotifierBlockBytes = 0x8000;
struct NotifierBlock {
  ChipNotifier slot[8];
  uint8_t names[kNotifierBlockBytes - 8 * sizeof(ChipNotifier)];
};
static_assert(sizeof(NotifierBlock) == kNotifierBlockBytes, "notifier block size");

struct GlobalDeviceRecord {
  void* pDevice;
  uint32_t reserved4[2];
  uint32_t chipInitialized;
  uint16_t pendingNotifiers;
  uint16_t d3dStateLost;
  uint16_t visibleLocked;
  uint16_t objectsDisturbed;
  uint16_t yuvSlotFlags;
  uint16_t overlayBufferIndex;
  uint32_t reserved28[3];
  uint32_t clipHeight;
  uint32_t vidMemBase;
  uint32_t heapStart;
  uint32_t vidMemEnd;
  uint32_t agpLinearBase;
  uint32_t agpDeviceBase;
  uint16_t overlaySrcX;
  uint16_t overlaySrcY;
  uint32_t reserved68;
  uint32_t displayWidth;
  uint32_t displayHeight;
  uint16_t reserved80;
  uint16_t bitsPerPixel;
  uint32_t reserved84[264];
  uint32_t channel;
  uint32_t videoPortChannel;
  uint32_t notifierBlock;
  uint32_t notifierSlot6;
  uint32_t primaryFlipNotifier;
  uint32_t overlayFlipNotifier;
  uint32_t notifierSlot3;
  uint32_t syncNotifier;
  uint32_t bltNotifier;
  uint32_t reserved1176;
  uint32_t bltNotifySurface;
  uint32_t pushNotifier;
  uint32_t nameBuffer;
  uint32_t uyvySlotA;
  uint32_t uyvySlotB;
  uint32_t yuy2SlotA;
  uint32_t yuy2SlotB;
  uint32_t yv12Buffer;
  uint32_t yv12TargetA;
  uint32_t yv12TargetB;
  void* yv12BufferHandle;        // global-memory handle
  uint32_t driverNotifier;
  uint32_t videoPortFree;
  uint32_t cachedTextureMemory;
  uint32_t scanoutAddress;
  uint32_t subchannel7Object;
  uint32_t renderTarget;
  uint32_t registerWindow;
  DDRAWI_DDRAWSURFACE_LCL* overlayOwner;
  uint32_t reserved1256;
  uint32_t fogTableEnable;
  uint32_t colourMask;
  uint16_t dmaSelector;
  uint16_t fifoFree;
  uint8_t chipResetBusy;
  uint8_t resetBitsPerPixel;
  uint8_t yuvConversionBusy;
  uint8_t renderTargetDrawn;
  uint32_t fourCcCodes[7];
  uint32_t reserved1304[3];
  uint32_t cachedContextId;
  void* cachedContext;
  uint32_t cachedTextureId;
  void* cachedTexture;
  uint32_t contextCount;
  uint32_t boundZBuffer;
  void* systemBufferHandle;      // global-memory handle
  uint32_t systemBuffer;
  uint32_t textureCount;
  uint32_t textureBudget;
  uint32_t freeMemoryEstimate;
  uint32_t d3dClearEnable;
  uint32_t textureCacheEnable;
  uint32_t mipmapSizeMax;
  uint32_t mipmapLevels;
  uint32_t userMipmaps;
  uint32_t zohMode;
  uint32_t texHeap;
  uint32_t texture565;
  uint32_t videoTexture;
  uint32_t minVideoTexSize;
  uint32_t drawPrim;
  uint32_t spreadX;
  uint32_t spreadY;
  uint32_t sizeAdj;
  uint32_t turboAdj;
  uint32_t dmaMinPushCount;
  uint32_t dmaPushEnable;
  uint32_t modeChanged;
  uint32_t reserved1432;
  uint32_t halActive;
  uint32_t reserved1440[2];
  DDHALINFO halInfo;
  DDHAL_DDCALLBACKS ddCallbacks;
  DDHAL_DDSURFACECALLBACKS surfaceCallbacks;
  DDHAL_DDPALETTECALLBACKS paletteCallbacks;
};
