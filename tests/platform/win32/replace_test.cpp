// Replacing a file by renaming a flushed one over it, through the data paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/host/files.h"
#include "tests/support/tempdir.h"

namespace {

// Points the file layer's root at a fresh folder, so the game-style paths in the cases resolve
// inside it. The root is process-wide, and TearDown sets it back before the folder goes.
struct Replace : ::testing::Test {
  qxtest::TempDir dir;
  void SetUp() override { fsSetRoot(dir.path()); }
  void TearDown() override { fsSetRoot("."); }
  // Counts regular files at any depth, so a leftover temporary file would raise the number.
  int files() const {
    int n = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(dir.path())) n += e.is_regular_file();
    return n;
  }
};

TEST_F(Replace, ANewFileAndAnOldOneInAnotherCase) {
  // No folder "sub" exists; the ".." cancels it in the path itself.
  ASSERT_TRUE(fsReplaceFile("sub\\..\\New.bin", "abc", 3));
  EXPECT_EQ(dir.read("New.bin"), "abc");
  dir.write("Data/SAVE.DAT", "old contents");
  ASSERT_TRUE(fsReplaceFile("data\\save.dat", "new", 3));
  EXPECT_EQ(dir.read("Data/SAVE.DAT"), "new");
  EXPECT_EQ(files(), 2) << "replaced, not doubled, and no temporary file left";
  // Zero bytes leave an empty file, not a deleted one.
  ASSERT_TRUE(fsReplaceFile("data\\save.dat", "", 0));
  EXPECT_EQ(dir.read("Data/SAVE.DAT"), "");
}

TEST_F(Replace, AFailedStepKeepsTheOldFile) {
  dir.write("keep.dat", "precious");
  std::filesystem::create_directory(dir.file("keep.dat.tmp~"));  // the temporary file cannot be made
  EXPECT_FALSE(fsReplaceFile("keep.dat", "lost", 4));
  EXPECT_EQ(dir.read("keep.dat"), "precious");
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_FALSE(fsReplaceFile("folder", "x", 1));  // a folder stays a folder
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
  // A path that climbs above the root is refused.
  EXPECT_FALSE(fsReplaceFile("..\\outside.dat", "x", 1));
  EXPECT_FALSE(std::filesystem::exists(dir.file("../outside.dat")));
  // Missing parent folders are not created.
  EXPECT_FALSE(fsReplaceFile("missing\\dir\\file.dat", "x", 1));
}

}  // namespace
