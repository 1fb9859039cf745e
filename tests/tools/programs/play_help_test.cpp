// ./play.sh --help answers at once, before any build: its own forms and the demos, then the
// program's usage from the last build when there is one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/programs/run.h"

namespace {

namespace fs = std::filesystem;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The script and what it reads, in a folder of their own: no build there unless the test makes one.
struct PlayHelp : ::testing::Test {
  // Each test gets a fixture of its own, so the build folder one test makes is not seen by the
  // other.
  qxtest::TempDir tree;
  void SetUp() override {
    const fs::path src = QX_SOURCE_DIR;
    // copy_file keeps the permissions, and the script needs its execute bit to be started as
    // ./play.sh.
    fs::copy_file(src / "play.sh", tree.file("play.sh"));
    fs::create_directories(tree.file("launcher"));
    fs::copy_file(src / "launcher" / "CMakeLists.txt", tree.file("launcher/CMakeLists.txt"));
    for (const auto& e : fs::directory_iterator(src / "tools"))
      if (fs::exists(e.path() / "CMakeLists.txt")) {
        // Each CMakeLists.txt keeps its place under tools/, without the sources beside it.
        // copy_file makes no folders, so they are created first.
        const fs::path to = fs::path(tree.path()) / "tools" / e.path().filename();
        fs::create_directories(to);
        fs::copy_file(e.path() / "CMakeLists.txt", to / "CMakeLists.txt");
      }
  }
  qxtest::Run play(const std::string& args) const {
    qxtest::Run r;
    // popen's pipe carries stdout alone, so stderr goes to a file in the tree that is read back
    // after the run.
    const std::string cmd = "cd '" + tree.path() + "' && ./play.sh " + args + " 2>.stderr";
    FILE* p = popen(cmd.c_str(), "r");
    // When no shell could be started, code keeps its initial -1000, which no expected status
    // equals.
    if (!p) return r;
    char buf[4096];
    // The pipe is read to its end before pclose waits, so long output cannot leave the script
    // blocked on a full pipe.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = tree.read(".stderr");
    return r;
  }
};

TEST_F(PlayHelp, AnswersWithoutABuild) {
  qxtest::Run r = play("--help");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(has(r.out, "usage: ./play.sh [game options...]")) << r.out;
  // The spaces on both sides make this match a whole word, not a piece of a longer name.
  EXPECT_TRUE(has(r.out, " ddhost ")) << r.out;
  EXPECT_TRUE(has(r.out, " menuscene ")) << r.out;
  EXPECT_TRUE(has(r.out, " setuplaunch ")) << r.out;
  EXPECT_TRUE(has(r.out, "docs/programs.md")) << r.out;
  EXPECT_FALSE(fs::exists(tree.file("build"))) << "nothing was built";
}

TEST_F(PlayHelp, ShowsTheLastBuildsUsageAndRefusesAnUnknownDemo) {
  // The scripts echo their arguments, so "game usage --help" in the output shows both which
  // program ran and that --help was passed on to it.
  tree.write("build/bin/skidora", "#!/bin/sh\necho \"game usage $*\"\n");
  tree.write("build/bin/demo-race", "#!/bin/sh\necho \"race usage $*\"\n");
  fs::permissions(tree.file("build/bin/skidora"), fs::perms::owner_all);
  fs::permissions(tree.file("build/bin/demo-race"), fs::perms::owner_all);
  struct Case {
    const char* args;
    int code;
    const char* says;
  } cases[] = {
      {"--help", 0, "game usage --help"},
      {"--demo race --help", 0, "race usage --help"},
      {"--demo nosuch --help", 2, "no such demo: demo-nosuch"},
  };
  for (const Case& c : cases) {
    qxtest::Run r = play(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    // Both streams are searched together because the cases include usages and a refusal, and only
    // the text matters here.
    EXPECT_TRUE(has(r.out + r.err, c.says)) << c.args << "\n" << r.out << r.err;
  }
}

}  // namespace
