// Scenery: the floor under everything, the start gantry, clusters of trees and buildings along
// the verges, and the track-side objects the race uses (water under bridges, obstacles, zones,
// emitters, ambient sources, the animated surface's template).
#include <algorithm>
#include <cmath>

#include "datakit/track_stages.h"

namespace datakit::trackgen {

int addObject(SceneryContext& x, MshMesh m, int kind, P3 pos) {
  TrackLevel& level = x.level;
  Placement p;
  p.type = plcType(uint32_t(kind));
  p.x = int32_t(std::lround(pos.x));
  p.y = int32_t(std::lround(pos.h));  // world y of a placed object: its vertices hang from it
  p.z = int32_t(std::lround(pos.z));
  level.placements.push_back(p);
  level.kinds.push_back(kind);
  level.routes.push_back(RouteRecord{});
  level.meshes.push_back(std::move(m));
  level.tris.push_back({});
  level.verts.push_back({});
  x.model.objects.push_back({int(level.placements.size() - 1), kind, pos.x, pos.z, pos.h});
  return int(level.placements.size() - 1);
}

P3 groundBeside(const SceneryContext& x, int piece, int side, double u) {
  const CrossSection& c = x.cs.main[size_t(piece)];
  double sg = side == 0 ? 1 : -1;
  return at(c, sg * u, riseAt(x.plan, u));
}

void addQuad(MshMesh& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d, int cell, bool twoSided) {
  int page = cell / 16;
  int32_t s0 = texS(cell, 0), s1 = texS(cell, 1), t0 = texT(cell, 0), t1 = texT(cell, 1);
  m.textured(17, a, b, c, s0, t0, s1, t0, s1, t1, page);
  m.textured(17, a, c, d, s0, t0, s1, t1, s0, t1, page);
  if (twoSided) {
    m.textured(17, a, c, b, s0, t0, s1, t1, s1, t0, page);
    m.textured(17, a, d, c, s0, t0, s0, t1, s1, t1, page);
  }
}

void addBox(MshMesh& m, int32_t cx, int32_t cz, int32_t hx, int32_t hz, int32_t y0, int32_t y1, int wallCell,
            int roofCell) {
  uint32_t v[8];
  for (int i = 0; i < 8; ++i) {
    int32_t x = cx + ((i & 1) ? hx : -hx), z = cz + ((i & 2) ? hz : -hz), y = (i & 4) ? y1 : y0;
    v[i] = m.vertex(x, y, z);
  }
  // Roof and walls; every face is written both ways round so that no winding rule can hide it.
  addQuad(m, v[4], v[5], v[7], v[6], roofCell, true);
  addQuad(m, v[0], v[1], v[5], v[4], wallCell, true);
  addQuad(m, v[1], v[3], v[7], v[5], wallCell, true);
  addQuad(m, v[3], v[2], v[6], v[7], wallCell, true);
  addQuad(m, v[2], v[0], v[4], v[6], wallCell, true);
}

namespace {

// A floor under everything, out of the grid, so that every view ends on ground: large tiles
// just below the lowest road, shown through the gaps between skirts. They take a kind under 100
// (drawn at their own depth, not pulled nearer as scenery is, which would paint them over the
// road) and skirt codes (never taken for road), and follow the road pieces in the file so that
// the level's first pass keeps pool slot = placement.
void placeFloor(SceneryContext& x) {
  double minX = 1e18, maxX = -1e18, minZ = 1e18, maxZ = -1e18, low = 1e18;
  for (const CrossSection& c : x.cs.main) {
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x), minZ = std::min(minZ, c.z), maxZ = std::max(maxZ, c.z);
    low = std::min(low, c.h);
  }
  const double margin = 4500, tile = 8192;
  double x0 = std::max(-kWorldHalf + 64.0, minX - margin), x1 = std::min(kWorldHalf - 64.0, maxX + margin);
  double z0 = std::max(-kWorldHalf + 64.0, minZ - margin), z1 = std::min(kWorldHalf - 64.0, maxZ + margin);
  for (double tz = z0; tz < z1; tz += tile)
    for (double tx = x0; tx < x1; tx += tile) {
      double ex = std::min(tile, x1 - tx), ez = std::min(tile, z1 - tz);
      MshMesh m;
      // Squares of 1024: the world pass drops triangles reaching behind the camera, so a floor
      // of a few huge triangles would vanish near the viewer.
      const int n = 8;
      std::vector<uint32_t> v;
      for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
          v.push_back(m.vertex(int32_t(-ex / 2 + ex * i / n), 0, int32_t(-ez / 2 + ez * j / n)));
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          uint32_t a = v[size_t(j * (n + 1) + i)], b = a + 1, d = a + uint32_t(n + 1), c2 = d + 1;
          const int c = kCellHill, code = std::min(79, x.plan.verge + 1);
          const int32_t s0 = texS(c, 0), s1 = texS(c, 1), t0 = texT(c, 0), t1 = texT(c, 1);
          m.coded(17, code, a, d, c2, s0, t0, s0, t1, s1, t1, c / 16);
          m.coded(17, code, a, c2, b, s0, t0, s1, t1, s1, t0, c / 16);
        }
      addObject(x, m, 60, P3{tx + ex / 2, tz + ez / 2, low - 1500});
    }
}

