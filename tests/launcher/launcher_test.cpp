/*
 * Checks how the launcher picks a language directory from LOCALE.INI and starts the setup program
 * in it. Most cases call WinMain in-process: the fixture builds a medium in a host directory, sets
 * the locale, and reads the outcome from the exit code and from the logs of program starts and
 * message boxes. These logs and the options are global state, so the fixture resets or measures
 * them before a case. The last test runs the built launcher as a separate process with real
 * scripts.
 */
#include "launcher/launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "datakit/profile.h"
#include "launcher/resources.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell/shell.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"

namespace {

// The result says whether anything was cut. A root keeps its backslash, so "C:\SETUP.EXE" becomes
// "C:\", and a bare root or drive is left alone with false.
TEST(StripFileName, CutsTheLastComponent) {
  struct Case {
    const char* in;
    const char* out;
    bool result;
  };
  for (const Case& c : {
           Case{"C:\\DIR\\SETUP.EXE", "C:\\DIR", true},
           Case{"C:\\SETUP.EXE", "C:\\", true},
           Case{"SETUP.EXE", "", true},
           Case{"", "", false},
           Case{"C:", "C:", false},
           Case{"C:\\", "C:\\", false},
           Case{"\\", "\\", false},
           Case{"\\SETUP.EXE", "\\", true},
           Case{"D:\\setuplaunch", "D:\\", true},
           Case{"D:\\A\\B\\", "D:\\A\\B", true},
           Case{"C:SETUP.EXE", "C:", true},
           Case{"D:\\Dossier\\\xC3\xA9t\xC3\xA9.exe", "D:\\Dossier", true},  // UTF-8 names
       }) {
    // The function cuts in place, so each literal is first copied to a writable buffer.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    EXPECT_EQ(StripFileName(buf), c.result) << c.in;
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

// A valid name starts and ends with a backslash and has at most 15 characters: 13 letters and two
// backslashes pass, 14 letters do not. Dots are refused when they make up a whole component, so
// "\..A\" is accepted.
TEST(LauncherDirValid, OnlyPlainDirectoryNames) {
  struct Case {
    const char* dir;
    bool valid;
  };
  for (const Case& c : {
           Case{"\\EN\\", true}, Case{"\\A\\B\\", true}, Case{"\\ABCDEFGHIJKLM\\", true},
           Case{"\\ABCDEFGHIJKLMN\\", false},  // 16 characters
           Case{"EN", false}, Case{"\\EN", false}, Case{"EN\\", false}, Case{"\\", false},
           Case{"\\\\", false}, Case{"\\A\\\\B\\", false}, Case{"\\..\\", false},
           Case{"\\.\\", false}, Case{"\\A\\..\\", false}, Case{"\\C:\\", false},
           Case{"\\A/B\\", false}, Case{"\\A\tB\\", false}, Case{"", false},
           Case{"\\..A\\", true},
       })
    EXPECT_EQ(launcherDirValid(c.dir), c.valid) << c.dir;
}

class Launcher : public ::testing::Test {
 protected:
  // Tests with several cases call this again between them, so it has to bring back a fresh state
  // by itself, without a TearDown in between.
  void SetUp() override {
    win32Configure(Win32Config{});
    optionsClear();
    kernel32Reset();
    shellClearLog();
    shellSetSpawning(false);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    medium = std::string("medium_") + info->name();
    // Removes what an earlier case or run left, since the directory name depends on the test's
    // name alone.
    std::system(("rm -rf " + medium).c_str());
    ASSERT_TRUE(datakit::makeDirs(medium));
    // The option has to be set before the kernel32 layer configures itself from the options below.
    optionsSet("medium", medium);
    std::string error;
    ASSERT_TRUE(kernel32ConfigureFromOptions(&error)) << error;
    kernel32SetProgram("D:\\setuplaunch", launcherResources, launcherResourceCount);
    // The message box log is not emptied here, so boxes are counted from this mark on.
    boxesBefore = win32MessageBoxLog().size();
  }
  // The medium's drive and option go with the case.
  void TearDown() override {
    // Spawning is switched back on because SetUp turned it off for the whole process.
    shellSetSpawning(true);
    optionsClear();
    fsClearDrives();
  }

  // The optional at is a host path below the medium with a leading slash, such as "/aaa/bbb".
  void writeIni(const datakit::ProfileFile& ini, const std::string& at = "") {
    const std::string text = datakit::profileText(ini);
    ASSERT_TRUE(datakit::writeFile(medium + at + "/LOCALE.INI",
                                   std::vector<uint8_t>(text.begin(), text.end())));
  }
  // The program is a small shell script; without the execute bits it exists but cannot be started.
  void addProgram(const std::string& dir, bool executable = true) {
    const std::string path = medium + "/" + dir + "/pelmox.exe";
    const std::string script = "#!/bin/sh\necho " + dir + "\n";
    ASSERT_TRUE(datakit::writeFile(path, std::vector<uint8_t>(script.begin(), script.end())));
    ::chmod(path.c_str(), executable ? 0755 : 0644);
  }
  // Gives WinMain's exit code: 1 when the program was started, 0 when a message was shown instead.
  int run(LCID lcid) {
    kernel32SetLocale(lcid);
    char cmd[] = "";
    return WinMain(GetModuleHandleA(nullptr), nullptr, cmd, SW_SHOWNORMAL);
  }
  // The directory of the one program started, or "" when none was.
  std::string started() const {
    const auto& log = shellExecuteLog();
    // Two or more starts also give "", so a test comparing the directory fails on a double start.
    return log.size() == 1 ? log[0].dir : std::string();
  }
  std::string lastMessage() const {
    const auto& log = win32MessageBoxLog();
    // Without this check a message from an earlier case would pass for one of this case.
    return log.size() <= boxesBefore ? std::string() : log.back().caption + ": " + log.back().text;
  }
  size_t boxesShown() const { return win32MessageBoxLog().size() - boxesBefore; }

  std::string medium;
  size_t boxesBefore = 0;
};

// Caption and text are joined as lastMessage() joins them, with the two spaces after the full stop
// kept.
const char* const kNoLanguage =
    "Setup: The default language directory can not be found.  Please contact your software vendor.";
const char* const kNoProgram =
    "Setup: The setup program could not be found.  Please contact your software vendor.";

struct FallbackCase {
  std::vector<std::pair<std::string, std::string>> locales;  // LOCALE.INI [Locale]
  const char* defaultDir;                                     // [Default] Default, or null
  LCID lcid;
  const char* expectDir;  // "D:\\XX" as passed to ShellExecuteA, or null for message 101
};

// The order is the locale's own entry, then a related language or the default sublanguage, then
// [Default], and last the message.
TEST_F(Launcher, FallbacksFindTheLanguageDirectory) {
  // The default sublanguage keeps the low ten bits and sets the sublanguage to 1: 0x0C0A and
  // 0x080A both have 0x0A there, which gives 0x040A.
  const std::vector<FallbackCase> cases = {
      {{{"00000409", "\\EN\\"}}, nullptr, 0x0409, "D:\\\\EN"},
      {{{"00000405", "\\CS\\"}}, nullptr, 0x0418, "D:\\\\CS"},   // Romanian uses Czech
      {{{"00000418", "\\RO\\"}}, nullptr, 0x0405, "D:\\\\RO"},   // and the other way round
      {{{"00000419", "\\RU\\"}}, nullptr, 0x0422, "D:\\\\RU"},   // Ukrainian uses Russian
      {{{"00000419", "\\RU\\"}}, nullptr, 0x0423, "D:\\\\RU"},   // Belarusian too
      {{{"0000040a", "\\ES\\"}}, nullptr, 0x0C0A, "D:\\\\ES"},   // default sublanguage
      {{{"0000040A", "\\ES\\"}}, nullptr, 0x080A, "D:\\\\ES"},   // keys compare without case
      {{}, "\\EN\\", 0x0411, "D:\\\\EN"},                          // only a default
      {{{"00000407", "\\DE\\"}}, "\\EN\\", 0x0418, "D:\\\\EN"},
      {{{"00000407", "\\DE\\"}}, nullptr, 0x0418, nullptr},      // nothing fits: 101
  };
  int n = 0;
  for (const FallbackCase& c : cases) {
    // Wipes the medium and the start log, so that neither the previous LOCALE.INI nor the previous
    // start can decide this case.
    SetUp();
    datakit::ProfileFile ini;
    ini.section("Locale");
    for (const auto& [k, v] : c.locales) ini.entry(k, v);
    if (c.defaultDir) ini.section("Default").entry("Default", c.defaultDir);
    writeIni(ini);
    // Every directory named in the table gets a program, so the choice rests on LOCALE.INI and not
    // on what happens to exist.
    for (const char* d : {"EN", "CS", "RO", "RU", "ES", "DE"}) addProgram(d);
    const int exitCode = run(c.lcid);
    if (c.expectDir) {
      EXPECT_EQ(exitCode, 1) << n;
      EXPECT_EQ(started(), c.expectDir) << n;
      EXPECT_EQ(boxesShown(), 0u) << n;
    } else {
      EXPECT_EQ(exitCode, 0) << n;
      EXPECT_TRUE(shellExecuteLog().empty()) << n;
      EXPECT_EQ(lastMessage(), kNoLanguage) << n;
    }
    ++n;
  }
}

TEST_F(Launcher, StartsTheProgramFromTheRootMedium) {
  writeIni(datakit::ProfileFile().section("Locale").entry("00000409", "\\EN\\"));
  addProgram("EN");
  EXPECT_EQ(run(0x0409), 1);
  ASSERT_EQ(shellExecuteLog().size(), 1u);
  const ShellExecuteRecord& r = shellExecuteLog()[0];
  // The root keeps its backslash and the formats add none: "D:\\EN\pelmox.exe".
  EXPECT_EQ(r.file, "D:\\\\EN\\pelmox.exe");
  // The value "\EN\" loses its last backslash when used as the working directory.
  EXPECT_EQ(r.dir, "D:\\\\EN");
  EXPECT_EQ(r.params, "");
  EXPECT_EQ(r.operation, "");
  EXPECT_EQ(r.show, SW_HIDE);
  EXPECT_EQ(r.owner, nullptr);
  // ShellExecute reports success with a value above 32.
  EXPECT_GT(r.result, 32);
}

TEST_F(Launcher, NoLocaleIniMeansNoLanguage) {
  // The program is there, which shows that the launcher does not look for language directories
  // without LOCALE.INI.
  addProgram("EN");
  EXPECT_EQ(run(0x0409), 0);
  EXPECT_EQ(lastMessage(), kNoLanguage);
  ASSERT_EQ(boxesShown(), 1u);
  EXPECT_EQ(win32MessageBoxLog().back().owner, nullptr);
  EXPECT_EQ(win32MessageBoxLog().back().type, MB_OK);
}

TEST_F(Launcher, MissingProgramGives102) {
  writeIni(datakit::ProfileFile().section("Locale").entry("00000409", "\\EN\\"));
  EXPECT_EQ(run(0x0409), 0);
  EXPECT_EQ(lastMessage(), kNoProgram);
  // The missing file is noticed before ShellExecuteA, so no start is attempted. In the next test
  // one is attempted and fails, with the same message.
  EXPECT_TRUE(shellExecuteLog().empty());
}

TEST_F(Launcher, AFailedStartGives102) {
  writeIni(datakit::ProfileFile().section("Locale").entry("00000409", "\\EN\\"));
  addProgram("EN", false);  // there, but it cannot be started
  EXPECT_EQ(run(0x0409), 0);
  ASSERT_EQ(shellExecuteLog().size(), 1u);
  EXPECT_LE(shellExecuteLog()[0].result, 32);
  EXPECT_EQ(lastMessage(), kNoProgram);
}

// A value that launcherDirValid would refuse does not end the search; the launcher goes on to
// [Default] and starts DE.
TEST_F(Launcher, BadValuesCountAsAbsent) {
  const char* const bad[] = {
      "EN", "\\..\\", "\\EN\\..\\", "\\C:\\", "\\EN/X\\", "\\\\", "\\EN\\\\X\\",
      // Longer than 15: read whole, not cut into the name "\EN\ABCDEFGHIJ\".
      "\\EN\\ABCDEFGHIJ\\Z\\",
  };
  for (const char* value : bad) {
    SetUp();
    writeIni(datakit::ProfileFile()
                 .section("Locale")
                 .entry("00000409", value)
                 .section("Default")
                 .entry("Default", "\\DE\\"));
    addProgram("DE");
    addProgram("EN");
    // The last bad value has 17 characters, and cut to 15 it would name this directory. The
    // program here would then be started and the case would fail.
    addProgram("EN/ABCDEFGHIJ");
    EXPECT_EQ(run(0x0409), 1) << value;
    EXPECT_EQ(started(), "D:\\\\DE") << value;
  }
}

TEST_F(Launcher, LongPathsAreRefused) {
  // A launcher directory whose LOCALE.INI path does not fit 260 characters: no LOCALE.INI.
  // "D:" and 248 characters: the module name (a short one) fits, "%s\LOCALE.INI" does not.
  std::string dir;
  // Four components of 50 characters and one of 48, backslashes included, make 248.
  for (int i = 0; i < 4; ++i) dir.append("\\").append(49, static_cast<char>('a' + i));
  dir.append("\\").append(47, 'e');
  std::string host = dir;
  for (char& ch : host)
    if (ch == '\\') ch = '/';
  writeIni(datakit::ProfileFile().section("Locale").entry("00000409", "\\EN\\"), host);
  // addProgram() puts its own slash before the directory, so the leading one is dropped.
  addProgram(host.substr(1) + "/EN");
  // The module name has 2 + 248 + 2 = 252 characters and fits, but adding "\LOCALE.INI" to the
  // directory gives 250 + 11 = 261.
  kernel32SetProgram("D:" + dir + "\\x", launcherResources, launcherResourceCount);
  EXPECT_EQ(run(0x0409), 0);
  EXPECT_EQ(lastMessage(), kNoLanguage);

  // A LOCALE.INI that fits, but a program path that does not: 102.
  SetUp();
  std::string dir2;
  for (int i = 0; i < 4; ++i) dir2.append(1, '\\').append(59, static_cast<char>('a' + i));
  // The directory has 2 + 240 + 4 = 246 characters. "\LOCALE.INI" makes 257, which fits with its
  // end mark; "\EN\pelmox.exe" makes 260, which leaves no room for one.
  dir2.append(1, '\\').append(3, 'z');  // LOCALE.INI path 257, program path 260
  std::string host2 = dir2;
  for (char& ch : host2)
    if (ch == '\\') ch = '/';
  writeIni(datakit::ProfileFile().section("Locale").entry("00000409", "\\EN\\"), host2);
  addProgram(host2.substr(1) + "/EN");
  kernel32SetProgram("D:" + dir2 + "\\setuplaunch", launcherResources, launcherResourceCount);
  EXPECT_EQ(run(0x0409), 0);
  EXPECT_EQ(lastMessage(), kNoProgram);
  EXPECT_TRUE(shellExecuteLog().empty());

  // A module name cut by its buffer is no LOCALE.INI either.
  SetUp();
  std::string dir3;
  // Six components of 50 characters and the drive are 302 characters, already past 260 before the
  // file name.
  for (int i = 0; i < 6; ++i) dir3 += "\\" + std::string(49, static_cast<char>('a' + i));
  kernel32SetProgram("D:" + dir3 + "\\setuplaunch", launcherResources, launcherResourceCount);
  EXPECT_EQ(run(0x0409), 0);
  EXPECT_EQ(lastMessage(), kNoLanguage);
}

// A returned text stays valid through one further LoadText call, enough to hold a caption and a
// message together, and is overwritten by the second.
TEST_F(Launcher, TextsAlternateBetweenTwoBuffers) {
  const char* a = LoadText(IDS_NO_LANGUAGE_DIR);
  const char* b = LoadText(IDS_SETUP_CAPTION);
  EXPECT_NE(a, b);
  EXPECT_STREQ(b, "Setup");
  // Has to come before the next LoadText, which reuses the buffer a points to. The position also
  // checks that both spaces survive.
  EXPECT_EQ(std::string(a).find("found.  Please"), 42u);
  EXPECT_EQ(LoadText(IDS_NO_SETUP_PROGRAM), a);  // the first buffer again
}

// The built program on a medium made with datakit: the Czech setup program for Romanian runs and
// prints its line; the launcher ends with 1.
TEST(LauncherProgram, StartsTheSetupProgramOfTheLocale) {
  const std::string medium = "medium_program";
  std::system(("rm -rf " + medium).c_str());
  datakit::ProfileFile ini;
  // There is no Romanian entry, so 0418 has to reach CS by the related language, and 0C0A reaches
  // ES by its default sublanguage. EN as the default would show that a fallback was missed.
  ini.section("Locale").entry("00000405", "\\CS\\").entry("0000040a", "\\ES\\");
  ini.section("Default").entry("Default", "\\EN\\");
  const std::string text = datakit::profileText(ini);
  ASSERT_TRUE(datakit::writeFile(medium + "/LOCALE.INI", std::vector<uint8_t>(text.begin(), text.end())));
  for (const char* d : {"CS", "ES", "EN"}) {
    const std::string path = medium + "/" + d + "/pelmox.exe";
    const std::string script = std::string("#!/bin/sh\necho \"pelmox ") + d + " in $(pwd)\"\n";
    ASSERT_TRUE(datakit::writeFile(path, std::vector<uint8_t>(script.begin(), script.end())));
    ::chmod(path.c_str(), 0755);
  }
  // The environment variable, when set, wins over the directory fixed at build time.
  const char* bin = std::getenv("QX_BIN_DIR");
  const std::string exe = std::string(bin ? bin : QX_BIN_DIR_BUILT) + "/setuplaunch";
  struct Case {
    const char* locale;
    const char* line;
  };
  for (const Case& c : {Case{"0418", "pelmox CS in "}, Case{"0C0A", "pelmox ES in "}}) {
    const std::string cmd =
        exe + " --headless --medium " + medium + " --locale " + c.locale + " 2>&1";
    std::FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    // pclose comes after the output has been read to its end and returns a wait status, from which
    // WEXITSTATUS takes the exit code.
    const int status = pclose(p);
    EXPECT_EQ(WEXITSTATUS(status), 1) << out;
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_NE(out.find(std::string(c.line).substr(7, 2)), std::string::npos);
  }
  // An unknown option is refused.
  std::FILE* p = popen((exe + " --bogus 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  // Reads the output away so that the launcher can finish writing before the pipe is closed.
  while (std::fgets(buf, sizeof buf, p)) {
  }
  // Exit code 2 keeps a refused command line apart from the 0 and 1 that WinMain returns.
  EXPECT_EQ(WEXITSTATUS(pclose(p)), 2);
}

}  // namespace
