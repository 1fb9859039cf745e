// The model behind the "TV Out" page: the card's TV-output state and a few registry values, the
// user's edits, and applying them with a display-mode change and a timed confirmation.
#pragma once
#include <cstdint>

#include "platform/win32/win32.h"
#include "platform/win32/display.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"

constexpr int IDD_KEEP_SETTING = 178;
constexpr UINT_PTR KEEP_SETTING_TIMER = 1;
constexpr UINT KEEP_SETTING_MS = 10000;
extern const char* const tvRegistryKey;  // under HKEY_LOCAL_MACHINE

class CTVOutSettings {
 public:
  CTVOutSettings();
  virtual ~CTVOutSettings();

  void Load();
  void Apply();
  void Save();
  void ApplyAndSave();

  // Each -> false when the value is already held; else stores it, marks the model changed.
  bool ChangeLowResIsTVMode(int32_t value);
  bool ChangeScanMode(int32_t value);
  bool ChangeFlickerFilter(int32_t value);
  bool ChangeOutput(int32_t value);
  bool ChangeTVResolution(int32_t value);  // also sizes the TV mode: 1 640x480, else 800x600

  bool IsFullEncoder() const { return m_encoderType == 1; }
  bool HasFlickerControl() const { return m_encoderType == 0 || m_encoderType == 1; }

  // Only while the picture is on the TV; -> false and nothing happens otherwise.
  bool ShiftUp();
  bool ShiftDown();
  bool ShiftLeft();
  bool ShiftRight();
  bool ResetCenter();

  bool AskKeepSetting();

  int32_t m_switch = 0;  // monitor-and-TV support, 0 off
  bool m_changed = false;
  DEVMODEA m_monitorMode{};
  DEVMODEA m_tvMode{};
  int32_t m_encoderType = 0;  // 0 basic, 1 full, other none
  int32_t m_output = 0;       // 1 TV, 0 monitor
  int32_t m_tvResolution = 1; // 1 640x480, 2 800x600
  int32_t m_scanMode = 0;     // 0 underscan, 1 overscan
  int32_t m_flickerFilter = 0;
  uint32_t m_centering = 0;

 private:
  bool shift(uint32_t (*step)());
};

INT_PTR KeepSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
void KeepSettingTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// Set by the page when its dialog initializes: owns the confirmation and its timer.
extern HWND tvPageWindow;
// The open confirmation dialog, or null.
extern HWND tvKeepDialog;
// The module whose resources hold dialog 178 (tvpanel's instance).
extern HINSTANCE tvResourceInstance;
