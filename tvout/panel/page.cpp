/*
 * Runs the TV settings page: it shows the stored settings, passes each click on to them and draws
 * a picture of the current output state. Settings flow one way, from m_settings through
 * UpdateControls() to the buttons, while handlers change m_settings first and touch the buttons
 * only if that succeeded. Pictures are loaded from resources for the screen's colour depth into
 * image lists, then drawn straight onto the page. BuildPictures() has to run before any drawing,
 * and again when system colours change.
 */
#include "tvout/panel/page.h"

#include "tvout/panel/dib.h"
#include "tvout/panel/templates.h"

namespace {
// Sizes in pixels of one image in the state and logo lists; the bitmaps have to match them.
constexpr int STATE_W = 155, STATE_H = 160, LOGO_W = 125, LOGO_H = 50;

// Icons by arrow (up, right, down, left).
constexpr int kPressedIconIds[ARROW_COUNT] = {124, 123, 121, 122};
// Both icon tables are indexed by the ARROW_ constants, so their order must follow that
// enumeration.
constexpr int kDisabledIconIds[ARROW_COUNT] = {128, 127, 125, 126};

// Returns a pointer into the module's own resource memory. Nothing is copied, so callers must not
// free it, and it stays valid while the module is loaded.
bool findDib(UINT id, const uint8_t** data, uint32_t* size) {
  HINSTANCE module = AfxGetResourceHandle();
  HRSRC res = FindResourceA(module, MAKEINTRESOURCEA(static_cast<int>(id)),
                            MAKEINTRESOURCEA(static_cast<int>(RT_BITMAP)));
  if (!res) return false;
  HGLOBAL loaded = LoadResource(module, res);
  if (!loaded) return false;
  *data = static_cast<const uint8_t*>(LockResource(loaded));
  *size = SizeofResource(module, res);
  return *data != nullptr;
}

void fillInfo(const DibView& v, BITMAPINFO* info) {
  *info = BITMAPINFO{};
  dibParseHeader(v.header, 40, &info->bmiHeader);
  for (int i = 0; i < v.colours; ++i) {
    // The table and RGBQUAD share the order blue, green, red, so the bytes go across unswapped.
    const uint8_t* e = v.table + 4 * i;
    info->bmiColors[i] = RGBQUAD{e[0], e[1], e[2], 0};
  }
}

// A bitmap resource as a device bitmap with its own colours (the logo and the masks).
bool loadPlainBitmap(UINT id, CDC* dc, CBitmap* out) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  DibView v;
  if (!findDib(id, &data, &size) || !dibParseMask(data, size, &v)) return false;
  // The old bitmap goes only once the new resource has been read and checked, so a missing
  // resource leaves the old one in place.
  out->DeleteObject();
  if (!out->CreateCompatibleBitmap(dc, v.width, v.height)) return false;
  BITMAPINFO info;
  fillInfo(v, &info);
  SetDIBits(dc->GetSafeHdc(), *out, 0, static_cast<UINT>(v.height), v.pixels, &info,
            DIB_RGB_COLORS);
  return true;
}
}  // namespace

// ---- CPaletteBitmap ----

CPaletteBitmap::~CPaletteBitmap() { Release(); }

// Can be called repeatedly, since each handle is tested first. The two pointers refer to resource
// memory, so they are only cleared.
void CPaletteBitmap::Release() {
  if (m_palette.GetSafeHandle()) m_palette.DeleteObject();
  if (m_bitmap.GetSafeHandle()) m_bitmap.DeleteObject();
  m_resource = nullptr;
  m_pixels = nullptr;
}

