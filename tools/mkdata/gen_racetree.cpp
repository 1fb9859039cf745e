// Placeholder tracks, cars, effect pages and panel pictures, so that a race loads; the track and
// car generators, which run later, replace them under the same names.
#include <cstdio>

#include "datakit/racetree.h"
#include "tools/mkdata/generators.h"

namespace {
bool generateRaceTree(const std::string& root) {
  if (datakit::writeRaceTree(root, false)) return true;
  std::fprintf(stderr, "race tree: cannot write the placeholder race files\n");
  return false;
}
}  // namespace

QX_MKDATA_GENERATOR("race tree", 45, generateRaceTree);
