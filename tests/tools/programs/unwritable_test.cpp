// A picture or report a demo cannot write is said on the terminal and fails the run (the folder
// named is a file here, which no user can write into, or the picture's name is taken by a
// folder); a folder a demo is told to write into is made when it is missing.
#include <gtest/gtest.h>

#include <filesystem>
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
      {"demo-trackview", "--track 0 --every 1000 --out taken", "taken/trackview_CANADA_000.png"},
  };
  std::filesystem::create_directories(data.file("taken/trackview_CANADA_000.png"));
  for (const Case& c : cases) {
    qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", c.program, c.args);
    EXPECT_NE(r.code, 0) << c.program << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(c.program) + ": cannot write " + c.file + "\n"), std::string::npos)
        << c.program << "\n"
        << r.err;
  }
}

// Every demo that writes into a folder it is given makes the folder, with its parents, when it is
// missing; a name that a file takes is said and fails the run.
TEST(Unwritable, ADemoMakesTheFolderItWritesInto) {
  qxtest::TempDir data;
  qxtest::copyDemoTree(data);
  data.write("blocker", "a file, not a folder\n");
  struct Case {
    const char* program;
    const char* args;  // the folder's option last
    const char* file;  // one it writes there
  } cases[] = {
      {"demo-trackview", "--track 0 --every 1000 --out", "trackview_CANADA_000.png"},
      {"demo-trackmap", "--track 0 --size 256 --out", "trackmap_CANADA.png"},
      {"demo-raceload", "--headless --no-raster --out", "raceload.txt"},
      {"demo-raceworld", "--headless --no-raster --race-frames 2 --frames 2 --out", "raceworld_00.png"},
      {"demo-menuscene", "--headless --no-raster --frames 2 --out", "menuscene_00.png"},
      {"demo-menus", "--headless --no-raster --language 0 --out", "menus_0_00.png"},
      {"demo-d3dhost", "--headless --frames 1 --out-dir", "d3dhost_01.png"},
      {"demo-tvpanel", "--headless --out-dir", "tvpanel.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string folder = std::string("made/") + c.program + "/pictures";
    qxtest::Run r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", c.program,
                                  std::string(c.args) + " " + folder);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(data.exists(folder + "/" + c.file)) << r.out << r.err;
    r = qxtest::runIn(data, "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy", c.program,
                      std::string(c.args) + " blocker/pictures");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(std::string(c.program) + ": cannot make the folder blocker/pictures: Not a directory\n"),
              std::string::npos)
        << r.err;
  }
}

}  // namespace
