// A test program whose cases leave things changed, run by state_check_test.cpp: the check must
// report each as a failure of the case that left it, put it back, and let every later case run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/guards.h"
#include "tests/support/state_check.h"

namespace {

int demoSetting = 0;
const bool watched = (qxtest::watchBytes("demoSetting", &demoSetting, sizeof demoSetting), true);
std::string startFolder = std::filesystem::current_path().string();

TEST(Leaks, AnEnvironmentVariable) { ::setenv("QX_DEMO_LEFT", "1", 1); }

TEST(Leaks, TheWorkingFolder) { ASSERT_EQ(::chdir("/"), 0); }

TEST(Leaks, AWatchedGlobal) { demoSetting = 5; }

// The case's own failure, and then the capture it left running (the next capture would end the
// program).
TEST(Leaks, ACaptureBehindAFailedAssert) {
  testing::internal::CaptureStderr();
  ASSERT_TRUE(false) << "the case's own fault";
  testing::internal::GetCapturedStderr();
}

// Guards give everything back: only the case's own failure is reported.
TEST(Leaks, NothingBehindGuards) {
  qxtest::EnvVar variable("QX_DEMO_LEFT", "2");
  qxtest::WorkingFolder folder("/");
  qxtest::Restore setting(demoSetting, 7);
  qxtest::Captured err(qxtest::Captured::Stderr);
  ASSERT_TRUE(false) << "the guarded case's own fault";
}

TEST(After, EveryStateIsBackAsItWas) {
  EXPECT_EQ(std::getenv("QX_DEMO_LEFT"), nullptr);
  EXPECT_EQ(std::filesystem::current_path().string(), startFolder);
  EXPECT_EQ(demoSetting, 0);
  qxtest::Captured err(qxtest::Captured::Stderr);
  std::fputs("captured again", stderr);
  EXPECT_EQ(err.text(), "captured again");
}

}  // namespace
