// The TV Out page in a property sheet: control states, handlers, pictures and arrows.
#include "tvout/panel/page.h"

#include "tests/tvout/panel/panel_fixture.h"
#include "tvout/panel/templates.h"

namespace paneltest {
namespace {

// Runs the page in a modal sheet and checks it from inside, because its controls exist only while
// PropertySheetA runs. A test first calls reset, which sets up card, display mode and registry and
// loads the module, then runPage, whose script mixes timed ui lines with step lines that run the
// given functions in order. The steps compare what the user sees with the page's m_settings, the
// card's state, the registry and the logs of card and GDI calls. A step that judges one action by
// a log clears that log first.
class Page : public PanelTest {
 protected:
  void TearDown() override {
    delete page;
    page = nullptr;
    PanelTest::TearDown();
  }
  // Runs a sheet holding only the page; the script's steps act inside it. When the script runs
  // out the user closes the sheet (Cancel: 0). The steps' checks count only if the sheet ran them
  // all and ended as the script says.
  void runPage(const std::string& text, const std::vector<std::function<void()>>& steps,
               INT_PTR result = 0) {
    delete page;
    page = CControlPage::createPage();
    ASSERT_NE(page, nullptr);
    // The handle is made from the page's own m_psp, so the page object has to outlive the sheet.
    HPROPSHEETPAGE h = CreatePropertySheetPageA(&page->m_psp);
    PROPSHEETHEADERA header{};
    header.dwSize = sizeof header;
    header.hInstance = module;
    header.pszCaption = "Display Properties";
    header.nPages = 1;
    header.phpage = &h;
    // The script is loaded first because PropertySheetA does not return until the sheet closes.
    script(text, steps);
    EXPECT_EQ(PropertySheetA(&header), result) << "the sheet's result";
    EXPECT_EQ(stepsRun(), steps.size()) << "steps the sheet ran";
  }
  static bool enabled(int id) { return uiControl(id).enabled; }
  static bool visible(int id) { return uiControl(id).visible; }
  static bool checked(int id) { return uiControl(id).checked; }
  static void clickAt(int id, int dx = 0, int dy = 0) {
    const RECT r = uiControl(id).screen;
    const int x = (r.left + r.right) / 2 + dx, y = (r.top + r.bottom) / 2 + dy;
    uiMouseDown(x, y);
    uiMouseUp(x, y);
  }

