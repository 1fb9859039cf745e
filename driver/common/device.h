// What the driver needs of the platform: the DirectDraw driver-interface records, the display
// driver's device record, the chip's bus accessors and zephapi, and the Win32 services.
#pragma once
#include "platform/chip/chip.h"
#include "platform/chip/zephapi.h"
#include "platform/ddhal/ddhal.h"
#include "platform/display16/device_record.h"
#include "platform/win32/system.h"
#include "platform/win32/win32.h"
