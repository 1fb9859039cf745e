/*
 * Animates level textures by rewriting texture coordinates and page words inside the meshes
 * themselves. Building reads the frame cells from a template mesh, then collects pointers to the
 * level triangles lying in each cell; stepping moves those triangles to the next frame's cell.
 * Animations must be added before the first step, as stepping changes the coordinates the search
 * relies on. The list holds raw pointers into the meshes, so no step may run once those meshes are
 * gone.
 */
#include "game/sim/surface_anim.h"

#include <new>
#include <unordered_set>

std::vector<std::unique_ptr<SurfaceAnimation>> SurfaceAnimations;
int32_t SurfaceAnimationCount = 0;

namespace {

constexpr int TRIANGLE_WORDS = 11;  // type, three vertices, sa ta sb tb sc tc, page word
// Bounds the walk over the free stack should its -1 end mark not turn up.
constexpr int WALK_LIMIT = 100000;

// Sprites (26, 27) and the additive flat (28) are not 44-byte triangles: reading them as such would
// step past records and rewrite their words.
bool texturedTriangle(uint32_t word0) {
  const uint32_t type = word0 & 0xFF;
  return (type >= 17 && type <= 19) || (type >= 21 && type <= 25);
}

// Skips the two count words and three words per vertex: with 8 vertices the first primitive is at
// word 26.
uint32_t* firstPrimitive(const uint32_t* mesh) { return const_cast<uint32_t*>(mesh) + 2 + 3 * mesh[0]; }

bool pointInRect(const uint32_t* tri, int k, uint32_t page, int32_t cs, int32_t ct) {
  const int32_t s = static_cast<int32_t>(tri[4 + 2 * k]), t = static_cast<int32_t>(tri[5 + 2 * k]);
  // Both borders count as inside, because a triangle filling cell 0 has corners at exactly 16384.
  // The whole page word is compared, so low bits set in the triangle's word prevent a match.
  return tri[10] == page && s >= cs && s <= cs + SURFACE_CELL && t >= ct && t <= ct + SURFACE_CELL;
}

bool triangleInRect(const uint32_t* tri, uint32_t page, int32_t cs, int32_t ct) {
  return pointInRect(tri, 0, page, cs, ct) && pointInRect(tri, 1, page, cs, ct) &&
         pointInRect(tri, 2, page, cs, ct);
}

// Lists (out != null) or counts the mesh's textured triangles in the rectangle.
int32_t trianglesInRect(const uint32_t* mesh, uint32_t page, int32_t cs, int32_t ct,
                        std::vector<uint32_t*>* out) {
  uint32_t* p = firstPrimitive(mesh);
  int32_t found = 0;
  // Records are stepped over by a fixed size, so the walk has to end at the first record of
  // another type.
  for (uint32_t i = 0; i < mesh[1] && texturedTriangle(p[0]); ++i, p += TRIANGLE_WORDS)
    if (triangleInRect(p, page, cs, ct)) {
      ++found;
      if (out) out->push_back(p);
    }
  return found;
}

// The meshes of the objects of `kind` in free-stack order, each once: two objects sharing a mesh
// would otherwise list its triangles twice and step them twice per frame.
std::vector<const uint32_t*> meshesOfKind(int32_t kind) {
  std::vector<const uint32_t*> meshes;
  if (!worldFreeStack) return meshes;
  std::unordered_set<const uint32_t*> seen;
  for (int i = 0; i < WALK_LIMIT; ++i) {
    WorldObject* o = worldFreeStack[i];
    if (o == reinterpret_cast<WorldObject*>(intptr_t(-1))) break;
    if (!o || !o->mesh || o->kind != kind) continue;
    if (seen.insert(o->mesh).second) meshes.push_back(o->mesh);
  }
  return meshes;
}

}  // namespace

