/*
 * Carries the TV-output settings between the card, the registry and the display mode. Load fills
 * the fields, the Change methods edit them and raise m_changed, and Apply sends them to the card,
 * switching display modes where needed. When the picture moves between monitor and TV, Apply asks
 * for confirmation and switches back on a No or a time-out. Save then stores the fields in the
 * registry. The Shift methods and ResetCenter bypass this path and act on the card at once.
 */
#include "tvout/panel/settings.h"

#include "tvout/panel/tvlink.h"

const char* const tvRegistryKey = "SOFTWARE\\KVXSystems\\VURI128";
HWND tvPageWindow = nullptr;
HWND tvKeepDialog = nullptr;
HINSTANCE tvResourceInstance = nullptr;

namespace {
// A value that cannot be read (absent, another type or size) counts as absent.
bool readDword(HKEY key, const char* name, uint32_t* out) {
  uint8_t bytes[4] = {};
  DWORD type = 0, size = sizeof bytes;
  // A value longer than four bytes makes the query fail instead of overrunning the buffer.
  if (RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) return false;
  if (type != REG_DWORD || size != 4) return false;
  *out = static_cast<uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
         static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

void writeDword(HKEY key, const char* name, uint32_t v) {
  // Low byte first, the order readDword expects: 800 is 0x320 and is stored as 20 03 00 00.
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  RegSetValueExA(key, name, 0, REG_DWORD, bytes, sizeof bytes);
}

// CDS_RESET sets the mode even if it equals the current one, as can happen when the monitor mode
// is also 640x480.
void changeDisplay(DEVMODEA* mode) { ChangeDisplaySettingsA(mode, CDS_UPDATEREGISTRY | CDS_RESET); }

void setTVSize(DEVMODEA* mode, int32_t resolution) {
  mode->dmPelsWidth = resolution == 1 ? 640 : 800;
  mode->dmPelsHeight = resolution == 1 ? 480 : 600;
}

template <typename T>
bool change(T* field, T value, bool* changed) {
  // The flag is only raised here, so putting a field back to its loaded value still leaves the
  // model marked as changed until the next Load.
  if (*field == value) return false;
  *field = value;
  *changed = true;
  return true;
}
}  // namespace

CTVOutSettings::CTVOutSettings() { Load(); }
CTVOutSettings::~CTVOutSettings() = default;

// Rereads every setting, so edits not yet applied are lost.
void CTVOutSettings::Load() {
  uint8_t record[DISPLAYINFO_BYTES] = {};
  KVX_TVOUT_GetDisplayInfo(record);
  const DisplayInfoFields info = readDisplayInfo(record);
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, tvRegistryKey, &key);
  uint32_t resolution = 0;
  // A missing value or one outside 1 to 2 falls back to 640x480; a stored 3, for example, gives 1.
  m_tvResolution = readDword(key, "TVResolution", &resolution) && resolution >= 1 && resolution <= 2
                       ? static_cast<int32_t>(resolution)
                       : 1;
  m_encoderType = static_cast<int32_t>(KVX_TVOUT_EncoderType());
  m_output = static_cast<int32_t>(KVX_TVOUT_GetTVState());
  m_scanMode = static_cast<int32_t>(KVX_TVOUT_GetMode());
  m_switch = static_cast<int32_t>(KVX_TVOUT_GetLowResIsTVMode());
  m_centering = KVX_TVOUT_GetCenter();
  m_flickerFilter = static_cast<int32_t>(KVX_TVOUT_GetFlickerFilter());
  m_changed = false;
  // Encoder type 0 is held to 640x480 whatever the registry says. This has to precede setTVSize
  // below, which takes its size from the field.
  if (m_encoderType == 0) m_tvResolution = 1;

  m_tvMode = DEVMODEA{};
  m_tvMode.dmSize = sizeof m_tvMode;
  // The first listed mode supplies the fields not set here. Both modes then share the reported
  // depth and DPI and differ only in size.
  EnumDisplaySettingsA(nullptr, 0, &m_tvMode);
  m_tvMode.dmLogPixels = info.diDPI;
  m_tvMode.dmBitsPerPel = info.diBpp;
  m_monitorMode = m_tvMode;
  setTVSize(&m_tvMode, m_tvResolution);

