/*
 * Carries the driver's traffic with the chip: stores into subchannels, fresh reads of free bytes
 * and registers, and polls of notifier status bytes. Room is reserved before storing; FifoRun
 * takes the count from the device record, and done() writes it back for the next path. A notified
 * operation marks the status byte busy, sends the notify method and then spins until the status
 * changes.
 */
#include "driver/common/chan.h"

GlobalDeviceRecord* gDevice = nullptr;
PendingFlipRecord primaryFlip{};
PendingFlipRecord overlayFlip{};
uint32_t scanLineToggle = 0;

namespace {
uint32_t subBase(int sub) { return dev().channel + static_cast<uint32_t>(sub) * kSubchannelStride; }
}  // namespace

void chanBind(int sub, uint32_t handleOrClass) { chipStore32(subBase(sub), handleOrClass); }

void chanStore(int sub, uint32_t method, uint32_t value) { chipStore32(subBase(sub) + method, value); }

uint32_t chanFreeBytes(int sub) { return chipLoad16(subBase(sub) + kFreeBytesOffset); }

// A notifier pointer is 0 until the first chip set-up; it then reads as complete.
uint8_t notifierStatus(uint32_t notifier) { return notifier == 0 ? 0 : chipLoad8(notifier + 15); }

void notifierSetStatus(uint32_t notifier, uint8_t status) {
  if (notifier == 0) return;
  if (auto* p = static_cast<volatile uint8_t*>(chipPtr(notifier + 15, 1))) *p = status;
}

void notifierSpin(uint32_t notifier) {
  while (notifierBusy(notifier)) {
  }
}

uint32_t registerRead(uint32_t offset) { return chipLoad32(dev().registerWindow + offset); }

uint32_t WaitForFifoRoom(uint32_t have, uint32_t bytes) {
  while (have < bytes) have = chanFreeBytes(0);
  // With 10 bytes known free and 24 wanted, it rereads until, say, 40 are free and returns 16.
  return have - bytes;
}

FifoRun::FifoRun() : left_(dev().fifoFree) {}

void FifoRun::done() const { dev().fifoFree = static_cast<uint16_t>(left_); }

void DrainNotifiers() {
  GlobalDeviceRecord& d = dev();
  if (d.pendingNotifiers == 0) return;
  if (d.pendingNotifiers & 2) notifierSpin(d.pushNotifier);
  if (d.pendingNotifiers & 1) notifierSpin(d.driverNotifier);
  d.pendingNotifiers = 0;
}

HRESULT TestPendingFlip(uint32_t address, bool anySurface) {
  GlobalDeviceRecord& d = dev();
  // One call retires at most one flip: a finished primary flip returns before the overlay is
  // looked at.
  if (primaryFlip.pending &&
      (anySurface || address == 0 || address == primaryFlip.surfaceAddress)) {
    if (notifierStatus(d.primaryFlipNotifier) != 0) return DDERR_WASSTILLDRAWING;
    d.scanoutAddress = primaryFlip.targetAddress;
    primaryFlip.pending = 0;
    return 0;
  }
  if (overlayFlip.pending &&
      (anySurface || address == 0 || address == overlayFlip.surfaceAddress)) {
    if (notifierStatus(d.overlayFlipNotifier) != 0) return DDERR_WASSTILLDRAWING;
    overlayFlip.pending = 0;
    return 0;
  }
  return 0;
}

void SyncEngine() {
  GlobalDeviceRecord& d = dev();
  // An earlier operation may still own this notifier; its late completion would otherwise
  // overwrite the busy mark and end the final spin too soon.
  notifierSpin(d.syncNotifier);
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanBind(2, zeph::HandleSyncRect);
  chanStore(2, 0x3FC, 0);
  chanStore(2, 0x400, 0);
  chanStore(2, kChipMethodNotify, 0);
  chanStore(2, 0x404, 0);
  chanBind(2, zeph::HandleRect);
  notifierSpin(d.syncNotifier);
}

bool LoadDmaContext(uint32_t handle, uint32_t address, uint32_t size) {
  GlobalDeviceRecord& d = dev();
  FifoRun f;
  f.room(20);
  notifierSetStatus(d.syncNotifier, 0xFF);
  chanBind(7, handle);
  chanStore(7, 0x300, address);
  chanStore(7, 0x304, ZephapiDmaSelector());
  chanStore(7, kChipMethodNotify, 0);
  // The limit is the last byte's offset, so size 32 stores 31; a size of 0 would wrap to
  // 0xFFFFFFFF.
  chanStore(7, 0x308, size - 1);
  f.done();
  notifierSpin(d.syncNotifier);
  return notifierStatus(d.syncNotifier) == 0;
}

void ClearDmaContext(uint32_t handle) {
  FifoRun f;
  f.room(16);
  chanBind(7, handle);
  chanStore(7, 0x300, 0);
  chanStore(7, 0x304, 0);
  chanStore(7, 0x308, 0);
  f.done();
}
