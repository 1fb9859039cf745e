// The chip's own numbers: its object classes, the channel words and methods the simulator gives a
// meaning to, and the object its resource manager puts in every channel. The simulator, the
// driver and the tests name them from here; the handles of the objects a driver creates are the
// driver's.
#pragma once
#include <cstdint>

// ---- Object classes ----
// A class number bound into a subchannel creates, deletes and names objects of the class.
enum ChipClass : uint32_t {
  kChipClassDmaRead = 2,          // DMA context the chip reads through
  kChipClassDmaWrite = 3,         // DMA context the chip writes through (notifiers among them)
  kChipClassVideoConnector = 10,  // link of the display pipeline
  kChipClassDisplay = 11,         // the display ("CON:"): takes its picture in method 0x200
  kChipClassColourMap = 13,       // the 8-bit modes' palette ("COLORMAP0")
  kChipClassConnector = 14,       // link of a drawing pipeline
  kChipClassChainMiddle = 16,     // drawing-chain stage with a clip
  kChipClassIdle = 18,            // created at set-up, no behaviour
  kChipClassChainHead = 19,       // drawing-chain stage with a raster operation and a pattern
  kChipClassChainTail = 21,       // drawing-chain stage with a colour key
  kChipClassColourKey = 23,
  kChipClassPattern = 24,
  kChipClassClip = 25,
  kChipClassSolidRect = 30,
  kChipClassBlit = 31,            // screen to screen
  kChipClassImageFromCpu = 33,
  kChipClassImageToMemory = 37,
  kChipClassRopLink = 51,         // the raster operation's output link
  kChipClassStretchedImage = 54,  // from the processor
  kChipClassScaledImage = 55,     // from memory
  kChipClassSpareScaled = 56,     // scaled images over the spare contexts, no behaviour
  kChipClassMemoryCopy = 57,      // memory to memory (planar YUV conversion)
  kChipClassDmaReadWrite = 61,    // DMA context read and written (video memory)
  kChipClassSurface = 62,
  kChipClassFlip = 63,            // buffer sets that become current at the blank
  kChipClassOverlayScaler = 64,
  kChipClassOverlayWindow = 65,   // the overlay's place and key over the primary picture
  kChipClassCapture = 66,         // video-port capture into buffer sets
  kChipClassRop = 67,             // raster operation
  kChipClassDepth = 69,           // the 3D engine's depth buffer
  kChipClassTriangleLink = 70,
  kChipClassTriangle = 72,        // the 3D engine
  kChipClassVideoSource = 74,     // the video port's signal ("Ntsc")
  kChipClassRect = 75,            // rectangle fill
};
inline constexpr bool chipIsDmaClass(uint32_t cls) {
  return cls == kChipClassDmaRead || cls == kChipClassDmaWrite || cls == kChipClassDmaReadWrite;
}

// ---- Subchannel words ----
constexpr uint32_t kChipObjectWord = 0x000;     // store: bind a handle or a class number
constexpr uint32_t kChipFreeBytesWord = 0x010;  // load (16 bits): free bytes in the command FIFO
// The channel's context words (at these offsets from the channel's base): the DMA context push
// runs are fetched through (the register kChipRegPushAddress reads its base) and their notifier
// context.
constexpr uint32_t kChipChannelPushDmaWord = 0x4038;
constexpr uint32_t kChipChannelPushNotifierWord = 0x403C;

// ---- Methods ----
// Every object.
constexpr uint32_t kChipMethodNotifyContext = 0x100;  // the DMA context notifications go to
constexpr uint32_t kChipMethodNotify = 0x104;         // 0: the object's next store notifies
constexpr uint32_t kChipMethodOutput = 0x200;         // the link the object feeds
constexpr uint32_t kChipMethodFirstInput = 0x204;     // links it takes, up to 0x2FC
constexpr uint32_t kChipMethodLinkEnd = 0x300;
// A bound class number: create and delete by handle; the three name words before a create make
// it a creation by name.
constexpr uint32_t kChipMethodCreate = 0x300;
constexpr uint32_t kChipMethodDelete = 0x304;
constexpr uint32_t kChipMethodNameContext = 0x308;
constexpr uint32_t kChipMethodNameOffset = 0x30C;
constexpr uint32_t kChipMethodNameLength = 0x310;
// DMA contexts: the limit's store loads the context (base, selector and limit all 0 empty it).
constexpr uint32_t kChipMethodDmaBase = 0x300;
constexpr uint32_t kChipMethodDmaSelector = 0x304;
constexpr uint32_t kChipMethodDmaLimit = 0x308;
// Surfaces (and the depth buffer): format, the DMA context, pitch, offset in the context.
constexpr uint32_t kChipMethodSurfaceFormat = 0x300;
constexpr uint32_t kChipMethodSurfaceContext = 0x304;
constexpr uint32_t kChipMethodSurfacePitch = 0x308;
constexpr uint32_t kChipMethodSurfaceOffset = 0x30C;
// Triangles: the texture's DMA context, six state words, 128 vertex rows of eight words.
constexpr uint32_t kChipMethodTextureContext = 0x300;
constexpr uint32_t kChipMethodTextureOffset = 0x304;
constexpr uint32_t kChipMethodTextureFormat = 0x308;
constexpr uint32_t kChipMethodFilter = 0x30C;
constexpr uint32_t kChipMethodFogColour = 0x310;
constexpr uint32_t kChipMethodControl = 0x314;
constexpr uint32_t kChipMethodAlphaTest = 0x318;
constexpr uint32_t kChipMethodVertexRows = 0x1000;
constexpr uint32_t kChipVertexRowBytes = 32;
// The triangle's links: its output (to the chain that ends at its target) and, in its third
// input, the depth buffer's output.
constexpr uint32_t kChipMethodTriangleDepthLink = 0x208;

// ---- The resource manager's object ----
// A write-DMA context over the display driver's notifiers, in every channel it opens.
constexpr uint32_t kChipResourceNotifierDma = 0xFFD;
