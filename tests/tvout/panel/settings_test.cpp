// The settings model over the real tvlink32 and the card model: loading, applying with the timed
// question, saving, and the image shifts.
#include "tvout/panel/settings.h"

#include "tests/tvout/panel/panel_fixture.h"

namespace paneltest {
namespace {

// Each test sets the stage first (reset for the card, display mode and registry values,
// pictureOnTv to move the picture), then constructs CTVOutSettings, which loads itself in its
// constructor. A model built before the stage is set would hold the earlier state. Results are
// read from the model's fields, the registry, and the display and card logs.
class Settings : public PanelTest {
 protected:
  // Calls to the card that change something (the Set and Shift entries).
  static std::vector<std::string> cardChanges() {
    // rfind(prefix, 0) == 0 is a starts-with test, so read-only calls drop out. Each kept entry is
    // cut at " ->", leaving the call and its arguments without the result; an entry lacking that
    // marker is kept whole.
    std::vector<std::string> out;
    for (const std::string& c : tvcardCallLog())
      if (c.rfind("Set", 0) == 0 || c.rfind("Shift", 0) == 0 || c.rfind("Center", 0) == 0)
        out.push_back(c.substr(0, c.find(" ->")));
    return out;
  }
  static std::string mode() {
    const DisplayMode& m = displayCurrent();
    return std::to_string(m.width) + "x" + std::to_string(m.height);
  }
};

TEST_F(Settings, LoadTakesTheResolutionFromTheRegistry) {
  struct Case {
    int encoder;
    bool present;
    uint32_t stored;
    int32_t expect;
  };
  // Resolution 2 survives only when it is stored and the encoder is not 0. A missing value, 0 and
  // the out-of-range 7 all load as 1, and encoder 0 gives 1 even with 2 stored.
  for (const Case& c : {Case{1, false, 0, 1}, Case{1, true, 2, 2}, Case{1, true, 7, 1},
                        Case{1, true, 0, 1}, Case{0, true, 2, 1}, Case{2, true, 2, 2}}) {
    TvCardConfig card;
    card.encoder = c.encoder;
    std::vector<std::pair<const char*, uint32_t>> values;
    if (c.present) values.push_back({"TVResolution", c.stored});
    reset(card, DisplayMode{}, values);
    CTVOutSettings s;
    EXPECT_EQ(s.m_tvResolution, c.expect) << c.encoder << " " << c.stored;
    EXPECT_EQ(s.m_tvMode.dmPelsWidth, c.expect == 1 ? 640u : 800u);
    EXPECT_EQ(s.m_encoderType, c.encoder);
    EXPECT_FALSE(s.m_changed);
  }
}

TEST_F(Settings, NonTVOutWrittenOnTheMonitorReadOnTheTv) {
  {
    CTVOutSettings s;  // on the monitor at 1024x768x16
    EXPECT_EQ(reg("NonTVOutX"), 1024u);
    EXPECT_EQ(reg("NonTVOutY"), 768u);
    EXPECT_EQ(s.m_monitorMode.dmPelsWidth, 1024u);
    EXPECT_EQ(s.m_monitorMode.dmPelsHeight, 768u);
    EXPECT_EQ(s.m_tvMode.dmBitsPerPel, 16u);
    EXPECT_EQ(s.m_tvMode.dmLogPixels, 96);
    EXPECT_EQ(s.m_output, 0);
  }
  // 800x600 differs from the 1024x768 desktop, so finding it in the model shows that it came from
  // the registry and not from the current mode.
  reset(TvCardConfig{}, DisplayMode{}, {{"NonTVOutX", 800}, {"NonTVOutY", 600}});
  pictureOnTv();
  {
    CTVOutSettings s;
    EXPECT_EQ(s.m_output, 1);
    EXPECT_EQ(s.m_monitorMode.dmPelsWidth, 800u);
    EXPECT_EQ(s.m_monitorMode.dmPelsHeight, 600u);
    EXPECT_EQ(reg("NonTVOutX"), 800u);  // read, not written
  }
  // Absent on the TV: the first listed mode's size.
  reset(TvCardConfig{}, DisplayMode{});
  pictureOnTv();
  CTVOutSettings s;
  DEVMODEA first{};
  // EnumDisplaySettingsA requires dmSize to be filled in before the call.
  first.dmSize = sizeof first;
  ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &first));
  EXPECT_EQ(s.m_monitorMode.dmPelsWidth, first.dmPelsWidth);
  EXPECT_EQ(s.m_monitorMode.dmPelsHeight, first.dmPelsHeight);
  // The fallback size stays in the model; loading on the TV does not store it.
  EXPECT_FALSE(regHas("NonTVOutX"));
}

