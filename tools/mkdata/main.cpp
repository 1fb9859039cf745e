// mkdata DIR: writes the complete demo data tree into DIR.
#include <cstdio>
#include <string>
#include <vector>

#include "datakit/bytes.h"
#include "platform/host/options.h"
#include "tools/mkdata/generators.h"

// Creates the root folder, then runs the generators one by one in list order, stopping with exit
// code 1 at the first that fails; main removes nothing then, so the folder may be left partly
// filled.
int main(int argc, char** argv) {
  ProgramOptions options;
  options.program = "mkdata";
  options.summary = "Writes the demo data tree into DIR.";
  options.positional = "DIR";
  // A negative status means carry on; zero or above is the exit code to end with at once.
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  if (optionPositionalCount() != 1) return optionsRefuse(options, "one folder expected");
  std::string root = optionPositional(0);
  if (!datakit::makeDirs(root)) {
    std::fprintf(stderr, "mkdata: cannot create %s\n", root.c_str());
    return 1;
  }
  const auto entries = mkdata::orderedGenerators();
  for (const auto& e : entries) {
    if (!e.fn(root)) {
      std::fprintf(stderr, "mkdata: %s failed\n", e.name);
      return 1;
    }
  }
  std::printf("mkdata: demo data in %s (%zu generators)\n", root.c_str(), entries.size());
  return 0;
}
