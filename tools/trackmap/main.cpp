// demo-trackmap: a map of each demo track as the generator built it, written as
// trackmap_<TRACK>.png: terrain by height, road by surface code, section markers every 10, the
// start grid, gates, zones, objects, sound sources, scenery paths, fork branches, wet stretches,
// signs and slope codes, and a legend.
//   --track N   only track N (0..6)
//   --size N    picture size in pixels (256..4096, default 1024)
//   --out DIR   folder for the pictures (default: the working directory)
//   --section S a close-up round section S; --span N its width in world units (default 4000)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "datakit/track.h"
#include "platform/glide/glide.h"
#include "platform/host/options.h"
#include "tools/common/out_folder.h"
#include "tools/mkdata/tracks.h"

namespace {

// Draws each track as a flat map seen from above, into a 16-bit picture held in memory.
// drawTrack() builds the track model, finds its bounds, sets up the change from world to pixel
// coordinates and then paints in layers, each over the one before: ground, barriers, gates, paths,
// objects, section marks, legend. The shapes and letters all end in Canvas::put(), which drops
// pixels outside the picture, so callers need not clip. main() runs drawTrack() for the chosen
// tracks and stops at the first one that fails.
struct Canvas {
  int w, h;
  std::vector<uint16_t> px;
  Canvas(int W, int H) : w(W), h(H), px(size_t(W) * H, rgb(24, 28, 40)) {}
  // Packs 5 bits of red, 6 of green and 5 of blue: (24, 28, 40) gives 3, 7 and 5, packed as
  // 0x18E5. The clamp matters because groundColour() can go over: sand at the top height asks for
  // red 260, which without it would shift out of the 16 bits and leave no red.
  static uint16_t rgb(int r, int g, int b) {
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    return uint16_t(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
  }
  void put(int x, int y, uint16_t c) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = c;
  }
  // Tests the centre of each pixel in the triangle's box, cut to the canvas, by its three corner
  // weights a, b and d. For corners (0,0), (4,0), (0,4) pixel (1,1) gets 0.25, 0.375 and 0.375 and
  // is painted.
  void tri(double x0, double y0, double x1, double y1, double x2, double y2, uint16_t c) {
    int minX = std::max(0, int(std::floor(std::min({x0, x1, x2})))), maxX = std::min(w - 1, int(std::ceil(std::max({x0, x1, x2}))));
    int minY = std::max(0, int(std::floor(std::min({y0, y1, y2})))), maxY = std::min(h - 1, int(std::ceil(std::max({y0, y1, y2}))));
    // Twice the area, with a sign that depends on the corner order. The weights are divided by it,
    // so both orders work; a triangle with no area is left out before that division.
    double area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
    if (std::abs(area) < 1e-9) return;
    for (int y = minY; y <= maxY; ++y)
      for (int x = minX; x <= maxX; ++x) {
        double px_ = x + 0.5, py = y + 0.5;
        double a = ((x1 - px_) * (y2 - py) - (y1 - py) * (x2 - px_)) / area;
        double b = ((x2 - px_) * (y0 - py) - (y2 - py) * (x0 - px_)) / area;
        double d = 1 - a - b;
        // The small negative limit lets neighbours both claim a pixel on their shared edge, so
        // rounding leaves no gaps between them.
        if (a >= -0.01 && b >= -0.01 && d >= -0.01) put(x, y, c);
      }
  }
  void line(double x0, double y0, double x1, double y1, uint16_t c) {
    // Steps along the longer axis. The + 1 keeps n above zero, so a line of no length still paints
    // its point. From (0,0) to (3,1) n is 4 and x runs 0, 0, 1, 2, 3.
    int n = int(std::max(std::abs(x1 - x0), std::abs(y1 - y0))) + 1;
    for (int i = 0; i <= n; ++i) put(int(x0 + (x1 - x0) * i / n), int(y0 + (y1 - y0) * i / n), c);
  }
  // The centre is cut to a whole pixel first. Radius 1 paints a plus of 5 pixels, radius 0 a
  // single one.
  void dot(double x, double y, int r, uint16_t c) {
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if (dx * dx + dy * dy <= r * r) put(int(x) + dx, int(y) + dy, c);
  }
  // A 3 x 5 font for digits, capitals and a few signs; scale s.
  void text(int x, int y, const std::string& s, uint16_t c, int scale = 2) {
    // The first character of each entry is the one it draws; the 15 after it are the cells, row by
    // row from the top, so row 2, column 1 is at index 1 + 2 * 3 + 1 = 8.
    static const char* const glyphs[] = {
        "0111101101101111", "1010110010010111", "2111001111100111", "3111001111001111", "4101101111001001",
        "5111100111001111", "6111100111101111", "7111001001001001", "8111101111101111", "9111101111001111",
        "A010101111101101", "B110101110101110", "C011100100100011", "D110101101101110", "E111100110100111",
        "F111100110100100", "G011100101101011", "H101101111101101", "I111010010010111", "J001001001101010",
        "K101101110101101", "L100100100100111", "M101111111101101", "N110101101101101", "O010101101101010",
        "P110101110100100", "Q010101101111011", "R110101110101101", "S011100010001110", "T111010010010010",
        "U101101101101111", "V101101101101010", "W101101111111101", "X101101010101101", "Y101101010010010",
        "Z111001010100111", ".000000000000010", ",000000000010100", "-000000111000000", ":000010000010000",
        "(001010010010001", ")100010010010100", "/001001010100100", "+000010111010000", "=000111000111000"};
    int cx = x;
    for (char ch : s) {
      // Small letters are drawn as capitals. The cast is needed because toupper() is not defined
      // for negative char values.
      char u = char(std::toupper(static_cast<unsigned char>(ch)));
      for (const char* g : glyphs)
        if (g[0] == u) {
          for (int r = 0; r < 5; ++r)
            for (int k = 0; k < 3; ++k)
              if (g[1 + r * 3 + k] == '1')
                for (int a = 0; a < scale; ++a)
                  for (int b = 0; b < scale; ++b) put(cx + k * scale + a, y + r * scale + b, c);
        }
      // Three columns and one of space, 8 pixels at scale 2. This runs for characters without a
      // glyph too, which is how a blank comes out as a gap.
      cx += 4 * scale;
    }
  }
};

// Codes 40 to 79 are shaded by height in a tint chosen by track; the others have fixed colours.
// shade runs from 60 at hMin to 200 at hMax, and is 130 on a track with no height difference.
uint16_t groundColour(int code, double h, double hMin, double hMax, int track) {
  double f = hMax > hMin ? (h - hMin) / (hMax - hMin) : 0.5;
  int shade = int(60 + 140 * f);
  if (code == 90) return Canvas::rgb(220, 40, 40);
  if (code >= 40 && code < 80) {
    if (track == 4) return Canvas::rgb(shade + 40, shade + 45, shade + 55);   // snow
    if (track == 2) return Canvas::rgb(shade + 60, shade + 45, shade / 2);    // sand
    if (track == 5) return Canvas::rgb(shade / 2 + 30, shade / 2 + 40, shade / 3 + 20);
    if (track == 1) return Canvas::rgb(shade + 40, shade / 2 + 30, shade / 4);
    return Canvas::rgb(shade / 3, shade, shade / 3);
  }
  // Only the last digit counts here, so codes 6 and 16 look the same. The colours of case 6 and of
  // the default are repeated in the legend and have to be changed there too.
  switch (code % 10) {
    case 2: return Canvas::rgb(190, 190, 180);
    case 3: return Canvas::rgb(150, 120, 100);
    case 4: return Canvas::rgb(200, 170, 110);
    case 6: return Canvas::rgb(70, 100, 150);
    default: return Canvas::rgb(110, 110, 115);
  }
}

// The tests run from high to low and lean on that order: 250 has to come before the test for 150
// and up, or it would turn orange. Kinds 250 and 105 to 110 have no entry in the legend.
uint16_t objectColour(int kind) {
  if (kind >= 400) return Canvas::rgb(60, 230, 255);
  if (kind >= 350) return Canvas::rgb(255, 240, 60);
  if (kind >= 300) return Canvas::rgb(255, 60, 255);
  if (kind == 250) return Canvas::rgb(255, 255, 255);
  if (kind >= 150) return Canvas::rgb(255, 140, 0);
  if (kind == 100) return Canvas::rgb(20, 90, 20);
  if (kind >= 105 && kind <= 110) return Canvas::rgb(40, 120, 255);
  return Canvas::rgb(160, 100, 60);
}

// Returns false only when the picture cannot be written. A TrackRefused is not caught here but
// goes on to main().
bool drawTrack(const datakit::TrackPlan& plan, int size, const std::string& dir, int focus, int span0) {
  datakit::TrackBuild b = datakit::buildTrack(plan);
  const datakit::TrackModel& m = b.model;
  // The bounds start inside out, so the first corner replaces them all. Barriers count too, though
  // they are drawn separately, and hMin and hMax also set the shading.
  double minX = 1e18, maxX = -1e18, minZ = 1e18, maxZ = -1e18, hMin = 1e18, hMax = -1e18;
  for (const auto& g : m.ground)
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, g.x[k]), maxX = std::max(maxX, g.x[k]);
      minZ = std::min(minZ, g.z[k]), maxZ = std::max(maxZ, g.z[k]);
      hMin = std::min(hMin, g.h[k]), hMax = std::max(hMax, g.h[k]);
    }
  int legend = 120;
  Canvas c(size, size + legend);
  // The longer side sets the scale for both axes, so shapes are not stretched. The 2 percent extra
  // is the margin: a track 10000 wide on 1024 pixels starts about 10 pixels in.
  double span = std::max(maxX - minX, maxZ - minZ) * 1.02;
  double cx = (minX + maxX) / 2, cz = (minZ + maxZ) / 2;
  // Without --section focus is -1, and that or a number past this track's last section keeps the
  // full map. Heights are still shaded over the full track's range in a close-up.
  if (focus >= 0 && focus < int(m.sections.size())) {  // a close-up round one section
    cx = m.sections[size_t(focus)].x;
    cz = m.sections[size_t(focus)].z;
    span = span0;
  }
  auto X = [&](double x) { return (x - cx) / span * size + size / 2.0; };
  // z grows up the picture while rows count down, hence the minus. With span 4000 and size 1024, a
  // point 1000 units from the centre on both axes lands at x 768, y 256.
  auto Y = [&](double z) { return size / 2.0 - (z - cz) / span * size; };
  // Ground from low to high, so that decks lie over what they cross.
  std::vector<size_t> order(m.ground.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto meanH = [&](size_t i) { return (m.ground[i].h[0] + m.ground[i].h[1] + m.ground[i].h[2]) / 3; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t bb) {
    // Codes below 40 sort after the rest, so low road is still painted over higher terrain: code
    // 12 at height 0 comes after code 45 at height 300. Height decides only within each group, and
    // the stable sort keeps the model's order for equal heights.
    bool ra = m.ground[a].code < 40, rb = m.ground[bb].code < 40;
    if (ra != rb) return rb;
    return meanH(a) < meanH(bb);
  });
  for (size_t i : order) {
    const auto& g = m.ground[i];
    // What is outside the grid is a barrier, drawn below as a line along its first edge. It has to
    // come after the ground, which would cover it.
    if (!g.inGrid) continue;
    c.tri(X(g.x[0]), Y(g.z[0]), X(g.x[1]), Y(g.z[1]), X(g.x[2]), Y(g.z[2]), groundColour(g.code, meanH(i), hMin, hMax, plan.index));
  }
  for (const auto& g : m.ground)  // barriers
    if (!g.inGrid) c.line(X(g.x[0]), Y(g.z[0]), X(g.x[1]), Y(g.z[1]), Canvas::rgb(250, 250, 250));
  for (const auto& gt : m.gates) c.line(X(gt.x1), Y(gt.z1), X(gt.x2), Y(gt.z2), gt.lane ? Canvas::rgb(255, 200, 0) : Canvas::rgb(40, 40, 40));
  // Starting at 1 joins each point to the one before; a path with fewer than two points draws
  // nothing.
  for (const auto& p : m.paths)
    for (size_t i = 1; i < p.size(); ++i) c.line(X(p[i - 1].first), Y(p[i - 1].second), X(p[i].first), Y(p[i].second), Canvas::rgb(255, 255, 255));
  for (const auto& o : m.objects) c.dot(X(o.x), Y(o.z), o.kind == 100 ? 2 : 3, objectColour(o.kind));
  for (size_t s = 0; s < m.sections.size(); ++s) {
    const auto& sec = m.sections[s];
    if (sec.sign) c.dot(X(sec.x), Y(sec.z), 2, Canvas::rgb(255, 255, 0));
    // Smaller than the sign's dot and painted after it, so a section with both shows yellow round
    // the magenta.
    if (sec.alt >= 0) c.dot(X(sec.x), Y(sec.z), 1, Canvas::rgb(255, 0, 255));
    if (s % 10 == 0) {
      c.dot(X(sec.x), Y(sec.z), 3, s == 0 ? Canvas::rgb(255, 255, 255) : Canvas::rgb(0, 0, 0));
      c.text(int(X(sec.x)) + 5, int(Y(sec.z)) - 5, std::to_string(s), Canvas::rgb(255, 255, 255), 2);
    }
  }
  int y0 = size + 8;
  char line[200];
  // snprintf cuts a line that is too long for the buffer. At scale 3 a character takes 12 pixels,
  // so 84 of them fit across the default picture from x = 8.
  std::snprintf(line, sizeof line, "%d %s  SECTIONS %zu  LENGTH %.0f  PLACEMENTS %d (ROAD %d)  LEFT %d", plan.index,
                plan.name.c_str(), m.sections.size(), m.length, m.placements, m.roadPieces, m.objectsLeft);
  c.text(8, y0, line, Canvas::rgb(255, 255, 255), 3);
  std::snprintf(line, sizeof line, "HEIGHTS %.0f TO %.0f  WINDOW %d  FORKS %zu", hMin, hMax, plan.window, plan.forks.size());
  c.text(8, y0 + 24, line, Canvas::rgb(200, 200, 200), 3);
  struct Key { uint16_t col; const char* name; };
  // These colours are copies of those in groundColour(), objectColour() and the drawing calls
  // above; change both together or the legend no longer matches the map.
  const Key keys[] = {{Canvas::rgb(110, 110, 115), "ROAD"}, {Canvas::rgb(70, 100, 150), "WET"},
                      {Canvas::rgb(220, 40, 40), "KERB"}, {Canvas::rgb(250, 250, 250), "BARRIER"},
                      {Canvas::rgb(20, 90, 20), "TREES"}, {Canvas::rgb(160, 100, 60), "BUILDINGS"},
                      {Canvas::rgb(255, 140, 0), "OBSTACLES"}, {Canvas::rgb(255, 60, 255), "ZONES"},
                      {Canvas::rgb(255, 240, 60), "EMITTERS"}, {Canvas::rgb(60, 230, 255), "SOUNDS"},
                      {Canvas::rgb(255, 200, 0), "FORK GATES"}, {Canvas::rgb(255, 255, 0), "SIGNS"}};
  int kx = 8;
  for (const Key& k : keys) {
    c.dot(kx + 6, y0 + 60, 5, k.col);
    c.text(kx + 16, y0 + 55, k.name, Canvas::rgb(230, 230, 230), 2);
    // 16 pixels for the dot, 8 for each letter at scale 2 and 14 of space: ROAD takes 62, so WET
    // starts at 70. The full row ends at 968, which leaves 56 pixels for more on a picture 1024
    // wide.
    kx += 16 + int(std::strlen(k.name)) * 8 + 14;
  }
  // The section number in the name keeps a close-up from replacing the full map of the same track.
  std::string path = (dir.empty() ? std::string() : dir + "/") + "trackmap_" + plan.name +
                     (focus >= 0 ? "_" + std::to_string(focus) : std::string()) + ".png";
  if (!glideWriteImage(path.c_str(), c.px.data(), c.w, c.h, c.w)) {
    std::fprintf(stderr, "demo-trackmap: cannot write %s\n", path.c_str());
    return false;
  }
  std::printf("demo-trackmap: %s\n", path.c_str());
  return true;
}