TEST_F(Settings, ApplyWithoutAnEditChangesNothingAndSaveWritesAll) {
  CTVOutSettings s;
  // Cleared after construction, so that only what ApplyAndSave does is counted.
  displayClearLog();
  tvcardClearCallLog();
  s.ApplyAndSave();
  EXPECT_TRUE(displayLog().empty());
  EXPECT_TRUE(cardChanges().empty());
  for (const char* v : {"LowResIsTVMode", "Underscan", "FlickerFilter", "TVResolution", "TVCentering"})
    EXPECT_TRUE(regHas(v)) << v;
}

// What the user answers to "Do you want to keep this setting?"
enum class Answer { Ok, Cancel, None };

// One row: where the picture starts, the edit, the scripted answer, whether the question should
// appear, and the mode and output expected once Apply returns.
struct ApplyCase {
  const char* what;
  bool startOnTv;
  std::function<void(CTVOutSettings&)> edit;
  Answer answer;
  bool asked;
  const char* endMode;
  bool endOnTv;
};

TEST_F(Settings, ApplyAsksOnlyWhenTheOutputChanges) {
  // Where the question appears, OK keeps the new output, while Cancel or silence restores the
  // starting one. Rows that expect no question still script a Cancel: the resolution row ends at
  // 800x600, which shows that the waiting answer had no effect.
  const std::vector<ApplyCase> cases = {
      {"switch off on the TV, OK", true, [](CTVOutSettings& s) { s.ChangeLowResIsTVMode(0); },
       Answer::Ok, true, "1024x768", false},
      {"switch off on the TV, Cancel", true, [](CTVOutSettings& s) { s.ChangeLowResIsTVMode(0); },
       Answer::Cancel, true, "640x480", true},
      {"switch off on the TV, no answer", true,
       [](CTVOutSettings& s) { s.ChangeLowResIsTVMode(0); }, Answer::None, true, "640x480", true},
      {"monitor to TV, OK", false,
       [](CTVOutSettings& s) {
         s.ChangeLowResIsTVMode(1);
         s.ChangeOutput(1);
       },
       Answer::Ok, true, "640x480", true},
      {"monitor to TV, no answer", false,
       [](CTVOutSettings& s) {
         s.ChangeLowResIsTVMode(1);
         s.ChangeOutput(1);
       },
       Answer::None, true, "1024x768", false},
      {"TV to monitor, OK", true, [](CTVOutSettings& s) { s.ChangeOutput(0); }, Answer::Ok, true,
       "1024x768", false},
      {"resolution on the TV", true, [](CTVOutSettings& s) { s.ChangeTVResolution(2); },
       Answer::Cancel, false, "800x600", true},
      {"filter on the TV", true, [](CTVOutSettings& s) { s.ChangeFlickerFilter(2); },
       Answer::Cancel, false, "640x480", true},
      {"scan mode on the monitor", false, [](CTVOutSettings& s) { s.ChangeScanMode(1); },
       Answer::Cancel, false, "1024x768", false},
  };
  for (const ApplyCase& c : cases) {
    // The stored monitor size gives the rows that start on the TV a known 1024x768 to return to;
    // without it the model would take the first listed mode.
    reset(TvCardConfig{}, DisplayMode{}, {{"NonTVOutX", 1024}, {"NonTVOutY", 768}});
    if (c.startOnTv) pictureOnTv();
    CTVOutSettings s;
    c.edit(s);
    bool sawQuestion = false;
    // The step comes before the button press, so it samples the dialog while it is still open.
    std::string text = "2000 step\n";
    if (c.answer == Answer::Ok) text += "2100 ui press ok\n";
    if (c.answer == Answer::Cancel) text += "2100 ui press cancel\n";
    // The script has to be queued before Apply, which does not return until the question is
    // answered or times out.
    script(text, {[&] { sawQuestion = uiModalDialog() != nullptr; }});
    const uint64_t start = win32Now();
    s.Apply();
    EXPECT_EQ(sawQuestion, c.asked) << c.what;
    EXPECT_EQ(stepsRun(), c.asked ? 1u : 0u) << c.what;
    EXPECT_EQ(mode(), c.endMode) << c.what;
    EXPECT_EQ(tvcardState().onTv, c.endOnTv) << c.what;
    EXPECT_EQ(win32TimersActive(), 0) << c.what;
    EXPECT_EQ(uiModalDialog(), nullptr) << c.what;
    if (c.asked && c.answer == Answer::None) {
      EXPECT_GE(win32Now() - start, 10000000u) << c.what;
    }
    if (!c.asked) {
      // No question, so no loop ran: the whole script is still waiting.
      EXPECT_EQ(win32ScriptRemaining(), 2u) << c.what;
    }
  }
}

