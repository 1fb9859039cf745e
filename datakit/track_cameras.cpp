// Cameras: the loop is turned, moved and bent so that each TV camera's view axis meets the road,
// and each camera's view is checked on the road that was built.
#include <algorithm>
#include <cmath>

#include "datakit/maths.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {

void tvTarget(const TvCameraPlan& c, double h, double* x, double* z) {
  const double d = (c.y - h) / std::tan(std::max(c.pitch, 0.05));
  *x = c.x - kWorldHalf + d * std::sin(c.heading);
  *z = c.z - kWorldHalf + d * std::cos(c.heading);
}

// Turns and moves the centre line so that it runs near the points the TV cameras look at, then
// bends it onto them with smooth bumps (the radius and crossing checks still judge the result).
void fitToTvCameras(const TrackPlan& plan, std::vector<LinePoint>& line) {
  const size_t K = plan.tvCameras.size();
  if (K == 0 || line.size() < 16) return;
  // A coarse copy for the search.
  std::vector<LinePoint> coarse;
  for (size_t i = 0; i < line.size(); i += 16) coarse.push_back(line[i]);
  struct Fit {
    double cost = 1e300, angle = 0, tx = 0, tz = 0;
  } best;
  for (int deg = 0; deg < 360; deg += 2) {
    const double a = deg * kPi / 180, ca = std::cos(a), sa = std::sin(a);
    double tx = 0, tz = 0, cost = 0;
    for (int it = 0; it < 8; ++it) {
      double mx = 0, mz = 0;
      cost = 0;
      for (const TvCameraPlan& c : plan.tvCameras) {
        double bestD = 1e300, qx = 0, qz = 0, qh = 0;
        double gx, gz;
        tvTarget(c, 0, &gx, &gz);
        for (const LinePoint& p : coarse) {
          const double x = ca * p.x - sa * p.z + tx, z = sa * p.x + ca * p.z + tz;
          const double d = (x - gx) * (x - gx) + (z - gz) * (z - gz);
          if (d < bestD) bestD = d, qx = x, qz = z, qh = p.h;
        }
        tvTarget(c, qh, &gx, &gz);
        mx += gx - qx;
        mz += gz - qz;
        cost += (gx - qx) * (gx - qx) + (gz - qz) * (gz - qz);
      }
      tx += mx / double(K);
      tz += mz / double(K);
    }
    if (cost < best.cost) best = {cost, a, tx, tz};
  }
  const double ca = std::cos(best.angle), sa = std::sin(best.angle);
  for (LinePoint& p : line) {
    const double x = ca * p.x - sa * p.z + best.tx, z = sa * p.x + ca * p.z + best.tz;
    p.x = x;
    p.z = z;
  }
  // Bumps: each pulls the nearest stretch onto its camera's point, fading out along the road.
  for (int round = 0; round < 3; ++round) {
    arcLengths(line);
    const double total = line.back().s;
    for (const TvCameraPlan& c : plan.tvCameras) {
      size_t near = 0;
      double bestD = 1e300, gx = 0, gz = 0;
      tvTarget(c, 0, &gx, &gz);
      for (size_t i = 0; i < line.size(); ++i) {
        const double d = std::hypot(line[i].x - gx, line[i].z - gz);
        if (d < bestD) bestD = d, near = i;
      }
      tvTarget(c, line[near].h, &gx, &gz);
      const double rx = gx - line[near].x, rz = gz - line[near].z;
      const double W = std::max(2500.0, 5 * std::hypot(rx, rz));
      for (LinePoint& p : line) {
        double u = std::abs(p.s - line[near].s);
        u = std::min(u, total - u);
        if (u >= W) continue;
        const double w = std::pow(std::cos(kPi / 2 * u / W), 2);
        p.x += rx * w;
        p.z += rz * w;
      }
    }
  }
  arcLengths(line);
}

// The point where a camera's view axis meets the road's height lies on the road, near the
// centre line.
std::vector<TrackModel::TvView> viewsOnRoad(const TrackPlan& plan, const PieceLayout& layout,
                                            const CrossSections& cs) {
  const int Q = layout.pieces;
  std::vector<TrackModel::TvView> views;
  for (size_t k = 0; k < plan.tvCameras.size(); ++k) {
    const TvCameraPlan& cam = plan.tvCameras[k];
    TrackModel::TvView view{0, 0, 0, 1e300, -1};
    double h = 0;
    for (int round = 0; round < 3; ++round) {
      double gx, gz;
      tvTarget(cam, h, &gx, &gz);
      view = {gx, gz, h, 1e300, -1};
      int nearest = 0;
      for (int i = 0; i < Q; ++i) {
        const CrossSection& a = cs.main[size_t(i)];
        const CrossSection& b = cs.main[size_t((i + 1) % Q)];
        const double ex = b.x - a.x, ez = b.z - a.z, e2 = ex * ex + ez * ez;
        const double f = e2 > 0 ? std::clamp(((gx - a.x) * ex + (gz - a.z) * ez) / e2, 0.0, 1.0) : 0;
        const double d = std::hypot(a.x + f * ex - gx, a.z + f * ez - gz);
        if (d < view.offCentre) {
          view.offCentre = d;
          nearest = i;
          h = a.h + f * (b.h - a.h);
        }
      }
      view.section = std::max(0, layout.pieceSection[size_t(nearest)]);
    }
    if (view.offCentre > plan.width / 4.0)
      refuse(plan, "TV camera " + std::to_string(k), "looks " + std::to_string(int(view.offCentre)) +
                                                          " beside the road near section " + std::to_string(view.section));
    if (cam.y - view.h < 100)
      refuse(plan, "TV camera " + std::to_string(k), "stands less than 100 above the road it looks at");
    views.push_back(view);
  }
  return views;
}

}  // namespace datakit::trackgen
