// The zephdd module as DirectDraw's loader sees it: two exports, imports that resolve in the
// host process, and a driver that boots through them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/chip/chip.h"
#include "platform/display16/display16.h"
#include "platform/win32/win32.h"

namespace {

// The module is looked up in the lib directory next to the built binaries, so it has to be built
// and in place before these tests run.
std::string modulePath() { return std::string(QX_BIN_DIR_BUILT) + "/../lib/zephdd.so"; }

TEST(Module, ExportsOnlyItsTwoEntries) {
  void* m = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr) << dlerror();
  EXPECT_NE(dlsym(m, "DriverInit"), nullptr);
  EXPECT_NE(dlsym(m, "HalDllMain"), nullptr);
  // dlsym compares exact symbol names, so HalLock is tried both plain and in its mangled C++ form.
  // Either one would reveal an internal function that had become visible.
  for (const char* hidden : {"HalLock", "FillHalInfo", "gDevice", "_Z7HalLockP14DDHAL_LOCKDATA",
                             "_Z16SetupChipObjectsv", "_Z15TestPendingFlipjb"})
    EXPECT_EQ(dlsym(m, hidden), nullptr) << hidden;
  dlclose(m);
}

TEST(Module, BootsOnTheHostsChip) {
  // Clock, chip and display driver are set up in the host first, because the module's imports
  // resolve to these same instances and DriverInit needs the record's address.
  win32Configure({});
  chipConfigure({});
  GlobalDeviceRecord* rec = display16Open({});
  ASSERT_NE(rec, nullptr);
  void* m = dlopen(modulePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(m, nullptr) << dlerror();
  auto dllMain = reinterpret_cast<int (*)(void*, uint32_t, void*)>(dlsym(m, "HalDllMain"));
  auto init = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(m, "DriverInit"));
  ASSERT_TRUE(dllMain && init);
  EXPECT_EQ(dllMain(m, 1, nullptr), 1);
  EXPECT_EQ(init(display16RecordAddress()), 1u);
  EXPECT_TRUE(chipChannelOpen(rec->channel)) << "the module opened this process's chip";
  EXPECT_EQ(display16EscapeCount(), 1);
  // Reason 0 is the detach call that pairs with the attach above, made while the code is still
  // loaded.
  EXPECT_EQ(dllMain(m, 0, nullptr), 1);
  dlclose(m);
}

}  // namespace
