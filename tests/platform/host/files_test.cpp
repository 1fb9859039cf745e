// The file-system stand-in: data paths map below the root, in any letter case, and never leave it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/files.h"
#include "tests/support/tempdir.h"

namespace {
// The root is a subfolder of the temporary folder, so a path that escapes lands on a real
// "hostname" and a refusal can't be mistaken for a missing file.
struct Files : ::testing::Test {
  qxtest::TempDir outside;  // the root's parent: what an escaping path would reach
  std::string root;
  void SetUp() override {
    outside.write("hostname", "outside");
    outside.write("data/SOUND/Bank0/0/x.wav", "in");
    outside.write("data/keep.txt", "in");
    root = outside.file("data");
    fsSetRoot(root);
  }
  // The root is global state and would otherwise carry over into the next test.
  void TearDown() override { fsSetRoot("."); }
};

// The mapped path takes its letter case from the disk, not from the request. In the second case
// two folders down and two ".." up end at the root, where KEEP.TXT finds keep.txt.
TEST_F(Files, DotsResolveInsideTheRoot) {
  struct Case {
    const char* path;
    const char* host;  // below the root
  } cases[] = {
      {"sound\\bank0\\.\\0\\X.WAV", "/SOUND/Bank0/0/x.wav"},
      {"sound\\bank0\\..\\..\\KEEP.TXT", "/keep.txt"},
      {"sound\\..\\sound\\BANK0", "/SOUND/Bank0"},
      {"\\keep.txt", "/keep.txt"},  // the drive's root is the data root
      {"/SOUND//bank0/", "/SOUND/Bank0"},
      {".", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(fsMapPath(c.path), root + c.host) << c.path;
}

TEST_F(Files, PathsAboveTheRootAreRefused) {
  for (const char* p : {"..\\hostname", "..\\..\\..\\etc\\hostname", "sound\\..\\..\\hostname",
                        "/../hostname", "sound/bank0/0/../../../../hostname", ".."}) {
    // An empty result means refusal; the root itself maps to the root's own path, as "." does
    // above.
    EXPECT_EQ(fsMapPath(p), "") << p;
    EXPECT_EQ(fsOpen(p, "rb"), nullptr) << p;
    EXPECT_FALSE(fsIsFile(p)) << p;
    EXPECT_FALSE(fsIsDirectory(p)) << p;
    EXPECT_FALSE(fsRemove(p)) << p;
    EXPECT_FALSE(fsMakeDir(p)) << p;
    std::vector<FsDirEntry> entries;
    EXPECT_FALSE(fsListDir(p, &entries)) << p;
  }
  // The loop also tried to remove and create these paths, so the neighbour must have survived.
  EXPECT_TRUE(outside.exists("hostname"));
  EXPECT_FALSE(outside.exists("../hostname"));
}

TEST_F(Files, HostPathsMayNameAnyFolder) {
  EXPECT_EQ(fsMapHostPath("../HOSTNAME"), root + "/../hostname");
  EXPECT_EQ(fsMapHostPath((outside.path() + "/DATA/Sound").c_str()), root + "/SOUND");
}

TEST_F(Files, ListingLeavesOutNamesThatReadAsSeveralComponents) {
  // On a host where a backslash is an ordinary character this is one file, but read as a data path
  // it climbs three levels from "0" to 1.wav in the root.
  outside.write("data/SOUND/Bank0/0\\..\\..\\..\\1.wav", "");
  outside.write("data/SOUND/Bank0/2.wav", "");
  std::vector<FsDirEntry> entries;
  ASSERT_TRUE(fsListDir("sound\\bank0", &entries));
  std::vector<std::string> names;
  for (const FsDirEntry& e : entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "2.wav"}));
}
}  // namespace
