// ddhost plays DirectDraw against a HAL driver module on the chip stand-in: per frame it locks
// the back buffer, draws a picture that differs per frame, unlocks, flips, waits for the blank
// and compares what the display shows with the picture. Headless it runs on the virtual clock and
// writes the last frame as a PNG; with a display it shows the frames in a window on the real
// clock. Exit status 0 only when every frame matched and nothing recorded a fault.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/chip/chip.h"
#include "platform/ddhal/ddraw.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"
#include "tools/common/module_path.h"
#include "tools/common/scanout.h"
#include "tools/ddhost/host.h"
#include "tools/ddhost/scenes.h"

namespace {

// Only the entries with a range, such as 1 to 64 for vidmem-mb, carry their limits here. The
// values of mode, mode-change and scene are plain text to this table, so main checks those itself.
ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = "ddhost";
  p.options = {
      {"driver", "FILE", "the HAL driver module (default: zephdd.so beside the program's lib)"},
      {"mode", "WxHxB", "display mode, B = 8, 16 or 32 (default 640x480x16)"},
      {"vidmem-mb", "N", "video memory in MB (default 4)", true, 1, 64},
      {"agp-mb", "N", "AGP memory in MB, 0 = none (default 32)", true, 0, 256},
      {"mode-change", "WxHxB@N", "switch to that mode before frame N"},
      {"frames", "N", "frames to play (default 60 headless, 600 in a window)", true, 1, 1000000},
      {"png", "FILE", "write the last frame's scan-out (default ddhost.png when headless)"},
      {"scene", "NAME",
       "draw a feature scene instead of the flip frames: blit, planar,\n"
       "overlay or videoport (the frames then only let the display run)"},
      {"trace", "", "print each driver call and its result"},
      {"no-counter", "", "run without a performance counter (no refresh measurement)"},
      {"headless", "", "no window, virtual clock (the default without a display)"},
  };
  return p;
}

