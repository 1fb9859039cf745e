// A class-library property page in the sheet: runtime class, message map, data exchange, the
// modified mark and Apply, OK reaching OnOK and Apply reaching OnApply (whose base calls OnOK),
// the sheet's reference count on the page, and GDI pictures through palettes and image lists.
#include <gtest/gtest.h>

#include "datakit/dib.h"
#include "platform/mfc/afx.h"
#include "platform/win32/display.h"
#include "tests/support/guards.h"

namespace {

// Runs a class-library property page inside a real sheet and checks the order in which its
// handlers are called, then the palette and image-list drawing behind it. CTestPage writes a line
// into calls from each handler. Timed script lines press the controls while PropertySheetA is
// running, and probe events run test code at chosen moments in between. When the sheet has closed,
// the tests compare the collected calls and states. The resources below belong to the host
// program, which SetUp names as the place to look for templates and icons.
const DialogItemTemplate kItems[] = {
    {1001, "BUTTON", BS_AUTOCHECKBOX, "Enable", 8, 6, 114, 10},
    {1009, "COMBOBOX", CBS_DROPDOWNLIST, "Off\nLow\nHigh", 15, 40, 86, 49},
    {1016, "STATIC", SS_ICON, nullptr, 177, 60, 20, 20, 120},
};
const DialogTemplate kPage = {"TV Out", "MS Sans Serif", 8, WS_CHILD, 0, 0, 252, 140, kItems, 3};

std::vector<uint8_t> iconBytes() {
  datakit::DibImage im;
  im.width = 4;
  im.height = 4;
  im.bits = 24;
  im.pixels.assign(16, 0xFF0000);
  return datakit::dibIcon(im, std::vector<uint8_t>(16, 0));
}
// Must stay above kResources, which takes this vector's pointer and size while the file's globals
// are initialised in order.
const std::vector<uint8_t> kIcon = iconBytes();
const K32Resource kResources[] = {
    {RT_DIALOG, 105, 1033, &kPage, sizeof kPage},
    {RT_ICON, 120, 1033, kIcon.data(), static_cast<uint32_t>(kIcon.size())},
};

class CTestPage : public CPropertyPage {
  DECLARE_DYNCREATE(CTestPage)
 public:
  // 105 is the id of the dialog template in kResources; the two must agree or the page has no
  // template.
  CTestPage() : CPropertyPage(105) {}
  std::vector<std::string> calls;
  CButton m_enable;
  CComboBox m_list;
  CStatic m_arrow;

  // Ties the three members to their controls. The ids must match kItems, and the members are
  // usable only after this has run.
  void DoDataExchange(CDataExchange* dx) override {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, 1001, m_enable);
    DDX_Control(dx, 1009, m_list);
    DDX_Control(dx, 1016, m_arrow);
  }
  BOOL OnInitDialog() override {
    // The base call comes first because it runs the data exchange that attaches m_list; selecting
    // an entry before it would have no control to act on.
    CPropertyPage::OnInitDialog();
    calls.push_back("init");
    m_list.SetCurSel(1);
    return TRUE;
  }
  void OnOK() override {
    calls.push_back("ok");
    CPropertyPage::OnOK();
  }
  // The base OnApply calls OnOK, so one press of Apply records "apply" and then "ok". The modified
  // mark is taken off first, which greys the Apply button again.
  BOOL OnApply() override {
    calls.push_back("apply");
    SetModified(FALSE);
    return CPropertyPage::OnApply();
  }

 protected:
  // The box is an automatic one and has already toggled when the click is reported, so GetCheck
  // gives the new state. SetModified then enables Apply in the sheet.
  void OnEnable() {
    calls.push_back(m_enable.GetCheck() ? "enable on" : "enable off");
    SetModified(TRUE);
  }
  void OnListChosen() { calls.push_back("list " + std::to_string(m_list.GetCurSel())); }
  // Compares window handles to tell whether the message was passed on by the sheet, the page's
  // parent, or came from another window.
  void OnPaletteChanged(CWnd* from) {
    calls.push_back(from && from->m_hWnd == GetParent()->m_hWnd ? "palette from sheet" : "palette");
  }
  void OnLButtonDown(UINT, CPoint p) {
    calls.push_back("down " + std::to_string(p.x) + "," + std::to_string(p.y));
    Default();
  }
  DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CTestPage, CPropertyPage)
