// Dialogs on the simulated screen: templates in dialog units, the controls' behaviour under the
// scripted host, modal dialogs with a disabled owner, timers that the blocking wait jumps to, and
// the user who gives up when the script runs out.
#include <gtest/gtest.h>

#include "platform/win32/display.h"
#include "platform/win32/user.h"
#include "tests/support/guards.h"

namespace {

// Positions and sizes are in dialog units. The two flags at the end of a row start a control
// hidden (1012) or disabled (1027). A radio button without WS_GROUP belongs to the group begun
// before it, so 1005 shares one with 1004. The combo box text is split at the line breaks into
// items 0 to 2.
const DialogItemTemplate kItems[] = {
    {1001, "BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, "Enable", 8, 6, 114, 10},
    {1002, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, "TV", 25, 48, 30, 10},
    {1003, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, "VGA Monitor", 25, 58, 55, 9},
    {1004, "BUTTON", BS_AUTORADIOBUTTON | WS_GROUP, "A", 25, 89, 49, 10},
    {1005, "BUTTON", BS_AUTORADIOBUTTON, "B", 25, 100, 49, 10},
    {1009, "COMBOBOX", CBS_DROPDOWNLIST, "Off\nLow\nHigh", 15, 199, 86, 49},
    {1016, "STATIC", SS_ICON, nullptr, 177, 163, 20, 20, 120},
    {1012, "STATIC", SS_LEFT, nullptr, 135, 49, 104, 101, 0, true},
    {1027, "BUTTON", BS_PUSHBUTTON, "Reset", 173, 185, 29, 13, 0, false, true},
    {IDOK, "BUTTON", BS_DEFPUSHBUTTON, "OK", 20, 215, 40, 14},
    {IDCANCEL, "BUTTON", BS_PUSHBUTTON, "Cancel", 70, 215, 40, 14},
};
const DialogTemplate kDialog = {"TV Out", "MS Sans Serif", 8, DS_CENTER | DS_MODALFRAME | WS_CAPTION, 0, 0, 252, 231,
                                kItems, static_cast<int>(sizeof kItems / sizeof kItems[0])};

// Holds only WM_INITDIALOG and WM_COMMAND, in order of arrival, so that tests can compare whole
// sequences of notifications.
std::vector<std::pair<UINT, WPARAM>> g_seen;
// Set at WM_INITDIALOG, because DialogBoxIndirectParamA returns only after the dialog has ended
// and never hands out its handle.
HWND g_dialog = nullptr;
// Ends the dialog on OK or Cancel with IDYES or IDNO. These differ from the button ids, so a test
// can tell that the result came through EndDialog. FALSE leaves a message to the default handling.
INT_PTR proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  if (msg == WM_INITDIALOG) g_dialog = hwnd;
  if (msg == WM_COMMAND || msg == WM_INITDIALOG) g_seen.push_back({msg, wp});
  if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
    EndDialog(hwnd, LOWORD(wp) == IDOK ? IDYES : IDNO);
    return TRUE;
  }
  return FALSE;
}

// The timer belongs to the host window, so the callback reaches the dialog through g_dialog; its
// Cancel makes the modal call return IDNO.
void timerProc(HWND, UINT, UINT_PTR, DWORD) { SendMessageA(g_dialog, WM_COMMAND, IDCANCEL, 0); }

class Dialogs : public ::testing::Test {
 protected:
  // win32Configure drops the registered classes, so "Host" has to be registered after it.
  void SetUp() override {
    win32Configure(Win32Config());
    displayConfigure(DisplayMode{});
    g_seen.clear();
    g_dialog = nullptr;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Host";
    RegisterClassA(&wc);
  }
};

