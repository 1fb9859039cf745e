/*
 * Turns command line options into a demo configuration, then starts the window system and loads
 * the input script from it. Failures are reported on the spot and returned as a status of zero or
 * more, which makes ok() false.
 */
#include <cstdio>
#include <string>

#include "tools/common/demo_host.h"

namespace {

DemoHost refused(const DemoHostConfig& cfg, const std::string& why) {
  DemoHost h;
  if (cfg.options) {
    h.status = optionsRefuse(*cfg.options, why);
  } else {
    std::fprintf(stderr, "%s: %s\n", cfg.program.c_str(), why.c_str());
    // Without an option table there is no usage to print, so the message stands alone and the
    // status is 2.
    h.status = 2;
  }
  return h;
}

}  // namespace

DemoHostConfig demoHostConfig(const ProgramOptions& options) {
  // Only the options the table takes (not an environment variable standing for one it does not).
  auto takes = [&](const char* name) {
    for (const OptionSpec& o : options.options)
      if (o.name == name) return true;
    return false;
  };
  DemoHostConfig cfg;
  cfg.program = options.program;
  // Kept as a pointer, so the option table must outlive the configuration.
  cfg.options = &options;
  cfg.headless = takes("headless") && optionFlag("headless");
  cfg.acceptInvisible = takes("window") && optionFlag("window");
  cfg.script = takes("script") ? optionValue("script") : nullptr;
  return cfg;
}

DemoHost demoStartWindowSystem(const DemoHostConfig& cfg) {
  // Tested before any window is started.
  if (cfg.windowNeedsScript && cfg.acceptInvisible && !cfg.script) return refused(cfg, "--window needs --script");
  DemoHost h;
  Win32Config wcfg;
  wcfg.virtualClock = true;
  if (cfg.announce) {
    win32AcceptInvisibleDrivers(cfg.acceptInvisible);
    h.headless = win32StartDisplay(cfg.program.c_str(), wcfg, cfg.headless, cfg.headlessWhy) == Win32Backend::Headless;
  } else {
    // Nothing is asked about the backend on this path; h.headless keeps its default of true.
    win32Configure(wcfg);
  }
  if (cfg.windowRequired && h.headless) {
    std::fprintf(stderr, "%s: no window\n", cfg.program.c_str());
    h.status = 1;
    return h;
  }
  if (cfg.script) {
    std::string error;
    if (!win32LoadScriptFile(cfg.script, &error)) return refused(cfg, error);
  }
  return h;
}