  CControlPage* page = nullptr;
};

struct StateCase {
  int encoder;
  bool on;
  // Enabled: 640, 800, under, over, TV, list, Reset; then arrows' icon up.
  bool e640, e800, eUnder, eOver, eTv, eList, eReset;
  int upIcon;
};

TEST_F(Page, ControlStatesByEncoderAndSwitch) {
  // Encoder 1 gets all seven controls. Encoder 0 keeps 640, underscan, TV and the list, but not
  // 800, overscan or Reset, and encoder 2 gets none of the seven even when switched on. Switched
  // off, all seven are disabled for each encoder.
  const StateCase cases[] = {
      {1, true, true, true, true, true, true, true, true, 120},
      {1, false, false, false, false, false, false, false, false, 128},
      {0, true, true, false, true, false, true, true, false, 128},
      {0, false, false, false, false, false, false, false, false, 128},
      {2, true, false, false, false, false, false, false, false, 128},
      {2, false, false, false, false, false, false, false, false, 128},
  };
  for (const StateCase& c : cases) {
    TvCardConfig card;
    card.encoder = c.encoder;
    reset(card, DisplayMode{}, {{"LowResIsTVMode", c.on ? 1u : 0u}});
    std::string where = std::to_string(c.encoder) + (c.on ? " on" : " off");
    SCOPED_TRACE(where);
    runPage("100 step\n", {[&] {
              EXPECT_EQ(checked(IDC_ENABLE), c.on) << where;
              EXPECT_TRUE(enabled(IDC_ENABLE)) << where;
              EXPECT_TRUE(enabled(IDC_MONITOR)) << where;
              EXPECT_EQ(enabled(IDC_640X480), c.e640) << where;
              EXPECT_EQ(enabled(IDC_800X600), c.e800) << where;
              EXPECT_EQ(enabled(IDC_UNDERSCAN), c.eUnder) << where;
              EXPECT_EQ(enabled(IDC_OVERSCAN), c.eOver) << where;
              EXPECT_EQ(enabled(IDC_TV), c.eTv) << where;
              EXPECT_EQ(enabled(IDC_FLICKER), c.eList) << where;
              EXPECT_EQ(enabled(IDC_RESET), c.eReset) << where;
              // 120 is the live icon of the up arrow and 128 the disabled one; only encoder 1 with
              // the switch on shows 120.
              EXPECT_EQ(uiControl(IDC_ARROW_UP).iconId, c.upIcon) << where;
              // Dialog 105 only for the full encoder: the others hide the position controls.
              EXPECT_EQ(visible(IDC_RESET), c.encoder == 1) << where;
              EXPECT_EQ(visible(IDC_ARROW_LEFT), c.encoder == 1) << where;
              EXPECT_EQ(visible(IDC_640X480), c.encoder == 1) << where;
              EXPECT_TRUE(visible(IDC_FLICKER)) << where;
              EXPECT_EQ(page->m_arrowsActive, c.encoder == 1 && c.on) << where;
            }});
  }
}

TEST_F(Page, SwitchingOnAgainRestoresTheControls) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  runPage("100 ui press 1001\n200 step\n300 ui press 1001\n400 step\n",
          {[&] {
             EXPECT_FALSE(enabled(IDC_TV));
             EXPECT_FALSE(enabled(IDC_RESET));
             // Each arrow has its own pair of icons, disabled and live: 127 and 118 for right, 125
             // and 116 for down, 126 and 117 for left.
             EXPECT_EQ(uiControl(IDC_ARROW_RIGHT).iconId, 127);
             EXPECT_EQ(uiControl(IDC_ARROW_DOWN).iconId, 125);
             EXPECT_EQ(uiControl(IDC_ARROW_LEFT).iconId, 126);
             EXPECT_TRUE(page->IsModified());
           },
           [&] {
             EXPECT_TRUE(enabled(IDC_TV));
             EXPECT_TRUE(enabled(IDC_RESET));
             EXPECT_EQ(uiControl(IDC_ARROW_UP).iconId, 120);
             EXPECT_EQ(uiControl(IDC_ARROW_RIGHT).iconId, 118);
             EXPECT_EQ(uiControl(IDC_ARROW_DOWN).iconId, 116);
             EXPECT_EQ(uiControl(IDC_ARROW_LEFT).iconId, 117);
           }});
}

TEST_F(Page, HandlersSetTheModelAndTheRadioPairs) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  // 1005, 1007 and 1002 pick 800x600, overscan and TV; 1004, 1006 and 1003 go back to their
  // partners. Both directions are pressed because each press has to check one button and clear the
  // other.
  runPage(
      "100 step\n200 ui press 1005\n300 step\n400 ui press 1007\n500 ui press 1002\n"
      "600 ui select 1009 2\n700 step\n800 ui press 1004\n900 ui press 1006\n1000 ui press 1003\n"
      "1100 step\n",
      {[&] {
         // Filling the controls when the page opens must not count as a change by the user.
         EXPECT_FALSE(page->IsModified());
         EXPECT_TRUE(checked(IDC_640X480));
         EXPECT_TRUE(checked(IDC_MONITOR));
         EXPECT_TRUE(checked(IDC_UNDERSCAN));
       },
       [&] {
         EXPECT_EQ(page->m_settings.m_tvResolution, 2);
         EXPECT_TRUE(checked(IDC_800X600));
         EXPECT_FALSE(checked(IDC_640X480));
         EXPECT_TRUE(page->IsModified());
         // The page's modified flag alone is not enough: it has to reach the sheet, which enables
         // Apply.
         EXPECT_TRUE(comctlSheetApplyEnabled(comctlActiveSheet()));
       },
       [&] {
         EXPECT_EQ(page->m_settings.m_scanMode, 1);
         EXPECT_EQ(page->m_settings.m_output, 1);
         // The model keeps the index in the list as it is: 2 is the third entry, High.
         EXPECT_EQ(page->m_settings.m_flickerFilter, 2);
         EXPECT_TRUE(checked(IDC_OVERSCAN));
         EXPECT_FALSE(checked(IDC_UNDERSCAN));
         EXPECT_TRUE(checked(IDC_TV));
         EXPECT_FALSE(checked(IDC_MONITOR));
       },
       [&] {
         // Resolution counts from 1 (640x480) while scan mode and output count from 0, so going
         // back to the first choices gives 1, 0 and 0.
         EXPECT_EQ(page->m_settings.m_tvResolution, 1);
         EXPECT_EQ(page->m_settings.m_scanMode, 0);
         EXPECT_EQ(page->m_settings.m_output, 0);
         EXPECT_TRUE(checked(IDC_640X480));
         EXPECT_FALSE(checked(IDC_800X600));
         EXPECT_TRUE(checked(IDC_UNDERSCAN));
         EXPECT_TRUE(checked(IDC_MONITOR));
         EXPECT_FALSE(checked(IDC_TV));
       }});
}

