// Pieces: the main road's pieces in order (the start line, the forks and joins widened to hold
// both branches) and then the second branches' pieces, each with its type word.
#include <algorithm>

#include "datakit/track_stages.h"

namespace datakit::trackgen {

void buildRoadPieces(const TrackPlan& plan, const PieceLayout& layout, const CrossSections& sections,
                     const SectionMarks& marks, TrackLevel& level) {
  const int S = layout.sections, Q = layout.pieces;
  const std::vector<CrossSection>& cs = sections.main;
  const std::vector<int>& pieceSection = layout.pieceSection;
  const double hw = plan.width / 2.0;
  double curtainFoot = 1e18;
  for (const CrossSection& c : cs) curtainFoot = std::min(curtainFoot, c.h - 100);
  level.sectionMarker.assign(size_t(S), -1);
  level.sectionAlt.assign(size_t(S), -1);

  for (int i = 0; i < Q; ++i) {
    int s = pieceSection[size_t(i)];
    const CrossSection& n = cs[size_t(i)];
    const CrossSection& f = cs[size_t((i + 1) % Q)];
    PieceGeom g = pieceBetween(plan, n, f);
    int kind = 2, lane = 0;
    if (s == 0) kind = 0;
    else if (s == 1) kind = 1;
    else if (s < 0) kind = s == -1 ? 50 : 2;
    int fk = s >= 0 ? layout.forkAt[size_t(s)] : -1;
    if (fk >= 0) {
      const ForkPlan& fs = plan.forks[size_t(fk)];
      const Branch& br = sections.branches[size_t(fk)];
      if (s == fs.section) {  // fork piece: its far edge holds both branches' first edges
        kind = fs.walked ? 3 : 2;
        const CrossSection& bc = br.cs[0];
        std::vector<P3> both = fs.side < 0 ? std::vector<P3>{at(bc, hw, 0), at(bc, 0, 0), at(f, hw, 0), at(f, 0, 0), at(f, -hw, 0)}
                                           : std::vector<P3>{at(f, hw, 0), at(f, 0, 0), at(f, -hw, 0), at(bc, 0, 0), at(bc, -hw, 0)};
        g.farRoad = both;
        if (fs.side < 0) g.farL = sideOf(plan, bc, 0);
        else g.farR = sideOf(plan, bc, 1);
        lane = fs.side < 0 ? 1 : 2;
        if (!fs.walked) {
          // No driver takes a branch without sections: the gate spans the half of the main road
          // away from the branch, so that the drivers' lines keep out of the branch's mouth and
          // clear of the gore's tip (with the gate's end on the tip a car hugging that side runs
          // into it, and one thrown into the branch finds its route beyond the gore's wall).
          lane = 0;
          g.gateFrom = fs.side < 0 ? 3 : 0;
          g.gateTo = fs.side < 0 ? 4 : 1;
        }
      } else if (s == fs.section + fs.length) {  // join: near edge holds both branches' last edges
        kind = fs.walked ? 6 : 2;
        const CrossSection& bc = br.cs.back();
        g.nearRoad = fs.side < 0 ? std::vector<P3>{at(bc, hw, 0), at(bc, 0, 0), at(n, hw, 0), at(n, 0, 0), at(n, -hw, 0)}
                                 : std::vector<P3>{at(n, hw, 0), at(n, 0, 0), at(n, -hw, 0), at(bc, 0, 0), at(bc, -hw, 0)};
        if (fs.side < 0) g.nearL = sideOf(plan, bc, 0);
        else g.nearR = sideOf(plan, bc, 1);
      } else {
        kind = fs.walked ? 4 : 2;
      }
    }
    int code = s >= 0 ? roadCode(plan, s) : roadCode(plan, std::max(0, pieceSection[size_t((i + Q - 1) % Q)]));
    int sec = std::max(s, 0);
    uint32_t type = plcType(uint32_t(kind), s >= 0 ? uint32_t(marks.group[size_t(sec)]) : 0,
                            s >= 0 ? uint32_t(marks.slope[size_t(sec)]) : 0, s >= 0 ? uint32_t(marks.sign[size_t(sec)]) : 0);
    int idx = emitPiece(plan, g, {kind, s, code, type, lane}, curtainFoot, level);
    if (s >= 0) level.sectionMarker[size_t(s)] = idx;
  }
  // Second-branch pieces (kind 5), beside sections fork + 1 ...
  for (const Branch& br : sections.branches) {
    const ForkPlan& fs = plan.forks[size_t(br.fork)];
    if (fs.walked) level.sectionAlt[size_t(fs.section)] = level.sectionMarker[size_t(fs.section)];
    for (size_t j = 0; j + 1 < br.cs.size(); ++j) {
      PieceGeom g = pieceBetween(plan, br.cs[j], br.cs[j + 1]);
      int s = fs.section + 1 + int(j);
      int code = roadCode(plan, s);
      int kind = fs.walked ? 5 : 50;
      uint32_t type = plcType(uint32_t(kind), 0, uint32_t(marks.slope[size_t(s)]), 0);
      int idx = emitPiece(plan, g, {kind, fs.walked ? s : -1, code, type, 0}, curtainFoot, level);
      if (fs.walked) level.sectionAlt[size_t(s)] = idx;
    }
  }
  level.roadPieces = int(level.placements.size());
}

}  // namespace datakit::trackgen
