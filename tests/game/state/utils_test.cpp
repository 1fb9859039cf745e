// The game's small shared routines: wraps, sign, palettes, the random unit and the fatal exit.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/state/utils.h"
#include "platform/crt/crt.h"
#include "platform/host/files.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"
#include "tests/support/data_root.h"
#include "tests/support/guards.h"
#include "tests/support/tempdir.h"

namespace {

// Has to be the very period WrapAngle uses, because the results are compared exactly: with a
// slightly different value WrapAngle(kP) would not give 0.
constexpr double kP = 6.2831853071796;
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Wrap, AnglesAndValuesWrapIntoTheirPeriod) {
  EXPECT_EQ(WrapAngle(-0.1), -0.1 + kP);
  // The range is half open: the period itself wraps to 0.
  EXPECT_EQ(WrapAngle(kP), 0.0);
  // Written as two subtractions so that the expected value is rounded in the same steps.
  EXPECT_EQ(WrapAngle(13.0), 13.0 - kP - kP);
  EXPECT_EQ(WrapAngle(3.0), 3.0);
  EXPECT_EQ(WrapValue(-7.5, 3.0), 1.5);
  EXPECT_EQ(WrapValue(3.0, 3.0), 0.0);
  EXPECT_EQ(WrapValue(2.5, 3.0), 2.5);
}

TEST(Wrap, ValuesThatWouldLoopForEverGiveZeroOrARemainder) {
  for (double v : {kInf, -kInf, kNaN}) {
    EXPECT_EQ(WrapAngle(v), 0.0) << v;
    EXPECT_EQ(WrapValue(v, 3.0), 0.0) << v;
  }
  // A period that is zero, negative, infinite or not a number leaves no range to wrap into, so the
  // result is 0.
  for (double period : {0.0, -1.0, kInf, kNaN}) EXPECT_EQ(WrapValue(1.0, period), 0.0) << period;
  for (double huge : {1e300, -1e300, 1e18, -3e9}) {
    double a = WrapAngle(huge), v = WrapValue(huge, 3.0);
    // For huge values the exact remainder depends on rounding, so just the range is checked.
    EXPECT_TRUE(a >= 0.0 && a < kP) << huge;
    EXPECT_TRUE(v >= 0.0 && v < 3.0) << huge;
  }
  // A period far below the value's precision.
  double tiny = WrapValue(1e10, 1e-9);
  EXPECT_TRUE(tiny >= 0.0 && tiny < 1e-9);
}

TEST(Sign, ZeroAndNotANumberHaveNoSign) {
  EXPECT_EQ(Sign(-0.0), 0.0);
  EXPECT_EQ(Sign(kNaN), 0.0);
  // There is no tolerance round zero: even the tiniest positive value counts as positive.
  EXPECT_EQ(Sign(1e-300), 1.0);
  EXPECT_EQ(Sign(-kInf), -1.0);
}

TEST(Palettes, BlendAndTint) {
  uint8_t a[768], b[768], out[768];
  for (int i = 0; i < 768; ++i) {
    a[i] = uint8_t(i * 7);
    b[i] = uint8_t(255 - i);
  }
  BlendPalettes(a, b, out, 0);
  EXPECT_EQ(0, std::memcmp(out, a, 768));
  // The weight is out of 256, and anything above that gives the second palette in full.
  BlendPalettes(a, b, out, 300);
  EXPECT_EQ(0, std::memcmp(out, b, 768));
  BlendPalettes(a, b, out, 128);
  for (int i = 0; i < 768; ++i) {
    int d = int(b[i]) - int(a[i]);
    // Integer division cuts toward zero, so both directions fall short of the middle. At i = 1, 7
    // to 254 gives 7 + 123 = 130; at i = 36, 252 to 219 gives 252 - 16 = 236.
    EXPECT_EQ(out[i], a[i] + d * 128 / 256) << i;  // halfway, rounded toward a
  }
  EXPECT_EQ(0, std::memcmp(TintPalette(a, 10, 20, 30, 0.0, nullptr), a, 768));
  // One flag per palette entry, not per byte: flag 3 covers bytes 9 to 11.
  std::vector<int32_t> skip(256, 0);
  skip[3] = 1;
  const uint8_t* t = TintPalette(a, 10, 20, 30, 1.0, skip.data());
  EXPECT_EQ(t[0], 10);
  EXPECT_EQ(t[1], 20);
  EXPECT_EQ(t[2], 30);
  EXPECT_EQ(t[9], a[9]);  // entry 3 skipped
  t = TintPalette(a, 255, 0, 0, 0.5, nullptr);
  // The change is cut to a whole number before it is applied: 21 moves toward 255 by 117 and
  // becomes 138.
  EXPECT_EQ(t[3], a[3] + int((255 - a[3]) * 0.5));
  EXPECT_EQ(t[4], a[4] - int(a[4] * 0.5));
}

