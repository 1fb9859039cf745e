// The headless input script: parsing, timed delivery, subscribers and the end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "tests/support/tempdir.h"

namespace {
std::vector<MSG> g_got;
LRESULT proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Drives a scripted input queue on a virtual clock. Each case loads a script and pumps messages;
// every empty peek moves the clock 10 ms, so arrival times are exact and no case really waits. The
// window made in SetUp is the one the scripted messages go to.
struct ScriptTest : ::testing::Test {
  HWND w = nullptr;
  void SetUp() override {
    Win32Config c;
    c.virtualIdleStepUs = 10000;  // 10 ms per empty peek
    // Reading the clock costs no time, so the checks themselves do not shift the events.
    c.virtualReadStepUs = 0;
    win32Configure(c);
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "S";
    RegisterClassA(&wc);
    w = CreateWindowExA(0, "S", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    MSG m;
    // Creating the window queues an activation; it is taken out here so that the first message a
    // case sees comes from its script.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);  // the activation
  }
  void TearDown() override {
    // The key subscriber refers to a vector local to its case, so it must not outlive that case.
    win32SubscribeScript("key", nullptr);
    win32Configure(Win32Config{});
  }
  void load(const std::string& text) {
    std::string err;
    ASSERT_TRUE(win32LoadScript(text, &err)) << err;
  }
  // Pumps with empty peeks until a message comes; returns it and the time it came at.
  MSG next(uint64_t* atMs) {
    MSG m{};
    // 100000 peeks of 10 ms cover 1000 s of virtual time. The bound turns an event that never
    // comes into a failed check instead of a hang.
    for (int i = 0; i < 100000; ++i) {
      if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) break;
    }
    // win32Now counts microseconds.
    if (atMs) *atMs = win32Now() / 1000;
    return m;
  }
};
}  // namespace

TEST_F(ScriptTest, RejectsBadLinesAndKeepsTheOldScript) {
  // This one event has to survive the failed loads below, which the last line checks.
  load("50 close\n");
  struct Case {
    const char* text;
    const char* error;
  };
  // Errors are compared as prefixes. Blank lines count in the line number, and a malformed kind
  // such as "Key" is told apart from a well-formed unknown one. Quoted input is made printable,
  // with control and non-ASCII bytes as \xNN, and the long number is cut after 40 characters.
  for (const Case& c : {
           Case{"x close", "script line 1: bad time 'x'"},
           Case{"-5 close", "script line 1: bad time '-5'"},
           Case{"99999999999 close", "script line 1: time 99999999999 out of range"},
           Case{"\n\n100", "script line 3: event kind missing"},
           Case{"10 Key A", "script line 1: bad event kind 'Key'"},
           Case{"10 activate", "script line 1: activate takes 0 or 1"},
           Case{"10 activate 2", "script line 1: activate takes 0 or 1"},
           Case{"10 close now", "script line 1: close takes no arguments"},
           Case{"10 altenter x", "script line 1: altenter takes no arguments"},
           Case{"20 close\n10 close", "script line 2: time 10 is earlier than the event before"},
           Case{"10 close\n20 frobnicate", "script line 2: unknown event kind 'frobnicate'"},
           Case{"\x01\x7f\xc3\xa9 close", "script line 1: bad time '\\x01\\x7F\\xC3\\xA9'"},
           Case{"10 k\x1b[2J", "script line 1: bad event kind 'k\\x1B[2J'"},
           Case{"1234567890123456789012345678901234567890123 close",
                "script line 1: time 1234567890123456789012345678901234567890... out of range"},
       }) {
    std::string err;
    EXPECT_FALSE(win32LoadScript(c.text, &err)) << c.text;
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.text << " -> " << err;
  }
  EXPECT_EQ(win32ScriptRemaining(), 1u);
}