  // With the picture on the TV the reported size is not the monitor's, so that comes from the
  // registry, where an earlier Load on the monitor left it. A Load at 1024x768 on the monitor
  // writes 1024 and 768, and a Load on the TV reads them back.
  if (m_output == 1) {
    // An absent size keeps the first listed mode's.
    uint32_t v = 0;
    if (readDword(key, "NonTVOutX", &v)) m_monitorMode.dmPelsWidth = v;
    if (readDword(key, "NonTVOutY", &v)) m_monitorMode.dmPelsHeight = v;
  } else {
    m_monitorMode.dmPelsWidth = info.diXRes;
    m_monitorMode.dmPelsHeight = info.diYRes;
    writeDword(key, "NonTVOutX", info.diXRes);
    writeDword(key, "NonTVOutY", info.diYRes);
  }
  RegCloseKey(key);
}

// Compares the card's present state (current) with the wanted one (m_switch, m_output) to choose
// the mode changes. Each changeDisplay follows the SetLowResIsTVMode value it has to run under, so
// keep these pairs in order. m_changed stays set afterwards; Load clears it.
void CTVOutSettings::Apply() {
  uint8_t record[DISPLAYINFO_BYTES] = {};
  KVX_TVOUT_GetDisplayInfo(record);
  const DisplayInfoFields info = readDisplayInfo(record);
  const uint32_t current = KVX_TVOUT_GetTVState();
  bool deviceChanged = false, ask = false;
  const uint32_t on = static_cast<uint32_t>(m_switch);

  if (m_changed) {
    if (m_encoderType == 0 || m_encoderType == 1) {
      // The comparison must come before the set, or the difference that raises deviceChanged would
      // be gone.
      if (KVX_TVOUT_GetFlickerFilter() != static_cast<uint32_t>(m_flickerFilter)) deviceChanged = true;
      KVX_TVOUT_SetFlickerFilter(static_cast<uint32_t>(m_flickerFilter));
    }
    if (m_encoderType == 1) {
      if (KVX_TVOUT_GetMode() != static_cast<uint32_t>(m_scanMode)) deviceChanged = true;
      KVX_TVOUT_SetMode(static_cast<uint32_t>(m_scanMode));
    }
    if (m_switch == 0) {
      KVX_TVOUT_SetLowResIsTVMode(0);
      if (current == 1) {
        changeDisplay(&m_monitorMode);
        ask = true;
      }
    } else if (m_output == 1) {
      KVX_TVOUT_SetLowResIsTVMode(on);
      if (current == 1) {
        // The picture stays on the TV, so nothing is asked. A new width, such as 640 to 800, takes
        // one mode change; with the same width, a changed filter or scan mode takes a round trip
        // through the monitor mode.
        if (info.diXRes != m_tvMode.dmPelsWidth) {
          changeDisplay(&m_tvMode);
        } else if (deviceChanged) {
          KVX_TVOUT_SetLowResIsTVMode(0);
          changeDisplay(&m_monitorMode);
          KVX_TVOUT_SetLowResIsTVMode(on);
          changeDisplay(&m_tvMode);
        }
      } else {
        changeDisplay(&m_tvMode);
        ask = true;
      }
    } else if (current == 1) {
      // Support stays enabled while the picture goes to the monitor: the switch is 0 only during
      // the mode change and is then put back.
      KVX_TVOUT_SetLowResIsTVMode(0);
      changeDisplay(&m_monitorMode);
      KVX_TVOUT_SetLowResIsTVMode(on);
      ask = true;
    } else {
      KVX_TVOUT_SetLowResIsTVMode(on);
    }
  }

  if (ask && !AskKeepSetting()) {
    // The way back depends on where the picture is now. After a move from a 1024x768 monitor to
    // the TV the state is 1, so the switch goes to 0 and 1024x768 returns. Both branches set the
    // switch temporarily, hence the final call with the chosen value.
    if (KVX_TVOUT_GetTVState() == 1) {
      KVX_TVOUT_SetLowResIsTVMode(0);
      changeDisplay(&m_monitorMode);
    } else {
      KVX_TVOUT_SetLowResIsTVMode(1);
      changeDisplay(&m_tvMode);
    }
    KVX_TVOUT_SetLowResIsTVMode(on);
  }
}