// Returns false before changing anything if the resource is missing or malformed, so a caller that
// wants no stale picture must call Release() first.
bool CPaletteBitmap::LoadFromResource(UINT id, CDC* dc) {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  DibView v;
  // The header, its table and the rows are checked against the resource: one that does not hold
  // them counts as missing rather than being read past its end.
  if (!findDib(id, &data, &size) || !dibParse(data, size, &v)) return false;
  m_resource = data;
  m_pixels = v.pixels;

  // 256 entries from the table present, the rest black.
  LOGPALETTE256 lp{};
  lp.palVersion = 0x300;
  lp.palNumEntries = 256;
  for (int i = 0; i < v.colours; ++i) {
    const uint8_t* e = v.table + 4 * i;
    // PALETTEENTRY runs red, green, blue, the reverse of the table's order, so the first and third
    // bytes swap.
    lp.palPalEntry[i] = PALETTEENTRY{e[2], e[1], e[0], 0};
  }
  if (m_palette.GetSafeHandle()) m_palette.DeleteObject();
  m_palette.CreatePalette(reinterpret_cast<const LOGPALETTE*>(&lp));
  // The palette has to be realised before the pixels are converted; on a 256-colour screen
  // SetDIBits matches colours against the palette then in the device context.
  CPalette* previous = dc->SelectPalette(&m_palette, FALSE);
  dc->RealizePalette();

  if (m_bitmap.GetSafeHandle()) m_bitmap.DeleteObject();
  m_bitmap.CreateCompatibleBitmap(dc, v.width, v.height);
  BITMAPINFO info;
  fillInfo(v, &info);
  SetDIBits(dc->GetSafeHdc(), m_bitmap, 0, static_cast<UINT>(v.height), v.pixels, &info,
            DIB_RGB_COLORS);
  // Puts the caller's palette back, so this one is no longer selected and can be deleted later.
  dc->SelectPalette(previous, FALSE);
  return true;
}

// The index is 0 for overscan, 1 for underscan and 2 for monitor, and must stay in that range. The
// depth picks the picture set: index 1 at 24 bits gives bitmap 166, at 8 bits 176 and at 4 bits
// 173, with mask 157 each time.
TvPictureIds tvStatePictureIds(int index, int bpp) {
  static const UINT eight[3] = {175, 176, 177}, more[3] = {165, 166, 167}, fewer[3] = {171, 173, 174};
  static const UINT masks[3] = {154, 157, 158};
  const UINT* ids = bpp == 8 ? eight : (bpp > 8 ? more : fewer);
  return TvPictureIds{ids[index], masks[index]};
}

// ---- CControlPage ----

IMPLEMENT_DYNCREATE(CControlPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CControlPage, CPropertyPage)
  ON_WM_LBUTTONDOWN()
  ON_WM_LBUTTONUP()
  ON_WM_MOUSEMOVE()
  ON_BN_CLICKED(IDC_640X480, On640x480)
  ON_BN_CLICKED(IDC_800X600, On800x600)
  ON_BN_CLICKED(IDC_UNDERSCAN, OnUnderScan)
  ON_BN_CLICKED(IDC_OVERSCAN, OnOverScan)
  ON_CBN_SELENDOK(IDC_FLICKER, OnFlickerFilterSelEndOk)
  ON_BN_CLICKED(IDC_TV, OnTVOutput)
  ON_BN_CLICKED(IDC_MONITOR, OnMonitorOutput)
  ON_BN_CLICKED(IDC_RESET, OnResetCenter)
  ON_BN_CLICKED(IDC_ENABLE, OnEnableTVSupport)
  ON_WM_PAINT()
  ON_WM_WININICHANGE()
  ON_WM_SYSCOLORCHANGE()
  ON_WM_PALETTECHANGED()
END_MESSAGE_MAP()

CControlPage::CControlPage() {
  // The settings must be loaded before Construct(), because the encoder type decides which dialog
  // template the page uses.
  m_settings.Load();
  Construct(m_settings.m_encoderType == 1 ? IDD_PAGE_FULL : IDD_PAGE_BASIC);
  m_pressedArrow = ARROW_NONE;
  m_arrowsActive = m_settings.m_switch != 0;
}

CControlPage::~CControlPage() = default;

