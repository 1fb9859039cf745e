// setuplaunch [options]: starts the setup program of the system's language from the medium.
#include <cstdio>
#include <cstring>
#include <string>

#include "launcher/launcher.h"
#include "launcher/resources.h"
#include "platform/kernel32/kernel32.h"
#include "platform/shell/shell.h"
#include "platform/host/options.h"
#include "platform/win32/win32.h"

namespace {
const ProgramOptions& programOptions() {
  // Built on the first call and kept, so the returned reference stays valid for the rest of the
  // run.
  static const ProgramOptions table{
      "setuplaunch",
      "Starts pelmox.exe from the language directory LOCALE.INI names for the locale.",
      "",
      {{"medium", "DIR",
        "the folder that stands for the medium (drive D:, the launcher\nin its root; default: the "
        "working directory, SETUP when run\nas demo-setuplaunch)"},
       {"locale", "HEX", "the system's default locale (default 0409)"},
       {"headless", "", "message boxes on the terminal (also without a display)"},
       {"debug-output", "", "echo debugger output on stderr"},
       {"module-dir", "DIR", "another folder searched for modules"}}};
  return table;
}
}  // namespace

int main(int argc, char** argv) {
  // A status of zero or more ends the program with that code; a negative one means carry on.
  if (const int status = optionsParse(argc, argv, programOptions()); status >= 0) return status;
  // As the demo (a link named demo-setuplaunch, run in the data tree) the medium is SETUP.
  const char* slash = std::strrchr(argv[0], '/');
  // An explicit medium option wins over the name the program was started by.
  if (!optionValue("medium") && std::strcmp(slash ? slash + 1 : argv[0], "demo-setuplaunch") == 0)
    optionsSet("medium", "SETUP");
  Win32Config cfg;
  // Without a usable display the message boxes go to the terminal even if headless was not asked
  // for.
  const bool headless = optionFlag("headless") || !win32SdlAvailable();
  cfg.backend = headless ? Win32Backend::Headless : Win32Backend::Sdl;
  cfg.virtualClock = headless;
  win32Configure(cfg);
  std::string error;
  if (!kernel32ConfigureFromOptions(&error)) {
    std::fprintf(stderr, "setuplaunch: %s\n", error.c_str());
    return 2;
  }
  // WinMain looks for LOCALE.INI and the language directory beside its own module, so the program
  // is placed in the root of D:, the medium's drive.
  kernel32SetProgram("D:\\setuplaunch", launcherResources, launcherResourceCount);
  static char commandLine[] = "";
  // The launcher's result becomes the exit status: 1 means the setup program was started.
  return WinMain(GetModuleHandleA(nullptr), nullptr, commandLine, SW_SHOWNORMAL);
}
