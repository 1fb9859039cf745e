// The built program from the outside: options, banner, exit codes and the log it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/flow/program.h"
#include "platform/win32/files.h"
#include "platform/win32/options.h"
#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"

namespace {
// A code of -1000 means the command could not be started, and -1 that it did not exit normally;
// neither can be mistaken for a real exit code.
struct Result {
  int code = -1000;
  std::string out;
};

// Runs the built program through the shell in cwd and collects its standard output; error output
// is dropped. The shell sees args as written, so callers quote paths themselves.
Result runProgram(const qxtest::TempDir& cwd, const std::string& args) {
  // The environment variable takes precedence over the path compiled into the test.
  const char* bin = std::getenv("QX_BIN_DIR");
  std::string program = bin ? std::string(bin) + "/skidora" : std::string(QX_SKIDORA_PATH);
  std::string cmd = "cd '" + cwd.path() + "' && '" + program + "' " + args + " 2>/dev/null";
  Result r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[512];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  // pclose waits for the child and returns a wait status, from which the exit code has to be
  // extracted.
  int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

const char* kBanner = "\nQuarn 2 Development System, Compilation 0.91.0\n";
}  // namespace

TEST(Program, HeadlessFramesRunAndEndWithZero) {
  qxtest::TempDir cwd, data;
  Result r = runProgram(cwd, "--headless --frames 5 --data '" + data.path() + "'");
  EXPECT_EQ(r.code, 0);
  // rfind with position 0 matches at the start or not at all, so this is a prefix test.
  EXPECT_EQ(r.out.rfind(std::string("skidora: headless (asked for)\n") + kBanner, 0), 0u) << r.out;
  EXPECT_EQ(data.read("Default.fil").rfind("Skidora version 6.53 initiated\n", 0), 0u);
  EXPECT_NE(data.read("Default.fil").find("Average framerate:"), std::string::npos);
  EXPECT_FALSE(cwd.exists("Default.fil")) << "the log goes to the data root";
}

TEST(Program, ScriptedCloseEndsCleanly) {
  qxtest::TempDir cwd;
  cwd.write("s.txt", "300 close\n");
  // No --data is given, so the log is expected in the working folder. The scripted close ends the
  // run, and the log then has no framerate line.
  Result r = runProgram(cwd, "--headless --frames 0 --script s.txt");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(cwd.read("Default.fil"), "Skidora version 6.53 initiated\n");
}

// Run in this process: a refused command line ends before anything starts, and a child process
// per case costs far more under the sanitizers than the cases themselves.
TEST(Program, OptionErrors) {
  qxtest::TempDir cwd;
  cwd.write("bad.txt", "10 activate 7\n");
  // The working folder belongs to the whole process, so it is restored before the temporary folder
  // is removed. Until then the relative names in the cases resolve inside that folder.
  std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(cwd.path());
  struct Case {
    std::vector<std::string> args;
    int code;
  };
  // none.txt does not exist, while bad.txt exists but holds a line the script reader refuses; both
  // give code 2.
  for (const Case& c : {Case{{"--help"}, 0}, Case{{"--headless", "--frames", "-3"}, 2},
                        Case{{"--headless", "--script", "none.txt"}, 2},
                        Case{{"--headless", "--script", "bad.txt"}, 2},
                        Case{{"--headless", "--data", "nowhere"}, 2}, Case{{"stray"}, 2}}) {
    std::vector<std::string> words = {"skidora"};
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings' own buffers, so they are taken only once words is
    // complete: a growing vector could move the strings. The closing null follows the usual argv
    // convention.
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    int code = skidoraMain(static_cast<int>(words.size()), argv.data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(code, c.code) << c.args[0];
    if (c.code == 0) {
      EXPECT_NE(out.find("--frames N"), std::string::npos) << out;
    }
  }
  std::filesystem::current_path(before);
  // No log file shows that none of these command lines got as far as starting the game.
  EXPECT_FALSE(cwd.exists("Default.fil"));
  // Options and platform settings are process-wide and would otherwise reach the next test.
  optionsClear();
  win32Configure(Win32Config{});
}

TEST(Program, DataFolderNamedInAnotherCase) {
  qxtest::TempDir parent;
  // Writing the file creates the lower-case folder, which the command line then names as DATA.
  parent.write("data/keep", "");
  std::vector<std::string> words = {"skidora", "--headless", "--frames", "2", "--data",
                                    parent.path() + "/DATA"};
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  testing::internal::CaptureStdout();
  int code = skidoraMain(static_cast<int>(words.size()), argv.data());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(parent.read("data/Default.fil").rfind("Skidora version 6.53 initiated\n", 0), 0u)
      << "the log goes to the folder that was found";
  // The run left the file root at the temporary folder, which is deleted when the test ends.
  fsSetRoot(".");
  optionsClear();
  win32Configure(Win32Config{});
}