TEST_F(ScriptTest, CommentsAndBlankLinesAreSkipped) {
  // Two events may share a time; just an earlier one is refused. Spaces or a tab may lead a line,
  // and a comment may follow an event.
  load("# start\n\n  100 activate 0   # lose focus\n100 altenter\n\t200 quit\n");
  EXPECT_EQ(win32ScriptRemaining(), 3u);
}

TEST_F(ScriptTest, EventsArriveWhenTheClockReachesThem) {
  load("100 activate 0\n250 altenter\n300 activate 1\n400 close\n");
  struct Want {
    UINT message;
    WPARAM wParam;
    uint64_t atMs;
  };
  // The times are multiples of the 10 ms step, so the clock lands on them exactly and equality can
  // be checked.
  for (const Want& want : {Want{WM_ACTIVATEAPP, 0, 100}, Want{WM_SYSKEYUP, VK_RETURN, 250},
                           Want{WM_ACTIVATEAPP, 1, 300}, Want{WM_CLOSE, 0, 400}}) {
    uint64_t at = 0;
    MSG m = next(&at);
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(m.message, want.message);
    EXPECT_EQ(m.wParam, want.wParam);
    EXPECT_EQ(at, want.atMs);
  }
  EXPECT_EQ(win32ScriptRemaining(), 0u);
}

TEST_F(ScriptTest, AltEnterLooksLikeTheKeyRelease) {
  load("0 altenter\n");
  MSG m = next(nullptr);
  EXPECT_EQ(m.message, WM_SYSKEYUP);
  // In a key message's lParam, bit 29 is the Alt context and bit 31 the transition state, set on
  // release.
  EXPECT_NE(m.lParam & (1 << 29), 0) << "Alt held";
  EXPECT_NE(m.lParam & (static_cast<LPARAM>(1) << 31), 0) << "key going up";
}

TEST_F(ScriptTest, OtherKindsGoToTheirSubscriber) {
  std::vector<ScriptEvent> got;
  // Subscribed kinds go to the callback while the queue is pumped and post no message, so the
  // first message next returns is the quit.
  win32SubscribeScript("key", [&](const ScriptEvent& e) { got.push_back(e); });
  load("10 key A 1\n30 key A 0\n40 quit\n");
  MSG m = next(nullptr);
  EXPECT_EQ(m.message, WM_QUIT);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].timeMs, 10u);
  EXPECT_EQ(got[0].args, (std::vector<std::string>{"A", "1"}));
  EXPECT_EQ(got[1].args, (std::vector<std::string>{"A", "0"}));
}

TEST_F(ScriptTest, AWaitHoldsTheScriptUntilItsFileIsThere) {
  const std::string file = "script-test-wait";  // the cases of this program share a folder
  // A file left by a broken-off run would release the wait at once.
  std::filesystem::remove(file);
  load("100 activate 0\n200 wait " + file + "\n300 activate 1\n");
  uint64_t at = 0;
  EXPECT_EQ(next(&at).wParam, 0u);
  EXPECT_EQ(at, 100u);
  // Held: the clock runs on (10 ms an empty peek), nothing comes.
  MSG m;
  for (int i = 0; i < 100; ++i) ASSERT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << i;
  // The wait itself still counts, together with the activation behind it.
  EXPECT_EQ(win32ScriptRemaining(), 2u);
  std::ofstream(file).put('x');
  // The hundred empty peeks took the clock from 100 to 1100 ms. The activation was written 100 ms
  // after the wait, so it comes at 1200, not at once although its own time of 300 is long past.
  const uint64_t released = win32Now() / 1000;
  m = next(&at);
  // Removed after the pump, because the wait notices the file during a peek.
  std::filesystem::remove(file);
  EXPECT_EQ(m.message, WM_ACTIVATEAPP);
  EXPECT_EQ(m.wParam, 1u);
  EXPECT_EQ(at, released + 100) << "the event after the wait keeps its distance from it";
  // The file is a plain name in the working directory.
  for (const char* text : {"10 wait ../x", "10 wait", "10 wait a b", "10 wait .hidden"}) {
    std::string err;
    EXPECT_FALSE(win32LoadScript(text, &err)) << text;
    EXPECT_EQ(err, "script line 1: wait takes one plain file name") << text;
  }
}