TEST_F(Page, NoSelectionChangesNothing) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}, {"FlickerFilter", 1}});
  runPage("100 step\n", {[&] {
            const int before = page->m_settings.m_flickerFilter;
            // Clearing the selection by code sends no notification, so the next line sends the one
            // a user's choice would, with -1 as the selection to be read.
            page->m_flicker.SetCurSel(-1);
            page->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_FLICKER, CBN_SELENDOK),
                              reinterpret_cast<LPARAM>(page->m_flicker.m_hWnd));
            EXPECT_EQ(page->m_settings.m_flickerFilter, before);
            EXPECT_FALSE(page->m_settings.m_changed);
            EXPECT_FALSE(page->IsModified());
          }});
}

TEST_F(Page, ApplyRunsTwiceAndTheSecondChangesNothing) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  // Closed after an Apply, the sheet still says something was applied (1).
  runPage("100 ui select 1009 2\n200 step\n300 ui press apply\n400 step\n",
          {[&] { tvcardClearCallLog(); },
           [&] {
             // The log was cleared after the selection, so it holds what came with Apply. Zero
             // calls would mean the value never reached the card, two that the second pass set it
             // again.
             int sets = 0;
             for (const std::string& c : tvcardCallLog())
               if (c.rfind("SetFlickerFilter", 0) == 0) ++sets;
             EXPECT_EQ(sets, 1);
             EXPECT_FALSE(page->IsModified());
             EXPECT_EQ(reg("FlickerFilter"), 2u);
             EXPECT_EQ(tvcardState().flicker, 2);
           }},
          1);
}

TEST_F(Page, OkWritesTheValuesAndARerunStartsFromThem) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  runPage("100 ui press 1007\n200 ui select 1009 1\n300 ui press ok\n", {}, 1);
  // Despite its name this value holds the scan mode, where 1 is overscan, which 1007 chose.
  EXPECT_EQ(reg("Underscan"), 1u);
  EXPECT_EQ(reg("FlickerFilter"), 1u);
  EXPECT_EQ(reg("LowResIsTVMode"), 1u);
  EXPECT_EQ(tvcardState().scanMode, 1);
}

struct PictureCase {
  const char* what;
  int encoder;
  int bpp;
  uint32_t output;  // 1: the picture on the TV
  uint32_t scan;
  int image;        // the state image drawn
  UINT resource;    // the picture loaded for it
};

