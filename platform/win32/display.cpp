// Display settings: the fixed mode list, the current mode, the change log and the listener.
#include "platform/win32/display.h"

#include <cstdio>
#include <cstring>

#include "platform/host/options.h"
#include "platform/win32/user.h"

namespace {

std::vector<DisplayMode> makeModes() {
  std::vector<DisplayMode> m;
  // The order is the mode number EnumDisplaySettingsA takes: four depths per size, so 800x600 at
  // 16 bits is 1 * 4 + 2 = 6.
  const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}};
  for (auto& s : sizes)
    for (int bpp : {4, 8, 16, 32}) m.push_back(DisplayMode{s[0], s[1], bpp, 60, 96});
  return m;
}

struct DisplayState {
  DisplayMode start;
  DisplayMode current;
  std::function<void(const DisplayMode&)> listener;
  std::vector<std::string> log;
};

DisplayState& ds() {
  static DisplayState s;
  return s;
}

void fill(const DisplayMode& m, DEVMODEA* out) {
  std::memset(out, 0, sizeof *out);
  // Eight bytes include the terminating null.
  std::memcpy(out->dmDeviceName, "DISPLAY", 8);
  out->dmSpecVersion = 0x0400;
  out->dmSize = sizeof(DEVMODEA);
  out->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY | DM_LOGPIXELS;
  out->dmLogPixels = static_cast<WORD>(m.logPixels);
  out->dmBitsPerPel = static_cast<DWORD>(m.bpp);
  out->dmPelsWidth = static_cast<DWORD>(m.width);
  out->dmPelsHeight = static_cast<DWORD>(m.height);
  out->dmDisplayFrequency = static_cast<DWORD>(m.refreshHz);
}

// Refresh rate and logPixels are not compared, so they cannot make a mode unlisted.
bool listed(const DisplayMode& m) {
  for (const DisplayMode& l : displayModes())
    if (l.width == m.width && l.height == m.height && l.bpp == m.bpp) return true;
  return false;
}

}  // namespace

const std::vector<DisplayMode>& displayModes() {
  static const std::vector<DisplayMode> modes = makeModes();
  return modes;
}

// Neither calls the listener nor sends WM_DISPLAYCHANGE, and an installed listener stays in place.
void displayConfigure(const DisplayMode& start) {
  DisplayState& s = ds();
  s.start = start;
  s.current = start;
  s.log.clear();
}

bool displayParseMode(const std::string& text, DisplayMode* out) {
  int w = 0, h = 0, b = 0;
  char tail = 0;
  // The extra %c catches trailing text: "640x480x16" converts three items, "640x480x16x" four, and
  // is refused. *out is written only on success.
  if (std::sscanf(text.c_str(), "%dx%dx%d%c", &w, &h, &b, &tail) != 3) return false;
  DisplayMode m{w, h, b, 60, 96};
  if (!listed(m)) return false;
  *out = m;
  return true;
}

bool displayConfigureFromOptions(std::string* error) {
  // Without the option, the defaults of DisplayMode become the start mode.
  DisplayMode m;
  const char* v = optionValue("display");
  if (v && !displayParseMode(v, &m)) {
    if (error) {
      *error = std::string("--display ") + v + ": not a listed mode (WxHxBPP: 640x480, 800x600, "
                                               "1024x768 or 1280x1024 at 4, 8, 16 or 32 bits)";
    }
    return false;
  }
  displayConfigure(m);
  return true;
}

// Refers to the live state, so a held reference shows later mode changes; copy it to keep an old
// mode.
const DisplayMode& displayCurrent() { return ds().current; }
const DisplayMode& displayStart() { return ds().start; }

// There is one listener, and a new one replaces it.
void displaySetListener(std::function<void(const DisplayMode&)> fn) { ds().listener = std::move(fn); }

const std::vector<std::string>& displayLog() { return ds().log; }
void displayClearLog() { ds().log.clear(); }

BOOL EnumDisplaySettingsA(const char* deviceName, DWORD modeNum, DEVMODEA* mode) {
  if (deviceName || !mode) return 0;
  // Both special numbers report the current mode, even if it differs from the start mode.
  if (modeNum == ENUM_CURRENT_SETTINGS || modeNum == ENUM_REGISTRY_SETTINGS) {
    fill(ds().current, mode);
    return 1;
  }
  // Returning 0 past the end lets a caller count up from 0 until the call fails.
  if (modeNum >= displayModes().size()) return 0;
  fill(displayModes()[modeNum], mode);
  return 1;
}

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  DisplayState& s = ds();
  // Starting from the current mode keeps whatever dmFields does not name: with only DM_BITSPERPEL
  // set to 8, 1024x768x16 becomes 1024x768x8.
  DisplayMode want = s.current;
  if (!mode) {
    want = s.start;
  } else {
    if (mode->dmFields & DM_PELSWIDTH) want.width = static_cast<int>(mode->dmPelsWidth);
    if (mode->dmFields & DM_PELSHEIGHT) want.height = static_cast<int>(mode->dmPelsHeight);
    if (mode->dmFields & DM_BITSPERPEL) want.bpp = static_cast<int>(mode->dmBitsPerPel);
  }
  LONG result = listed(want) ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_BADMODE;
  char line[128];
  std::snprintf(line, sizeof line, "ChangeDisplaySettingsA %dx%dx%d flags 0x%08x -> %d", want.width,
                want.height, want.bpp, flags, result);
  // Logged before the early return, so refused modes and CDS_TEST calls are recorded too, up to
  // 65536 lines.
  if (s.log.size() < (1u << 16)) s.log.push_back(line);
  if (result != DISP_CHANGE_SUCCESSFUL || (flags & CDS_TEST)) return result;
  // Refresh rate and logPixels carry over from the current mode, even on a reset to the start
  // mode; a requested frequency is not used.
  want.refreshHz = s.current.refreshHz;
  want.logPixels = s.current.logPixels;
  s.current = want;
  // The current mode is stored first, so the listener and the window procedures already see the
  // new one through displayCurrent.
  if (s.listener) s.listener(s.current);
  // Width goes in the low word and height in the high word: 800x600 gives 0x02580320. It is taken
  // from the local copy, so each window gets the same size even if a handler changes the mode
  // again.
  LPARAM size = MAKELPARAM(want.width, want.height);
  for (HWND w : win32TopLevelWindows()) SendMessageA(w, WM_DISPLAYCHANGE, static_cast<WPARAM>(want.bpp), size);
  return result;
}