int32_t CountTexturedTriangles(const uint32_t* mesh) {
  if (!mesh) return 0;
  const uint32_t* p = firstPrimitive(mesh);
  int32_t n = 0;
  for (uint32_t i = 0; i < mesh[1] && texturedTriangle(p[0]); ++i, p += TRIANGLE_WORDS) ++n;
  return n;
}

void AddSurfaceAnimation(const uint32_t* templateMesh, int32_t kind) {
  try {
    auto a = std::make_unique<SurfaceAnimation>();
    const int32_t n = CountTexturedTriangles(templateMesh);
    a->frameCells.reserve(n);
    a->framePages.reserve(n);
    a->frameGroups.resize(n);
    const uint32_t* p = templateMesh ? firstPrimitive(templateMesh) : nullptr;
    for (int32_t i = 0; i < n; ++i, p += TRIANGLE_WORDS) {
      // Clearing the low 14 bits rounds down to the cell's corner: 40000 becomes 32768, the third
      // cell.
      a->frameCells.emplace_back(static_cast<int32_t>(p[4]) & ~0x3FFF, static_cast<int32_t>(p[5]) & ~0x3FFF);
      a->framePages.push_back(p[10] & ~0xFFFFu);
      ++a->frameCount;
    }
    const std::vector<const uint32_t*> meshes = meshesOfKind(kind);
    for (int32_t i = 0; i < n; ++i) {
      bool earlier = false;
      // When a cell appears in several frames, only the first of them owns its triangles.
      // Otherwise a triangle would sit in two groups and be shifted twice per step.
      for (int32_t j = 0; j < i && !earlier; ++j)
        earlier = a->framePages[j] == a->framePages[i] && a->frameCells[j] == a->frameCells[i];
      if (earlier) continue;
      const auto [cs, ct] = a->frameCells[i];
      int32_t count = 0;
      // Counting first lets the group be reserved at its exact size before the second pass fills
      // it.
      for (const uint32_t* m : meshes) count += trianglesInRect(m, a->framePages[i], cs, ct, nullptr);
      a->frameGroups[i].reserve(count);
      for (const uint32_t* m : meshes) trianglesInRect(m, a->framePages[i], cs, ct, &a->frameGroups[i]);
    }
    // Added only when complete, so running out of memory earlier leaves the list and its count
    // unchanged.
    SurfaceAnimations.push_back(std::move(a));
    ++SurfaceAnimationCount;
  } catch (const std::bad_alloc&) {
    // An animation that cannot be built is left out; the surface stays still.
  }
}

void FreeSurfaceAnimations() {
  SurfaceAnimations.clear();
  SurfaceAnimations.shrink_to_fit();
  SurfaceAnimationCount = 0;
}

void ReleaseSurfaceAnimations() { FreeSurfaceAnimations(); }

// Group i always shows frame (step + i) % n after a step. With 4 frames, the first step takes
// group 3 from frame 3 back to frame 0. Adding the difference between cells, rather than setting
// coordinates, keeps each triangle's place within its cell.
void StepSurfaceAnimations() {
  for (auto& a : SurfaceAnimations) {
    const int32_t n = a->frameCount;
    if (n <= 0) continue;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t fa = static_cast<int32_t>((int64_t(a->prevStep) + i) % n);
      const int32_t fb = static_cast<int32_t>((int64_t(a->step) + i) % n);
      const uint32_t ds = uint32_t(a->frameCells[fb].first) - uint32_t(a->frameCells[fa].first);
      const uint32_t dt = uint32_t(a->frameCells[fb].second) - uint32_t(a->frameCells[fa].second);
      const uint32_t dp = a->framePages[fb] - a->framePages[fa];
      for (uint32_t* tri : a->frameGroups[i]) {
        tri[10] += dp;
        tri[4] += ds, tri[6] += ds, tri[8] += ds;
        tri[5] += dt, tri[7] += dt, tri[9] += dt;
      }
    }
    a->prevStep = a->step;
    ++a->step;
  }
}
