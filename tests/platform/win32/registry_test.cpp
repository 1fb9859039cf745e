// The registry: the text file read with bad lines skipped, reads and writes through handles,
// HKEY_CLASSES_ROOT with default values, and the file rewritten whole after each change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "datakit/registry.h"
#include "platform/host/options.h"
#include "platform/win32/registry.h"
#include "tests/support/tempdir.h"

namespace {

const char kTv[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128";

// Runs the registry through its two ways in, text given to regLoadText and a file named by the
// "registry" option, then checks it through Win32 handles or regGetDword. Registry and options are
// process-wide, so SetUp clears both. The cases rely on that: one expects CLSID to be the sole
// child of HKEY_CLASSES_ROOT.
class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    regReset();
    optionsClear();
  }
  // Binary mode keeps line ends as they are, so comparisons are byte for byte. A file that cannot
  // be opened reads as an empty string.
  std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  qxtest::TempDir dir;
};

TEST_F(Registry, FileValuesOfEveryKindAreRead) {
  datakit::RegistryFile f;
  f.header.push_back("# the card's settings");
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "DMAPUSHENABLE", 0);
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "TexHeap", 0x100000);
  // The value contains " = ", the same text that parts a name from its value, so the reader has to
  // split at the first one.
  f.string("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Name", "with = sign");
  f.binary("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Blob", {0x0a, 0xff});
  f.defaultValue("HKEY_CLASSES_ROOT\\CLSID\\{6E1F4A2C-8B37-4D15-9C02-5A7E31D0B846}\\InProcServer32", "tvpanel.dll");
  std::vector<std::string> warnings;
  ASSERT_TRUE(regLoadText(datakit::registryText(f), &warnings));
  EXPECT_TRUE(warnings.empty());

  HKEY k = nullptr;
  // The key was written as SOFTWARE\VI3D3D; key and value names match whatever their case.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\vi3d3d", 0, KEY_READ, &k), ERROR_SUCCESS);
  uint8_t buf[16];
  DWORD type = 0, size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "texheap", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);
  // 0x100000 is stored little-endian as 00 00 10 00, so the third byte is 0x10.
  EXPECT_EQ(buf[2], 0x10);
  // The size goes in as the buffer's capacity and comes out as the value's length, so it is set
  // again before the next query. Here 4 bytes cannot hold 11 characters and a zero, and the call
  // answers with the 12 it needs.
  size = 4;
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, buf, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);  // with its zero
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "Name", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<char*>(buf), "with = sign");
  size = sizeof buf;
  ASSERT_EQ(RegQueryValueExA(k, "Blob", nullptr, &type, buf, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_BINARY);
  EXPECT_EQ(size, 2u);
  EXPECT_EQ(RegQueryValueExA(k, "Absent", nullptr, &type, buf, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // A closed handle is dead at once, and the failed second close does not push the count of open
  // handles below 0.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  EXPECT_EQ(regOpenHandles(), 0);

  char text[32];
  LONG tsize = sizeof text;
  ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, "CLSID\\{6e1f4a2c-8b37-4d15-9c02-5a7e31d0b846}\\InProcServer32",
                           text, &tsize),
            ERROR_SUCCESS);
  EXPECT_STREQ(text, "tvpanel.dll");
  char name[64];
  // Enumeration lists direct children: the deep InProcServer32 path adds the single name CLSID
  // here, and index 1 is already past the end.
  ASSERT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "CLSID");
  EXPECT_EQ(RegEnumKeyA(HKEY_CLASSES_ROOT, 1, name, sizeof name), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, BadLinesAreReportedByNumberAndSkipped) {
  datakit::RegistryFile f;
  f.dword("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Good", 1);
  // The value needs 33 bits, so it is refused rather than cut to 0xFFFFFFFF.
  f.raw("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Bad = dword:0x1FFFFFFFF");
  f.raw("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "NoKind = 5");
  // Three hex digits do not make whole bytes.
  f.raw("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Odd = binary:abc");
  f.raw("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "[HKEY_CURRENT_USER\\X]");
  // The refused section line before this leaves no current key. Without that rule the value would
  // land in VI3D3D, the last good section.
  f.raw("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Orphan = dword:1");
  std::vector<std::string> warnings;
  regLoadText(datakit::registryText(f), &warnings);
  ASSERT_EQ(warnings.size(), 5u);
  EXPECT_EQ(warnings[0].rfind("registry line 3: ", 0), 0u) << warnings[0];
  EXPECT_EQ(warnings[4].rfind("registry line 7: ", 0), 0u) << warnings[4];
  uint32_t v = 0;
  EXPECT_TRUE(regGetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Good", &v));
  EXPECT_EQ(v, 1u);
  EXPECT_FALSE(regGetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\VI3D3D", "Bad", &v));
}

TEST_F(Registry, WritesRewriteTheWholeFileThroughATemporaryOne) {
  std::string file = dir.file("reg.txt");
  datakit::RegistryFile f;
  f.dword(kTv, "TVResolution", 2);
  dir.write("reg.txt", datakit::registryText(f));
  optionsSet("registry", file);
  ASSERT_TRUE(regConfigureFromOptions());

  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KVXSystems\\VURI128", &k), ERROR_SUCCESS);
  uint32_t one = 1;
  ASSERT_EQ(RegSetValueExA(k, "LowResIsTVMode", 0, REG_DWORD, reinterpret_cast<uint8_t*>(&one), 4), ERROR_SUCCESS);
  // A REG_DWORD must be 4 bytes long; the refused value must not show up in the file below.
  EXPECT_EQ(RegSetValueExA(k, "Short", 0, REG_DWORD, reinterpret_cast<uint8_t*>(&one), 2), ERROR_INVALID_PARAMETER);
  const char two[] = "two\nlines";
  // The file holds one value a line, so a line break inside a string could not be read back.
  EXPECT_EQ(RegSetValueExA(k, "Text", 0, REG_SZ, reinterpret_cast<const uint8_t*>(two), sizeof two),
            ERROR_INVALID_PARAMETER);
  RegCloseKey(k);
  HKEY created = nullptr;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Display\\shellex\\PropertySheetHandlers\\TVOut", &created), ERROR_SUCCESS);
  RegCloseKey(created);

  EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
  std::string text = read(file);
  // Old entries keep their place and new ones follow. A key without values still gets its section
  // line, otherwise creating it would be lost on the next run.
  EXPECT_EQ(text,
            "[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128]\n"
            "TVResolution = dword:0x00000002\n"
            "LowResIsTVMode = dword:0x00000001\n"
            "[HKEY_CLASSES_ROOT\\Display\\shellex\\PropertySheetHandlers\\TVOut]\n");
  // A rerun reads what was written.
  regReset();
  // regReset drops the keys but leaves the option set, so this loads the same file again.
  ASSERT_TRUE(regConfigureFromOptions());
  uint32_t v = 0;
  EXPECT_TRUE(regGetDword(kTv, "lowresistvmode", &v));
  EXPECT_EQ(v, 1u);
}

TEST_F(Registry, AFailedSaveKeepsTheOldFile) {
  std::string file = dir.file("reg.txt");
  dir.write("reg.txt", "[HKEY_LOCAL_MACHINE\\A]\nX = dword:0x1\n");
  optionsSet("registry", file);
  ASSERT_TRUE(regConfigureFromOptions());
  regFailNth(RegOp::Save, 1, ERROR_WRITE_FAULT);
  HKEY k = nullptr;
  RegOpenKeyExA(HKEY_LOCAL_MACHINE, "A", 0, KEY_WRITE, &k);
  uint32_t two = 2;
  // The caller gets the save's own error, not a success that holds in memory alone.
  EXPECT_EQ(RegSetValueExA(k, "X", 0, REG_DWORD, reinterpret_cast<uint8_t*>(&two), 4), ERROR_WRITE_FAULT);
  // The short spelling 0x1 shows the file was not touched: a rewrite would give 0x00000001.
  EXPECT_EQ(read(file), "[HKEY_LOCAL_MACHINE\\A]\nX = dword:0x1\n");
  RegCloseKey(k);
}

TEST_F(Registry, InjectedFailuresAndMissingKeys) {
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(k, nullptr);
  // Counting starts here and the failure strikes once: the first create works, the second is
  // denied, and the same key succeeds on the third.
  regFailNth(RegOp::Create, 2, ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\A", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\B", &k), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\B", &k), ERROR_SUCCESS);
  RegCloseKey(k);
  // The address of a local was never given out as a handle, so it is refused before the null
  // output pointers matter.
  EXPECT_EQ(RegQueryValueExA(reinterpret_cast<HKEY>(&k), "x", nullptr, nullptr, nullptr, nullptr),
            ERROR_INVALID_HANDLE);
}

}  // namespace
