// The "TV Out" page of the display properties: the settings model's choices, a picture of the
// current one in the screen's depth with its palette, and four arrows that move the TV image.
#pragma once
#include <cstdint>

#include "platform/mfc/afx.h"
#include "tvout/panel/settings.h"

// A picture from a bitmap resource with the palette its colour table describes.
class CPaletteBitmap {
 public:
  CPaletteBitmap() = default;
  virtual ~CPaletteBitmap();
  // False when the resource is missing or not a picture the page can show (it then has neither
  // palette nor bitmap).
  bool LoadFromResource(UINT id, CDC* dc);
  void Release();  // deletes the palette and the bitmap when they exist

  CPalette m_palette;
  CBitmap m_bitmap;
  const uint8_t* m_resource = nullptr;
  const uint8_t* m_pixels = nullptr;
};

// The state pictures' resources by depth, and the logo's.
struct TvPictureIds {
  UINT bitmap, mask;
};
TvPictureIds tvStatePictureIds(int index, int bitsPerPixel);  // 0 overscan, 1 underscan, 2 monitor
constexpr UINT IDB_LOGO = 153, IDB_LOGO_MASK = 156;

enum TvArrow { ARROW_NONE = -1, ARROW_UP = 0, ARROW_RIGHT, ARROW_DOWN, ARROW_LEFT, ARROW_COUNT };

class CControlPage : public CPropertyPage {
  DECLARE_DYNCREATE(CControlPage)

 public:
  CControlPage();
  ~CControlPage() override;
  // Through the runtime class, as the server creates it; null when it cannot.
  static CControlPage* createPage();

  CPaletteBitmap m_monitorPicture;
  CPaletteBitmap m_underscanPicture;
  CPaletteBitmap m_overscanPicture;
  CImageList m_logoList;
  CPoint m_logoPos;
  CPoint m_picturePos;
  CImageList m_stateList;  // 0 overscan, 1 underscan, 2 monitor
  CTVOutSettings m_settings;

  CButton m_reset;
  CStatic m_logo;
  CButton m_enable;
  CButton m_monitor;
  CStatic m_picture;
  CButton m_tv;
  CComboBox m_flicker;
  CButton m_800x600;
  CButton m_640x480;
  CStatic m_resolutionLabel;
  CStatic m_outputTypeLabel;
  CButton m_general;
  CStatic m_arrowUp;
  CStatic m_arrowLeft;
  CStatic m_arrowRight;
  CStatic m_arrowDown;
  CButton m_overscan;
  CButton m_underscan;

  bool m_arrowsActive = false;
  // Indexed by TvArrow (up, right, down, left).
  HICON m_pressedIcons[ARROW_COUNT] = {};
  HICON m_disabledIcons[ARROW_COUNT] = {};
  HICON m_normalIcons[ARROW_COUNT] = {};
  int m_pressedArrow = ARROW_NONE;
  CRect m_pressedRect;

  void UpdateControls();
  void BuildPictures();
  void DrawStatePicture(CDC* dc);
  void RedrawPicture();

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  BOOL OnApply() override;

  void OnLButtonDown(UINT flags, CPoint point);
  void OnLButtonUp(UINT flags, CPoint point);
  void OnMouseMove(UINT flags, CPoint point);
  void On640x480();
  void On800x600();
  void OnUnderScan();
  void OnOverScan();
  void OnFlickerFilterSelEndOk();
  void OnTVOutput();
  void OnMonitorOutput();
  void OnResetCenter();
  void OnEnableTVSupport();
  void OnPaint();
  void OnWinIniChange(LPCTSTR section);
  void OnSysColorChange();
  void OnPaletteChanged(CWnd* focusWnd);

  DECLARE_MESSAGE_MAP()

 private:
  CStatic& arrow(int a);
  void showArrowIcons(const HICON* icons);
  void applyThenReload();
};
