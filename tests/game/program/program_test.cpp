// The built program from the outside: options, banner, exit codes and the log it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datakit/setup.h"
#include "engine/gfx2d/display.h"
#include "engine/gfx2d/ops2d.h"
#include "engine/net/net.h"
#include "game/frontend/fe_state.h"
#include "game/frontend/frontend.h"
#include "game/program/game.h"
#include "game/program/program.h"
#include "game/program/shell.h"
#include "game/state/game_state.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tests/support/data_root.h"
#include "tests/support/guards.h"
#include "tests/support/log_guard.h"
#include "tests/support/startup_tree.h"
#include "tests/support/tempdir.h"

namespace {
// Runs the game program on small startup trees in temporary folders and judges it by its exit
// status, its output and the files it leaves there. Tests that go through runProgram start a child
// process in a shell and get a Result back. OptionErrors and DataFolderNamedInAnotherCase call
// skidoraMain in the test process instead, and hold an InProcessRun so that the program's globals
// are reset before and after. Log and trace are compared as text, while the settings file is read
// at fixed byte offsets, mostly through fieldAt.
struct Result {
  // Stays at -1000 when the process could not be started, a value no exit status (0 to 255) can
  // equal, so a test's comparison fails.
  int code = -1000;
  std::string out;
};

// Runs the built program in cwd; stderr is kept in err when asked for.
Result runProgram(const qxtest::TempDir& cwd, const std::string& args, std::string* err = nullptr) {
  // QX_BIN_DIR in the environment wins over the path built into the test. Either path is used
  // after the cd in the command below, so a relative one would be looked up from the test's
  // folder.
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string program = bin ? std::string(bin) + "/skidora" : std::string(QX_SKIDORA_PATH);
  // The error file lies beside the test's folder, under that folder's name plus .err, so it cannot
  // show up among the files the program leaves inside.
  std::string errFile = cwd.path() + "/../" + std::filesystem::path(cwd.path()).filename().string() + ".err";
  // The paths are in single quotes so that spaces survive. args goes in bare because the shell has
  // to split it into words, so callers quote the paths they put in it.
  std::string cmd = "cd '" + cwd.path() + "' && '" + program + "' " + args + " 2>'" + errFile + "'";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  // The output is read to its end before pclose: a child with more to say than the pipe holds
  // would otherwise wait, or be cut off while writing.
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  // WEXITSTATUS gives eight bits, so a program that returns -1 is seen here as 255. The -1 of this
  // line means that the process did not exit by itself.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The caller's string is replaced, not added to, so one string can serve several runs in a test.
  if (err) {
    std::ifstream in(errFile);
    *err = std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::filesystem::remove(errFile);
  return r;
}

// skidoraMain in this process starts from the program-start state, whatever ran before it here.
void resetProgram() {
  gameFrameLimit = 0;
  appResetState();
  gameState = GameState{};
  quickStartState = QuickStartState{};
  frontEndState = FrontEndState{};
}

// A run of skidoraMain in this process: what it sets is put back however the test ends, so that
// it leaves nothing to the next test.
struct InProcessRun {
  // Members are built before the constructor's body runs, so the guards below hold the values from
  // before resetProgram.
  qxtest::DataRoot root;
  qxtest::LogGuard log;
  qxtest::Restore<const uint8_t*> colours{gfx2dColourTable};
  qxtest::Restore<ScreenMode> mode{gfxScreenMode};
  qxtest::Restore<const uint8_t*> applicationId{netApplicationId};
  InProcessRun() { resetProgram(); }
  // This body runs before the members are destroyed: options, configuration and game state are
  // cleared first, and the Restore guards then put back the colour table, screen mode and
  // application id, so those saved values win.
  ~InProcessRun() {
    optionsClear();
    win32Configure(Win32Config{});
    resetProgram();
  }
};

// Builds a 32-bit value from four bytes, lowest first, whatever the byte order of the host: 1F 00
// 00 00 gives 31. The unsigned char pointer keeps bytes from 0x80 up from being sign-extended. A
// file too short for the field gives -999, so the comparison fails instead of reading past the
// end.
int32_t fieldAt(const std::string& file, size_t at) {
  if (file.size() < at + 4) return -999;
  const auto* p = reinterpret_cast<const unsigned char*>(file.data());
  return int32_t(uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24);
}

// The leading newline leaves an empty line between the headless line and the banner, and the
// output is compared with it included.
const char* kBanner = "\nQuarn 2 Development System, Compilation 0.91.0\n";
}  // namespace

// The display the program sees, for one scope (nullptr: none).
struct DisplayEnv {
  explicit DisplayEnv(const char* display) : x11("DISPLAY", display) {}
  qxtest::EnvVar x11;
  // Cleared whatever DISPLAY is set to, so a Wayland session on the machine running the tests
  // cannot count as a display.
  qxtest::EnvVar wayland{"WAYLAND_DISPLAY", nullptr};
};

TEST(Program, HeadlessFramesRunAndEndWithZero) {
  // Working folder and data root are kept apart here, so that the test can tell which of them the
  // log goes to.
  qxtest::TempDir cwd, data;
  qxtest::writeStartupTree(data);
  Result r;
  {
    DisplayEnv env(":97");  // named, never opened: headless is asked for
    r = runProgram(cwd, "--headless --frames 5 --mode 0 --data '" + data.path() + "'");
  }
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 can match only at the very start, so a result of 0 means "begins with".
  // The same idiom is used for the other prefix checks.
  EXPECT_EQ(r.out.rfind(std::string("skidora: headless (asked for)\n") + kBanner, 0), 0u) << r.out;
  // The race frames' timing runs on the virtual clock: the average frame rate is fixed too.
  EXPECT_EQ(data.read("Default.fil"),
            "Skidora version 6.53 initiated\n"
            "Front end stand-in: mode 0, track 0, car 0, 6 cars\n"
            "Vantrel has been shutdown normaly. Average framerate:13\n");
  EXPECT_FALSE(cwd.exists("Default.fil")) << "the log goes to the data root";
  const std::string setup = data.read("skd_win.mvl");
  // The size is fixed, so the offsets below can be relied on. The field at 0x153 is the number of
  // cars: 6 here, as in the log line, and 1 after a time trial in a later test.
  EXPECT_EQ(setup.size(), 1431u);
  EXPECT_EQ(fieldAt(setup, 0x000), 31);
  EXPECT_EQ(fieldAt(setup, 0x153), 6);
  EXPECT_EQ(fieldAt(setup, 0x197), 2);
}

TEST(Program, ACdFolderThatIsNotThereIsSaidAndTheGamePlaysOn) {
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  std::string err;
  // NODISC is a relative name and nothing creates it in the working folder. A missing CD folder is
  // only reported; the exit status stays 0.
  Result r = runProgram(cwd, "--headless --frames 2 --mode 0 --cd NODISC", &err);
  EXPECT_EQ(r.code, 0) << err;
  EXPECT_NE(err.find("skidora: no CD folder NODISC: the game plays without CD music"), std::string::npos) << err;
  std::filesystem::create_directory(cwd.path() + "/DISC");
  r = runProgram(cwd, "--headless --frames 2 --mode 0 --cd DISC", &err);
  EXPECT_EQ(r.code, 0) << err;
  // Looks for less text than the check above, so that any complaint about the CD folder fails the
  // test, whatever its wording.
  EXPECT_EQ(err.find("CD folder"), std::string::npos) << err;
}

TEST(Program, WithoutADisplayTheFirstLineSaysSo) {
  // play.sh adds --headless when there is no display: the reason stays the missing display.
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  // Changes this process's environment, which the child inherits through popen, so it has to stay
  // in scope for the whole loop.
  DisplayEnv env(nullptr);
  for (const char* args : {"--frames 1 --mode 0", "--headless --frames 1 --mode 0"}) {
    Result r = runProgram(cwd, args);
    EXPECT_EQ(r.code, 0) << args;
    EXPECT_EQ(r.out.rfind("skidora: headless (no display)\n", 0), 0u) << args << "\n" << r.out;
  }
}

TEST(Program, ScriptedCloseEndsCleanly) {
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  cwd.write("s.txt", "300 close\n");
  // --frames 0 sets no frame limit, so only the scripted close can end this run.
  Result r = runProgram(cwd, "--headless --frames 0 --mode 0 --script s.txt");
  EXPECT_EQ(r.code, 0);
  // The close runs the game's own shut-down, whose line ends the log.
  const std::string log = cwd.read("Default.fil");
  // A prefix check, because the frame rate that follows depends on when the close arrives. The
  // rest of the log is fixed.
  EXPECT_EQ(log.rfind("Skidora version 6.53 initiated\nFront end stand-in: mode 0, track 0, car 0, 6 cars\n"
                      "Vantrel has been shutdown normaly. Average framerate:",
                      0),
            0u)
      << log;
}

TEST(Program, TheRaceChoicesOfTheCommandLineAreWritten) {
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  // Three different values, so that fields written to each other's places would show: mode 1 at
  // 0x008, track 3 at 0x0F3, car 5 at 0x01C.
  Result r = runProgram(cwd, "--headless --frames 3 --mode 1 --track 3 --car 5");
  EXPECT_EQ(r.code, 0);
  const std::string setup = cwd.read("skd_win.mvl");
  EXPECT_EQ(fieldAt(setup, 0x008), 1);
  EXPECT_EQ(fieldAt(setup, 0x0F3), 3);
  EXPECT_EQ(fieldAt(setup, 0x01C), 5);
  EXPECT_NE(cwd.read("Default.fil").find("Front end stand-in: mode 1, track 3, car 5, 6 cars\n"), std::string::npos);
  // A time trial is one car.
  r = runProgram(cwd, "--headless --frames 3 --mode 2");
  // The first run left its settings file in the same folder, so the count must really be rewritten
  // for this mode.
  EXPECT_EQ(fieldAt(cwd.read("skd_win.mvl"), 0x153), 1);
}

TEST(Program, ABestTimeOfThePlayersFileSurvivesARun) {
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  datakit::SetupFile f;
  // Entry 6 is not the first, so the check further down also covers the step from one table to the
  // next.
  f.bestTimes[6].time[0] = 101.5;
  f.bestTimes[6].initials[0] = "ACE";
  f.unlockedDifficulty = 2;
  cwd.write("skd_win.mvl", datakit::writeSetup(f));
  Result r = runProgram(cwd, "--headless --frames 3");
  EXPECT_EQ(r.code, 0);
  const std::string setup = cwd.read("skd_win.mvl");
  ASSERT_EQ(setup.size(), 1431u);
  double t;
  // Tables start at 0x1BF and take 60 bytes each: five initials of 4 bytes, then five times of 8.
  // Entry 6's first time is therefore at 447 + 360 + 20 = 827. That is no aligned address for a
  // double, hence the memcpy.
  std::memcpy(&t, setup.data() + 0x1BF + 6 * 60 + 20, 8);
  EXPECT_EQ(t, 101.5);
  // The length is given so that the closing zero byte is part of the comparison; without it the
  // literal would end at ACE.
  EXPECT_EQ(setup.substr(0x1BF + 6 * 60, 4), std::string("ACE\0", 4));
  EXPECT_EQ(fieldAt(setup, 0x587), 2);
}

// Every way the start-up can end the program, with what it leaves behind.
TEST(Program, StartUpExits) {
  // Each case sets exactly one of remove and truncate. The name used in the failure messages below
  // relies on that.
  struct Case {
    const char* remove;     // file taken out of the tree (null: none)
    const char* truncate;   // file cut short (null: none)
    int code;
    const char* logged;     // the log's last line (null: no log at all)
    const char* stderrHas;  // on standard error (null: nothing expected)
  };
  for (const Case& c : {
           // The missing level texture ends the program before a log exists. The font case has the
           // same status, 255, but its log has already been started, so the status alone does not
           // tell how far the start-up came.
           Case{"levels/japan/japan.tex", nullptr, 255, nullptr, "japan.tex"},
           Case{"n_Sysgfx.pic", nullptr, 1, "Error while loading N_SYSGFX.PIC\n", "skidora: Error while loading N_SYSGFX.PIC\n"},
           Case{"n_Sysg_2.pic", nullptr, 1, "Error while loading N_SYSG_2.PIC\n", "skidora: Error while loading N_SYSG_2.PIC\n"},
           Case{"SYS.COL", nullptr, 1, "Error while loading SYS.COL\n", "skidora: Error while loading SYS.COL\n"},
           Case{nullptr, "n_Sysgfx.pic", 1, "Error while loading N_SYSGFX.PIC\n", "N_SYSGFX.PIC"},
           Case{nullptr, "n_Sysg_2.pic", 1, "Error while loading N_SYSG_2.PIC\n", "N_SYSG_2.PIC"},
           Case{nullptr, "SYS.COL", 1, "Error while loading SYS.COL\n", "SYS.COL"},
           Case{"fonts/mini.qft", nullptr, 255, "Could not get a font handle (6).\n", "fonts\\mini.qft"},
       }) {
    // A new tree per case, so that the damage of one case and its log do not reach the next.
    qxtest::TempDir cwd;
    qxtest::writeStartupTree(cwd);
    // remove does not complain about a name that is not there. A misspelt case would leave the
    // tree whole and show up as a wrong exit code.
    if (c.remove) std::filesystem::remove(cwd.file(c.remove));
    if (c.truncate) {
      std::string bytes = cwd.read(c.truncate);
      // One byte short is enough: a file cut at its end must be refused just like a missing one.
      cwd.write(c.truncate, bytes.substr(0, bytes.size() - 1));
    }
    std::string err;
    Result r = runProgram(cwd, "--headless --frames 3", &err);
    const char* what = c.remove ? c.remove : c.truncate;
    EXPECT_EQ(r.code, c.code) << what;
    if (c.logged) {
      // The whole log is compared, so neither the front end's line nor the shut-down line may
      // follow the error.
      EXPECT_EQ(cwd.read("Default.fil"), std::string("Skidora version 6.53 initiated\n") + c.logged) << what;
    } else {
      EXPECT_FALSE(cwd.exists("Default.fil")) << what;
    }
    if (c.stderrHas) {
      EXPECT_NE(err.find(c.stderrHas), std::string::npos) << err;
    }
  }
  // An empty folder: no data at all.
  qxtest::TempDir empty;
  std::string err;
  EXPECT_EQ(runProgram(empty, "--headless", &err).code, 255);
  EXPECT_NE(err.find("skidora:"), std::string::npos);
  EXPECT_FALSE(empty.exists("Default.fil"));
}

// Run in this process: a refused command line ends before anything starts, and a child process
// per case costs far more under the sanitizers than the cases themselves.
TEST(Program, TheRaceTraceGetsALinePerSimulatedFrame) {
  qxtest::TempDir cwd, data;
  qxtest::writeStartupTree(data);
  // The trace's name is relative and is looked for in the working folder, not in the data root
  // given by --data.
  Result r = runProgram(cwd, "--headless --frames 8 --mode 0 --race-trace trace.txt --data '" + data.path() + "'");
  EXPECT_EQ(r.code, 0);
  ASSERT_TRUE(cwd.exists("trace.txt"));
  const std::string trace = cwd.read("trace.txt");
  // The frame counter from 1, then the six cars of the stand-in front end's race.
  std::istringstream lines(trace);
  std::string line;
  // Only the first two lines are required, not one for each of the eight frames asked for.
  for (int frame = 1; frame <= 2; ++frame) {
    ASSERT_TRUE(std::getline(lines, line)) << trace;
    EXPECT_EQ(line.rfind(std::to_string(frame) + " | ", 0), 0u) << line;
    // The cars come before the world's columns (after " || ").
    const std::string cars = line.substr(0, line.find(" || "));
    EXPECT_NE(line.find(" || "), std::string::npos) << line;
    // One bar stands before each car, the first right after the frame number, so six cars make six
    // bars. If " || " is missing, the cut above takes the whole line and the check before this one
    // reports it.
    EXPECT_EQ(std::count(cars.begin(), cars.end(), '|'), 6) << line;
  }
}

TEST(Program, OptionErrors) {
  InProcessRun run;
  qxtest::TempDir cwd;
  cwd.write("bad.txt", "10 activate 7\n");
  // The cases name their files relatively and run in this process, so its working folder has to
  // change. Declared after cwd, this is undone before that folder is removed.
  qxtest::WorkingFolder inCwd(cwd.path());
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  for (const Case& c :
       {Case{{"--help"}, 0}, Case{{"--headless", "--frames", "-3"}, 2}, Case{{"--headless", "--script", "none.txt"}, 2},
        Case{{"--headless", "--script", "bad.txt"}, 2}, Case{{"--headless", "--data", "nowhere"}, 2},
        Case{{"stray"}, 2}, Case{{"--headless", "--track", "9"}, 2}, Case{{"--headless", "--mode", "4"}, 2},
        Case{{"--headless", "--car", "11"}, 2}, Case{{"--headless", "--car", "x"}, 2},
        Case{{"--headless", "--race-trace", "no/such/folder/trace.txt"}, 2},
        Case{{"--headless", "--sound-out", "no/such/folder/sound.wav"}, 2}}) {
    // argv points into these strings, so the list must be complete before the pointers are taken
    // and must outlive the call; adding a word later could move them.
    std::vector<std::string> words = {"skidora"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    // The closing null is what a main function expects after its arguments. It is not counted: the
    // count comes from words.
    argv.push_back(nullptr);
    qxtest::Captured captured(qxtest::Captured::Stdout);
    int code = skidoraMain(static_cast<int>(words.size()), argv.data());
    std::string out = captured.text();
    EXPECT_EQ(code, c.code) << c.args[0];
    // Only --help ends with 0, and its text must name the race options on standard output.
    if (c.code == 0) {
      for (const char* o : {"--frames N", "--mode N", "--track N", "--car N"})
        EXPECT_NE(out.find(o), std::string::npos) << out;
    }
  }
  // Checked once for all cases, as they share the folder: none of them may have got as far as a
  // log.
  EXPECT_FALSE(cwd.exists("Default.fil"));
}

TEST(Program, DataFolderNamedInAnotherCase) {
  InProcessRun run;
  qxtest::TempDir parent;
  // The tree is made as "data" and asked for as "DATA". On a file system that tells case apart,
  // the program has to find the folder by comparing names without case.
  qxtest::writeStartupTree(parent, "data");
  std::vector<std::string> words = {"skidora", "--headless", "--frames", "2", "--data",
                                    parent.path() + "/DATA"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int code;
  {
    // The inner scope ends the capture before the checks, so that their failure messages reach the
    // real standard output.
    qxtest::Captured out(qxtest::Captured::Stdout);
    code = skidoraMain(static_cast<int>(words.size()), argv.data());
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(parent.read("data/Default.fil").rfind("Skidora version 6.53 initiated\n", 0), 0u)
      << "the log goes to the folder that was found";
}

TEST(Program, AShotWritesTheNextPresentedFrameAndRefusesPaths) {
  qxtest::TempDir cwd;
  qxtest::writeStartupTree(cwd);
  // A path is refused with the script, before anything runs.
  cwd.write("bad.txt", "50 shot first.png\n60 shot ../outside.png\n");
  std::string err;
  Result r = runProgram(cwd, "--headless --frames 6 --mode 1 --script bad.txt", &err);
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(err.find("skidora: script line 2: shot takes one plain file name"), std::string::npos) << err;
  EXPECT_FALSE(cwd.exists("first.png"));
  EXPECT_FALSE(std::filesystem::exists(cwd.path() + "/../outside.png"));
  cwd.write("s.txt", "50 shot first.png\n");
  r = runProgram(cwd, "--headless --frames 6 --mode 1 --script s.txt", &err);
  EXPECT_EQ(r.code, 0) << err;
  const std::string png = cwd.read("first.png");
  // An assertion rather than an expectation, since substr below throws when the file is empty.
  ASSERT_GT(png.size(), 8u);
  // A PNG file begins with the byte 0x89 and then the letters PNG, so the letters are read from
  // position 1.
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

// Each bad line ends the program before it runs: its number, what is wrong, status 2; the bytes
// of a script that is no text come out escaped.
TEST(Program, ABadScriptLineIsRefusedWithItsNumber) {
  qxtest::TempDir cwd;
  struct Case {
    std::string script;
    std::string error;
  };
  // Holds control bytes, a terminal's clear-screen sequence and two bytes above ASCII. In the
  // message only the unprintable ones change: 1B becomes \x1B, while the [2J after it stays as it
  // is.
  const std::string unprintable = std::string("\x01\x1b[2J\xff") + "\xfe";
  for (const Case& c : {
           Case{"0 activate 1\n100 frobnicate\n", "script line 2: unknown event kind 'frobnicate'"},
           Case{"200 key zz down\n", "script line 1: key takes CODE down|up"},
           Case{"100 key 0x1C\n", "script line 1: key takes CODE down|up"},
           Case{"100 key 0x1C sideways\n", "script line 1: key takes CODE down|up"},
           Case{"# joysticks\n\n300 joy 9 plug\n", "script line 3: joy takes ID (0 or 1)"},
           Case{"100 joy 0 x=70000\n", "script line 1: joy takes ID (0 or 1)"},
           Case{"100 shot\n", "script line 1: shot takes one plain file name"},
           Case{"x1 close\n", "script line 1: bad time 'x1'"},
           Case{unprintable + " close\n", "script line 1: bad time '\\x01\\x1B[2J\\xFF\\xFE'"},
           Case{"10 key" + unprintable + "\n", "script line 1: bad event kind 'key\\x01\\x1B[2J\\xFF\\xFE'"},
       }) {
    cwd.write("s.txt", c.script);
    std::string err;
    const Result r = runProgram(cwd, "--headless --frames 1 --script s.txt", &err);
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_EQ(err.rfind("skidora: " + c.error, 0), 0u) << c.script << " -> " << err;
    // Covers all of standard error, not just the expected start. A byte from 0x80 up fails whether
    // char is signed (negative) or not (above 0x7F).
    EXPECT_TRUE(std::all_of(err.begin(), err.end(),
                            [](char ch) { return ch == '\n' || (ch >= 0x20 && ch < 0x7F); }))
        << err;
  }
  EXPECT_FALSE(cwd.exists("Default.fil")) << "nothing ran";
}
