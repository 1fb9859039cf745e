// State shared by the world's own files; callers use world.h.
#pragma once
#include "engine/world/world.h"

struct LinkNode {
  DrawWord* command;
  LinkNode* next;
};

extern LinkNode** worldBuckets;  // 6200 heads, 6000 used; 5999 farthest
extern LinkNode* worldLinkNodes;  // 14000 nodes

// One step of the page warm-up, run by every world pass.
void worldWarmStep();
// Resets the card's texture memory (the Glide back end's part of worldInit).
void worldTexMemReset();
// Camera rotation rows for angles in tenths of a degree (u = -pitch, v = -yaw, w = -roll).
void worldRotation(double pitch, double yaw, double roll, float rows[9]);

// Glide vertices of a textured command's corners (24.8 to pixels, 1/w from the depth for the
// perspective types, 1 for the affine ones).
struct GrVertex;
void drawTexturedCorners(const DrawWord* cmd, int64_t ox, int64_t oy, GrVertex* out);

// The depth of the near plane in the last transform (the least depth a projected vertex has) and
// the projection of a point on it, as the transform projects its vertices.
int32_t worldNearDepth();
void worldProjectOnNear(int64_t x, int64_t y, ProjectedVertex* out);
// Three view-space points all lie well beyond one edge of the clip bounds, so no part of their
// triangle in front of the near plane is seen.
bool worldBeyondOneEdge(const ViewVertex* const p[3]);