TEST_F(Page, PictureByOutputScanEncoderAndDepth) {
  // The image is 0 for overscan, 1 for underscan and 2 for the monitor, and the depth picks the
  // set it comes from: the monitor is 167 at 16 bits, 177 at 8 and 174 at 4, while 32 bits uses
  // the 16-bit set. Encoder 0 draws image 0 on the TV although its scan value is 0.
  const PictureCase cases[] = {
      {"monitor, 16 bits", 1, 16, 0, 0, 2, 167}, {"TV underscan, 16 bits", 1, 16, 1, 0, 1, 166},
      {"TV overscan, 16 bits", 1, 16, 1, 1, 0, 165}, {"TV basic encoder", 0, 16, 1, 0, 0, 165},
      {"monitor, 8 bits", 1, 8, 0, 0, 2, 177},    {"TV underscan, 4 bits", 1, 4, 1, 0, 1, 173},
      {"monitor, 4 bits", 1, 4, 0, 0, 2, 174},    {"TV overscan, 32 bits", 1, 32, 1, 1, 0, 165},
  };
  for (const PictureCase& c : cases) {
    TvCardConfig card;
    card.encoder = c.encoder;
    DisplayMode mode;
    mode.bpp = c.bpp;
    reset(card, mode, {{"LowResIsTVMode", 1}, {"Underscan", c.scan}});
    // The output is not set through the registry; the picture itself has to be on the TV before
    // the page opens.
    if (c.output == 1) pictureOnTv();
    SCOPED_TRACE(c.what);
    runPage("100 step\n", {[&] {
              gdiClearLog();
              page->RedrawPicture();
              bool drew = false;
              for (const std::string& l : gdiLog())
                if (l.find("Draw image " + std::to_string(c.image) + " of list") != std::string::npos)
                  drew = true;
              EXPECT_TRUE(drew) << c.what;
              const CPaletteBitmap* pics[3] = {&page->m_overscanPicture, &page->m_underscanPicture,
                                               &page->m_monitorPicture};
              HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(static_cast<int>(c.resource)),
                                        MAKEINTRESOURCEA(static_cast<int>(RT_BITMAP)));
              ASSERT_NE(res, nullptr);
              // Comparing addresses shows which resource was loaded, even where two pictures look
              // alike.
              EXPECT_EQ(pics[c.image]->m_resource, LockResource(LoadResource(module, res))) << c.what;
            }});
  }
}

TEST_F(Page, ABackgroundSheetSelectsABackgroundPalette) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  runPage("100 step\n", {[&] {
            CClientDC dc(page);
            gdiClearLog();
            // While the sheet is in front, the first entry logged must be a foreground selection.
            page->DrawStatePicture(&dc);
            ASSERT_FALSE(gdiLog().empty());
            EXPECT_NE(gdiLog()[0].find("foreground"), std::string::npos) << gdiLog()[0];
            // Another program's window comes to the front.
            WNDCLASSA wc{};
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "OtherProgram";
            RegisterClassA(&wc);
            HWND other = CreateWindowExA(0, "OtherProgram", "Other", WS_POPUP | WS_VISIBLE, 0, 0, 50,
                                         50, nullptr, nullptr, nullptr, nullptr);
            SetForegroundWindow(other);
            gdiClearLog();
            // wParam would name the window that realized its palette; 0 makes sure it is not the
            // page itself.
            page->SendMessage(WM_PALETTECHANGED, 0, 0);
            bool background = false;
            for (const std::string& l : gdiLog())
              if (l.rfind("SelectPalette", 0) == 0 && l.find("background") != std::string::npos)
                background = true;
            EXPECT_TRUE(background);
            DestroyWindow(other);
          }});
}

TEST_F(Page, ArrowsShiftOnReleaseAndNotAfterLeaving) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  pictureOnTv();
  runPage("100 step\n200 step\n300 step\n", {
              [&] {
                const RECT r = uiControl(IDC_ARROW_UP).screen;
                const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
                const uint32_t before = tvcardCentre();
                uiMouseDown(x, y);
                EXPECT_EQ(uiControl(IDC_ARROW_UP).iconId, 124);
                // 40 pixels below the arrow with the button still down: the icon springs back from
                // the pressed 124 to 120.
                uiMouseMove(x, r.bottom + 40);
                EXPECT_EQ(uiControl(IDC_ARROW_UP).iconId, 120);
                // The release is over the arrow again, yet leaving has already cancelled the
                // press, so nothing shifts.
                uiMouseUp(x, y);
                EXPECT_EQ(tvcardCentre(), before);
              },
              [&] {
                const int16_t y = tvcardState().centreY;
                clickAt(IDC_ARROW_UP);
                EXPECT_NE(tvcardState().centreY, y);
                EXPECT_EQ(page->m_settings.m_centering, tvcardCentre());
                EXPECT_EQ(uiControl(IDC_ARROW_UP).iconId, 120);
                const int16_t x = tvcardState().centreX;
                clickAt(IDC_ARROW_RIGHT);
                EXPECT_NE(tvcardState().centreX, x);
              },
              [&] {
                // The step before moved both axes, y with the up arrow and x with the right one,
                // so returning to the start values is a real change.
                uiPress(IDC_RESET);
                EXPECT_EQ(tvcardState().centreX, tvcardState().startX);
                EXPECT_EQ(tvcardState().centreY, tvcardState().startY);
              },
          });
}

