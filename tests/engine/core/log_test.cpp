/*
 * Tests the log: when its file appears, what reaches file and console, and how it recovers from a
 * failed open. Output needs both an opened log and at least one of two global switches, and
 * logPrintf returns 1 or 0 to tell whether the line went out. The fixture closes the log and
 * clears the switches around a test, since they would carry over.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "platform/host/files.h"
#include "tests/support/tempdir.h"

namespace {
struct LogTest : ::testing::Test {
  qxtest::TempDir dir;
  void SetUp() override {
    fsSetRoot(dir.path());
    logClose();
    logToConsole = 0;
    logToFile = 0;
  }
  void TearDown() override {
    logClose();
    logToFile = 0;
    logToConsole = 0;
    fsSetRoot(".");
  }
};
}  // namespace

TEST_F(LogTest, DisabledBeforeOpenAndAfterClose) {
  logToFile = 1;
  EXPECT_EQ(logPrintf("x\n"), 0);
  EXPECT_FALSE(dir.exists("Default.fil"));
  logOpen();
  EXPECT_EQ(logPrintf("a\n"), 1);
  logClose();
  EXPECT_EQ(logPrintf("b\n"), 0);
  EXPECT_EQ(dir.read("Default.fil"), "a\n");
}

TEST_F(LogTest, FileCreatedByFirstLineNotByOpen) {
  logOpen();  // both outputs off, as the game does it
  EXPECT_FALSE(dir.exists("Default.fil"));
  logToFile = 1;
  EXPECT_EQ(logPrintf("Skidora version %.2f initiated\n", 6.53), 1);
  EXPECT_EQ(dir.read("Default.fil"), "Skidora version 6.53 initiated\n");
}

TEST_F(LogTest, LongLinesCutAt199AndFlushedPerLine) {
  logToFile = 1;
  logOpen();
  std::string big(300, 'q');
  logPrintf("%s", big.c_str());
  EXPECT_EQ(dir.read("Default.fil"), std::string(199, 'q'));  // readable before close
}

TEST_F(LogTest, NewOpenReplacesTheFile) {
  logToFile = 1;
  logOpen();
  logPrintf("first run\n");
  logClose();
  logOpen();
  logPrintf("second\n");
  logClose();
  EXPECT_EQ(dir.read("Default.fil"), "second\n");
}

TEST_F(LogTest, ConsoleEcho) {
  logToConsole = 1;
  logOpen();
  testing::internal::CaptureStdout();
  // With just the console switch on, the line is printed and no file is created.
  logPrintf("echo %d\n", 5);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "echo 5\n");
  EXPECT_FALSE(dir.exists("Default.fil"));
}

TEST_F(LogTest, UncreatableFileFailsAndRetries) {
  fsSetRoot(dir.file("missing-folder"));
  logToFile = 1;
  // The failed open still leaves the log enabled. The next line tries to create the file again and
  // is dropped; once the folder exists, the following one succeeds, and the dropped line is not
  // written later.
  EXPECT_EQ(logOpen(), 0);
  EXPECT_EQ(logPrintf("lost\n"), 0);
  std::filesystem::create_directories(dir.file("missing-folder"));
  EXPECT_EQ(logPrintf("kept\n"), 1);
  EXPECT_EQ(dir.read("missing-folder/Default.fil"), "kept\n");
}
