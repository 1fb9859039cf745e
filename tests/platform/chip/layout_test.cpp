// The device record keeps the display driver's field order; records' 32-bit sizes.
#include <gtest/gtest.h>

#include <cstddef>

#include "platform/display16/device_record.h"

TEST(DeviceRecord, FieldOrderFollowsTheDisplayDriver) {
  EXPECT_LT(offsetof(GlobalDeviceRecord, chipInitialized), offsetof(GlobalDeviceRecord, pendingNotifiers));
  EXPECT_LT(offsetof(GlobalDeviceRecord, bitsPerPixel), offsetof(GlobalDeviceRecord, channel));
  EXPECT_LT(offsetof(GlobalDeviceRecord, modeChanged), offsetof(GlobalDeviceRecord, halInfo));
  EXPECT_EQ(sizeof(NotifierBlock), 0x8000u);
}