// Seeding twice with the same value replays the sequence. The low 14 bits over 16384 give a value
// from 0 up to but not including 1, and the next crtRand returning r2 proves that one draw was
// used.
TEST(RandomUnit, DrawsTheSharedGeneratorOnce) {
  crtSrand(7);
  int r1 = crtRand(), r2 = crtRand();
  crtSrand(7);
  EXPECT_EQ(RandomUnit(), float(r1 & 0x3FFF) / 16384.0f);
  EXPECT_EQ(crtRand(), r2);
}

TEST(FatalOutOfMemory, LogsAndEndsWithOne) {
  qxtest::TempDir dir;
  qxtest::DataRoot root(dir.path());
  // The log is opened inside the child and written to the shared temporary directory, where the
  // parent can read it after the exit.
  EXPECT_EXIT(
      {
        logOpen();
        logToFile = 1;
        FatalOutOfMemory();
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(dir.read("Default.fil"), "Out of memory, please refer to the manual!\n");
}

// A failure that ends the game is said where its player looks: on standard error, and in a box
// over the game's window, which headless is recorded and not shown. The program then ends with the
// failure's code; here the exit is a test's, which throws instead.
struct Ended {
  int code;
};
TEST(GameFailure, IsSaidOnTheTerminalAndInABoxOverTheWindow) {
  qxtest::TempDir dir;
  qxtest::DataRoot root(dir.path());
  win32Configure(Win32Config{});
  // Puts the window system back to its defaults when the test ends, so no class or window stays
  // for later tests.
  qxtest::OnExit freshWindows([] { win32Configure(Win32Config{}); });
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Skidora";
  RegisterClassA(&wc);
  HWND window = CreateWindowExA(0, "Skidora", "Skidora", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                nullptr, nullptr);
  // The failure box takes its owner from the main window, so the test must be sure that this is
  // the window just created.
  ASSERT_EQ(win32MainWindow(), window);
  // The exit must not return to the failing code. Throwing unwinds to the loop below and lets all
  // cases run in one process.
  qxtest::Restore exitHook(gameExitHooks.exit, [](int code) { throw Ended{code}; });
  qxtest::Restore toFile(logToFile, uint8_t(1));
  logOpen();
  qxtest::OnExit closeLog([] { logClose(); });
  struct Case {
    const char* what;
    void (*fail)();
    int code;
    std::string said;  // the box's text; the terminal has it after the program's name
  };
  const Case cases[] = {
      {"a level file", [] {
         // No file is passed to GameFatalExit, so the message is the line just logged, without its
         // newline.
         logPrintf("Error while trying to read %s\n", "LEVELS\\CANADA\\CANADA.PLC");
         GameFatalExit(1);
       },
       1, "Error while trying to read LEVELS\\CANADA\\CANADA.PLC"},
      {"a line that does not name its file", [] {
         logPrintf("LOAD ERROR\n");
         // The logged line does not say which file failed, so the given name is put in front of
         // it.
         GameFatalExit(1, "skd_win.mvl");
       },
       1, "skd_win.mvl: LOAD ERROR"},
      {"out of memory", [] { FatalOutOfMemory(); }, 1, "Out of memory, please refer to the manual!"},
      {"a start-up file", [] { GameFailureExit(-1, "levels\\japan\\japan.tex not found in the data folder"); },
       -1, "levels\\japan\\japan.tex not found in the data folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The box log keeps growing across the cases, so each one checks that exactly one record was
    // added.
    const size_t before = win32MessageBoxLog().size();
    qxtest::Captured err(qxtest::Captured::Stderr), out(qxtest::Captured::Stdout);
    // Stays 0 if nothing is thrown, which no case expects, so a failure routine that returns is
    // caught.
    int code = 0;
    try {
      c.fail();
    } catch (const Ended& e) {
      code = e.code;
    }
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), std::string(program_invocation_short_name) + ": " + c.said + "\n");
    EXPECT_EQ(code, c.code);
    ASSERT_EQ(win32MessageBoxLog().size(), before + 1);
    const MessageBoxRecord& box = win32MessageBoxLog().back();
    EXPECT_EQ(box.owner, window);
    EXPECT_EQ(box.caption, "Skidora");
    EXPECT_EQ(box.text, c.said);
    EXPECT_EQ(box.type, MB_OK | MB_ICONERROR);
  }
  DestroyWindow(window);
}

}  // namespace
