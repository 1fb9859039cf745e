// The module loader: shared libraries whose platform calls resolve in this program, imports by
// name and ordinal, load failures that spread to importers, and the detach order.
#include <gtest/gtest.h>

#include "platform/kernel32/kernel32.h"

namespace {

// Loads modules through LoadLibraryA and checks what each load and free does to the load counts,
// the call order and the error text. The first test uses two shared libraries, one importing from
// the other, and watches them through the recorded debugger output. The failure cases register
// descriptors held in this program instead, whose entry points append to g_calls. SetUp resets the
// kernel32 state, so each test starts with an empty log and no counts left from the one before.
class Modules : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    kernel32Reset();
  }
};

TEST_F(Modules, SharedLibrariesLoadTheirImportsFirstAndShareTheHostsState) {
  HMODULE user = LoadLibraryA("K32USER.DLL");
  ASSERT_NE(user, nullptr) << kernel32LastLoadError();
  EXPECT_EQ(kernel32LoadCount("k32dep"), 1);
  auto useBoth = reinterpret_cast<uint32_t (*)(uint32_t)>(GetProcAddress(user, "_UseBoth@4"));
  ASSERT_NE(useBoth, nullptr);
  // Twice 5 is 10 and the ordinal-only function gives 77, so 87 comes out only if both import
  // slots were filled.
  EXPECT_EQ(useBoth(5), 10u + 77u);
  EXPECT_EQ(GetProcAddress(user, MAKEINTRESOURCEA(1)), reinterpret_cast<void*>(useBoth));
  EXPECT_EQ(GetProcAddress(user, "_UseBoth"), nullptr);  // decorated names only
  // The modules' debugger output lands in this program's recorder: one kernel32.
  EXPECT_EQ(kernel32DebugLog(), (std::vector<std::string>{"dep attach", "user attach"}));

  HMODULE dep = LoadLibraryA("k32dep");
  // The importer holds the first count and this call adds the second, so freeing dep below leaves
  // the library loaded until user goes too.
  EXPECT_EQ(kernel32LoadCount("k32dep"), 2);
  char text[8];
  // The text has 12 characters. A buffer of 8 takes seven and the terminator, and the result
  // counts what was copied, not the full length.
  EXPECT_EQ(LoadStringA(dep, 7, text, sizeof text), 7);
  EXPECT_STREQ(text, "from th");  // cut at size - 1
  EXPECT_TRUE(FreeLibrary(dep));
  EXPECT_TRUE(FreeLibrary(user));
  EXPECT_EQ(kernel32LoadCount("k32user"), 0);
  EXPECT_EQ(kernel32LoadCount("k32dep"), 0);
  EXPECT_EQ(kernel32DebugLog().back(), "dep detach");
  EXPECT_FALSE(FreeLibrary(user));  // a stale handle
  EXPECT_EQ(GetProcAddress(user, "_UseBoth@4"), nullptr);
}

TEST_F(Modules, MissingLibraryIsRefused) {
  EXPECT_EQ(LoadLibraryA("nosuchmodule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA("../etc/passwd"), nullptr);
  EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
}

// Registered modules: the failure cases as a table.
BOOL g_attachResult = TRUE;
std::vector<std::string> g_calls;
// Only the attach answer can be made to fail; detach returns TRUE whatever g_attachResult holds.
BOOL baseMain(HINSTANCE, DWORD reason, void*) {
  g_calls.push_back(reason == DLL_PROCESS_ATTACH ? "base+" : "base-");
  return reason == DLL_PROCESS_ATTACH ? g_attachResult : TRUE;
}
BOOL topMain(HINSTANCE, DWORD reason, void*) {
  g_calls.push_back(reason == DLL_PROCESS_ATTACH ? "top+" : "top-");
  return TRUE;
}
int baseFn() { return 1; }
const K32Export kBaseExports[] = {{"_Base@0", 1, reinterpret_cast<void*>(&baseFn)}};
const K32ModuleDescriptor kBase = {K32_MODULE_DESCRIPTOR_VERSION, "base.DLL", kBaseExports, 1, nullptr, 0,
                                   baseMain, nullptr, 0};
void* g_slot = nullptr;
const K32Import kTopGood[] = {{"base.DLL", "_Base@0", 0, &g_slot}};
const K32Import kTopMissingName[] = {{"base.DLL", "_Absent@0", 0, &g_slot}};
const K32Import kTopMissingOrdinal[] = {{"base.DLL", nullptr, 9, &g_slot}};

TEST_F(Modules, AFailedImportOrInitialisationFailsEveryImporter) {
  struct Case {
    const char* what;
    const K32Import* imports;
    BOOL baseAttach;
    bool loads;
    std::vector<std::string> calls;
  };
  // A base that refuses its attach gets no detach call. With a missing name or ordinal the base
  // has already attached when the lookup fails, so it is detached again and topMain never runs.
  const Case cases[] = {
      {"good", kTopGood, TRUE, true, {"base+", "top+"}},
      {"base refuses", kTopGood, FALSE, false, {"base+"}},
      {"missing name", kTopMissingName, TRUE, false, {"base+", "base-"}},
      {"missing ordinal", kTopMissingOrdinal, TRUE, false, {"base+", "base-"}},
  };
  for (const Case& c : cases) {
    kernel32Reset();
    g_calls.clear();
    // Cleared so that the slot check further down proves this round's load filled it.
    g_slot = nullptr;
    g_attachResult = c.baseAttach;
    // This descriptor lives for one round of the loop and is registered by address, so it has to
    // be unregistered before the round ends.
    K32ModuleDescriptor top = {K32_MODULE_DESCRIPTOR_VERSION, "top.DLL", nullptr, 0, c.imports, 1,
                               topMain, nullptr, 0};
    kernel32RegisterModule(&kBase);
    kernel32RegisterModule(&top);
    HMODULE h = LoadLibraryA("top.dll");
    EXPECT_EQ(h != nullptr, c.loads) << c.what;
    EXPECT_EQ(g_calls, c.calls) << c.what;
    EXPECT_EQ(kernel32LoadCount("base"), c.loads ? 1 : 0) << c.what;
    if (h) {
      EXPECT_EQ(g_slot, reinterpret_cast<void*>(&baseFn));
      FreeLibrary(h);
      EXPECT_EQ(g_calls.back(), "base-") << "imports are freed after the importer's detach";
    } else {
      EXPECT_FALSE(kernel32LastLoadError().empty());
    }
    kernel32UnregisterModule("top.DLL");
    kernel32UnregisterModule("base.DLL");
  }
}

}  // namespace