// Creates the page through its runtime class and checks the type before the cast. The caller owns
// the result, and null means it could not be made.
CControlPage* CControlPage::createPage() {
  CObject* object = RUNTIME_CLASS(CControlPage)->CreateObject();
  if (!object) return nullptr;
  if (!object->IsKindOf(RUNTIME_CLASS(CControlPage))) {
    delete object;
    return nullptr;
  }
  return static_cast<CControlPage*>(object);
}

void CControlPage::DoDataExchange(CDataExchange* dx) {
  // MFC runs this from the base OnInitDialog(), so the control members are attached to windows
  // only from then on.
  CPropertyPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_RESET, m_reset);
  DDX_Control(dx, IDC_LOGO, m_logo);
  DDX_Control(dx, IDC_ENABLE, m_enable);
  DDX_Control(dx, IDC_MONITOR, m_monitor);
  DDX_Control(dx, IDC_PICTURE, m_picture);
  DDX_Control(dx, IDC_TV, m_tv);
  DDX_Control(dx, IDC_FLICKER, m_flicker);
  DDX_Control(dx, IDC_800X600, m_800x600);
  DDX_Control(dx, IDC_640X480, m_640x480);
  DDX_Control(dx, IDC_RESOLUTION_LABEL, m_resolutionLabel);
  DDX_Control(dx, IDC_OUTPUT_TYPE, m_outputTypeLabel);
  DDX_Control(dx, IDC_GENERAL, m_general);
  DDX_Control(dx, IDC_ARROW_UP, m_arrowUp);
  DDX_Control(dx, IDC_ARROW_LEFT, m_arrowLeft);
  DDX_Control(dx, IDC_ARROW_RIGHT, m_arrowRight);
  DDX_Control(dx, IDC_ARROW_DOWN, m_arrowDown);
  DDX_Control(dx, IDC_OVERSCAN, m_overscan);
  DDX_Control(dx, IDC_UNDERSCAN, m_underscan);
}

CStatic& CControlPage::arrow(int a) {
  switch (a) {
    case ARROW_UP: return m_arrowUp;
    case ARROW_RIGHT: return m_arrowRight;
    case ARROW_DOWN: return m_arrowDown;
    // Everything but the three named arrows maps to left, ARROW_NONE included, so callers test for
    // that value first.
    default: return m_arrowLeft;
  }
}

void CControlPage::showArrowIcons(const HICON* icons) {
  for (int a = 0; a < ARROW_COUNT; ++a) arrow(a).SetIcon(icons[a]);
}

BOOL CControlPage::OnInitDialog() {
  CPropertyPage::OnInitDialog();
  HINSTANCE module = AfxGetResourceHandle();
  for (int a = 0; a < ARROW_COUNT; ++a) {
    m_pressedIcons[a] = LoadIconA(module, kPressedIconIds[a]);
    m_disabledIcons[a] = LoadIconA(module, kDisabledIconIds[a]);
  }
  // The normal icons exist only in the controls, so they are fetched before UpdateControls() can
  // replace them with the disabled set.
  for (int a = 0; a < ARROW_COUNT; ++a) m_normalIcons[a] = arrow(a).GetIcon();
  BuildPictures();
  // Loads again because the settings may have changed between construction and the page being
  // shown.
  m_settings.Load();
  UpdateControls();
  tvPageWindow = m_hWnd;
  return TRUE;
}