BEGIN_MESSAGE_MAP(CTestPage, CPropertyPage)
  ON_WM_LBUTTONDOWN()
  ON_WM_PALETTECHANGED()
  ON_BN_CLICKED(1001, OnEnable)
  ON_CBN_SELENDOK(1009, OnListChosen)
END_MESSAGE_MAP()

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    win32Configure(Win32Config());
    displayConfigure(DisplayMode{});
    kernel32Reset();
    gdiReset();
    afxReset();
    // The resources are attached to the host program first; the next line then makes that module
    // the one the class library searches for template 105.
    kernel32SetProgram("C:\\host", kResources, 2);
    AfxSetResourceHandle(GetModuleHandleA(nullptr));
  }
};

TEST_F(Pages, RuntimeClassCreatesThePage) {
  CObject* o = RUNTIME_CLASS(CTestPage)->CreateObject();
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->GetRuntimeClass()->m_lpszClassName, "CTestPage");
  EXPECT_TRUE(o->IsKindOf(RUNTIME_CLASS(CPropertyPage)));
  EXPECT_FALSE(o->IsKindOf(RUNTIME_CLASS(CImageList)));
  // CDialog is not declared for dynamic creation, so its runtime class has no way to make an
  // object and gives null.
  EXPECT_EQ(RUNTIME_CLASS(CDialog)->CreateObject(), nullptr);
  delete o;
}

TEST_F(Pages, TheSheetRunsThePageThroughOkApplyAndItsHandlers) {
  CTestPage page;
  UINT refs = 0;
  // A copy, so that the reference-count flag and pointer are added without changing the page's own
  // structure. The count goes up when the page is created and back to 0 when the sheet destroys
  // it.
  PROPSHEETPAGEA psp = page.m_psp;
  psp.dwFlags |= PSP_USEREFPARENT;
  psp.pcRefParent = &refs;
  HPROPSHEETPAGE h = CreatePropertySheetPageA(&psp);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(refs, 1u);

  // The three Apply states start as the opposite of what is expected, so a probe that never ran
  // makes the test fail.
  bool applyBefore = true, applyAfterEdit = false, applyAfterApply = true, sheetDisabled = false;
  int iconId = 0;
  // The handler below captures locals by reference. It must be unsubscribed when the test leaves,
  // also after a failed assertion, or a later event would reach dead variables.
  qxtest::OnExit unsubscribe([] { win32SubscribeScript("probe", nullptr); });
  win32SubscribeScript("probe", [&](const ScriptEvent& ev) {
    HWND sheet = comctlActiveSheet();
    if (ev.args[0] == "1") applyBefore = comctlSheetApplyEnabled(sheet);
    if (ev.args[0] == "2") {
      applyAfterEdit = comctlSheetApplyEnabled(sheet);
      iconId = uiControl(1016).iconId;
      // A free spot on the page: the check box ends at about y 26 and the list starts at about x
      // 22, so the click goes to the page itself.
      POINT p{10, 100};
      ClientToScreen(page.m_hWnd, &p);
      uiMouseDown(p.x, p.y);
      // Clicks on a static icon reach the page.
      UiControlState arrow = uiControl(1016);
      uiMouseDown(arrow.screen.left + 2, arrow.screen.top + 2);
      sheetDisabled = !IsWindowEnabled(sheet);
    }
    if (ev.args[0] == "3") applyAfterApply = comctlSheetApplyEnabled(sheet);
  });
  // Press and select come before probe 2, Apply before probe 3, and OK ends the sheet. All of it
  // runs inside PropertySheetA, so the results are complete once that call returns.
  ASSERT_TRUE(win32LoadScript("10 probe 1\n20 ui press 1001\n30 ui select 1009 2\n40 probe 2\n"
                              "50 ui press apply\n60 probe 3\n70 ui press ok\n",
                              nullptr));
  PROPSHEETHEADERA hdr{};
  hdr.dwSize = sizeof hdr;
  hdr.pszCaption = "Display";
  hdr.dwFlags = PSH_PROPTITLE;
  hdr.nPages = 1;
  hdr.phpage = &h;
  EXPECT_EQ(PropertySheetA(&hdr), 1);

  EXPECT_FALSE(applyBefore);
  EXPECT_TRUE(applyAfterEdit);
  EXPECT_FALSE(applyAfterApply);
  EXPECT_FALSE(sheetDisabled);
  EXPECT_EQ(iconId, 120);
  int px = 10, py = 100;
  // Dialog units become pixels with a character cell of 6 by 13: 177 * 6 / 4 is 265 and 60 * 13 /
  // 8 is 97, both rounded down. The click was 2 pixels further in, at 267,99.
  int ax = 177 * 6 / 4 + 2, ay = 60 * 13 / 8 + 2;
  // The first "ok" at the end comes from Apply through the base OnApply, the second from the OK
  // button.
  EXPECT_EQ(page.calls, (std::vector<std::string>{"init", "enable on", "list 2",
                                                  "down " + std::to_string(px) + "," + std::to_string(py),
                                                  "down " + std::to_string(ax) + "," + std::to_string(ay), "apply",
                                                  "ok", "ok"}));
  EXPECT_EQ(refs, 0u) << "the sheet destroyed its page";
  EXPECT_EQ(comctlPagesLive(), 0);
  EXPECT_EQ(page.m_hWnd, nullptr);
  // The sheet has already destroyed the page, so the handle is stale and is refused.
  EXPECT_FALSE(DestroyPropertySheetPage(h));
}

