// Ground grid: the model's ground (every road piece's triangles) and the SRF grid of those the
// cars stand on (road, kerb and skirt; barriers and scenery stay out of it).
#include "datakit/srf.h"
#include "datakit/track_stages.h"

namespace datakit::trackgen {

void buildGroundGrid(const TrackPlan& plan, const TrackLevel& level, TrackModel& model,
                     std::map<std::string, std::vector<uint8_t>>& files) {
  std::vector<SrfTriangle> g;
  for (int p = 0; p < level.roadPieces; ++p) {
    const MshMesh& m = level.meshes[size_t(p)];
    uint32_t base = uint32_t(2 + 3 * m.vertexCount());
    const auto& tris = level.tris[size_t(p)];
    const auto& verts = level.verts[size_t(p)];
    for (size_t t = 0; t < tris.size(); ++t) {
      const PieceTri& tr = tris[t];
      TrackModel::GroundTri mg{};
      for (int k = 0; k < 3; ++k) {
        mg.x[k] = verts[tr.v[k]][0];
        mg.z[k] = verts[tr.v[k]][2];
        mg.h[k] = -verts[tr.v[k]][1];
      }
      mg.code = tr.code;
      mg.placement = p;
      mg.inGrid = tr.inGrid;
      model.ground.push_back(mg);
      if (!tr.inGrid) continue;
      SrfTriangle gt{};
      for (int k = 0; k < 3; ++k) {
        gt.x[k] = verts[tr.v[k]][0] + kWorldHalf;
        gt.z[k] = verts[tr.v[k]][2] + kWorldHalf;
      }
      gt.ownerSlot = uint32_t(p);  // road pieces come first: pool slot = placement index
      uint32_t word = base + 11 * uint32_t(t);
      if (word > 0xFFFF) refuse(plan, "placement " + std::to_string(p), "road mesh too large for the ground grid");
      gt.primitive = word;
      g.push_back(gt);
    }
  }
  // Obstacles bounce off the ground by its normal (V1 - V2) x (V3 - V2) with y negated: under
  // every obstacle that normal must point up.
  for (const TrackModel::Object& o : model.objects) {
    if (o.kind < 150 || o.kind >= 200) continue;
    for (const auto& t : model.ground) {
      if (!t.inGrid) continue;
      auto side = [&](int a, int b) {
        return (t.x[b] - t.x[a]) * (o.z - t.z[a]) - (t.z[b] - t.z[a]) * (o.x - t.x[a]);
      };
      const double s0 = side(0, 1), s1 = side(1, 2), s2 = side(2, 0);
      if (!((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))) continue;
      // Mesh vertices have y down; the cross product's y, negated, is the upward part.
      const double ax = t.x[0] - t.x[1], az = t.z[0] - t.z[1], bx = t.x[2] - t.x[1], bz = t.z[2] - t.z[1];
      const double up = -(az * bx - ax * bz);
      if (!(up > 0))
        refuse(plan, "obstacle " + std::to_string(o.placement), "the ground under it faces down");
    }
  }
  for (const SrfTriangle& t : g)
    for (int k = 0; k < 3; ++k)
      if (t.x[k] < 0 || t.z[k] < 0 || t.x[k] >= 2 * kWorldHalf || t.z[k] >= 2 * kWorldHalf)
        refuse(plan, "placement " + std::to_string(t.ownerSlot), "ground outside the 51200 x 51200 world");
  files["SRF"] = srfWrite(srfBuild(g, 100, 100, 512));
}

}  // namespace datakit::trackgen
