// The stand-in's clocks: virtual (deterministic) and real.
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/win32.h"
#include "tests/support/guards.h"

namespace {
Win32Config virtualConfig() {
  Win32Config c;
  c.virtualIdleStepUs = 1000;
  c.virtualReadStepUs = 10;
  return c;
}
}  // namespace

TEST(Clock, VirtualClockStepsAtReadsAndEmptyPeeks) {
  win32Configure(virtualConfig());
  EXPECT_EQ(win32Now(), 10u);
  EXPECT_EQ(win32Now(), 20u);
  MSG m;
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0);
  EXPECT_EQ(win32Now(), 1030u);
  win32AdvanceClock(5000);
  Sleep(2);
  EXPECT_EQ(win32Now(), 8040u);
}

TEST(Clock, CounterAndMultimediaTimeAgree) {
  win32Configure(virtualConfig());
  LARGE_INTEGER f, c;
  ASSERT_EQ(QueryPerformanceFrequency(&f), 1);
  EXPECT_EQ(f.QuadPart, 10000000);
  win32AdvanceClock(2500000 - 10);
  ASSERT_EQ(QueryPerformanceCounter(&c), 1);
  EXPECT_EQ(c.QuadPart, 25000000);  // 2.5 s
  EXPECT_EQ(timeGetTime(), 2500u);
}

TEST(Clock, NoPerformanceCounterSwitch) {
  Win32Config cfg = virtualConfig();
  cfg.noPerformanceCounter = true;
  win32Configure(cfg);
  LARGE_INTEGER f{};
  f.QuadPart = 99;
  EXPECT_EQ(QueryPerformanceFrequency(&f), 0);
  EXPECT_EQ(f.QuadPart, 0);
  EXPECT_EQ(QueryPerformanceCounter(&f), 0);
  EXPECT_EQ(QueryPerformanceFrequency(nullptr), 0);
}

TEST(Clock, TimerPeriodsAreCountedAndMustMatch) {
  win32Configure(virtualConfig());
  EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeBeginPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(win32TimerPeriodsRaised(), 2);
  EXPECT_EQ(timeEndPeriod(5), TIMERR_NOCANDO);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOERROR);
  EXPECT_EQ(timeEndPeriod(1), TIMERR_NOCANDO);
  EXPECT_EQ(win32TimerPeriodsRaised(), 0);
}

TEST(Clock, RealClockNeverGoesBackAndIgnoresAdvance) {
  Win32Config cfg;
  cfg.virtualClock = false;
  win32Configure(cfg);
  uint64_t a = win32Now();
  win32AdvanceClock(3600ull * 1000000);
  uint64_t b = win32Now();
  EXPECT_GE(b, a);
  EXPECT_LT(b, 3600ull * 1000000);
  win32Configure(Win32Config{});
}

// On the real clock an empty poll waits out the idle step: a loop that only polls runs one pass
// a step, as on the virtual clock, and does not spin.
TEST(Clock, RealIdleStepSpacesEmptyPeeks) {
  Win32Config cfg;
  cfg.virtualClock = false;
  cfg.realIdleStepUs = 20000;
  win32Configure(cfg);
  MSG m;
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), 0);
  const uint64_t first = win32NowQuiet();
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), 0);
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), 0);
  EXPECT_GE(win32NowQuiet() - first, 40000u);
  win32Configure(Win32Config{});
}

// What arrives during the wait is handed over then, not at the step's end.
TEST(Clock, RealIdleStepHandsOverWhatArrives) {
  Win32Config cfg;
  cfg.virtualClock = false;
  cfg.realIdleStepUs = 60000000;  // a minute
  win32Configure(cfg);
  qxtest::OnExit fresh([] { win32Configure(Win32Config{}); });
  std::string error;
  ASSERT_TRUE(win32LoadScript("30 activate 1\n", &error)) << error;
  MSG m{};
  ASSERT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), 1);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_ACTIVATEAPP));
  EXPECT_LT(win32NowQuiet(), 30000000u);
}

// The virtual clock keeps its own step: a headless run is the same with or without the real one.
TEST(Clock, RealIdleStepLeavesTheVirtualClockAlone) {
  Win32Config cfg = virtualConfig();
  cfg.realIdleStepUs = 20000;
  win32Configure(cfg);
  MSG m;
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0);
  EXPECT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE), 0);
  EXPECT_EQ(win32Now(), 2010u);
  EXPECT_TRUE(win32ClockIsVirtual());
  win32Configure(Win32Config{});
}

// A run that goes over to the real clock goes on from where the virtual clock stood, then follows
// real time: reads and empty polls no longer move it, and it moves by itself.
TEST(Clock, FollowingTheRealClockGoesOnFromTheVirtualTime) {
  win32Configure(virtualConfig());
  win32AdvanceClock(60000000);  // a minute of virtual time
  const uint64_t before = win32NowQuiet();
  win32FollowRealClock();
  EXPECT_FALSE(win32ClockIsVirtual());
  const uint64_t at = win32NowQuiet();
  EXPECT_GE(at, before);
  EXPECT_LT(at, before + 1000000) << "no jump";
  win32AdvanceClock(5000000);
  EXPECT_LT(win32NowQuiet(), before + 1000000) << "the real clock is not moved";
  Sleep(20);
  EXPECT_GE(win32NowQuiet(), at + 20000);
  win32FollowRealClock();  // again: nothing changes
  EXPECT_GE(win32NowQuiet(), at + 20000);
  win32Configure(virtualConfig());
  EXPECT_TRUE(win32ClockIsVirtual()) << "a new configuration starts as it says";
}