ProgramOptions programOptions() {
  ProgramOptions p;
  p.program = "demo-trackmap";
  p.summary = "Writes trackmap_<TRACK>.png for each demo track.";
  // The --headless entry is there so that the option is accepted; main() does not read it.
  p.options = {
      {"track", "N", "only track N (0..6)", true, 0, 6},
      {"size", "N", "picture size in pixels (256..4096, default 1024)", true, 256, 4096},
      {"out", "DIR", "folder for the pictures, made when missing (default: the working directory)"},
      {"section", "S", "a close-up round section S (trackmap_<TRACK>_<S>.png)", true, 0, 1499},
      {"span", "N", "width of the close-up in world units (500..60000, default 4000)", true, 500, 60000},
      {"headless", "", "accepted for the demo launcher (the tool never opens a window)"},
  };
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const ProgramOptions options = programOptions();
  if (int status = optionsParse(argc, argv, options); status >= 0) return status;
  // -1 can stand for an option not given, because the ranges allowed for --track and --section
  // start at 0.
  const int only = optionInt("track", -1), size = optionInt("size", 1024);
  const int focus = optionInt("section", -1), span = optionInt("span", 4000);
  const std::string dir = optionValue("out") ? optionValue("out") : "";
  if (!makeOutFolder("demo-trackmap", dir)) return 1;
  // A refused track ends the run with status 1, and pictures written before it stay on disk.
  try {
    for (const datakit::TrackPlan& s : mkdata::demoTracks())
      if (only < 0 || s.index == only)
        if (!drawTrack(s, size, dir, focus, span)) return 1;
  } catch (const datakit::TrackRefused& e) {
    std::fprintf(stderr, "demo-trackmap: track refused: %s\n", e.what());
    return 1;
  }
  return 0;
}