void CControlPage::UpdateControls() {
  CTVOutSettings& s = m_settings;
  m_enable.SetCheck(s.m_switch != 0 ? BST_CHECKED : BST_UNCHECKED);
  // Exactly 1 selects 640x480; any other stored value shows as 800x600, so one button of the pair
  // is always checked. The pairs below follow the same pattern.
  m_640x480.SetCheck(s.m_tvResolution == 1);
  m_800x600.SetCheck(s.m_tvResolution != 1);
  m_underscan.SetCheck(s.m_scanMode == 0);
  m_overscan.SetCheck(s.m_scanMode != 0);
  m_tv.SetCheck(s.m_output == 1);
  m_monitor.SetCheck(s.m_output != 1);
  m_flicker.SetCurSel(s.m_flickerFilter);

  m_flicker.EnableWindow(s.HasFlickerControl());
  m_monitor.EnableWindow(TRUE);
  // The arrows start out active and are switched off by either of two conditions: an encoder that
  // is not full, or TV support being off.
  m_arrowsActive = true;
  if (!s.IsFullEncoder()) {
    showArrowIcons(m_disabledIcons);
    m_reset.EnableWindow(FALSE);
    m_arrowsActive = false;
  }
  if (s.m_switch != 0) {
    m_640x480.EnableWindow(s.HasFlickerControl());
    m_underscan.EnableWindow(s.HasFlickerControl());
    m_tv.EnableWindow(s.HasFlickerControl());
    m_800x600.EnableWindow(s.IsFullEncoder());
    m_overscan.EnableWindow(s.IsFullEncoder());
    // Only a full encoder gets its icons back; otherwise the disabled ones set above remain.
    if (s.IsFullEncoder()) {
      m_reset.EnableWindow(TRUE);
      showArrowIcons(m_normalIcons);
    }
  } else {
    m_640x480.EnableWindow(FALSE);
    m_800x600.EnableWindow(FALSE);
    m_overscan.EnableWindow(FALSE);
    m_underscan.EnableWindow(FALSE);
    m_tv.EnableWindow(FALSE);
    // Overrides the earlier enabling of the flicker list, so this branch has to come after it.
    m_flicker.EnableWindow(FALSE);
    showArrowIcons(m_disabledIcons);
    m_reset.EnableWindow(FALSE);
    m_arrowsActive = false;
  }
  RedrawPicture();
  UpdateData(FALSE);
}

void CControlPage::On640x480() {
  // A refused change leaves buttons, picture and Apply state as they were. The other option
  // handlers follow the same rule.
  if (!m_settings.ChangeTVResolution(1)) return;
  SetModified();
  RedrawPicture();
  m_640x480.SetCheck(1);
  m_800x600.SetCheck(0);
  SetModified();
  RedrawPicture();
}

void CControlPage::On800x600() {
  if (!m_settings.ChangeTVResolution(2)) return;
  SetModified();
  RedrawPicture();
  m_800x600.SetCheck(1);
  m_640x480.SetCheck(0);
  SetModified();
  RedrawPicture();
}

void CControlPage::OnUnderScan() {
  if (!m_settings.ChangeScanMode(0)) return;
  SetModified();
  RedrawPicture();
  m_underscan.SetCheck(1);
  m_overscan.SetCheck(0);
}

void CControlPage::OnOverScan() {
  if (!m_settings.ChangeScanMode(1)) return;
  SetModified();
  RedrawPicture();
  m_overscan.SetCheck(1);
  m_underscan.SetCheck(0);
}

void CControlPage::OnFlickerFilterSelEndOk() {
  // No selection (CB_ERR) is no level: it must not reach the card as one.
  const int level = m_flicker.GetCurSel();
  if (level < 0 || level > 2) return;
  if (!m_settings.ChangeFlickerFilter(level)) return;
  SetModified();
  RedrawPicture();
}

void CControlPage::OnTVOutput() {
  if (!m_settings.ChangeOutput(1)) return;
  m_tv.SetCheck(1);
  m_monitor.SetCheck(0);
  RedrawPicture();
  SetModified();
}

void CControlPage::OnMonitorOutput() {
  if (!m_settings.ChangeOutput(0)) return;
  m_monitor.SetCheck(1);
  m_tv.SetCheck(0);
  RedrawPicture();
  SetModified();
}

void CControlPage::OnEnableTVSupport() {
  if (!m_settings.ChangeLowResIsTVMode(m_enable.GetCheck())) return;
  // The switch decides which other controls are enabled, so the whole page is refreshed rather
  // than one button.
  UpdateControls();
  SetModified();
}

// Does not mark the page as modified, unlike the option handlers.
void CControlPage::OnResetCenter() { m_settings.ResetCenter(); }