TEST_F(Dialogs, ControlsFollowTheTemplateAndTheUsersActions) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, 1);
  EXPECT_EQ(g_seen.front().first, WM_INITDIALOG);
  // Dialog units: 6 x 13 base units.
  UiControlState tv = uiControl(1002);
  ASSERT_TRUE(tv.exists);
  RECT client{};
  GetClientRect(dlg, &client);
  // Base units scale by a quarter across and an eighth down, rounded down: 252 * 6 / 4 = 378 and
  // 231 * 13 / 8 = 375.
  EXPECT_EQ(client.right, 252 * 6 / 4);
  EXPECT_EQ(client.bottom, 231 * 13 / 8);
  EXPECT_EQ(tv.screen.right - tv.screen.left, 30 * 6 / 4);
  // Template positions count from the client area, so its screen origin is taken off first, which
  // leaves caption and frame out.
  POINT o{0, 0};
  ClientToScreen(dlg, &o);
  EXPECT_EQ(tv.screen.left - o.x, 25 * 6 / 4);
  EXPECT_EQ(tv.screen.top - o.y, 48 * 13 / 8);

  g_seen.clear();
  EXPECT_TRUE(uiPress(1001));
  EXPECT_TRUE(uiControl(1001).checked);
  EXPECT_TRUE(uiPress(1001));
  EXPECT_FALSE(uiControl(1001).checked);
  // Each radio button starts its own group: checking one leaves the others.
  EXPECT_TRUE(uiPress(1002));
  EXPECT_TRUE(uiPress(1003));
  EXPECT_TRUE(uiControl(1002).checked);
  // 1004 and 1005 form one group.
  EXPECT_TRUE(uiPress(1004));
  EXPECT_TRUE(uiPress(1005));
  EXPECT_FALSE(uiControl(1004).checked);
  EXPECT_TRUE(uiControl(1005).checked);
  // Six presses took effect, two on 1001 and one on each radio button, and each sent a single
  // BN_CLICKED.
  EXPECT_EQ(g_seen.size(), 6u);
  EXPECT_EQ(g_seen[0].second, MAKEWPARAM(1001, BN_CLICKED));

  // Hidden and disabled controls take no action.
  EXPECT_FALSE(uiControl(1012).visible);
  EXPECT_FALSE(uiPress(1027));
  EXPECT_FALSE(uiControl(1027).enabled);
  EnableWindow(GetDlgItem(dlg, 1027), TRUE);
  EXPECT_TRUE(uiPress(1027));

  // The list: the user picks among its items only.
  g_seen.clear();
  EXPECT_EQ(uiControl(1009).selection, -1);
  EXPECT_TRUE(uiSelect(1009, 2));
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0), 2);
  // With three items, index 3 is out of range: the pick is refused and sends no notification, so
  // the list below holds only the two from the pick of item 2.
  EXPECT_FALSE(uiSelect(1009, 3));
  EXPECT_EQ(g_seen, (std::vector<std::pair<UINT, WPARAM>>{{WM_COMMAND, MAKEWPARAM(1009, CBN_SELCHANGE)},
                                                         {WM_COMMAND, MAKEWPARAM(1009, CBN_SELENDOK)}}));
  // An index out of range doesn't just fail, it also clears the selection, so the earlier 2 is
  // gone.
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1009, CB_SETCURSEL, 7, 0), CB_ERR);
  EXPECT_EQ(SendDlgItemMessageA(dlg, 1009, CB_GETCURSEL, 0, 0), CB_ERR);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, ModalDialogDisablesTheTopLevelWindowOfAChildOwner) {
  HWND host = CreateWindowExA(0, "Host", "host", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, host, nullptr, nullptr, nullptr);
  std::string script = "500 ui press ok\n";
  ASSERT_TRUE(win32LoadScript(script, nullptr));
  bool hostEnabledInside = true;
  HWND topInside = nullptr;
  // The callback refers to locals of this test. The guard is declared after them and so runs
  // before they go out of scope.
  qxtest::OnExit unsubscribe([] { win32SubscribeScript("probe", nullptr); });
  win32SubscribeScript("probe", [&](const ScriptEvent&) {
    hostEnabledInside = IsWindowEnabled(host) != 0;
    topInside = uiTopWindow();
  });
  // The probe at 100 runs while the dialog is still waiting for the press at 500, so it sees the
  // state inside the modal loop.
  ASSERT_TRUE(win32LoadScript("100 probe\n500 ui press ok\n", nullptr));
  // The owner passed is the child, yet it is the host above it that gets disabled, and enabled
  // again once the dialog ends.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kDialog, child, proc, 0), IDYES);
  EXPECT_FALSE(hostEnabledInside);
  EXPECT_EQ(topInside, g_dialog);
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_FALSE(IsWindow(g_dialog));
  EXPECT_EQ(uiModalDialog(), nullptr);
}