// Accepts a decimal number only if it fills the whole string and is at most max. "30" gives 30,
// while "" and "30x" are refused, the latter because strtoul stops at the x. A number too large
// for strtoul comes back as its maximum and fails the comparison with max. On refusal *out keeps
// its old value.
bool parseCount(const char* s, uint32_t max, uint32_t* out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(s, &end, 10);
  if (!*s || *end || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

std::string modeText(const DdHostMode& m) {
  return std::to_string(m.width) + "x" + std::to_string(m.height) + "x" + std::to_string(m.bpp);
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  // A status of zero or more ends the program with that exit code; a negative one means carry on.
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  auto usage = [&](const char* why) { return optionsRefuse(options, why); };
  DdHostConfig cfg;
  cfg.trace = optionFlag("trace");
  const bool headless = optionFlag("headless"), noCounter = optionFlag("no-counter");
  const std::string driver = optionValue("driver") ? optionValue("driver") : moduleBesideProgram("zephdd.so");
  // Whether --png was given is kept apart from the name, because the default name depends on the
  // choice between window and headless, which is made further down.
  const bool havePng = optionValue("png") != nullptr;
  std::string png = havePng ? optionValue("png") : "";
  const std::string scene = optionValue("scene") ? optionValue("scene") : "";
  if (!scene.empty()) {
    bool known = false;
    for (const char* n : kDdHostScenes) known = known || scene == n;
    if (!known) return usage("--scene takes blit, planar, overlay or videoport");
  }
  if (const char* v = optionValue("mode"); v && !ddHostParseMode(v, &cfg.mode))
    return usage("--mode takes WxHxB with B 8, 16 or 32");
  if (optionValue("vidmem-mb")) cfg.vidMemMb = static_cast<uint32_t>(optionInt("vidmem-mb", 4));
  if (optionValue("agp-mb")) cfg.agpMb = static_cast<uint32_t>(optionInt("agp-mb", 32));
  // Zero stands for "not given" here, which the option itself cannot produce since its lowest
  // value is 1. The real default is filled in once the window and scene choices are known.
  uint32_t frames = static_cast<uint32_t>(optionInt("frames", 0)), changeAt = 0;
  DdHostMode nextMode;
  const bool modeChange = optionValue("mode-change") != nullptr;
  if (modeChange) {
    // The text is split at the '@': "800x600x16@30" gives the mode 800x600x16 and frame 30.
    // Without an '@' the first test already refuses it, so substr and the count never see a bad
    // position.
    std::string s = optionValue("mode-change");
    size_t at = s.find('@');
    if (at == std::string::npos || !ddHostParseMode(s.substr(0, at), &nextMode) ||
        !parseCount(s.c_str() + at + 1, 1000000, &changeAt))
      return usage("--mode-change takes WxHxB@FRAME");
  }

  const bool window = !headless && win32SdlAvailable();
  Win32Config wc;
  wc.backend = window ? Win32Backend::Sdl : Win32Backend::Headless;
  wc.virtualClock = !window;
  wc.noPerformanceCounter = noCounter;
  win32Configure(wc);
  if (!window && !havePng) png = "ddhost.png";
  // A scene is drawn once and then stands still, so headless it needs just 10 frames for the
  // display to run, against 60 for flip frames. A window gets 600 in both cases.
  if (frames == 0) frames = window ? 600 : scene.empty() ? 60 : 10;
  if (!scene.empty() && modeChange) return usage("--scene and --mode-change do not go together");

  // RTLD_NOW resolves the module's symbols at load, so an unresolved function is reported here and
  // not at its first call in the middle of a frame. RTLD_LOCAL keeps its symbols from serving
  // libraries loaded later.
  void* module = dlopen(driver.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    std::fprintf(stderr, "ddhost: cannot load %s: %s\n", driver.c_str(), dlerror());
    return 1;
  }
  DdDriverEntries entries;
  entries.dllMain = reinterpret_cast<int (*)(void*, uint32_t, void*)>(dlsym(module, "HalDllMain"));
  entries.driverInit = reinterpret_cast<uint32_t (*)(uint32_t)>(dlsym(module, "DriverInit"));
  entries.instance = module;
  // dlsym gives null for a name the module lacks; both entries are checked before the host gets
  // them.
  if (!entries.dllMain || !entries.driverInit) {
    std::fprintf(stderr, "ddhost: %s exports no DriverInit/HalDllMain\n", driver.c_str());
    dlclose(module);
    return 1;
  }
  cfg.out = [](const std::string& s) { std::printf("%s\n", s.c_str()); };

  int status = 0;
  {
    // The host lives in an inner block so that on the normal path it is destroyed before dlclose:
    // it holds entry pointers into the module.
    DdHost host;
    std::string error;
    // A failed open may have got part of the way, so the host is still closed, and that happens
    // while the module is loaded.
    if (!host.open(cfg, entries, &error)) {
      std::fprintf(stderr, "ddhost: %s\n", error.c_str());
      host.close();
      dlclose(module);
      return 1;
    }
    // Called after open and again after a mode change, since both the size and the refresh rate
    // can differ then. A rate of 0 means that none was measured.
    auto report = [&]() {
      std::printf("mode %s\n", modeText(host.mode()).c_str());
      if (host.refreshHz() != 0) std::printf("refresh %u Hz\n", host.refreshHz());
      else std::printf("refresh not measured (no performance counter)\n");
    };
    report();
    PictureWindow win;
    // A failure from here on only sets status. That keeps the frame loop from running, but the
    // picture file, the close and the fault reports below still take place.
    if (window && !win.open("ddhost", host.mode().width, host.mode().height)) {
      std::fprintf(stderr, "ddhost: cannot open a window: %s\n", PictureWindow::error());
      status = 1;
    }
    if (!scene.empty()) {
      if (ddHostScene(host, scene, &error)) {
        std::printf("scene %s drawn\n", scene.c_str());
      } else {
        std::fprintf(stderr, "ddhost: scene %s: %s\n", scene.c_str(), error.c_str());
        status = 1;
      }
    }
    // Frames count from 1, the same numbering that --mode-change uses. The loop ends at the first
    // frame that fails, so the picture file then holds the scan-out as that failure left it.
    for (uint32_t f = 1; f <= frames && status == 0; ++f) {
      if (!scene.empty()) {
        // The scene stays on the front surface: the display runs a frame.
        ddWaitForVerticalBlank(host.device(), DDWAITVB_BLOCKBEGIN, nullptr);
        if (window) {
          showScanOut(win);
          if (win.closed()) break;
        }
        continue;
      }
      // The switch comes before the frame is drawn: with @30, frame 29 is the last in the old mode
      // and frame 30 the first in the new one. The window is resized to follow.
      if (modeChange && f == changeAt) {
        if (!host.changeMode(nextMode, &error)) {
          std::fprintf(stderr, "ddhost: mode change: %s\n", error.c_str());
          status = 1;
          break;
        }
        report();
        if (window) win.resize(host.mode().width, host.mode().height);
      }
      bool ok = host.frame(static_cast<int>(f));
      if (ok) std::printf("frame %u: scan-out matches the picture\n", f);
      else std::printf("frame %u: %s\n", f, host.mismatch().c_str());
      if (!ok) status = 1;
      if (window) {
        showScanOut(win);
        if (win.closed()) break;
      }
    }
    // The name is empty only for a window run without --png; headless runs have had the default
    // filled in.
    if (!png.empty()) {
      if (chipWriteScanOutPng(png.c_str())) std::printf("wrote %s\n", png.c_str());
      else {
        std::fprintf(stderr, "ddhost: cannot write %s\n", png.c_str());
        status = 1;
      }
    }
    // The close comes before the fault lists are read, so that anything recorded during teardown
    // also counts towards the exit status.
    if (!host.close()) status = 1;
    if (!chipFaults().empty()) {
      std::fprintf(stderr, "ddhost: the chip recorded faults:\n%s", chipFaultText().c_str());
      status = 1;
    }
    for (const std::string& f : ddhalFaults()) {
      std::fprintf(stderr, "ddhost: DirectDraw fault: %s\n", f.c_str());
      status = 1;
    }
  }
  dlclose(module);
  return status;
}