// The order matters: saving comes first, then reading back shows what was really stored, and the
// modified mark is cleared last so that refreshing the controls cannot leave it set.
void CControlPage::applyThenReload() {
  m_settings.ApplyAndSave();
  m_settings.Load();
  UpdateControls();
  SetModified(FALSE);
}

void CControlPage::OnOK() {
  applyThenReload();
  CPropertyPage::OnOK();
}

BOOL CControlPage::OnApply() {
  applyThenReload();
  return CPropertyPage::OnApply();
}

void CControlPage::OnCancel() { CPropertyPage::OnCancel(); }

// The page tests the arrow rectangles itself. Everything is compared in screen coordinates,
// because the click arrives relative to the page and each rectangle relative to its own control.
void CControlPage::OnLButtonDown(UINT flags, CPoint point) {
  if (m_arrowsActive) {
    CPoint screen = point;
    ClientToScreen(&screen);
    m_pressedArrow = ARROW_NONE;
    for (int a = 0; a < ARROW_COUNT; ++a) {
      CRect r;
      arrow(a).GetClientRect(&r);
      arrow(a).ClientToScreen(&r);
      if (r.PtInRect(screen)) {
        arrow(a).SetIcon(m_pressedIcons[a]);
        m_pressedArrow = a;
        // Kept so that OnMouseMove() can tell when the pointer leaves the arrow without measuring
        // it again.
        m_pressedRect = r;
        break;
      }
    }
  }
  CPropertyPage::OnLButtonDown(flags, point);
}

void CControlPage::OnMouseMove(UINT flags, CPoint point) {
  if (m_arrowsActive && m_pressedArrow != ARROW_NONE) {
    CPoint screen = point;
    ClientToScreen(&screen);
    // Leaving the arrow cancels the press for good: moving back does not press it again, and
    // releasing the button then shifts nothing.
    if (!m_pressedRect.PtInRect(screen)) {
      arrow(m_pressedArrow).SetIcon(m_normalIcons[m_pressedArrow]);
      m_pressedArrow = ARROW_NONE;
    }
  }
  CPropertyPage::OnMouseMove(flags, point);
}

// The shift happens on release, once per click, and only if the pointer has stayed on the arrow
// since the press.
void CControlPage::OnLButtonUp(UINT flags, CPoint point) {
  if (m_arrowsActive && m_pressedArrow != ARROW_NONE) {
    const int a = m_pressedArrow;
    arrow(a).SetIcon(m_normalIcons[a]);
    switch (a) {
      case ARROW_UP: m_settings.ShiftUp(); break;
      case ARROW_RIGHT: m_settings.ShiftRight(); break;
      case ARROW_DOWN: m_settings.ShiftDown(); break;
      default: m_settings.ShiftLeft(); break;
    }
    m_pressedArrow = ARROW_NONE;
  }
  CPropertyPage::OnLButtonUp(flags, point);
}