TEST_F(Page, AMissingPictureKeepsItsSlotAndSelectsNoPalette) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  const K32ModuleDescriptor empty{K32_MODULE_DESCRIPTOR_VERSION, "empty.DLL", nullptr, 0, nullptr, 0,
                                  nullptr, nullptr, 0};
  kernel32RegisterModule(&empty);
  HMODULE none = LoadLibraryA("empty.DLL");
  ASSERT_NE(none, nullptr);
  runPage("100 step\n", {[&] {
            // With an empty module as the resource source, the picture lookups fail when the list
            // is rebuilt.
            AfxSetResourceHandle(none);
            page->BuildPictures();
            // Drawing picks images by number, so a missing one still takes a place; without it the
            // later numbers would point at the wrong picture.
            EXPECT_EQ(page->m_stateList.GetImageCount(), 3);
            EXPECT_EQ(page->m_monitorPicture.m_palette.GetSafeHandle(), nullptr);
            gdiClearLog();
            page->RedrawPicture();
            for (const std::string& l : gdiLog()) EXPECT_EQ(l.rfind("SelectPalette", 0), std::string::npos) << l;
            // The real module is put back before the sheet goes on and before the empty one is
            // freed.
            AfxSetResourceHandle(module);
            page->BuildPictures();
          }});
  FreeLibrary(none);
  kernel32UnregisterModule("empty.DLL");
}

TEST_F(Page, ArrowsOnTheMonitorDoNothing) {
  reset(TvCardConfig{}, DisplayMode{}, {{"LowResIsTVMode", 1}});
  runPage("100 step\n", {[&] {
            const uint32_t before = tvcardCentre();
            // The picture was never put on the TV here. The log is checked besides the centre, to
            // catch a shift that was called but moved nothing.
            tvcardClearCallLog();
            clickAt(IDC_ARROW_LEFT);
            EXPECT_EQ(tvcardCentre(), before);
            for (const std::string& c : tvcardCallLog()) EXPECT_EQ(c.rfind("Shift", 0), std::string::npos) << c;
          }});
}

TEST(PageTemplates, TablesMatchTheDialogs) {
  EXPECT_EQ(tvDialog105.cx, 252);
  EXPECT_EQ(tvDialog105.cy, 231);
  EXPECT_EQ(tvDialog170.cy, 217);
  // The two dialogs have the same number of items; 170 hides what it does not offer, as Reset
  // below shows.
  EXPECT_EQ(tvDialog105.itemCount, tvDialog170.itemCount);
  EXPECT_STREQ(tvDialog105.caption, "TV Out");
  EXPECT_STREQ(tvDialog105.font, "MS Sans Serif");
  EXPECT_EQ(tvDialog105.pointSize, 8);
  const DialogItemTemplate* list = tvDialogItem(tvDialog105, IDC_FLICKER);
  ASSERT_NE(list, nullptr);
  // One string holds the entries, split by line breaks, and their order gives the filter values 0,
  // 1 and 2.
  EXPECT_STREQ(list->text, "Off\nLow\nHigh");
  EXPECT_EQ(tvDialogItem(tvDialog170, IDC_TV)->y, 66);
  EXPECT_TRUE(tvDialogItem(tvDialog170, IDC_RESET)->hidden);
  EXPECT_TRUE(tvDialogItem(tvDialog105, IDC_PICTURE)->hidden);
  EXPECT_EQ(tvDialogItem(tvDialog105, IDC_ARROW_UP)->resource, 120);
  EXPECT_EQ(tvDialog178.cx, 186);
  EXPECT_EQ(tvDialog178.cy, 82);
  EXPECT_EQ(tvDialog178.icon, 32514);
  EXPECT_TRUE(tvDialog178.style & DS_CENTER);
  bool question = false;
  for (int i = 0; i < tvDialog178.itemCount; ++i)
    if (std::string(tvDialog178.items[i].text) == "Do you want to keep this setting?") question = true;
  EXPECT_TRUE(question);
}

}  // namespace
}  // namespace paneltest