TEST_F(Settings, AFilterChangeOnTheTvSwitchesThroughTheMonitor) {
  reset(TvCardConfig{}, DisplayMode{}, {{"NonTVOutX", 1024}, {"NonTVOutY", 768}});
  pictureOnTv();
  CTVOutSettings s;
  s.ChangeFlickerFilter(2);
  displayClearLog();
  tvcardClearCallLog();
  s.Apply();
  // The comparison covers order as well as content: the filter is set first, then the output
  // leaves the TV, and the last call leaves the low-resolution switch at 1.
  EXPECT_EQ(cardChanges(),
            (std::vector<std::string>{"SetFlickerFilter(0x00000002)", "SetMode(0x00000000)",
                                      "SetLowResIsTVMode(0x00000001)", "SetLowResIsTVMode(0x00000000)",
                                      "SetLowResIsTVMode(0x00000001)"}));
  // Fatal on a mismatch, because the next two checks index entries 0 and 1.
  ASSERT_EQ(displayLog().size(), 2u);
  EXPECT_NE(displayLog()[0].find("1024x768"), std::string::npos);
  EXPECT_NE(displayLog()[1].find("640x480"), std::string::npos);
  EXPECT_EQ(tvcardState().flicker, 2);
}

TEST_F(Settings, TheQuestionDisablesTheSheetAndEndsWithIt) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "SheetStandIn";
  RegisterClassA(&wc);
  HWND sheet = CreateWindowExA(0, "SheetStandIn", "Display Properties", WS_POPUP | WS_VISIBLE, 0,
                               0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  HWND page = CreateWindowExA(0, "SheetStandIn", "", WS_CHILD | WS_VISIBLE, 0, 0, 300, 200, sheet,
                              nullptr, nullptr, nullptr);
  // Only the child page is published here, yet the window checked for being disabled is its
  // top-level parent, the sheet.
  tvPageWindow = page;
  CTVOutSettings s;
  s.ChangeLowResIsTVMode(1);
  s.ChangeOutput(1);
  // Starts as true so that a step that never runs, or a sheet left enabled, fails the check below.
  bool sheetEnabledWhileAsked = true;
  std::string caption, text;
  script("500 step\n600 ui press ok\n", {[&] {
           sheetEnabledWhileAsked = IsWindowEnabled(sheet) != 0;
           HWND q = uiModalDialog();
           if (q) caption = win32WindowText(q);
           text = uiControl(-1).text;
         }});
  const uint64_t start = win32Now();
  s.Apply();
  EXPECT_EQ(stepsRun(), 1u) << "the question ran its loop";
  EXPECT_LT(win32Now() - start, 5000000u);  // answered, not timed out
  EXPECT_EQ(mode(), "640x480");             // OK kept the TV
  EXPECT_TRUE(tvcardState().onTv);
  EXPECT_FALSE(sheetEnabledWhileAsked);
  EXPECT_TRUE(IsWindowEnabled(sheet));
  EXPECT_EQ(caption, "TV Out");
  EXPECT_EQ(tvKeepDialog, nullptr);
  // This global outlives the test, so it is cleared before DestroyWindow takes the sheet and its
  // child page away.
  tvPageWindow = nullptr;
  DestroyWindow(sheet);
}

