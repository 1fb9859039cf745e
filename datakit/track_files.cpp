// Writers: the level's placement, mesh, route and path files, its colour tables, and the
// loading picture.
#include <algorithm>
#include <cmath>

#include "datakit/col.h"
#include "datakit/palette.h"
#include "datakit/pic.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {

void writeLevelFiles(TrackLevel& level, std::map<std::string, std::vector<uint8_t>>& files) {
  std::vector<uint32_t> offsets;
  files["MSH"] = mshFile(level.meshes, &offsets);
  // Mesh i belongs to placement i, and the offsets exist only once the mesh file is built, so this
  // must come before plcFile.
  for (size_t i = 0; i < level.placements.size(); ++i) level.placements[i].meshOffset = offsets[i];
  files["PLC"] = plcFile(level.placements);
  files["TRI"] = triFile(level.routes);
  files["POS"] = posFile(level.placements.size(), level.paths);
}

void writeColourTables(const Palette& pal, std::map<std::string, std::vector<uint8_t>>& files) {
  files["COL"] = writeCol(pal);
  files["SHD"] = planShadeTable(pal);
  files["TAB"] = planColourTable(pal);
  files["PAN"] = planPanTable(pal);
}

// The track seen from above in its own palette, with a title band; road and kerb drawn last.
void drawLoadingPicture(const TrackPlan& plan, const TrackModel& model,
                        std::map<std::string, std::vector<uint8_t>>& files) {
  Picture pic(320, 200, rampIndex(6, rampSteps(6) / 3));
  double minX = 1e18, maxX = -1e18, minZ = 1e18, maxZ = -1e18, hMin = 1e18, hMax = -1e18;
  for (const auto& g : model.ground)
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, g.x[k]), maxX = std::max(maxX, g.x[k]), minZ = std::min(minZ, g.z[k]);
      maxZ = std::max(maxZ, g.z[k]), hMin = std::min(hMin, g.h[k]), hMax = std::max(hMax, g.h[k]);
    }
  // World units per pixel, one scale for both axes so the shape is kept. Ground 30000 wide and
  // 34000 deep gives 100 and 200; 200 wins, and the map is 150 by 170 pixels.
  double span = std::max((maxX - minX) / 300.0, (maxZ - minZ) / 170.0);
  double cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
  std::vector<size_t> order(model.ground.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Later triangles overwrite earlier ones, so road (codes under 40) and kerb (90) sort last; the
  // stable sort keeps model order within each half.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return (model.ground[a].code < 40 || model.ground[a].code == 90) < (model.ground[b].code < 40 || model.ground[b].code == 90);
  });
  for (size_t i : order) {
    const auto& g = model.ground[i];
    if (!g.inGrid) continue;
    // Flat ground has no height range to divide by and takes the middle shade.
    double h = (g.h[0] + g.h[1] + g.h[2]) / 3, f = hMax > hMin ? (h - hMin) / (hMax - hMin) : 0.5;
    uint8_t colour = g.code == 90 ? uint8_t(215)
                     : g.code < 40 ? rampIndex(0, rampSteps(0) * 2 / 3)
                     : g.code == plan.verge ? rampIndex(1, int(2 + f * (rampSteps(1) - 3)))
                                            : rampIndex(2, int(2 + f * (rampSteps(2) - 3)));
    double px[3], py[3];
    // Rows grow downwards, so z is subtracted. Centred on row 112, a map 170 high spans rows 27 to
    // 197, clear of the title band.
    for (int k = 0; k < 3; ++k) px[k] = 160 + (g.x[k] - cx) / span, py[k] = 112 - (g.z[k] - cz) / span;
    // The pixel box is clipped to the picture, and rows above 24 are left to the title band.
    int x0 = std::max(0, int(std::min({px[0], px[1], px[2]}))), x1 = std::min(319, int(std::max({px[0], px[1], px[2]})) + 1);
    int y0 = std::max(24, int(std::min({py[0], py[1], py[2]}))), y1 = std::min(199, int(std::max({py[0], py[1], py[2]})) + 1);
    // Twice the signed area. Its sign cancels in the weights below, so either winding fills;
    // slivers are skipped before the division.
    double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
    if (std::abs(area) < 1e-9) continue;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        double qx = x + 0.5, qy = y + 0.5;
        double a = ((px[1] - qx) * (py[2] - qy) - (py[1] - qy) * (px[2] - qx)) / area;
        double b = ((px[2] - qx) * (py[0] - qy) - (py[2] - qy) * (px[0] - qx)) / area;
        // Pixel centres slightly outside still count, so rounding leaves no pinholes along shared
        // edges.
        if (a >= -0.02 && b >= -0.02 && 1 - a - b >= -0.02) pic.at(x, y) = colour;
      }
  }
  // Rows 0 to 21 form the band and 22 to 23 its rule, which is why triangles start at row 24.
  pic.rect(0, 0, 320, 22, rampIndex(6, rampSteps(6) - 1));
  pic.rect(0, 22, 320, 2, 16);
  files["PIC"] = writePic(pic);
}

}  // namespace datakit::trackgen
