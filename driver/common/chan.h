// The driver's view of its three shared things: the device record (through the one device
// pointer), the chip command channel and the notifier block; and the small operations every
// DirectDraw and Direct3D path uses on them. Every store into the channel and every read of a
// notifier status, a free-bytes count or a register goes through the chip's bus accessors.
#pragma once
#include <cstdint>

#include "driver/common/device.h"
#include "driver/common/handles.h"

// The device pointer: stored by DriverInit, the only way any function reaches the record.
extern GlobalDeviceRecord* gDevice;
inline GlobalDeviceRecord& dev() { return *gDevice; }

struct PendingFlipRecord {
  uint32_t surfaceAddress;  // fpVidMem of the surface current when the flip was issued
  uint32_t pending;         // 1 from the flip until a test finds its notifier complete
  uint32_t targetAddress;   // fpVidMem of the flip target
};
extern PendingFlipRecord primaryFlip;  // tied to primaryFlipNotifier
extern PendingFlipRecord overlayFlip;  // tied to overlayFlipNotifier
extern uint32_t scanLineToggle;        // toggled by every scan-line query and primary flip

constexpr uint32_t kSubchannelStride = 0x2000;
constexpr uint32_t kFreeBytesOffset = 0x10;

// Channel store helpers (subchannel 0..7 of the open channel).
void chanBind(int sub, uint32_t handleOrClass);
void chanStore(int sub, uint32_t method, uint32_t value);
uint32_t chanFreeBytes(int sub);  // a fresh read of fifoFreeBytes
// Notifier status byte (byte 15): reads are fresh reads through the bus, writes plain memory.
uint8_t notifierStatus(uint32_t notifier);
void notifierSetStatus(uint32_t notifier, uint8_t status);
inline bool notifierBusy(uint32_t notifier) { return notifierStatus(notifier) == 0xFF; }
void notifierSpin(uint32_t notifier);  // unbounded: while busy
// A word of the register window, read afresh.
uint32_t registerRead(uint32_t offset);

// Reserves `bytes` starting from a known free count `have`: while it is short, reads the free
// bytes again. Returns the count left after the reservation, which the caller stores back into
// fifoFree once it has written exactly that many bytes.
uint32_t WaitForFifoRoom(uint32_t have, uint32_t bytes);

// A path's running FIFO count: starts from fifoFree (or a fresh read), reserves per group and
// stores the remainder back with done().
class FifoRun {
 public:
  FifoRun();
  explicit FifoRun(uint32_t start) : left_(start) {}
  void room(uint32_t bytes) { left_ = WaitForFifoRoom(left_, bytes); }
  uint32_t left() const { return left_; }
  void done() const;

 private:
  uint32_t left_;
};

void DrainNotifiers();
// 0 or DDERR_WASSTILLDRAWING. The address form (anySurface false) tests only flips whose
// current surface is `address` (0 matches any); the any-surface form tests the primary flip
// first and looks at the overlay only when no primary flip is pending.
HRESULT TestPendingFlip(uint32_t address, bool anySurface);
// An empty notified rectangle through HandleSyncRect; needs 24 bytes of room (the caller's).
void SyncEngine();
// True when the chip accepted the memory (status 0 after the notification).
bool LoadDmaContext(uint32_t handle, uint32_t address, uint32_t size);
void ClearDmaContext(uint32_t handle);
