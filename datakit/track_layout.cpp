// Layout: which main piece holds which section, and where the forks stand.
#include <set>

#include "datakit/track_stages.h"

namespace datakit::trackgen {

PieceLayout layOutPieces(const TrackPlan& plan) {
  if (plan.control.size() < 4) refuse(plan, "centre line", "fewer than four control points");
  if (plan.width < 320 || plan.width > 480) refuse(plan, "road", "width " + std::to_string(plan.width) + " outside 320..480");
  if (plan.verge < 40 || plan.verge > 79) refuse(plan, "verge", "skirt code outside 40..79");
  if (plan.sections < 10 || plan.sections > 700) refuse(plan, "sections", "count outside 10..700");
  // Zones and emitters are spread over the lap less its ends.
  if (!plan.zones.empty() && plan.sections < 11) refuse(plan, "zones", "a lap of fewer than 11 sections");
  if (!plan.emitters.empty() && plan.sections < 15) refuse(plan, "emitters", "a lap of fewer than 15 sections");
  for (int b : plan.bridges)
    if (b < 0 || b >= plan.sections) refuse(plan, "bridge at " + std::to_string(b), "outside the lap");
  // The walk spends one step less than the markers it takes at every walked fork, so a lap can
  // hold one walked fork; further forks get second branches of non-marker road (kind 50).
  int walkedForks = 0;
  for (const ForkPlan& f : plan.forks) walkedForks += f.walked ? 1 : 0;
  if (walkedForks > 1) refuse(plan, "forks", "more than one walked fork overruns the section walk");
  PieceLayout out;
  const int S = out.sections = plan.sections;
  // Sections by main piece. Without a walked fork the walk takes one marker less than the list
  // holds, so one more piece closes the loop (reached by no step); with one, every piece is taken.
  std::set<int> bridgeAfter(plan.bridges.begin(), plan.bridges.end());
  for (int s = 0; s < S; ++s) {
    out.pieceSection.push_back(s);
    if (bridgeAfter.count(s)) out.pieceSection.push_back(-1);
  }
  if (walkedForks == 0) out.pieceSection.push_back(-2);  // reached by no step of the walk
  const int Q = out.pieces = int(out.pieceSection.size());
  out.sectionPiece.assign(size_t(S), -1);
  for (int i = 0; i < Q; ++i)
    if (out.pieceSection[size_t(i)] >= 0) out.sectionPiece[size_t(out.pieceSection[size_t(i)])] = i;

  // Forks must leave room and not overlap.
  out.forkAt.assign(size_t(S), -1);
  for (size_t k = 0; k < plan.forks.size(); ++k) {
    const ForkPlan& f = plan.forks[k];
    std::string place = "fork at section " + std::to_string(f.section);
    if (f.length < 3) refuse(plan, place, "a branch of fewer than 3 sections");
    if (f.section < 2 || f.section + f.length >= S - 1) refuse(plan, place, "the branch runs past the lap");
    if (f.side != -1 && f.side != 1) refuse(plan, place, "side must be -1 or +1");
    for (int s = f.section - 1; s <= f.section + f.length + 1; ++s) {
      if (out.forkAt[size_t(s)] >= 0) refuse(plan, place, "overlaps another fork");
      if (bridgeAfter.count(s)) refuse(plan, place, "a bridge inside a fork");
    }
    for (int s = f.section; s <= f.section + f.length; ++s) out.forkAt[size_t(s)] = int(k);
  }
  return out;
}

}  // namespace datakit::trackgen