TEST_F(Dialogs, TheBlockingWaitJumpsToTheTimerWhenNoOneAnswers) {
  HWND host = CreateWindowExA(0, "Host", "host", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  win32LoadScript("", nullptr);
  uint64_t start = win32Now();
  // The script is empty, but the pending timer keeps the wait from giving up: the clock moves on
  // to the timer, whose callback cancels the dialog.
  SetTimer(host, 1, 10000, timerProc);
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kDialog, host, proc, 0), IDNO);
  EXPECT_TRUE(KillTimer(host, 1));
  EXPECT_FALSE(KillTimer(host, 1));
  uint64_t elapsed = win32Now() - start;
  // The timer is set in milliseconds and the clock counts microseconds, so 10000 becomes 10000000;
  // the upper bound leaves 100 ms for the clock's own steps.
  EXPECT_GE(elapsed, 10000000u);
  EXPECT_LT(elapsed, 10100000u);
  EXPECT_EQ(win32TimersActive(), 0);
}

TEST_F(Dialogs, AnExhaustedScriptClosesTheTopmostWindowFirst) {
  HWND host = CreateWindowExA(0, "Host", "host", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  win32LoadScript("", nullptr);
  // WM_CLOSE to the dialog is its Cancel.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kDialog, host, proc, 0), IDNO);
  MSG m;
  // With the dialog gone the host is topmost, and the next wait hands out a WM_CLOSE for it. It is
  // only fetched, not dispatched.
  EXPECT_EQ(GetMessageA(&m, nullptr, 0, 0), 1);
  EXPECT_EQ(m.message, WM_CLOSE);
  EXPECT_EQ(m.hwnd, host);
}

TEST_F(Dialogs, MessageBoxHeadlessAnswersAndRecords) {
  // With no user to ask, a box with MB_OK answers IDOK and one with MB_YESNO answers IDYES. Both
  // are logged, oldest first.
  EXPECT_EQ(MessageBoxA(nullptr, "The setup program could not be found.", "Setup", MB_OK), IDOK);
  EXPECT_EQ(MessageBoxA(nullptr, "Keep?", "TV Out", MB_YESNO), IDYES);
  ASSERT_EQ(win32MessageBoxLog().size(), 2u);
  EXPECT_EQ(win32MessageBoxLog()[0].caption, "Setup");
  EXPECT_EQ(win32MessageBoxLog()[0].owner, nullptr);
}

// A failure that ends a program: headless nothing is shown or printed (the program's terminal
// says it), and the box is recorded as the error box a window would show.
TEST_F(Dialogs, AFailureBoxHeadlessShowsNothingAndRecords) {
  HWND host = CreateWindowExA(0, "Host", "host", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  testing::internal::CaptureStdout();
  // False tells the caller that no box was shown; the record is written all the same.
  EXPECT_FALSE(win32FailureBox(host, "Error while trying to read LEVELS\\CANADA\\CANADA.PLC", "Skidora"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  ASSERT_EQ(win32MessageBoxLog().size(), 1u);
  const MessageBoxRecord& box = win32MessageBoxLog()[0];
  EXPECT_EQ(box.owner, host);
  EXPECT_EQ(box.caption, "Skidora");
  EXPECT_EQ(box.text, "Error while trying to read LEVELS\\CANADA\\CANADA.PLC");
  EXPECT_EQ(box.type, MB_OK | MB_ICONERROR);
  EXPECT_EQ(box.answer, IDOK);
  // No window to stand over: the box stands alone.
  EXPECT_FALSE(win32FailureBox(nullptr, "Out of memory, please refer to the manual!", nullptr));
  // A null caption is recorded as "Error".
  EXPECT_EQ(win32MessageBoxLog().back().caption, "Error");
  EXPECT_EQ(win32MessageBoxLog().back().owner, nullptr);
}

TEST_F(Dialogs, TheScreenShowsTheDialogAtTheModesDepth) {
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, proc, 0);
  ShowWindow(dlg, 1);
  ScreenPicture pic = win32RenderScreen();
  ASSERT_EQ(pic.width, 1024);
  ASSERT_EQ(pic.height, 768);
  RECT r;
  GetWindowRect(dlg, &r);
  EXPECT_EQ(pic.pixels[0], win32ScreenColour(0x008080));  // the desktop
  // Pixels lie row by row, 1024 to a row, so this one is 8 down and 60 across from the window's
  // corner, inside the caption.
  EXPECT_EQ(pic.pixels[(r.top + 8) * 1024 + r.left + 60], win32ScreenColour(0x000080)) << "active caption";
  // At 16 bits colours are 5-6-5.
  EXPECT_EQ(win32ScreenColour(0x123456), 0x103452u);
  DEVMODEA dm{};
  EnumDisplaySettingsA(nullptr, 4, &dm);  // 800x600 at 4 bits
  ASSERT_EQ(ChangeDisplaySettingsA(&dm, 0), DISP_CHANGE_SUCCESSFUL);
  // At 4 bits the colour falls to the nearest of sixteen, here dark blue.
  EXPECT_EQ(win32ScreenColour(0x123456), 0x000080u);
  DestroyWindow(dlg);
}

TEST_F(Dialogs, DisplaySettingsListChangeAndTell) {
  DEVMODEA dm{};
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &dm));
  EXPECT_EQ(dm.dmPelsWidth, 640u);
  EXPECT_EQ(dm.dmPelsHeight, 480u);
  EXPECT_EQ(dm.dmBitsPerPel, 4u);
  // A failing index is how a caller finds the end of the mode list.
  EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 16, &dm));
  EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY2", 0, &dm));
  std::vector<DisplayMode> told;
  // The listener writes to a local vector, so it has to be removed before the test returns.
  displaySetListener([&](const DisplayMode& m) { told.push_back(m); });
  HWND host = CreateWindowExA(0, "Host", "host", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  win32ClearDispatchLog();
  // The height is still the 480 that mode 0 filled in.
  dm.dmPelsWidth = 640;
  dm.dmBitsPerPel = 16;
  dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, CDS_UPDATEREGISTRY | CDS_RESET), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(displayCurrent(), (DisplayMode{640, 480, 16, 60, 96}));
  // No listed mode is 700 wide. The refused change keeps the current mode and tells the listener
  // nothing, but it is logged, hence one notice and two log lines.
  dm.dmPelsWidth = 700;
  EXPECT_EQ(ChangeDisplaySettingsA(&dm, 0), DISP_CHANGE_BADMODE);
  EXPECT_EQ(displayCurrent().width, 640);
  ASSERT_EQ(told.size(), 1u);
  ASSERT_EQ(displayLog().size(), 2u);
  // The flags are CDS_RESET, 0x40000000, joined with CDS_UPDATEREGISTRY, 1.
  EXPECT_EQ(displayLog()[0], "ChangeDisplaySettingsA 640x480x16 flags 0x40000001 -> 0");
  // WM_DISPLAYCHANGE carries the new colour depth in wParam.
  bool sawChange = false;
  for (const RecordedMessage& m : win32DispatchLog())
    sawChange = sawChange || (m.hwnd == host && m.message == WM_DISPLAYCHANGE && m.wParam == 16);
  EXPECT_TRUE(sawChange);
  displaySetListener(nullptr);
  DisplayMode parsed;
  EXPECT_TRUE(displayParseMode("800x600x8", &parsed));
  EXPECT_FALSE(displayParseMode("800x600x24", &parsed));
  EXPECT_FALSE(displayParseMode("800x600x8x", &parsed));
}

}  // namespace