// Start gantry over the start line.
void placeGantry(SceneryContext& x) {
  const double hw = x.plan.width / 2.0;
  const CrossSection& c = x.cs.main[0];
  MshMesh m;
  int32_t H = 520, post = 24;
  for (int sd = -1; sd <= 1; sd += 2) {
    int32_t px = int32_t(sd * (hw + 60) * c.lx), pz = int32_t(sd * (hw + 60) * c.lz);
    addBox(m, px, pz, post, post, 0, -H, kCellConcreteWall, kCellConcreteWall);
  }
  uint32_t a = m.vertex(int32_t((hw + 60) * c.lx), -H, int32_t((hw + 60) * c.lz));
  uint32_t b = m.vertex(int32_t(-(hw + 60) * c.lx), -H, int32_t(-(hw + 60) * c.lz));
  uint32_t d = m.vertex(int32_t(-(hw + 60) * c.lx), -H + 110, int32_t(-(hw + 60) * c.lz));
  uint32_t e = m.vertex(int32_t((hw + 60) * c.lx), -H + 110, int32_t((hw + 60) * c.lz));
  addQuad(m, a, b, d, e, kCellBanner, true);
  addObject(x, m, 101, at(c, 0, 0));
}

// Clusters of trees (keyed sprites) and buildings along the verges.
void placeClusters(SceneryContext& x) {
  const TrackPlan& plan = x.plan;
  const double hw = plan.width / 2.0;
  const int S = x.layout.sections;
  uint32_t rng = plan.seed * 2654435761u + 12345u;
  auto rnd = [&](int n) {
    rng = rng * 1103515245u + 12345u;
    return int((rng >> 16) % uint32_t(std::max(1, n)));
  };
  int treeCell = (plan.index == 2) ? kCellPalm : kCellTree;
  for (int s = 2; s < S - 1; s += std::max(1, plan.sceneryDensity)) {
    int piece = x.layout.sectionPiece[size_t(s)];
    if (x.layout.forkAt[size_t(s)] >= 0) continue;
    for (int side = 0; side < 2; ++side) {
      const CrossSection& c = x.cs.main[size_t(piece)];
      double ext = c.ext[side];
      if (ext < hw + kKerb + 700) continue;
      if (rnd(3) == 0) continue;
      Scenery what = plan.scenery.empty() ? Scenery::Trees : plan.scenery[size_t(rnd(int(plan.scenery.size())))];
      double u = hw + kKerb + 500 + rnd(int(std::max(1.0, ext - hw - kKerb - 700)));
      P3 base = groundBeside(x, piece, side, u);
      MshMesh m;
      if (what == Scenery::Buildings || what == Scenery::Stands) {
        int32_t hx = 120 + rnd(120), hz = 120 + rnd(120), hgt = 200 + rnd(500);
        if (what == Scenery::Stands) hgt = 260;
        addBox(m, 0, 0, hx, hz, 40, -hgt, what == Scenery::Stands ? kCellSeats : (rnd(2) ? kCellWindows : kCellWall),
               kCellRoof);
        addObject(x, m, what == Scenery::Stands ? 121 : 120, base);
      } else if (what == Scenery::Rocks) {
        // The draws one by one, in the order the demo tracks were first generated with: as
        // arguments of one call their order would be the compiler's.
        const int32_t top = -(80 + rnd(160)), hz = 80 + rnd(80), hx = 90 + rnd(90);
        addBox(m, 0, 0, hx, hz, 40, top, kCellRock, kCellRock);
        addObject(x, m, 122, base);
      } else if (what == Scenery::Lamps) {
        addBox(m, 0, 0, 10, 10, 0, -400, kCellConcreteWall, kCellConcreteWall);
        addObject(x, m, 123, base);
      } else {
        int n = 3 + rnd(4);
        for (int t = 0; t < n; ++t) {
          int32_t dx = rnd(400) - 200, dz = rnd(400) - 200, size = 150 + rnd(120);
          uint32_t v = m.vertex(dx, -size, dz);
          int cell = treeCell;
          // Sprite sizes are screen scale words: about 16 per world unit at the race's projection.
          m.sprite(7, v, texS(cell, 0), texT(cell, 0), texS(cell, 1), texT(cell, 1), 255, (size * 16) << 16,
                   (size * 16) << 16);
        }
        addObject(x, m, 100, base);
      }
    }
  }
}

}  // namespace

void placeFloorAndScenery(SceneryContext& x) {
  placeFloor(x);
  placeGantry(x);
  placeClusters(x);
}

