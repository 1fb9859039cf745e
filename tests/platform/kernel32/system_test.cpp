// Debugger output, file attributes through the drive table, locales and profile files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "datakit/profile.h"
#include "platform/host/files.h"
#include "platform/host/options.h"
#include "platform/kernel32/kernel32.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Checks the kernel32 calls that answer from the host: file attributes, debugger output, locale,
// profile files and the program's own name. The fixture maps drive D to a temporary folder,
// write() puts files there, and the tests read them back through D: paths. Options and drives are
// process-wide, so SetUp clears them before each test. The last test runs without the fixture,
// because there the medium option has to set up the drive, and so it clears up after itself.
class System : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    optionsClear();
    kernel32Reset();
    fsClearDrives();
    fsSetDrive('D', dir.path());
  }
  void TearDown() override { fsClearDrives(); }
  void write(const std::string& rel, const std::string& text) {
    // An output stream does not create folders, so the parents must exist first. The temporary
    // stream on the next line closes at the end of its statement, so the text is written before a
    // test reads it.
    std::filesystem::create_directories(std::filesystem::path(dir.path() + "/" + rel).parent_path());
    std::ofstream(dir.path() + "/" + rel, std::ios::binary) << text;
  }
  qxtest::TempDir dir;
};

TEST_F(System, DriveLettersMapBelowTheirFolderAndNeverAbove) {
  write("SETUP/CS/pelmox.exe", "x");
  // This also proves the file was found under different case: INVALID_FILE_ATTRIBUTES has all bits
  // set, so a miss would leave the directory bit on.
  EXPECT_EQ(GetFileAttributesA("d:\\setup\\cs\\PELMOX.EXE") & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_NE(GetFileAttributesA("D:\\SETUP\\CS\\pelmox.exe"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("D:\\SETUP"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA("D:\\..\\SETUP\\CS\\pelmox.exe"), INVALID_FILE_ATTRIBUTES) << "above the drive";
  // Here the two dots climb only back to the drive's root, which is allowed; the refused path
  // above starts at the root and would leave it.
  EXPECT_NE(GetFileAttributesA("D:\\SETUP\\..\\SETUP\\CS\\pelmox.exe"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("E:\\SETUP"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA("D:\\nothing"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(fsWindowsPath(dir.path() + "/SETUP/CS"), "D:\\SETUP\\CS");
}

TEST_F(System, DebugOutputIsRecordedInOrder) {
  OutputDebugStringA("\n\rIn DLLEntryPoint: DllMain\r\n");
  // A null string still makes an entry, recorded as an empty one.
  OutputDebugStringA(nullptr);
  EXPECT_EQ(kernel32DebugLog(), (std::vector<std::string>{"\n\rIn DLLEntryPoint: DllMain\r\n", ""}));
}

TEST_F(System, LocaleFromTheOptionAndItsAbbreviatedNames) {
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
  optionsSet("locale", "0C0A");
  std::string error;
  ASSERT_TRUE(kernel32ConfigureFromOptions(&error)) << error;
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0C0Au);
  // The x is not a hexadecimal digit, so the whole value is refused and the message names the
  // option.
  optionsSet("locale", "04x9");
  EXPECT_FALSE(kernel32ConfigureFromOptions(&error));
  EXPECT_NE(error.find("--locale"), std::string::npos);

  char name[50];
  struct Case { LCID id; int result; const char* text; };
  // The result counts the terminator, so three letters give 4. An id without a name here gives 0.
  for (const Case& c : {Case{0x0409, 4, "ENU"}, Case{0x040A, 4, "ESP"}, Case{0x0418, 4, "ROM"},
                        Case{0x0405, 4, "CSY"}, Case{0x0419, 4, "RUS"}, Case{0x0000, 0, ""},
                        Case{0x0401, 0, ""}, Case{0x1234, 0, ""}}) {
    name[0] = 0;
    EXPECT_EQ(GetLocaleInfoA(c.id, LOCALE_SABBREVLANGNAME, name, sizeof name), c.result) << std::hex << c.id;
    if (c.result) {
      EXPECT_STREQ(name, c.text);
    }
  }
  // With no buffer and size 0 the call reports the size needed.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SABBREVLANGNAME, nullptr, 0), 4);
  // ENU needs 4 bytes. Unlike the profile call, this one fails instead of cutting the text.
  EXPECT_EQ(GetLocaleInfoA(0x0409, LOCALE_SABBREVLANGNAME, name, 3), 0);  // too short
}

TEST_F(System, ProfileValuesAreFoundWithoutCaseTrimmedAndCut) {
  datakit::ProfileFile ini;
  // The raw line has blanks around key and value and quotes around the value; the lookup must drop
  // them all and return \ES\.
  ini.raw("; comment").section("Locale").entry("00000409", "\\EN\\").raw("  0000040A =  \"\\ES\\\"  ");
  ini.raw("[ default ]").entry("Default", "\\EN\\").raw("junk line").section("Other").entry("k", "v");
  write("LOCALE.INI", datakit::profileText(ini));
  char buf[16];
  struct Case { const char* section; const char* key; DWORD size; const char* text; };
  for (const Case& c : {Case{"Locale", "00000409", 16, "\\EN\\"}, Case{"LOCALE", "0000040a", 16, "\\ES\\"},
                        Case{"Default", "DEFAULT", 16, "\\EN\\"}, Case{"Locale", "00000405", 16, "dflt"},
                        Case{"Missing", "x", 16, "dflt"}, Case{"Locale", "00000409", 3, "\\E"},
                        Case{"Other", "k", 16, "v"}}) {
    DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt", buf, c.size, "D:\\LOCALE.INI");
    EXPECT_STREQ(buf, c.text) << c.section << "/" << c.key;
    EXPECT_EQ(n, std::strlen(c.text));
  }
  EXPECT_EQ(GetPrivateProfileStringA("Locale", "x", "", buf, sizeof buf, "D:\\NOFILE.INI"), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(System, ProfileReadIsBounded) {
  // A value past the first 64 KiB of the file is not seen.
  std::string big = "[A]\r\n" + std::string(70000, ';') + "\r\nk=v\r\n";
  write("BIG.INI", big);
  char buf[8];
  GetPrivateProfileStringA("A", "k", "none", buf, sizeof buf, "D:\\BIG.INI");
  EXPECT_STREQ(buf, "none");
}

TEST_F(System, ModuleFileNameOfTheProgramIsCutToTheBuffer) {
  kernel32SetProgram("D:\\setuplaunch", nullptr, 0);
  char buf[260];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 14u);
  EXPECT_STREQ(buf, "D:\\setuplaunch");
  // A cut name returns the buffer size, 5, although only four characters and the terminator fit;
  // the full name above returns its length without the terminator.
  EXPECT_EQ(GetModuleFileNameA(nullptr, buf, 5), 5u);
  EXPECT_STREQ(buf, "D:\\s");
}

}  // namespace

namespace {
TEST(Medium, TheLauncherLiesInTheMediumsRoot) {
  qxtest::TempDir medium;
  medium.write("LOCALE.INI", "[Default]\r\nDefault=\\EN\\\r\n");
  optionsClear();
  // Declared after the folder and so destroyed before it: the drive mapping is gone before the
  // folder it points to.
  qxtest::OnExit noMedium([] {
    optionsClear();
    fsClearDrives();
  });
  optionsSet("medium", medium.path());
  std::string error;
  ASSERT_TRUE(kernel32ConfigureFromOptions(&error)) << error;
  char buf[260];
  GetModuleFileNameA(nullptr, buf, sizeof buf);
  EXPECT_EQ(std::string(buf).rfind("D:\\", 0), 0u);
  // Position 3 is just after D:\, so no further backslash means that the program lies directly in
  // the root.
  EXPECT_EQ(std::string(buf).find('\\', 3), std::string::npos) << buf;
  char dir[16];
  // The path holds two backslashes after the drive, which must count as one.
  GetPrivateProfileStringA("Default", "Default", "", dir, sizeof dir, "D:\\\\LOCALE.INI");
  EXPECT_STREQ(dir, "\\EN\\");
  optionsSet("medium", medium.file("missing"));
  EXPECT_FALSE(kernel32ConfigureFromOptions(&error));
}
}  // namespace
