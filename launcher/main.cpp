// setuplaunch [options]: starts the setup program of the system's language from the medium.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher.h"
#include "launcher/resources.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell/shell.h"
#include "platform/win32/options.h"
#include "platform/win32/win32.h"

namespace {
void usage(std::FILE* out) {
  std::fprintf(out,
               "usage: setuplaunch [options]\n"
               "Starts pelmox.exe from the language directory LOCALE.INI names for the locale.\n"
               "  --help              this text\n"
               "  --medium DIR        the folder that stands for the medium (drive D:, the launcher\n"
               "                      in its root; default: the working directory, SETUP when run\n"
               "                      as demo-setuplaunch)\n"
               "  --locale HEX        the system's default locale (default 0409)\n"
               "  --headless          message boxes on the terminal (also without a display)\n"
               "  --debug-output      echo debugger output on stderr\n"
               "  --module-dir DIR    another folder searched for modules\n");
}

bool known(const std::string& name) {
  static const char* const names[] = {"help", "medium", "locale", "headless", "debug-output",
                                      "module-dir"};
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0 || !known(a.substr(2))) {
      std::fprintf(stderr, "setuplaunch: unknown option %s\n", argv[i]);
      usage(stderr);
      return 2;
    }
    if (a == "--medium" || a == "--locale" || a == "--module-dir") ++i;
  }
  optionsParse(argc, argv);
  if (optionFlag("help")) {
    usage(stdout);
    return 0;
  }
  // As the demo (a link named demo-setuplaunch, run in the data tree) the medium is SETUP.
  const char* slash = std::strrchr(argv[0], '/');
  if (!optionValue("medium") && std::strcmp(slash ? slash + 1 : argv[0], "demo-setuplaunch") == 0)
    optionsSet("medium", "SETUP");
  Win32Config cfg;
  const bool headless = optionFlag("headless") || !win32SdlAvailable();
  cfg.backend = headless ? Win32Backend::Headless : Win32Backend::Sdl;
  cfg.virtualClock = headless;
  win32Configure(cfg);
  std::string error;
  if (!kernel32ConfigureFromOptions(&error)) {
    std::fprintf(stderr, "setuplaunch: %s\n", error.c_str());
    return 2;
  }
  kernel32SetProgram("D:\\setuplaunch", launcherResources, launcherResourceCount);
  static char commandLine[] = "";
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
