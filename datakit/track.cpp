// The track generator as a pipeline: each stage (track_*.cpp) takes the records the stages
// before it made (track_stages.h) and adds its own; the order is the order of the refusals a
// bad description meets.
#include "datakit/track.h"

#include <algorithm>

#include "datakit/palette.h"
#include "datakit/track_stages.h"

namespace datakit {
namespace trackgen {

void refuse(const TrackPlan& plan, const std::string& place, const std::string& why) {
  throw TrackRefused(plan.name + ": " + place + ": " + why);
}

// From the first texel's centre to the last one's: the board's bilinear filter reads the four
// texels around a position, and at a cell's very edge half of it would come from the next cell.
int32_t texS(int cell, double f) { return int32_t(((cell % 4) * 64 + 0.5 + std::clamp(f, 0.0, 1.0) * 63.0) * 256); }
int32_t texT(int cell, double f) { return int32_t((((cell % 16) / 4) * 64 + 0.5 + std::clamp(f, 0.0, 1.0) * 63.0) * 256); }

}  // namespace trackgen

TrackBuild buildTrack(const TrackPlan& plan, const TrackStageDone& stageDone) {
  using namespace trackgen;
  auto done = [&](const char* stage) {
    if (stageDone) stageDone(stage);
  };
  TrackBuild out;
  TrackModel& model = out.model;

  const PieceLayout layout = layOutPieces(plan);
  const CentreLine line = traceCentreLine(plan, layout);
  model.length = line.total;
  done("centre line");

  CrossSections cs = placeCrossSections(plan, layout, line);
  checkLoop(plan, layout, line, cs);
  model.tvViews = viewsOnRoad(plan, layout, cs);
  addBranchesAndReach(plan, layout, cs);
  done("cross sections");

  const SectionMarks marks = markSections(plan, layout, line, cs);
  TrackLevel level;
  buildRoadPieces(plan, layout, cs, marks, level);
  model.roadPieces = level.roadPieces;
  done("pieces");

  checkRoadPieces(plan, layout, line, level);
  done("checks");

  SceneryContext scene{plan, layout, line, cs, marks, level, model};
  placeFloorAndScenery(scene);
  placeLandmarks(scene);
  placeTrackside(scene);
  done("scenery");

  writeLevelFiles(level, out.files);
  done("writers");

  buildGroundGrid(plan, level, model, out.files);
  done("ground grid");

  paintTextures(plan, out.files);
  done("art");

  const Palette pal = planPalette(plan.colours);
  writeColourTables(pal, out.files);
  drawLoadingPicture(plan, model, out.files);
  done("tables");

  describeSections(plan, layout, cs, marks, level, model);
  checkWalk(plan, level, model, out.files);
  done("walk");
  return out;
}

}  // namespace datakit
