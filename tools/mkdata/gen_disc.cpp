// The demo music disc: the CD stand-in plays the folder CDAUDIO of the data root by default.
#include "datakit/cddisc.h"
#include "tools/mkdata/generators.h"

namespace {
bool generateDisc(const std::string& root) {
  return datakit::writeDemoDisc(mkdata::hostPath(root, "CDAUDIO"));
}
}  // namespace

QX_MKDATA_GENERATOR("cd audio disc", 90, generateDisc);
