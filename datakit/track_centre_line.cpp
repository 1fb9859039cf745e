// Centre line: a closed spline through the control points, scaled so that the layout's pieces
// come out near their target length, and fitted to the TV cameras.
#include <cmath>

#include "datakit/track_stages.h"

namespace datakit::trackgen {
namespace {

// A closed Catmull-Rom spline through the control points, sampled densely.
std::vector<LinePoint> sampleLoop(const std::vector<ControlPoint>& cp, int perSegment) {
  std::vector<LinePoint> out;
  size_t n = cp.size();
  for (size_t i = 0; i < n; ++i) {
    // The modulo closes the loop, and adding n first keeps the unsigned index from wrapping at i =
    // 0. With five points, segment 0 runs from cp[0] to cp[1], with cp[4] and cp[2] shaping its
    // ends.
    const ControlPoint &p0 = cp[(i + n - 1) % n], &p1 = cp[i], &p2 = cp[(i + 1) % n], &p3 = cp[(i + 2) % n];
    for (int k = 0; k < perSegment; ++k) {
      double t = double(k) / perSegment, t2 = t * t, t3 = t2 * t;
      auto cr = [&](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (-a + 3 * b - 3 * c + d) * t3);
      };
      // t stops short of 1, since that point is the next segment's first sample; no point is
      // doubled.
      out.push_back({cr(p0.x, p1.x, p2.x, p3.x), cr(p0.z, p1.z, p2.z, p3.z), cr(p0.h, p1.h, p2.h, p3.h), 0});
    }
  }
  arcLengths(out);
  return out;
}

double loopLength(const std::vector<LinePoint>& l) {
  // The stored arc lengths end at the last sample, so the closing stretch back to the first is
  // added here.
  return l.back().s + std::hypot(l.front().x - l.back().x, l.front().z - l.back().z);
}

}  // namespace

void arcLengths(std::vector<LinePoint>& l) {
  double s = 0;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i) s += std::hypot(l[i].x - l[i - 1].x, l[i].z - l[i - 1].z);
    l[i].s = s;
  }
}

CentreLine traceCentreLine(const TrackPlan& plan, const PieceLayout& layout) {
  std::vector<LinePoint> raw = sampleLoop(plan.control, 48);
  // The spline is linear in its control points, so scaling x and z scales its plan length equally.
  // Heights stay unscaled and do not count towards length.
  double scale = kPieceTarget * layout.pieces / loopLength(raw);
  std::vector<ControlPoint> scaled = plan.control;
  for (auto& c : scaled) c.x *= scale, c.z *= scale;
  CentreLine out;
  out.points = sampleLoop(scaled, 64);
  fitToTvCameras(plan, out.points);
  // Measured again because the camera fit bends the line and changes its length; pointAt wraps at
  // this total.
  out.total = loopLength(out.points);
  out.pieceLength = out.total / layout.pieces;
  if (out.pieceLength > 400) refuse(plan, "centre line", "pieces longer than 400");
  return out;
}

LinePoint pointAt(const CentreLine& line, double s) {
  const std::vector<LinePoint>& l = line.points;
  const double total = line.total;
  // fmod keeps the sign, so a distance of -5 becomes total - 5.
  s = std::fmod(s, total);
  if (s < 0) s += total;
  size_t lo = 0, hi = l.size();
  while (hi - lo > 1) {
    size_t mid = (lo + hi) / 2;
    if (l[mid].s <= s) lo = mid;
    else hi = mid;
  }
  const LinePoint& a = l[lo];
  const LinePoint& b = l[(lo + 1) % l.size()];
  // The last sample's segment ends at point 0, whose s is 0, so total stands in: with the last s
  // at 990 and total 1000, s = 995 gives f = 0.5.
  double segEnd = lo + 1 < l.size() ? b.s : total;
  double f = segEnd > a.s ? (s - a.s) / (segEnd - a.s) : 0;
  return {a.x + (b.x - a.x) * f, a.z + (b.z - a.z) * f, a.h + (b.h - a.h) * f, s};
}

}  // namespace datakit::trackgen
