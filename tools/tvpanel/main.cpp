// demo-tvpanel: the display properties with the handlers the registry names (the "TV Out" page
// when the card has a TV output). In a window a person uses the page; headless a built-in script
// (or --script) plays a user, and each "shot" step writes tvpanel_NN.png and a line of
// tvpanel.txt: where the picture goes, the display mode and the page's registry values.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/comctl32/comctl32.h"
#include "platform/image/png.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell/shell.h"
#include "platform/tvcard/tvcard.h"
#include "platform/win32/display.h"
#include "platform/host/options.h"
#include "platform/win32/registry.h"
#include "platform/win32/user.h"
#include "platform/win32/win32.h"
#include "tools/common/demo_host.h"
#include "tools/common/out_folder.h"

namespace {
// Enable (whatever an earlier run saved), TV, Apply, no answer (back after 10 s); TV and Apply again and keep it; two steps up
// and one right; OK.
const char* const kBuiltInScript =
    "500 shot\n"
    "1000 check 1001\n"
    "1500 ui press 1002\n"
    "2000 shot\n"
    "2500 ui press apply\n"
    "3000 shot\n"
    "14000 shot\n"
    "14200 ui press 1002\n"
    "14500 ui press apply\n"
    "15000 shot\n"
    "15500 ui press ok\n"
    "16000 shot\n"
    "16500 click 1016\n"
    "17000 click 1016\n"
    "17500 click 1017\n"
    "18000 shot\n"
    "18500 ui press ok\n";

const char* const kValues[] = {"LowResIsTVMode", "Underscan", "FlickerFilter", "TVResolution",
                               "TVCentering", "NonTVOutX", "NonTVOutY"};

const ProgramOptions& programOptions() {
  static const ProgramOptions table{
      "demo-tvpanel",
      "The display properties with the TV Out page.",
      "",
      {{"headless", "", "no window: play the script, write tvpanel_NN.png and tvpanel.txt"},
       {"script", "FILE",
        "the user's steps (headless default: a built-in tour); besides\nthe ui events: shot, "
        "click ID (mouse down and up on a\ncontrol), check ID (press a check box that is not "
        "checked)"},
       {"out-dir", "DIR", "where the pictures and transcript go, made when missing (default: .)"},
       {"registry", "FILE", "the registry file (default registry.txt)"},
       {"display", "WxHxBPP", "the start mode (default 1024x768x16)"},
       {"tv-encoder", "N", "the card's TV encoder: 0 basic, 1 full, 2 none", true, 0, 2},
       {"no-tv", "", "a card without TV output"},
       {"no-tvlink16", "", "the card's 16-bit library is missing"},
       {"locale", "HEX", "the system locale (default 0409)"},
       {"debug-output", "", "echo debugger output on stderr"},
       {"module-dir", "DIR", "another folder searched for modules"}}};
  return table;
}

std::string outDir = ".";
std::FILE* transcript = nullptr;
int shots = 0;

std::string describeStep() {
  const DisplayMode& m = displayCurrent();
  std::string line = tvcardDescribe() + " | mode " + std::to_string(m.width) + "x" +
                     std::to_string(m.height) + "x" + std::to_string(m.bpp) + " | registry";
  for (const char* v : kValues) {
    uint32_t value = 0;
    char text[32];
    if (regGetDword("HKEY_LOCAL_MACHINE\\SOFTWARE\\KVXSystems\\VURI128", v, &value))
      std::snprintf(text, sizeof text, " %s=0x%08x", v, value);
    else
      std::snprintf(text, sizeof text, " %s=-", v);
    line += text;
  }
  const UiControlState enable = uiControl(1001);
  if (enable.exists) line += enable.checked ? " | page: enabled" : " | page: not enabled";
  // A modal dialog above the sheet is a question to the user.
  HWND modal = uiModalDialog();
  if (modal && modal != comctlActiveSheet()) line += " | asking \"" + win32WindowText(modal) + "\"";
  return line;
}

void shot(const ScriptEvent&) {
  ++shots;
  char name[64];
  std::snprintf(name, sizeof name, "tvpanel_%02d.png", shots);
  const std::string path = outDir + "/" + name;
  const ScreenPicture pic = win32RenderScreen();
  if (!imageWriteRgb(path.c_str(), pic.pixels.data(), pic.width, pic.height, pic.width))
    std::fprintf(stderr, "demo-tvpanel: cannot write %s\n", path.c_str());
  const std::string line = describeStep();
  if (transcript) std::fprintf(transcript, "%02d %s\n", shots, line.c_str());
  std::printf("demo-tvpanel: %s: %s\n", name, line.c_str());
}

// A click in the middle of a control, as a person would press an arrow.
void click(const ScriptEvent& e) {
  if (e.args.empty()) return;
  const UiControlState c = uiControl(std::atoi(e.args[0].c_str()));
  if (!c.exists) return;
  const int x = (c.screen.left + c.screen.right) / 2, y = (c.screen.top + c.screen.bottom) / 2;
  uiMouseDown(x, y);
  uiMouseUp(x, y);
}

// Checks a check box that is not checked yet (a press would clear one that is).
void check(const ScriptEvent& e) {
  if (e.args.empty()) return;
  const int id = std::atoi(e.args[0].c_str());
  if (!uiControl(id).checked) uiPress(id);
}

std::string checkShot(const std::vector<std::string>& args) {
  return args.empty() ? "" : "shot takes no arguments";
}

// click ID, check ID: one control id.
std::string checkControl(const std::vector<std::string>& args) {
  const bool ok = args.size() == 1 && !args[0].empty() && args[0].size() <= 9 &&
                  std::all_of(args[0].begin(), args[0].end(), [](char c) { return c >= '0' && c <= '9'; });
  return ok ? "" : "click and check take one control ID";
}

void updateTitle(HWND, UINT, UINT_PTR, DWORD) { win32SetScreenTitle("TV Out demo - " + tvcardDescribe()); }
}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions& options = programOptions();
  if (const int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (!optionValue("registry")) optionsSet("registry", "registry.txt");
  if (optionValue("out-dir")) outDir = optionValue("out-dir");
  if (!makeOutFolder("demo-tvpanel", outDir)) return 1;
  // A window only where one can be seen; otherwise the headless tour on the virtual clock.
  DemoHostConfig host = demoHostConfig(options);
  host.script = nullptr;  // the user's steps, below: they need the page's own script events
  const bool headless = demoStartWindowSystem(host).headless;
  std::string error;
  if (!displayConfigureFromOptions(&error) || !kernel32ConfigureFromOptions(&error)) {
    std::fprintf(stderr, "demo-tvpanel: %s\n", error.c_str());
    return 2;
  }
  if (!regConfigureFromOptions()) {
    std::fprintf(stderr, "demo-tvpanel: the registry file cannot be read\n");
    return 1;
  }
  // After the registry: the card's state at start comes from what the page saved last time.
  if (!tvcardConfigureFromOptions(&error)) {
    std::fprintf(stderr, "demo-tvpanel: %s\n", error.c_str());
    return 2;
  }

  win32SubscribeScript("shot", shot, checkShot);
  win32SubscribeScript("click", click, checkControl);
  win32SubscribeScript("check", check, checkControl);
  if (const char* script = optionValue("script")) {
    if (!win32LoadScriptFile(script, &error)) {
      std::fprintf(stderr, "demo-tvpanel: %s\n", error.c_str());
      return 2;
    }
  } else if (headless && !win32LoadScript(kBuiltInScript, &error)) {
    std::fprintf(stderr, "demo-tvpanel: %s\n", error.c_str());
    return 1;
  }
  if (headless) {
    const std::string path = outDir + "/tvpanel.txt";
    transcript = std::fopen(path.c_str(), "w");
    if (!transcript) {
      std::fprintf(stderr, "demo-tvpanel: cannot write %s\n", path.c_str());
      return 1;
    }
  } else {
    updateTitle(nullptr, 0, 0, 0);
    SetTimer(nullptr, 0, 100, updateTitle);
  }

  const DisplayPropertiesRun run = shellRunDisplayProperties(nullptr);
  for (const std::string& l : run.log) {
    std::printf("demo-tvpanel: %s\n", l.c_str());
    if (transcript) std::fprintf(transcript, "   %s\n", l.c_str());
  }
  if (transcript) {
    std::fprintf(transcript, "end %s\n", describeStep().c_str());
    std::fclose(transcript);
  }
  return run.sheetResult < 0 ? 1 : 0;
}