void CControlPage::BuildPictures() {
  CClientDC dc(this);
  const int bpp = dc.GetDeviceCaps(BITSPIXEL);
  // Old lists are deleted first, which lets this method run again after a colour change.
  m_stateList.DeleteImageList();
  m_stateList.Create(STATE_W, STATE_H, ILC_COLORDDB | ILC_MASK, 3, 3);
  // This order fixes the image numbers and must agree with tvStatePictureIds() and with the 0, 1
  // and 2 chosen in DrawStatePicture().
  CPaletteBitmap* pictures[3] = {&m_overscanPicture, &m_underscanPicture, &m_monitorPicture};
  // Emptied first so that a picture that fails to load now does not keep its earlier bitmap and
  // palette.
  for (CPaletteBitmap* p : pictures) p->Release();
  for (int i = 0; i < 3; ++i) {
    const TvPictureIds ids = tvStatePictureIds(i, bpp);
    pictures[i]->LoadFromResource(ids.bitmap, &dc);
    // A fresh mask for each round is enough, because an image list copies the bitmaps added to it.
    CBitmap mask;
    loadPlainBitmap(ids.mask, &dc, &mask);
    // A missing picture still takes its slot (an empty image), so the indices hold.
    m_stateList.Add(&pictures[i]->m_bitmap, &mask);
  }
  // The masked parts are filled with the dialog's face colour, so the picture blends into the
  // page.
  m_stateList.SetBkColor(GetSysColor(COLOR_BTNFACE));
  CRect r;
  // The control only marks the place: its window rectangle, turned into page coordinates, gives
  // the drawing position.
  m_picture.GetWindowRect(&r);
  ScreenToClient(&r);
  m_picturePos = r.TopLeft();

  m_logoList.DeleteImageList();
  m_logoList.Create(LOGO_W, LOGO_H, ILC_COLORDDB | ILC_MASK, 1, 1);
  CBitmap logo, logoMask;
  loadPlainBitmap(IDB_LOGO, &dc, &logo);
  loadPlainBitmap(IDB_LOGO_MASK, &dc, &logoMask);
  m_logoList.Add(&logo, &logoMask);
  m_logo.GetWindowRect(&r);
  ScreenToClient(&r);
  m_logoPos = r.TopLeft();
  m_logoList.SetBkColor(CLR_NONE);
}

void CControlPage::DrawStatePicture(CDC* dc) {
  CWnd* foreground = CWnd::GetForegroundWindow();
  CWnd* sheet = GetParent();
  // If another window is in front, the palette is selected as a background one, so the page does
  // not take colours from the active window.
  const bool background = !foreground || !sheet || foreground->m_hWnd != sheet->m_hWnd;
  CPaletteBitmap* picture;
  int image;
  // Monitor output wins over any scan mode. For TV output, encoder type 0 shows the overscan
  // picture even when the stored mode is 0.
  if (m_settings.m_output == 0) {
    picture = &m_monitorPicture;
    image = 2;
  } else if (m_settings.m_scanMode != 0 || m_settings.m_encoderType == 0) {
    picture = &m_overscanPicture;
    image = 0;
  } else {
    picture = &m_underscanPicture;
    image = 1;
  }
  // A picture that could not be loaded has no palette to select.
  CPalette* previous = nullptr;
  const bool selected = picture->m_palette.GetSafeHandle() != nullptr;
  if (selected) {
    previous = dc->SelectPalette(&picture->m_palette, background ? TRUE : FALSE);
    dc->RealizePalette();
  }
  m_stateList.Draw(dc, image, m_picturePos, ILD_NORMAL);
  if (selected && previous) dc->SelectPalette(previous, FALSE);
}

void CControlPage::RedrawPicture() {
  // Without a window there is nothing to draw on.
  if (!m_hWnd) return;
  CClientDC dc(this);
  DrawStatePicture(&dc);
  m_logoList.Draw(&dc, 0, m_logoPos, ILD_TRANSPARENT);
}

void CControlPage::OnPaint() {
  // Answering a paint message needs CPaintDC, which validates the damaged area; a plain client
  // context would leave it invalid and the message would keep coming back.
  CPaintDC dc(this);
  DrawStatePicture(&dc);
  m_logoList.Draw(&dc, 0, m_logoPos, ILD_TRANSPARENT);
}

// Deliberately empty: the notice is swallowed without passing to the base class.
void CControlPage::OnWinIniChange(LPCTSTR) {}

void CControlPage::OnSysColorChange() {
  // The state list holds the old face colour as its background, so the pictures are rebuilt before
  // the controls are redrawn.
  BuildPictures();
  m_settings.Load();
  UpdateControls();
}

void CControlPage::OnPaletteChanged(CWnd* focusWnd) {
  CPropertyPage::OnPaletteChanged(focusWnd);
  CClientDC dc(this);
  // Drawing again realises the picture's palette against the changed system one. The logo uses no
  // palette of its own and is left alone.
  DrawStatePicture(&dc);
}
