/*
 * Tests the file calls against a temporary directory set as the file system root: loading into
 * engine memory, partial reads, saving, deleting and name matching. Loads take their block from
 * memory group 0 and report failure through the global engineLastError, while the other calls
 * return their error code directly. The fixture therefore sets up root, memory and error before a
 * test, and tears down memory and root after it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/file.h"
#include "engine/core/mem.h"
#include "platform/host/files.h"
#include "tests/support/tempdir.h"

namespace {
struct FileTest : ::testing::Test {
  qxtest::TempDir dir;
  void SetUp() override {
    fsSetRoot(dir.path());
    memFreeAll();
    memInit();
    // A successful load leaves the old error in place, so it has to be cleared by hand between
    // tests.
    engineLastError = 0;
  }
  void TearDown() override {
    memFreeAll();
    // The root is global and must not go on pointing at this test's directory.
    fsSetRoot(".");
  }
};
}  // namespace

TEST_F(FileTest, LoadErrorsAndTheirStickiness) {
  dir.write("empty.bin", "");
  EXPECT_EQ(fileLoad("missing.bin"), nullptr);
  EXPECT_EQ(engineLastError, 2030u);
  EXPECT_EQ(fileLoad("empty.bin"), nullptr);
  EXPECT_EQ(engineLastError, 2040u);
  dir.write("ok.bin", "x");
  EXPECT_NE(fileLoad("ok.bin"), nullptr);
  EXPECT_EQ(engineLastError, 2040u);  // never reset on success
  std::filesystem::create_directories(dir.file("folder"));
  EXPECT_EQ(fileLoad("folder"), nullptr);
  EXPECT_EQ(engineLastError, 2030u);
}

TEST_F(FileTest, LoadGivesExactBlockInDefaultGroup) {
  std::string bytes(1431, '\0');
  // The product wraps at 256: byte 37 is 259 - 256 = 3. As 7 is odd, the pattern passes through
  // all 256 byte values, zero and line ends included, so text translation or stopping at a zero
  // would show.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  dir.write("skd_win.mvl", bytes);
  void* p = fileLoad("skd_win.mvl");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(memBlockSize(0, p), 1431u);
  EXPECT_EQ(std::memcmp(p, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(memFree(0, p), 1);
}

TEST_F(FileTest, LoadWithoutMemoryFails) {
  dir.write("a.bin", "abc");
  memFreeAll();  // no group 0
  EXPECT_EQ(fileLoad("a.bin"), nullptr);
  EXPECT_EQ(engineLastError, 2050u);
}

TEST_F(FileTest, PathsMapBackslashesAndCase) {
  dir.write("LEVELS/Track1/Ground.SRF", "srf");
  EXPECT_EQ(fileExists("levels\\TRACK1\\ground.srf"), 1);
  EXPECT_EQ(fileExists("levels\\\\track1//GROUND.srf"), 1);
  EXPECT_EQ(fileSize("Levels\\track1\\ground.srf"), 3u);
}

TEST_F(FileTest, ReadAtBoundsAndErrors) {
  dir.write("d.bin", "0123456789");
  char buf[8] = {};
  EXPECT_EQ(fileReadAt("d.bin", buf, 4, 3), 1);
  EXPECT_EQ(std::string(buf, 4), "3456");
  struct Case { uint32_t count; int32_t offset; int result; };
  // The file has 10 bytes. Four bytes from offset 7 would end at 11 and are refused, as is one
  // byte from offset 10; zero bytes at offset 10 still succeed.
  for (const Case& c : {Case{4, 7, 2010}, Case{1, 10, 2010}, Case{1, -1, 2010}, Case{0, 10, 1}})
    EXPECT_EQ(fileReadAt("d.bin", buf, c.count, c.offset), c.result) << c.count << "@" << c.offset;
  EXPECT_EQ(fileReadAt("nope.bin", buf, 1, 0), 2000);
}

TEST_F(FileTest, SaveTruncatesAndReportsOpenFailure) {
  dir.write("s.bin", "a much longer old content");
  EXPECT_EQ(fileSave("S.BIN", "new", 3), 1);  // an existing name is matched without case
  EXPECT_EQ(dir.read("s.bin"), "new");
  EXPECT_EQ(fileSave("no\\such\\dir\\x.bin", "x", 1), 2000);
  // A device that takes nothing: the short write shows when the bytes are flushed.
  if (std::filesystem::exists("/dev/full")) {
    std::filesystem::create_symlink("/dev/full", dir.file("full"));
    EXPECT_EQ(fileSave("FULL", "x", 1), 2020);
  }
}

TEST_F(FileTest, ExistsSizeDeleteOnDirectoriesAndMissing) {
  std::filesystem::create_directories(dir.file("GHOSTS"));
  EXPECT_EQ(fileExists("GHOSTS"), 2031);
  // A missing file gives the same code as a directory, so 2031 means "no plain file here".
  EXPECT_EQ(fileExists("GHOSTS\\T1.GST"), 2031);
  EXPECT_EQ(fileSize("GHOSTS"), 0u);
  EXPECT_EQ(fileSize("missing"), 0u);
  EXPECT_EQ(fileDelete("GHOSTS\\T1.GST"), 2060);
  EXPECT_EQ(fileDelete("GHOSTS"), 2060);
  dir.write("GHOSTS/T1.GST", "g");
  EXPECT_EQ(fileDelete("ghosts\\t1.gst"), 1);
  EXPECT_FALSE(dir.exists("GHOSTS/T1.GST"));
}

TEST_F(FileTest, StreamLengthKeepsPosition) {
  dir.write("l.bin", "12345");
  FILE* f = fsOpen("l.bin", "rb");
  ASSERT_NE(f, nullptr);
  // Measuring may move the stream, so the test starts from position 2 and expects it back there.
  std::fseek(f, 2, SEEK_SET);
  EXPECT_EQ(fileStreamLength(f), 5u);
  EXPECT_EQ(std::ftell(f), 2);
  std::fclose(f);
}