namespace {
// Bad arguments fail the load itself, before any event runs. A control can be named by number or
// by a word such as "apply", and coordinates can't be negative.
TEST(DialogScript, UiEventsAreCheckedWhenTheScriptLoads) {
  std::string error;
  EXPECT_TRUE(win32LoadScript("0 ui press 1001\n1 ui press apply\n2 ui select 1009 2\n3 ui down 10 20\n", &error));
  for (const char* bad : {"0 ui\n", "0 ui press\n", "0 ui press x1\n", "0 ui select 1009\n", "0 ui down 1 -2\n",
                          "0 ui wave 1 2\n"}) {
    EXPECT_FALSE(win32LoadScript(bad, &error)) << bad;
    // rfind with position 0 tests only the start of the text, so what follows the prefix is free
    // to vary.
    EXPECT_EQ(error.rfind("script line 1: ui takes", 0), 0u) << error;
  }
}
}  // namespace

namespace {
TEST(DialogScreen, DialogsGetNoWindowOfTheirOwnUnderSdl) {
  Win32Config cfg;
  cfg.backend = Win32Backend::Sdl;
  cfg.virtualClock = false;
  win32Configure(cfg);
  // Puts the default configuration back even after a failed ASSERT, so that later tests don't run
  // on the SDL backend and the real clock.
  qxtest::OnExit fresh([] { win32Configure(Win32Config()); });
  displayConfigure(DisplayMode{});
  HWND dlg = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, proc, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, 1);
  EXPECT_EQ(win32NativeWindow(dlg), nullptr);
  win32SetScreenTitle("TV Out demo - monitor 1024x768x16");
  win32PresentScreen();  // one window for the whole screen (SDL's dummy driver here)
  DestroyWindow(dlg);
}
}  // namespace
