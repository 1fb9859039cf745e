// Every program refuses an option it does not take, with its usage and status 2, and --help
// lists exactly the options it takes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/programs/run.h"

namespace {

// The options a usage text lists: the first word of each line that starts "  --".
std::vector<std::string> listed(const std::string& usage) {
  std::vector<std::string> names;
  std::istringstream in(usage);
  for (std::string line; std::getline(in, line);) {
    // Searching from position 0 backwards can match only at the start of the line, so this is a
    // prefix test. The "usage:" line and lines with a deeper indent are skipped.
    if (line.rfind("  --", 0) != 0) continue;
    std::string word = line.substr(4);
    // The name ends at the first space: "  --frames N" gives "frames". With no space after it,
    // find returns npos and substr keeps the whole word.
    names.push_back(word.substr(0, word.find(' ')));
  }
  return names;
}

// The options several programs share, in the order their usage lists them. It must stay above
// kPrograms, whose initialiser copies it: globals in one file are initialised from top to bottom.
const std::vector<std::string> kGlide = {"glide-texmem-kb", "glide-board", "glide-fbi-rev", "no-raster"};

// The first list is taken by value, so a copy grows and the caller's list stays as it was. The
// result holds a, then b, with duplicates kept; that order counts when it is compared with a
// usage.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Option names are held without their leading dashes, the form listed() returns.
struct Program {
  const char* name;
  std::vector<std::string> options;  // after --help, in the order listed
};

// An option added to a program's usage, removed from it or moved within it needs the same change
// in its row. An empty list means that --help is the only option listed.
const Program kPrograms[] = {
    {"skidora",
     join(join({"data", "headless", "frames", "script", "real-clock", "no-perf-counter", "scale", "mode", "track",
                "car", "race-trace", "controls", "gearbox", "auto-accel", "finish-at", "ghost", "obstacles", "reuse-backdrop"},
               kGlide),
          {"cd", "joysticks", "sound-out", "net-hosts", "net-port", "net-bind", "net-dialog"})},
    {"demo-display", join({"headless", "out", "seconds", "script", "window"}, kGlide)},
    {"demo-worldview", join({"headless", "frames", "out", "script", "window"}, kGlide)},
    {"demo-fonts", {"headless", "out", "frames", "script", "window"}},
    {"demo-input", {"headless", "data", "script", "window", "cd", "joysticks"}},
    {"demo-sound", {"seconds", "out", "data", "headless"}},
    {"demo-net", {"headless", "net-hosts", "net-port", "net-bind", "net-dialog"}},
    {"mkdata", {}},
    {"demo-startup", join({"headless", "script", "window"}, kGlide)},
    {"demo-raceload", join(join({"headless", "out", "script", "window"}, kGlide), {"cd"})},
    {"demo-race",
     join({"headless", "script", "window", "data", "track", "cars", "car", "out", "finish-at", "frames"}, kGlide)},
    {"demo-ambience", join({"headless", "window", "data", "track", "out", "tv"}, kGlide)},
    {"demo-ghost", join({"headless", "window", "data", "seconds", "run", "out", "script"}, kGlide)},
    {"demo-trackview", join({"track", "every", "data", "out", "low", "tv", "headless"}, kGlide)},
    {"demo-trackmap", {"track", "size", "out", "section", "span", "headless"}},
    {"demo-lap", {"headless", "laps", "out", "race-trace"}},
    {"ddhost",
     {"driver", "mode", "vidmem-mb", "agp-mb", "mode-change", "frames", "png", "scene", "trace", "no-counter",
      "headless"}},
    {"mkres", {}},
    {"demo-menus", join({"data", "headless", "out", "language"}, kGlide)},
};

TEST(ProgramOptions, HelpListsExactlyTheOptionsTaken) {
  qxtest::TempDir dir;
  for (const Program& p : kPrograms) {
    qxtest::Run r = qxtest::runIn(dir, "", p.name, "--help");
    EXPECT_EQ(r.code, 0) << p.name << "\n" << r.err;
    // The match must be at the start of the output. The space after the name keeps a longer name
    // from passing: "usage: demo-race " does not match "usage: demo-raceload ".
    EXPECT_EQ(r.out.rfind(std::string("usage: ") + p.name + " ", 0), 0u) << r.out;
    // Vectors are equal only with the same length and order, so a missing, extra or moved option
    // fails. help has to come first.
    EXPECT_EQ(listed(r.out), join({"help"}, p.options)) << p.name;
  }
}

TEST(ProgramOptions, UnknownOrMalformedOptionsAreRefusedWithTheUsage) {
  qxtest::TempDir dir;
  // args goes unquoted into a shell command, so "--headless --frames" arrives as two arguments and
  // "" as none. says need only be a part of stderr: "--scale takes a whole number from 0" passes
  // whatever follows the 0.
  struct Case {
    const char* program;
    const char* args;
    const char* says;
  } cases[] = {
      {"skidora", "--bogus", "unknown option '--bogus'"},
      {"skidora", "--headless --frames", "--frames needs N"},
      {"skidora", "--headless --frames 12x", "--frames takes a whole number"},
      {"skidora", "--headless=1", "--headless takes no value"},
      {"skidora", "--scale -1", "--scale takes a whole number from 0"},
      {"skidora", "-h", "unknown option '-h'"},
      {"skidora", "stray", "unexpected argument 'stray'"},
      {"skidora", "--headless --track 9", "--track takes a whole number from 0 to 6"},
      {"skidora", "--headless --ghost 2", "--ghost takes a whole number from 0 to 1"},
      {"skidora", "--headless --obstacles -1", "--obstacles takes a whole number from 0 to 1"},
      {"demo-ambience", "--bogus", "unknown option '--bogus'"},
      {"demo-ghost", "--run 3", "--run takes a whole number from 1 to 2"},
      {"demo-startup", "--bogus", "unknown option '--bogus'"},
      {"demo-raceload", "--bogus", "unknown option '--bogus'"},
      {"demo-race", "--bogus", "unknown option '--bogus'"},
      {"demo-display", "--bogus", "unknown option '--bogus'"},
      {"demo-worldview", "--bogus", "unknown option '--bogus'"},
      {"demo-fonts", "--bogus", "unknown option '--bogus'"},
      {"demo-input", "--bogus", "unknown option '--bogus'"},
      {"demo-sound", "--seconds=0", "--seconds takes a whole number from 1"},
      {"demo-net", "--net-port 70000", "--net-port takes a whole number from 0 to 65535"},
      {"mkdata", "--bogus", "unknown option '--bogus'"},
      {"mkdata", "", "one folder expected"},
      {"demo-worldview", "--window", "--window needs --script"},
      {"demo-trackview", "--track 7", "--track takes a whole number from 0 to 6"},
      {"demo-trackmap", "--size 100", "--size takes a whole number from 256 to 4096"},
      {"demo-lap", "--laps 4", "--laps takes a whole number from 1 to 3"},
      {"ddhost", "--bogus", "unknown option '--bogus'"},
      {"mkres", "--bogus", "unknown option '--bogus'"},
      {"mkres", "", "one output file expected"},
      {"demo-menus", "--language 6", "--language takes a whole number from 0 to 5"},
  };
  for (const Case& c : cases) {
    qxtest::Run r = qxtest::runIn(dir, "", c.program, c.args);
    EXPECT_EQ(r.code, 2) << c.program << " " << c.args;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.program << " " << c.args << "\n" << r.err;
    EXPECT_NE(r.err.find(std::string("usage: ") + c.program), std::string::npos) << r.err;
    // The message and the usage belong on stderr; a refused run leaves stdout empty.
    EXPECT_EQ(r.out, "") << c.program << " " << c.args;
  }
  // The cases all ran in this one folder, so a single look at the end covers them: no refused run
  // may leave this file behind.
  EXPECT_FALSE(dir.exists("Default.fil"));
}

TEST(ProgramOptions, NumbersFromTheEnvironmentAreHeldToTheirRange) {
  qxtest::TempDir dir;
  // The command line itself has nothing to refuse, so the status 2 has to come from the variable.
  // The message must name QX_FRAMES, not --frames.
  qxtest::Run r = qxtest::runIn(dir, "QX_FRAMES=-3", "skidora", "--headless");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("QX_FRAMES takes a whole number"), std::string::npos) << r.err;
}

}  // namespace
