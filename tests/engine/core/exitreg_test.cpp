/*
 * Tests the exit-handler registry: how ids are handed out, how slots are filled, withdrawn and
 * run, and how engine start and exit use it. The handlers append their argument to one shared
 * list, so a test reads back both which ones ran and in what order. Registry and list are global,
 * so the fixture resets them before a test starts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/engine.h"
#include "engine/core/mem.h"
#include "engine/startup/startup.h"

namespace {
std::vector<int> g_calls;
void record(int32_t arg) { g_calls.push_back(arg); }
void unregisterSelf(int32_t arg) {
  g_calls.push_back(arg);
  EXPECT_EQ(exitUnregister(arg), 0);  // registry already closed
}

// Each test starts from a closed registry: run it down if an earlier test left it open.
struct ExitRegistryTest : ::testing::Test {
  void SetUp() override {
    // Handlers left by an earlier test run here and write to the list, so the list is cleared
    // afterwards. The init comes last because it changes nothing while the registry is still open.
    exitRunAll();
    g_calls.clear();
    exitRegistryInit();
  }
  int reg(ExitHandlerId id, ExitHandlerFn fn, int32_t arg) {
    // exitRegister takes only the id and finds the rest in this global record, so it is filled
    // before the call. The result is the slot number.
    exitPendingRecord = {"handler", fn, arg};
    return exitRegister(id);
  }
};
}  // namespace

TEST_F(ExitRegistryTest, IdsRunOneTo199ThenMinusOne) {
  for (int i = 1; i <= 199; ++i) ASSERT_EQ(exitNextId(), i);
  EXPECT_EQ(exitNextId(), -1);
  EXPECT_EQ(exitNextId(), -1);
}

TEST_F(ExitRegistryTest, SecondInitChangesNothing) {
  EXPECT_EQ(exitNextId(), 1);
  EXPECT_EQ(exitNextId(), 2);
  reg(2, record, 7);
  EXPECT_EQ(exitRegistryInit(), 1);
  EXPECT_EQ(exitNextId(), 3);  // ids are not handed out afresh
  exitRunAll();
  EXPECT_EQ(g_calls, std::vector<int>{7});  // the slot survived
}

TEST_F(ExitRegistryTest, UnregisterWithdrawsEverySlotOfTheId) {
  EXPECT_EQ(reg(5, record, 1), 0);
  EXPECT_EQ(reg(5, record, 2), 1);
  EXPECT_EQ(reg(6, record, 3), 2);
  EXPECT_EQ(exitUnregister(5), 1);
  EXPECT_EQ(reg(7, record, 4), 0);  // lowest free slot is reused
  exitRunAll();
  EXPECT_EQ(g_calls, (std::vector<int>{4, 3}));
}

TEST_F(ExitRegistryTest, SecondPassRunsAfterFirstWhateverTheSlot) {
  int a = reg(1, record, 10);
  reg(2, record, 20);
  reg(3, record, 30);
  // The handler in slot 0 moves to the second pass; slot order alone would give 10, 20, 30.
  exitSetPriority(a, EXIT_PRIORITY_SECOND);
  exitRunAll();
  EXPECT_EQ(g_calls, (std::vector<int>{20, 30, 10}));
}

TEST_F(ExitRegistryTest, RunAllOnceAndClosed) {
  reg(9, unregisterSelf, 9);
  EXPECT_EQ(exitRunAll(), 1);
  EXPECT_EQ(exitRunAll(), 1);
  EXPECT_EQ(g_calls, std::vector<int>{9});
  // A closed registry answers 0, which an open one also gives for slot 0.
  EXPECT_EQ(reg(9, record, 1), 0);
  EXPECT_EQ(exitUnregister(9), 0);
  EXPECT_EQ(exitNextId(), -1);
}

TEST_F(ExitRegistryTest, FullRegistryRefuses) {
  for (int i = 0; i < EXIT_SLOTS; ++i) ASSERT_EQ(reg(1, record, i), i);
  EXPECT_EQ(reg(1, record, 999), -1);
}

TEST_F(ExitRegistryTest, EngineExitClosesRegistryAndFreesGroups) {
  exitRunAll();
  testing::internal::CaptureStdout();
  engineInit();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("\nQuarn 2 Development System, Compilation 0.91.0\n", 0), 0u) << out;
  EXPECT_TRUE(memGroupExists(0));
  EXPECT_STREQ(memGroupName(0), "DEFAULT");
  reg(exitNextId(), record, 5);
  engineExit();
  EXPECT_EQ(g_calls, std::vector<int>{5});
  EXPECT_FALSE(memGroupExists(0));
  EXPECT_EQ(reg(1, record, 6), 0);
}
