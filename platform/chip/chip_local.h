// Private state shared by the simulator's files.
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/chip/chip_classes.h"

namespace chipsim {

void arenaConfigure(const ChipConfig& cfg);
void install3dClasses();  // triangles, the depth buffer and their links
bool inPlainMemory(uint32_t addr, uint64_t bytes);

// One FIFO entry (or one word of a push run).
struct Entry {
  uint8_t channel;
  uint8_t subchannel;
  uint8_t flags;  // kFromPush, kPushEnd
  uint16_t method;
  uint32_t value;
};
constexpr uint8_t kFromPush = 1;
constexpr uint8_t kPushEnd = 2;

struct Sim {
  ChipConfig cfg;
  ChipChannel channels[kChipChannels];
  // Execution queue of every channel, in store order (a ring).
  std::vector<Entry> ring;
  size_t head = 0, count = 0;
  uint64_t cursorNs = 0;  // the chip has accounted for time up to here
  uint64_t nowNs = 0;     // last clock seen
  bool stalled = false;
  bool refuseNextDma = false;
  uint64_t dmaCeiling = 0;   // contexts larger than this are refused (0 = no ceiling)
  uint8_t dmaCeilingCode = 6;
  uint64_t objectOrder = 0;
  uint64_t linkGen = 1;
  // Registers.
  std::unordered_map<uint32_t, uint32_t> regs;  // last value written per offset
  bool pushArmed = true;       // 0x3204
  uint32_t pushRunning = 0;    // push runs queued and not yet finished
  // Display.
  ChipDisplayMode mode;
  uint32_t refreshHz = 60;
  uint64_t frameNs = 0, lineNs = 0, blankStartInFrame = 0;
  uint64_t epochNs = 0;  // a frame starts here (and every frameNs after)
  uint64_t nextBlankNs = 0;
  uint64_t blanks = 0;
  uint32_t palette[256] = {};
  bool blankArmed = false;  // value 212
  // zephapi.
  bool failOpen = false;
  uint32_t agpValues[3] = {};  // values 44-46 as written
  std::unordered_map<uint32_t, uint32_t> valueOverrides;  // numbered values a test set
  bool videoFieldDone[2] = {};  // video buffers 0 and 1 have a whole field (overlay sets may show)
  // Video capture: the next field boundary (none while no capture runs) and the field in work.
  uint64_t nextFieldNs = UINT64_MAX;
  uint64_t fieldNumber = 0;         // fields begun since chipConfigure
  uint32_t captureChannel = 0, captureHandle = 0;
  int fieldSet = -1, vbiSet = -1;   // sets receiving the field in work
  uint32_t nextSet = 0, nextVbiSet = 0;
  // Deferred plain-memory writes.
  struct Timed {
    uint64_t atNs;
    uint32_t addr;
    uint8_t value;
  };
  std::vector<Timed> timed;
  // Recorder.
  std::vector<ChipStoreRecord> stores;
  uint64_t storeCount = 0;
  std::vector<ChipAccessRecord> accesses;
  std::vector<ChipFault> faults;
  uint64_t pixels = 0;
  uint64_t triangles = 0;     // launched by the 3D class
  uint64_t commandWords = 0;  // methods executed, from the FIFO and from push buffers
};

extern Sim* g_simInstance;
extern ChipArena g_arenaLayout;
Sim& simCreate();
inline Sim& sim() { return g_simInstance ? *g_simInstance : simCreate(); }
void runTo(uint64_t ns);
uint64_t clockForLoad();   // advances the virtual clock by one read step
uint64_t clockForStore();  // reads it without advancing
void recordAccess(ChipAccessKind kind, uint32_t what, uint32_t value);
void displayRetime();      // after a mode or refresh change
void blankBegins();        // the display enters the vertical blank (flips become current)
uint32_t channelIndexOf(uint32_t base);  // kChipChannels when none
void openChannel(uint32_t index);
void closeChannel(uint32_t index);
// The flip-object scan-out source: false when the links do not reach a current set.
// A drawing object's chain, resolved again when a link changed since it was last walked.
void ensureChain(ChipExec& ex, ChipObject& o);
// The image classes (blits, pushed, stretched and scaled images, image to memory, copies).
void installImageClasses();
// The overlay over a scanned-out primary picture (base, pitch, bits per pixel, size).
void composeOverlay(std::vector<uint32_t>* rgb, uint32_t base, uint32_t pitch, uint32_t bpp, uint32_t width,
                    uint32_t height);
// Ends the field in work (its buffers written, their notifiers done) and begins the next.
void captureField();
void installCaptureClasses();
bool scanSource(uint32_t* base, uint32_t* pitch, uint32_t* width, uint32_t* height, uint32_t* bpp,
                bool* paletted);

}  // namespace chipsim