TEST_F(Settings, ShiftsOnlyWhileThePictureIsOnTheTv) {
  CTVOutSettings s;
  tvcardClearCallLog();
  const uint32_t before = s.m_centering;
  EXPECT_FALSE(s.ShiftUp());
  EXPECT_FALSE(s.ShiftLeft());
  EXPECT_FALSE(s.ResetCenter());
  // A refused shift must reach neither the card nor the model's centering.
  EXPECT_TRUE(cardChanges().empty());
  EXPECT_EQ(s.m_centering, before);

  // The model was built on the monitor and is not reloaded, so the shifts must go by where the
  // picture is now, not by where it was at load.
  pictureOnTv();
  EXPECT_TRUE(s.ShiftRight());
  EXPECT_TRUE(s.ShiftDown());
  EXPECT_EQ(s.m_centering, tvcardCentre());
  EXPECT_NE(s.m_centering, before);
  EXPECT_TRUE(s.ResetCenter());
  EXPECT_EQ(s.m_centering, before);
}

TEST_F(Settings, SettersReportChangesAndSaveWritesTheModel) {
  CTVOutSettings s;
  EXPECT_FALSE(s.ChangeScanMode(s.m_scanMode));
  EXPECT_FALSE(s.m_changed);
  EXPECT_TRUE(s.ChangeScanMode(1));
  EXPECT_TRUE(s.ChangeTVResolution(2));
  EXPECT_EQ(s.m_tvMode.dmPelsWidth, 800u);
  // Going back to the loaded value still counts as a change, since setters compare with the
  // current value: 1 to 2, then 2 to 1, both return true.
  EXPECT_TRUE(s.ChangeTVResolution(1));
  EXPECT_EQ(s.m_tvMode.dmPelsHeight, 480u);
  EXPECT_TRUE(s.ChangeFlickerFilter(1));
  EXPECT_TRUE(s.m_changed);
  // Loading on the monitor has already written NonTVOutX and NonTVOutY; clearing the log keeps
  // them out of the list.
  regClearLog();
  s.Save();
  std::vector<std::string> writes;
  for (const std::string& l : regLog())
    if (l.rfind("RegSetValueExA", 0) == 0) writes.push_back(l.substr(l.rfind('\\') + 1));
  // Each entry is the log text after the last backslash: value name, data, and the call's result,
  // where 0 is success. The order of writes is checked too. Underscan carries the scan mode set
  // above, and TVResolution is 1 because the second change undid the first.
  EXPECT_EQ(writes, (std::vector<std::string>{"LowResIsTVMode = dword:0x00000000 -> 0",
                                              "Underscan = dword:0x00000001 -> 0",
                                              "FlickerFilter = dword:0x00000001 -> 0",
                                              "TVResolution = dword:0x00000001 -> 0",
                                              "TVCentering = dword:0x00000000 -> 0"}));
  // Reloading drops the changed mark that the setters left.
  s.Load();
  EXPECT_FALSE(s.m_changed);
}

}  // namespace
}  // namespace paneltest
