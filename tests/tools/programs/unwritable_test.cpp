// A picture or report a demo cannot write is said on the terminal and fails the run (the folder
// named is a file here, which no user can write into).
#include <gtest/gtest.h>

#include <string>

#include "tests/support/demo_tree.h"
#include "tests/tools/programs/run.h"

namespace {

TEST(Unwritable, ADemoSaysWhichFileItCouldNotWriteAndFails) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  data.write("blocker", "a file, not a folder\n");
  struct Case {
    const char* program;
    const char* args;
    const char* file;  // one it writes
  } cases[] = {
      {"demo-race", "--headless --no-raster --frames 60 --out blocker/r", "blocker/r_iris.png"},
      {"demo-ambience", "--headless --no-raster --out blocker/a", "blocker/a_outside.png"},
      {"demo-pack", "--headless --no-raster --frames 60 --out blocker/p", "blocker/p.txt"},
      {"demo-trackview", "--track 0 --every 1000 --out blocker", "blocker/trackview_CANADA_000.png"},
  };
  for (const Case& c : cases) {
    qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", c.program, c.args);
    EXPECT_NE(r.code, 0) << c.program << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(c.program) + ": cannot write " + c.file + "\n"), std::string::npos)
        << c.program << "\n"
        << r.err;
  }
}

}  // namespace
