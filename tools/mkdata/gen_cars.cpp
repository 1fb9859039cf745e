// The car set: CARS\CARS.PLC, .MSH and .TEX (engine sounds come from the sound generator).
#include <algorithm>
#include <cstdio>
#include <string>

#include "datakit/bytes.h"
#include "datakit/carset.h"
#include "tools/mkdata/generators.h"

namespace {

// Writes one file for each entry of the built set, the entry's key serving as the extension. The
// first failed write ends it with false and leaves the files written before in place.
bool generateCars(const std::string& root) {
  datakit::CarSet set = datakit::buildCarSet();
  for (const auto& [ext, bytes] : set.files) {
    std::string path = "CARS\\CARS." + ext;
    if (!datakit::writeFile(mkdata::hostPath(root, path), bytes)) {
      std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
      return false;
    }
  }
  // These maxima feed only the printed summary; nothing written depends on them.
  int largest = 0, largestWheel = 0;
  for (const auto& m : set.models) {
    largest = std::max(largest, m.bodyWords);
    for (int w : m.wheelWords) largestWheel = std::max(largestWheel, w);
  }
  std::printf("mkdata: car set, 11 models (largest body %d words, wheel %d words)\n", largest, largestWheel);
  return true;
}

}  // namespace

QX_MKDATA_GENERATOR("cars", 55, generateCars);