TEST_F(Pages, AForegroundPaletteThatChangesTheSystemPaletteIsNewsForThePage) {
  // Only a screen with 8 bits per pixel has a system palette that a program can change.
  displayConfigure(DisplayMode{800, 600, 8, 60, 96});
  CTestPage page;
  HPROPSHEETPAGE h = CreatePropertySheetPageA(&page.m_psp);
  win32SubscribeScript("probe", [&](const ScriptEvent&) {
    CClientDC dc(&page);
    LOGPALETTE256 lp{0x300, 1, {}};
    lp.palPalEntry[0] = PALETTEENTRY{0x21, 0x43, 0x65, 0};
    CPalette pal;
    pal.CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp));
    CPalette* old = dc.SelectPalette(&pal, FALSE);
    dc.RealizePalette();  // places one entry: the page hears of it through the sheet
    dc.RealizePalette();  // places nothing new
    // The old palette goes back into the device context before pal is destroyed at the end of the
    // handler.
    dc.SelectPalette(old, FALSE);
  });
  win32LoadScript("10 probe\n20 ui press cancel\n", nullptr);
  PROPSHEETHEADERA hdr{};
  hdr.dwSize = sizeof hdr;
  hdr.nPages = 1;
  hdr.phpage = &h;
  EXPECT_EQ(PropertySheetA(&hdr), 0);
  win32SubscribeScript("probe", nullptr);
  // Two calls of RealizePalette but one message: only the first changed the system palette.
  EXPECT_EQ(page.calls, (std::vector<std::string>{"init", "palette from sheet"}));
}