// Writes even when nothing changed. Of these values Load reads back only TVResolution; it asks the
// card for the others.
void CTVOutSettings::Save() {
  HKEY key = nullptr;
  RegCreateKeyA(HKEY_LOCAL_MACHINE, tvRegistryKey, &key);
  writeDword(key, "LowResIsTVMode", static_cast<uint32_t>(m_switch));
  writeDword(key, "Underscan", static_cast<uint32_t>(m_scanMode));
  writeDword(key, "FlickerFilter", static_cast<uint32_t>(m_flickerFilter));
  writeDword(key, "TVResolution", static_cast<uint32_t>(m_tvResolution));
  writeDword(key, "TVCentering", m_centering);
  RegCloseKey(key);
}

void CTVOutSettings::ApplyAndSave() {
  Apply();
  Save();
}

bool CTVOutSettings::ChangeLowResIsTVMode(int32_t v) { return change(&m_switch, v, &m_changed); }
bool CTVOutSettings::ChangeScanMode(int32_t v) { return change(&m_scanMode, v, &m_changed); }
bool CTVOutSettings::ChangeFlickerFilter(int32_t v) { return change(&m_flickerFilter, v, &m_changed); }
bool CTVOutSettings::ChangeOutput(int32_t v) { return change(&m_output, v, &m_changed); }
bool CTVOutSettings::ChangeTVResolution(int32_t v) {
  if (!change(&m_tvResolution, v, &m_changed)) return false;
  // Apply works from m_tvMode, not from m_tvResolution, so the two must change together.
  setTVSize(&m_tvMode, v);
  return true;
}

// The step takes effect immediately and does not mark the model changed. The position is read back
// so that a later Save stores where the image really ended up.
bool CTVOutSettings::shift(uint32_t (*step)()) {
  if (KVX_TVOUT_GetTVState() != 1) return false;
  step();
  m_centering = KVX_TVOUT_GetCenter();
  return true;
}
bool CTVOutSettings::ShiftUp() { return shift(KVX_TVOUT_ShiftImageUp); }
bool CTVOutSettings::ShiftDown() { return shift(KVX_TVOUT_ShiftImageDown); }
bool CTVOutSettings::ShiftLeft() { return shift(KVX_TVOUT_ShiftImageLeft); }
bool CTVOutSettings::ShiftRight() { return shift(KVX_TVOUT_ShiftImageRight); }
bool CTVOutSettings::ResetCenter() {
  if (KVX_TVOUT_GetTVState() != 1) return false;
  KVX_TVOUT_CenterRestore(0);
  m_centering = KVX_TVOUT_GetCenter();
  return true;
}

bool CTVOutSettings::AskKeepSetting() {
  // Without a window the system picks the timer's id, so the one it gives is the one to kill.
  const UINT_PTR timer =
      SetTimer(tvPageWindow, KEEP_SETTING_TIMER, KEEP_SETTING_MS, KeepSettingTimerProc);
  // Owned by the page's window, so the sheet is disabled while the question is open: without an
  // owner a second Apply could nest a second question, replace timer 1 and the remembered dialog,
  // and the first question would never get its time-out No.
  const INT_PTR answer = DialogBoxParamA(tvResourceInstance, MAKEINTRESOURCEA(IDD_KEEP_SETTING),
                                         tvPageWindow, KeepSettingDlgProc, 0);
  KillTimer(tvPageWindow, tvPageWindow ? KEEP_SETTING_TIMER : timer);
  // A dialog that fails to open returns 0 or -1, which counts as No, so Apply switches back.
  return answer == IDYES || answer == IDOK;
}

INT_PTR KeepSettingDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    tvKeepDialog = dialog;
    return TRUE;
  }
  if (message == WM_COMMAND) {
    const WORD id = LOWORD(wParam);
    // IDCANCEL comes from the Cancel button, Esc, the close box and the time-out alike, and all of
    // them end as IDNO.
    if (id == IDOK || id == IDCANCEL) {
      // Cleared before the dialog ends, so a late timer tick finds nothing to answer.
      tvKeepDialog = nullptr;
      EndDialog(dialog, id == IDOK ? IDYES : IDNO);
      return TRUE;
    }
  }
  return FALSE;
}

void KeepSettingTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // Acting as a Cancel click sends the time-out through the dialog's normal exit. Before
  // WM_INITDIALOG and after an answer the handle is null and the tick does nothing.
  if (tvKeepDialog) SendMessageA(tvKeepDialog, WM_COMMAND, IDCANCEL, 0);
}
