// The simulator's insides as the class handlers see them: objects, channels, links and DMA
// contexts. A class handler runs a method of its class when the chip executes it; the built-in
// classes (DMA contexts, surfaces, flip objects, rectangles) are handlers like any other, and the
// blit, overlay and triangle classes register theirs in the same table.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/chip/chip.h"
#include "platform/chip/numbers.h"

namespace chipsim {

struct ChipObject;

// The resolved drawing chain of a drawing object (rebuilt when any link changes).
struct DrawChain {
  uint64_t generation = 0;  // 0 = not resolved
  bool ok = false;
  ChipObject* rop = nullptr;      // the raster operation through the head's link, null = plain copy
  ChipObject* pattern = nullptr;  // the head's pattern link
  ChipObject* clip = nullptr;     // through a middle
  ChipObject* key = nullptr;      // through a tail
  ChipObject* surface = nullptr;  // the target surface
  ChipObject* context = nullptr;  // the surface's DMA context when the chain was resolved
};

struct ChipObject {
  uint32_t handle = 0;
  uint32_t cls = 0;
  uint32_t channel = 0;        // index
  uint64_t order = 0;          // creation sequence
  bool classBinding = false;   // a class number bound in a subchannel, not a created object
  bool notifyArmed = false;    // 0x104 = 0 seen: the next store notifies
  std::array<uint32_t, 0x800> words{};  // last value of each method (method / 4)
  // DMA contexts.
  bool dmaValid = false;
  uint32_t dmaBase = 0;
  uint32_t dmaLimit = 0;       // size - 1
  // Flip objects: committed sets wait for the blank; current is what scans out.
  uint32_t pendingSets = 0;    // bit s: set s committed, not yet current
  int currentSet = -1;
  std::array<uint32_t, 5> current{};
  DrawChain chain;

  uint32_t word(uint32_t method) const { return words[(method >> 2) & 0x7FF]; }
};

struct ChipChannel {
  bool open = false;
  uint32_t base = 0;
  std::unordered_map<uint32_t, std::unique_ptr<ChipObject>> objects;
  std::array<ChipObject*, 8> bound{};           // as executed
  std::array<ChipObject, 8> classObject{};      // class bound in a subchannel
  std::array<uint32_t, 8> storedBinding{};      // as stored (what the recorder shows)
  uint32_t fifoCount = 0;                       // FIFO entries waiting
  std::array<uint32_t, 2> dmaWords{};           // the push context words (numbers.h)
  // The 3D engine's sixteen vertex slots (eight words each), shared by its triangle objects.
  std::array<std::array<uint32_t, 8>, 16> vertexSlots{};
};

// What a handler may use while it runs.
struct ChipExec {
  uint32_t channel;     // index
  uint32_t subchannel;
  bool fromPush;
  bool failed = false;  // set by the handler: the notification reports failure
  uint8_t errorCode = 0;  // with failed: the notifier's error byte (byte 14)
};

using ChipClassHandler = void (*)(ChipExec& ex, ChipObject& obj, uint32_t method, uint32_t value);
// One handler per class number (0..255); a later registration replaces an earlier one.
void setClassHandler(uint32_t cls, ChipClassHandler handler);
bool knownClass(uint32_t cls);

ChipChannel* channelAt(uint32_t index);
ChipObject* findObject(uint32_t channel, uint32_t handle);
// The object whose output (method 0x200) is the connector, null when none.
ChipObject* producerOf(uint32_t channel, uint32_t connector);
// Objects that take the connector in one of their input words (0x204..0x2FC), with the method.
struct LinkUse {
  ChipObject* obj;
  uint32_t method;
};
const std::vector<LinkUse>& consumersOf(uint32_t channel, uint32_t connector);
uint64_t linkGeneration();
void fault(ChipFaultKind kind, const ChipExec* ex, uint32_t handle, uint32_t method,
           uint32_t value, const std::string& text);
// A DMA context's bytes [offset, offset + bytes): the host pointer, null (and a fault) when the
// context is missing, empty or too short.
uint8_t* contextSpan(const ChipExec& ex, uint32_t ctxHandle, uint32_t offset, uint64_t bytes);
// Bytes per pixel of a surface or flip format word, 0 when unknown.
uint32_t formatBytes(uint32_t format);
void addPixels(uint64_t n);  // engine time for pixels written

}  // namespace chipsim
