// The stand-in's clocks: virtual (deterministic) and real.
#include <gtest/gtest.h>

#include "platform/win32/win32.h"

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