TEST_F(Pages, PalettesAndMaskedImagesOnAnEightBitScreen) {
  displayConfigure(DisplayMode{800, 600, 8, 60, 96});
  DialogTemplate top = kPage;
  // Replaces WS_CHILD, so the copied template makes a window of its own that needs no parent.
  top.style = DS_CENTER;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &top, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, 1);
  CWnd* wnd = CWnd::FromHandle(dlg);
  CClientDC dc(wnd);
  EXPECT_EQ(dc.GetDeviceCaps(BITSPIXEL), 8);

  LOGPALETTE256 lp{0x300, 2, {}};
  lp.palPalEntry[0] = PALETTEENTRY{0x12, 0x34, 0x56, 0};
  lp.palPalEntry[1] = PALETTEENTRY{0xFE, 0x01, 0x02, 0};
  CPalette pal;
  ASSERT_TRUE(pal.CreatePalette(reinterpret_cast<LOGPALETTE*>(&lp)));
  CPalette* old = dc.SelectPalette(&pal, TRUE);
  EXPECT_EQ(old, nullptr);
  EXPECT_EQ(dc.RealizePalette(), 0u) << "a background palette places nothing";
  // The colour is not in the system palette yet, so both functions give the same substitute. After
  // the foreground selection below it is shown exactly.
  EXPECT_EQ(gdiScreenColour(0x123456), win32ScreenColour(0x123456));
  EXPECT_NE(win32ScreenColour(0x123456), 0x123456u);
  dc.SelectPalette(&pal, FALSE);
  EXPECT_EQ(dc.RealizePalette(), 2u);
  EXPECT_EQ(win32ScreenColour(0x123456), 0x123456u);
  int id = gdiObjectId(pal.m_hObject);
  EXPECT_EQ(gdiLog()[0], "SelectPalette #" + std::to_string(id) + " background");

  // A 2 x 2 picture of palette colours whose mask hides its right column.
  datakit::DibImage im;
  im.width = 2;
  im.height = 2;
  im.bits = 8;
  im.colours = {{0x12, 0x34, 0x56}, {0xFE, 0x01, 0x02}};
  im.pixels = {0, 1, 1, 0};
  std::vector<uint8_t> dib = datakit::dibPacked(im);
  BITMAPINFO info{};
  ASSERT_TRUE(dibParseHeader(dib.data(), dib.size(), &info.bmiHeader));
  // The colour table follows the 40-byte header, four bytes an entry in the order blue, green,
  // red, unused. Entry 1 starts at 44 and the table ends at 48, where the pixels passed to
  // SetDIBits begin.
  for (int i = 0; i < 2; ++i) info.bmiColors[i] = RGBQUAD{dib[40 + i * 4], dib[41 + i * 4], dib[42 + i * 4], 0};
  CBitmap bmp, mask;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 2, 2));
  EXPECT_EQ(SetDIBits(dc.m_hDC, bmp.m_hObject, 0, 2, dib.data() + 48, &info, DIB_RGB_COLORS), 2);
  ASSERT_TRUE(mask.CreateCompatibleBitmap(&dc, 2, 2));
  datakit::DibImage m;
  m.width = 2;
  m.height = 2;
  m.bits = 1;
  m.colours = {{0, 0, 0}, {255, 255, 255}};
  // In each row the left pixel is 0 and shown, the right one is 1 and hidden.
  m.pixels = {0, 1, 0, 1};
  std::vector<uint8_t> mdib = datakit::dibPacked(m);
  BITMAPINFO minfo{};
  dibParseHeader(mdib.data(), mdib.size(), &minfo.bmiHeader);
  // Entry 0 stays black from the zeroed structure, so only white has to be set.
  minfo.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
  SetDIBits(dc.m_hDC, mask.m_hObject, 0, 2, mdib.data() + 48, &minfo, DIB_RGB_COLORS);

  CImageList list;
  ASSERT_TRUE(list.Create(2, 2, ILC_COLORDDB | ILC_MASK, 1, 1));
  EXPECT_EQ(list.Add(&bmp, &mask), 0);
  EXPECT_EQ(list.Add(nullptr, nullptr), 1) << "a missing picture keeps its slot";
  // Of the two colours in the palette this grey lies nearer to 0x123456 than to 0xFE0102, with
  // squared distances of 61112 and 76425. That is why the hidden pixel at 6,5 reads as the first
  // colour below.
  list.SetBkColor(RGB(192, 192, 192));
  ASSERT_TRUE(list.Draw(&dc, 0, CPoint(5, 5), ILD_NORMAL));
  EXPECT_EQ(dc.GetSafeHdc(), dc.m_hDC);
  EXPECT_EQ(GetPixel(dc.m_hDC, 5, 5), RGB(0x12, 0x34, 0x56));
  // Masked pixels take the background colour, which an 8-bit screen shows through the selected
  // two-colour palette.
  EXPECT_EQ(GetPixel(dc.m_hDC, 6, 5), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(GetPixel(dc.m_hDC, 5, 6), RGB(0xFE, 0x01, 0x02));
  ASSERT_TRUE(list.Draw(&dc, 0, CPoint(20, 5), ILD_TRANSPARENT));
  EXPECT_EQ(GetPixel(dc.m_hDC, 21, 5), CLR_NONE) << "transparent: left as it was";
  // Slot 1 was added without a picture and still draws successfully; index 2 is past the end and
  // fails.
  EXPECT_TRUE(list.Draw(&dc, 1, CPoint(0, 0), ILD_NORMAL));
  EXPECT_FALSE(list.Draw(&dc, 2, CPoint(0, 0), ILD_NORMAL));
  // On the screen the picture appears at the page's position.
  POINT o{5, 5};
  ClientToScreen(dlg, &o);
  ScreenPicture pic = win32RenderScreen();
  // The rendered screen holds red in the high byte, unlike RGB() values, so the same colour reads
  // 0x123456 here.
  EXPECT_EQ(pic.pixels[static_cast<size_t>(o.y) * pic.width + o.x], 0x123456u);
  DestroyWindow(dlg);
}

}  // namespace