// A kind's check refuses its bad lines when the script is read: a subscriber's, and a declared
// one for a stand-in that subscribes only later.
TEST_F(ScriptTest, KindsCheckTheirArgumentsWhenTheScriptIsRead) {
  // An empty result accepts the arguments; other text becomes the error behind the line prefix.
  // Both kinds share this check, so "later" also reports "probe takes one word".
  auto oneWord = [](const std::vector<std::string>& args) {
    return args.size() == 1 ? std::string() : std::string("probe takes one word");
  };
  win32SubscribeScript("probe", [](const ScriptEvent&) {}, oneWord);
  win32DeclareScriptKind("later", oneWord);
  std::string err;
  EXPECT_TRUE(win32LoadScript("10 probe a\n20 later b\n", &err)) << err;
  EXPECT_FALSE(win32LoadScript("10 probe a\n20 probe a b\n", &err));
  EXPECT_EQ(err, "script line 2: probe takes one word");
  EXPECT_FALSE(win32LoadScript("10 later\n", &err));
  EXPECT_EQ(err, "script line 1: probe takes one word");
  win32SubscribeScript("probe", nullptr);
  EXPECT_FALSE(win32LoadScript("10 probe a\n", &err)) << "withdrawn with its subscriber";
  EXPECT_EQ(err, "script line 1: unknown event kind 'probe'");
  // A null check keeps the kind declared, whereas a null subscriber above made its kind unknown.
  win32DeclareScriptKind("later", nullptr);
  EXPECT_TRUE(win32LoadScript("10 later x y\n", &err)) << "declared without a check: any arguments";
}

TEST_F(ScriptTest, GetMessageJumpsToTheNextEvent) {
  load("5000 activate 1\n");
  MSG m;
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_ACTIVATEAPP);
  // With nothing queued, GetMessage moves the clock straight to the event: 5000 ms is 5000000 us,
  // with no idle steps on top.
  EXPECT_EQ(win32Now(), 5000000u);
}

TEST_F(ScriptTest, ExhaustedInputClosesTheWindowThenQuits) {
  MSG m;
  // No script is loaded, so input is at its end from the start. The close is fetched but not
  // dispatched, which leaves the window alive for the second call.
  ASSERT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, w);
  // The window ignored it: nothing more can come, so the loop ends.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(ScriptTest, ExhaustedInputWithoutWindowQuitsAtOnce) {
  // Without a window there is nothing to send WM_CLOSE to, so the first call already returns the
  // quit.
  DestroyWindow(w);
  MSG m;
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 0);
}

TEST_F(ScriptTest, FileLoading) {
  qxtest::TempDir dir;
  dir.write("s.txt", "100 close\n");
  std::string err;
  EXPECT_TRUE(win32LoadScriptFile(dir.file("s.txt").c_str(), &err)) << err;
  EXPECT_EQ(win32ScriptRemaining(), 1u);
  EXPECT_FALSE(win32LoadScriptFile(dir.file("missing.txt").c_str(), &err));
  EXPECT_EQ(err, "cannot read script " + dir.file("missing.txt"));
  // One byte over the limit, and all of it a comment, so the size is the one reason to refuse it.
  dir.write("big.txt", std::string((1 << 20) + 1, '#'));
  EXPECT_FALSE(win32LoadScriptFile(dir.file("big.txt").c_str(), &err));
  EXPECT_NE(err.find("larger than 1 MiB"), std::string::npos) << err;
  // On Linux a directory can be opened for reading and fails later, so a successful open is not
  // proof enough.
  EXPECT_FALSE(win32LoadScriptFile(dir.path().c_str(), &err)) << "a directory is no script";
}
