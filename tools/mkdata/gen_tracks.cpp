// The seven tracks: every level file the race reads per track, and a line per track.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "datakit/bytes.h"
#include "tools/mkdata/generators.h"
#include "tools/mkdata/tracks.h"

namespace {


// Builds and writes one track at a time, stopping at the first failure, so the files of tracks
// already finished stay on disk.
bool generateTracks(const std::string& root) {
  for (const datakit::TrackPlan& plan : mkdata::demoTracks()) {
    datakit::TrackBuild b;
    try {
      // Only a refused plan is caught here; any other exception leaves the generator.
      b = datakit::buildTrack(plan);
    } catch (const datakit::TrackRefused& e) {
      std::fprintf(stderr, "mkdata: track refused: %s\n", e.what());
      return false;
    }
    for (const auto& [ext, bytes] : b.files) {
      // The extension comes without its dot: CANADA with TFX gives LEVELS\CANADA\CANADA.TFX.
      std::string path = "LEVELS\\" + plan.name + "\\" + plan.name + "." + ext;
      if (!datakit::writeFile(mkdata::caseKeptPath(root, path), bytes)) {
        std::fprintf(stderr, "mkdata: cannot write %s\n", path.c_str());
        return false;
      }
    }
    std::printf("mkdata: track %d %-8s %3zu sections, length %6.0f, %3d placements (%d road), %d objects left\n",
                plan.index, plan.name.c_str(), b.model.sections.size(), b.model.length, b.model.placements,
                b.model.roadPieces, b.model.objectsLeft);
  }
  return true;
}

}  // namespace

// 50 runs after the placeholders (45), which would otherwise overwrite these files, and before the
// menu (70) and intro (75), which read them.
QX_MKDATA_GENERATOR("tracks", 50, generateTracks);
