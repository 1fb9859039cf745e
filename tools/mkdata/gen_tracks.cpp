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

namespace fs = std::filesystem;

bool sameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The host path of a data path, reusing folders and files that exist under another letter case
// (the start-up data writes a placeholder levels\japan\japan.tex that the real one replaces).
std::string caseKeptPath(const std::string& root, const std::string& dataPath) {
  fs::path p = root;
  size_t i = 0;
  while (i <= dataPath.size()) {
    size_t j = dataPath.find('\\', i);
    if (j == std::string::npos) j = dataPath.size();
    std::string comp = dataPath.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::string use = comp;
    std::error_code ec;
    if (fs::is_directory(p, ec))
      for (const auto& e : fs::directory_iterator(p, ec))
        if (sameName(e.path().filename().string(), comp)) {
          use = e.path().filename().string();
          break;
        }
    p /= use;
  }
  return p.string();
}

bool generateTracks(const std::string& root) {
  for (const datakit::TrackPlan& plan : mkdata::demoTracks()) {
    datakit::TrackBuild b;
    try {
      b = datakit::buildTrack(plan);
    } catch (const datakit::TrackRefused& e) {
      std::fprintf(stderr, "mkdata: track refused: %s\n", e.what());
      return false;
    }
    for (const auto& [ext, bytes] : b.files) {
      std::string path = "LEVELS\\" + plan.name + "\\" + plan.name + "." + ext;
      if (!datakit::writeFile(caseKeptPath(root, path), bytes)) {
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

QX_MKDATA_GENERATOR("tracks", 50, generateTracks);
