// Handles of the chip objects the driver creates and binds, by the names the paths use. The
// chip's own numbers (classes, methods, its resource manager's object) are in
// platform/chip/numbers.h.
#pragma once
#include <cstdint>

#include "platform/chip/numbers.h"

namespace zeph {

constexpr uint32_t HandleNameDma = 0x80021000;
constexpr uint32_t HandleYv12BufferDma = 0x80021001;
constexpr uint32_t HandleVidMemReadDma = 0x80021002;
constexpr uint32_t HandleUyvySlotADma = 0x80021003;
constexpr uint32_t HandleUyvySlotBDma = 0x80021004;
constexpr uint32_t HandleYuy2SlotADma = 0x80021005;
constexpr uint32_t HandleYuy2SlotBDma = 0x80021006;
constexpr uint32_t HandleTextureDma = 0x80021009;
constexpr uint32_t HandleTextureCacheDma = 0x8002100A;
constexpr uint32_t HandleSystemBufferDma = 0x8002100B;
constexpr uint32_t HandleVidMemDma = 0x80021010;
constexpr uint32_t HandleNotifierDma = 0x80021015;
constexpr uint32_t HandleVidMemWriteDma = 0x8002101C;
constexpr uint32_t HandleDefaultSub0 = 0x80021030;
constexpr uint32_t HandleClip = 0x80021060;
constexpr uint32_t HandleDefaultSub6 = 0x80021070;
constexpr uint32_t HandleRect = 0x80021100;
constexpr uint32_t HandleSyncRect = 0x80021108;
constexpr uint32_t HandleSurfaceDst = 0x80023F00;
constexpr uint32_t HandlePrimaryFlip = 0x80023F80;
constexpr uint32_t HandleOverlayBuffer = 0x80023F90;
constexpr uint32_t HandleOverlayScaler = 0x80023FA0;
constexpr uint32_t HandleOverlayKey = 0x80023FB0;
constexpr uint32_t HandleColourMap = 0x80023FC0;
constexpr uint32_t HandleDisplay = 0x80023FF0;
// The display driver's own context over the notifier block from slot 6 on; never created here.
constexpr uint32_t HandleDriverNotifierDma = kChipResourceNotifierDma;

// Default objects of subchannels 1 to 6 after every set-up (subchannel 5 depends on the depth).
constexpr uint32_t HandleDefaultSub1 = HandleSurfaceDst;
constexpr uint32_t HandleDefaultSub2 = HandleRect;
constexpr uint32_t HandleDefaultSub3 = 0x80021800;
constexpr uint32_t HandleDefaultSub4 = 0x80021200;
constexpr uint32_t HandleDefaultSub5At8 = 0x80021400;
constexpr uint32_t HandleDefaultSub5 = 0x80021500;

}  // namespace zeph