void placeTrackside(SceneryContext& x) {
  const TrackPlan& plan = x.plan;
  const PieceLayout& layout = x.layout;
  const int S = layout.sections;
  const double hw = plan.width / 2.0;
  // Water under each bridge.
  for (int b : plan.bridges) {
    int piece = layout.sectionPiece[size_t(b)] + 1;
    const CrossSection& c = x.cs.main[size_t(piece)];
    MshMesh m;
    int32_t a = int32_t(x.line.pieceLength * 0.9), w = int32_t(hw + 900);
    P3 o = at(c, 0, -260);
    uint32_t v0 = m.vertex(int32_t(-a * c.tx - w * c.lx), 0, int32_t(-a * c.tz - w * c.lz));
    uint32_t v1 = m.vertex(int32_t(a * c.tx - w * c.lx), 0, int32_t(a * c.tz - w * c.lz));
    uint32_t v2 = m.vertex(int32_t(a * c.tx + w * c.lx), 0, int32_t(a * c.tz + w * c.lz));
    uint32_t v3 = m.vertex(int32_t(-a * c.tx + w * c.lx), 0, int32_t(-a * c.tz + w * c.lz));
    addQuad(m, v0, v1, v2, v3, kCellWater0, true);
    addObject(x, m, 110, o);
  }
  // Obstacles at the road's outer edge in bends (150, 152, 153, 154 only).
  const std::vector<int>& sign = x.marks.sign;
  static const int kinds[4] = {150, 152, 153, 154};
  int placed = 0;
  for (int s = 5; s < S - 2 && placed < plan.obstacles; s += 7) {
    if (layout.forkAt[size_t(s)] >= 0 || sign[size_t(s - 2)] == 0 || sign[size_t(s - 2)] > 8) continue;
    bool leftTurn = sign[size_t(s - 2)] % 2 == 1;
    int side = leftTurn ? 1 : 0;  // the outer edge
    int piece = layout.sectionPiece[size_t(s)];
    // On the outer third of the road, where the cars drive through the bend.
    P3 base = groundBeside(x, piece, side, hw / 3);
    MshMesh m;
    // Each track starts the kinds at its own place, so that tracks with few bends still share
    // every kind between them.
    int kind = kinds[(placed + plan.index) % 4];
    int sz = kind == 152 ? 40 : 25;
    addBox(m, 0, 0, sz, sz, 0, -sz * 2, kind == 153 ? kCellWood : kCellBarrier, kCellBarrier);
    addObject(x, m, kind, base);
    ++placed;
  }
  // Zones: meshes within 190 of their origin, facing down (never drawn).
  auto zoneMesh = [&](int r) {
    MshMesh m;
    uint32_t a = m.vertex(-r, 10, -r), b = m.vertex(r, 10, -r), c = m.vertex(r, 10, r), d = m.vertex(-r, 10, r);
    // Counter-clockwise seen from above, so facing down: never drawn.
    const int32_t s0 = texS(0, 0), t0 = texT(0, 0);
    m.coded(17, 0, a, b, c, s0, t0, s0, t0, s0, t0, 0);
    m.coded(17, 0, a, c, d, s0, t0, s0, t0, s0, t0, 0);
    return m;
  };
  for (size_t z = 0; z < plan.zones.size(); ++z) {
    int piece = layout.sectionPiece[size_t(zoneSection(z, S))];
    int side = int(z % 2);
    P3 base = groundBeside(x, piece, side, hw + kKerb + 150);
    addObject(x, zoneMesh(plan.zones[z] == 300 ? 30 : 120), plan.zones[z], base);
  }
  // Emitters and ambient sources.
  for (size_t e = 0; e < plan.emitters.size(); ++e) {
    int s = int(11 + (e * 31) % size_t(S - 14));
    P3 base = groundBeside(x, layout.sectionPiece[size_t(s)], int(e % 2), hw + kKerb + 260);
    MshMesh m;
    uint32_t v = m.vertex(0, -40, 0);
    m.point(v, 16);
    addObject(x, m, plan.emitters[e], base);
  }
  for (size_t a = 0; a < plan.ambient.size(); ++a) {
    int s = int(3 + (a * 37) % size_t(S - 6));
    P3 base = groundBeside(x, layout.sectionPiece[size_t(s)], int((a + 1) % 2), hw + kKerb + 400);
    MshMesh m;
    uint32_t v = m.vertex(0, -10, 0);
    m.point(v, 1);
    addObject(x, m, 400 + plan.ambient[a], base);
  }
  // The animated-surface template: one degenerate triangle per frame (nothing to draw).
  {
    MshMesh m;
    uint32_t v = m.vertex(0, 0, 0);
    for (int k = 0; k < plan.animationFrames; ++k) {
      int cell = k == 0 ? kCellWater0 : kCellWater1 + k - 1;
      m.textured(17, v, v, v, texS(cell, 0.1), texT(cell, 0.1), texS(cell, 0.5), texT(cell, 0.1), texS(cell, 0.1),
                 texT(cell, 0.5), cell / 16);
    }
    addObject(x, m, 250, at(x.cs.main[0], 0, -2000));
  }
  // Room left in the budget of 500 placements and flares (one per kind-354 emitter).
  TrackModel& model = x.model;
  model.placements = int(x.level.placements.size());
  int flares = 0;
  for (int k : x.level.kinds)
    if (k == 354) ++flares;
  model.objectsLeft = 500 - model.placements - flares;
  if (model.objectsLeft < 0) refuse(plan, "placements", std::to_string(model.placements) + " exceed the budget of 500");
}

}  // namespace datakit::trackgen
