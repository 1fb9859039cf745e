// The DirectDraw player from the outside: every depth, without AGP, with a mode change and
// without a counter; options it refuses.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/tempdir.h"

namespace {

// Runs the ddhost program as a child process and judges it from outside, by its exit code, its
// printed text and the PNG it leaves. Each test makes a temporary directory, and run() starts the
// program there through the shell and hands back code and output together. The tests tell three
// exits apart: 0 for success, 2 for a refused command line, 1 for a well-formed one that cannot be
// carried out.
struct Result {
  int code = -1000;
  std::string out;
};

Result run(const qxtest::TempDir& cwd, const std::string& args) {
  // The environment variable wins over the directory built in at compile time, so the tests can be
  // pointed at other binaries.
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string program = std::string(bin ? bin : QX_BIN_DIR_BUILT) + "/ddhost";
  // args stands outside the quotes, so the shell splits it into separate options; stderr joins
  // stdout, so r.out holds error messages too.
  std::string cmd = "cd '" + cwd.path() + "' && SDL_VIDEODRIVER=dummy '" + program + "' " + args + " 2>&1";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // pclose gives a wait status, not an exit code. An end by signal becomes -1, while -1000 remains
  // only if popen failed.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct Case {
  const char* name;
  const char* args;
  // Matched as one unbroken piece of output, so line order counts: in the mode change case the new
  // mode and its refresh rate must stand directly before frame 3.
  const char* expect;
};

TEST(Ddhost, PlaysEveryConfiguration) {
  const Case cases[] = {
      {"8 bits", "--mode 640x480x8", "mode 640x480x8\nrefresh 60 Hz\n"},
      {"16 bits", "--mode 640x480x16", "mode 640x480x16\nrefresh 60 Hz\n"},
      {"32 bits", "--mode 320x240x32", "mode 320x240x32\nrefresh 60 Hz\n"},
      {"no AGP", "--agp-mb 0", "refresh 60 Hz\n"},
      {"mode change", "--mode-change 800x600x32@3", "mode 800x600x32\nrefresh 60 Hz\nframe 3: scan-out matches"},
      {"no counter", "--no-counter", "refresh not measured"},
  };
  for (const Case& c : cases) {
    qxtest::TempDir cwd;
    Result r = run(cwd, std::string("--headless --frames 4 ") + c.args);
    EXPECT_EQ(r.code, 0) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find(c.expect), std::string::npos) << c.name << "\n" << r.out;
    EXPECT_NE(r.out.find("frame 4: scan-out matches the picture"), std::string::npos) << c.name;
    EXPECT_TRUE(cwd.exists("ddhost.png")) << c.name;
  }
}

TEST(Ddhost, TracesDriverCalls) {
  qxtest::TempDir cwd;
  Result r = run(cwd, "--headless --frames 1 --trace --png out.png");
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("DriverInit -> 1"), std::string::npos) << r.out;
  EXPECT_TRUE(cwd.exists("out.png"));
  EXPECT_FALSE(cwd.exists("ddhost.png"));
}

TEST(Ddhost, RefusesBadCommandLines) {
  qxtest::TempDir cwd;
  for (const char* args : {"--bogus", "--mode 640x480x24", "--mode", "--agp-mb x", "--mode-change 640x480x16",
                           "--frames 0"}) {
    Result r = run(cwd, args);
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.out.find("usage: ddhost"), std::string::npos) << args;
  }
  Result help = run(cwd, "--help");
  EXPECT_EQ(help.code, 0);
  for (const char* opt : {"--driver", "--mode", "--vidmem-mb", "--agp-mb", "--mode-change", "--png", "--trace",
                          "--frames", "--no-counter", "--headless"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  // The command line is valid here and only the driver's path leads nowhere, hence 1 and not 2.
  Result missing = run(cwd, "--headless --driver /nonexistent/zephdd.so");
  EXPECT_EQ(missing.code, 1);
}

TEST(Ddhost, AModeThatDoesNotFitIsRefused) {
  qxtest::TempDir cwd;
  // One frame needs 1024 * 768 * 4 = 3145728 bytes, three times the 1 MB given.
  Result r = run(cwd, "--headless --vidmem-mb 1 --mode 1024x768x32");
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("does not fit"), std::string::npos) << r.out;
}

}  // namespace

namespace {

TEST(Ddhost, DrawsEveryScene) {
  for (const char* scene : {"blit", "planar", "overlay", "videoport"})
    for (const char* mode : {"640x480x8", "640x480x16", "640x480x32"}) {
      // A fresh directory for each pair, so a ddhost.png from an earlier run cannot satisfy the
      // check.
      qxtest::TempDir cwd;
      Result r = run(cwd, std::string("--headless --frames 2 --scene ") + scene + " --mode " + mode);
      EXPECT_EQ(r.code, 0) << scene << " " << mode << "\n" << r.out;
      EXPECT_NE(r.out.find(std::string("scene ") + scene + " drawn"), std::string::npos) << r.out;
      EXPECT_TRUE(cwd.exists("ddhost.png")) << scene << " " << mode;
    }
  qxtest::TempDir cwd;
  Result r = run(cwd, "--headless --scene nothing");
  EXPECT_EQ(r.code, 2) << r.out;
}

}  // namespace
