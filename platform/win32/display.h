// Display settings of the simulated screen: a fixed list of modes, the current one (from
// `--display WxHxBPP`, default 1024x768x16), and whoever needs to know of a change (the display
// card) told through a listener.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"

using WORD = uint16_t;
using BYTE = uint8_t;
using SHORT = int16_t;

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

// The display-mode record, in its published field order (printer fields kept as plain words).
struct DEVMODEA {
  BYTE dmDeviceName[CCHDEVICENAME];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  SHORT dmOrientation;
  SHORT dmPaperSize;
  SHORT dmPaperLength;
  SHORT dmPaperWidth;
  SHORT dmScale;
  SHORT dmCopies;
  SHORT dmDefaultSource;
  SHORT dmPrintQuality;
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  BYTE dmFormName[CCHFORMNAME];
  WORD dmLogPixels;
  DWORD dmBitsPerPel;
  DWORD dmPelsWidth;
  DWORD dmPelsHeight;
  DWORD dmDisplayFlags;
  DWORD dmDisplayFrequency;
};

constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;
constexpr DWORD DM_LOGPIXELS = 0x00020000;

constexpr DWORD ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu;
constexpr DWORD ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu;

constexpr DWORD CDS_UPDATEREGISTRY = 0x00000001;
constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;
constexpr DWORD CDS_RESET = 0x40000000;

constexpr LONG DISP_CHANGE_SUCCESSFUL = 0;
constexpr LONG DISP_CHANGE_RESTART = 1;
constexpr LONG DISP_CHANGE_FAILED = -1;
constexpr LONG DISP_CHANGE_BADMODE = -2;

constexpr UINT WM_DISPLAYCHANGE = 0x007E;

// Mode n of the fixed list (0 is 640x480 at 4 bits; sizes 640x480, 800x600, 1024x768, 1280x1024,
// each at 4, 8, 16 and 32 bits), ENUM_CURRENT_SETTINGS the current one. deviceName must be null.
BOOL EnumDisplaySettingsA(const char* deviceName, DWORD modeNum, DEVMODEA* mode);
// A listed mode (by the fields dmFields names; unnamed ones keep the current value) becomes
// current, the listener is told and WM_DISPLAYCHANGE goes to every top-level window; null resets
// to the start mode; else DISP_CHANGE_BADMODE. CDS_TEST only checks.
LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags);

// ---- Stand-in control ----

struct DisplayMode {
  int width = 1024;
  int height = 768;
  int bpp = 16;
  int refreshHz = 60;
  int logPixels = 96;
  bool operator==(const DisplayMode&) const = default;
};
const std::vector<DisplayMode>& displayModes();
// Sets the start mode and makes it current; clears the log.
void displayConfigure(const DisplayMode& start);
// Reads `--display WxHxBPP` (default 1024x768x16); false with *error for a bad or unlisted value.
bool displayConfigureFromOptions(std::string* error);
bool displayParseMode(const std::string& text, DisplayMode* out);  // "WxHxBPP"
const DisplayMode& displayCurrent();
const DisplayMode& displayStart();
// Told after each successful change (the card), before WM_DISPLAYCHANGE is sent.
void displaySetListener(std::function<void(const DisplayMode&)> fn);
// Every ChangeDisplaySettingsA: "ChangeDisplaySettingsA 640x480x16 flags 0x40000001 -> 0".
const std::vector<std::string>& displayLog();
void displayClearLog();
